/*
 * Lets minizip read a zip archive out of an InputStream. The file callbacks share one StreamState,
 * which tracks the stream position and any trouble met. An exception must not pass through the C
 * library, so a callback stores it there and check rethrows it once the minizip call has returned.
 * After open, readHeader records a directory position for each name it lists, and extract jumps to
 * that position, so it finds nothing until the listing has run.
 */
#include "io/ZipFileInfoZip.h"

#include "io/InputStream.h"
#include "lang/Exception.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace io {

namespace {

using State = ZipFileInfoZip::StreamState;

voidpf ZCALLBACK fopen_stream_func(voidpf opaque, const char*, int)
{
    // The state itself stands in for the file handle; being non-null, it tells minizip that the
    // open succeeded.
    return opaque;
}

uLong ZCALLBACK fread_stream_func(voidpf opaque, voidpf, void* buf, uLong size)
{
    auto& s = *static_cast<State*>(opaque);
    try {
        const int n = s.stream->read(buf, static_cast<int>(size > INT_MAX ? INT_MAX : size));
        if (n <= 0)
            return 0;
        s.position += n;
        return static_cast<uLong>(n);
    } catch (...) {
        // minizip sees this as a read of 0 bytes; the stored exception comes out at the next
        // check.
        s.pending = std::current_exception();
    }
    return 0;
}

uLong ZCALLBACK fwrite_stream_func(voidpf, voidpf, const void*, uLong)
{
    return static_cast<uLong>(-1);
}

long ZCALLBACK ftell_stream_func(voidpf opaque, voidpf)
{
    return static_cast<State*>(opaque)->position;
}

long ZCALLBACK fseek_stream_func(voidpf opaque, voidpf, uLong offset, int origin)
{
    auto& s = *static_cast<State*>(opaque);
    // minizip passes offsets unsigned, so the cast brings back the sign of a backward seek: with
    // size 1000, an offset of -22 from the end gives target 978.
    const long off = static_cast<long>(offset);
    long target;
    InputStream::SeekMode mode;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        target = off;
        mode = InputStream::SEEK_FROM_START;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        target = s.position + off;
        mode = InputStream::SEEK_FROM_CURRENT;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        target = s.size + off;
        mode = InputStream::SEEK_FROM_END;
        break;
    default:
        return -1;
    }
    // The stream takes int offsets and position is 32 bits wide, so anything outside that range is
    // refused before the stream moves.
    if (off < INT_MIN || off > INT_MAX || target < 0 || target > INT_MAX)
        return -1;
    try {
        s.stream->seek(static_cast<int>(off), mode);
    } catch (...) {
        s.pending = std::current_exception();
        return -1;
    }
    s.position = static_cast<int32_t>(target);
    return 0;
}

int ZCALLBACK fclose_stream_func(voidpf, voidpf)
{
    // The stream is borrowed, so closing the archive leaves it open.
    return 0;
}

// minizip asks only after a read came up short while reading header fields.
int ZCALLBACK ferror_stream_func(voidpf opaque, voidpf)
{
    // The nonzero answer makes minizip report a read error instead of an end of file, and the flag
    // lets check and extract see it later.
    static_cast<State*>(opaque)->shortRead = true;
    return 1;
}

void fill_stream_filefunc(zlib_filefunc_def* table, State* state)
{
    table->zopen_file = fopen_stream_func;
    table->zread_file = fread_stream_func;
    table->zwrite_file = fwrite_stream_func;
    table->ztell_file = ftell_stream_func;
    table->zseek_file = fseek_stream_func;
    table->zclose_file = fclose_stream_func;
    table->zerror_file = ferror_stream_func;
    table->opaque = state;
}

} // namespace

ZipFileInfoZip::ZipFileInfoZip() : m_zip(nullptr) {}

ZipFileInfoZip::~ZipFileInfoZip()
{
    close();
}

void ZipFileInfoZip::close()
{
    if (m_zip) {
        unzClose(m_zip);
        m_zip = nullptr;
    }
    m_files.clear();
}

void ZipFileInfoZip::check(bool throwShort)
{
    // The stream's own exception goes first, as it says more than the general error below. The
    // exchange empties the slot, so a later check does not throw it again.
    if (m_state.pending)
        std::rethrow_exception(std::exchange(m_state.pending, nullptr));
    if (m_state.shortRead && throwShort) {
        m_state.shortRead = false;
        lang::throwError(lang::Exception(lang::Format("Error")));
    }
}

int ZipFileInfoZip::open(InputStream& stream)
{
    // The old handle works over m_state, so it is closed before the state is reset.
    close();
    m_state = StreamState();
    m_state.size = stream.available();
    m_state.stream = &stream;
    zlib_filefunc_def table;
    fill_stream_filefunc(&table, &m_state);
    m_zip = unzOpen2("stream", &table);
    check(true);
    return m_zip ? 0 : 1;
}

int ZipFileInfoZip::readHeader(std::vector<std::string>& names)
{
    // unzOpen2 has already moved to the first entry, so the loop below starts there without a
    // seek.
    if (!m_zip)
        return UNZ_PARAMERROR;
    unz_global_info global;
    int r = unzGetGlobalInfo(m_zip, &global);
    check(true);
    if (r != UNZ_OK || global.number_entry == 0)
        return r;
    std::string name;
    do {
        unz_file_info info;
        r = unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        check(true);
        if (r != UNZ_OK)
            return r;
        // Names of any length: ask for the size first, then read it whole.
        name.assign(info.size_filename + 1, '\0');
        // The extra byte is room for the terminator minizip writes; the resize below drops it
        // again.
        r = unzGetCurrentFileInfo(m_zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
        check(true);
        if (r != UNZ_OK)
            return r;
        name.resize(info.size_filename);
        // A trailing slash marks a directory. Names and positions grow together, so their indexes
        // match: "a/" followed by "a/b.txt" lists only "a/b.txt", at index 0.
        if (!name.empty() && name.back() != '/') {
            unz_file_pos pos;
            r = unzGetFilePos(m_zip, &pos);
            check(true);
            if (r != UNZ_OK)
                return r;
            names.push_back(name);
            m_files.push_back({pos.pos_in_zip_directory, pos.num_of_file});
        }
        r = unzGoToNextFile(m_zip);
        check(true);
    } while (r == UNZ_OK);
    // A complete listing ends with UNZ_END_OF_LIST_OF_FILE, so a nonzero result here need not mean
    // failure.
    return r;
}

int ZipFileInfoZip::extract(int index, std::vector<uint8_t>& bytes)
{
    if (!m_zip || index < 0 || index >= static_cast<int>(m_files.size()))
        return UNZ_PARAMERROR;
    // Cleared so that a short read in an earlier extraction does not fail this one.
    m_state.shortRead = false;
    unz_file_pos pos;
    pos.pos_in_zip_directory = m_files[static_cast<size_t>(index)].posInDir;
    pos.num_of_file = m_files[static_cast<size_t>(index)].numFile;
    // Goes straight to the entry's directory record, so entries can be extracted in any order and
    // more than once.
    int r = unzGoToFilePos(m_zip, &pos);
    check(false);
    if (r != UNZ_OK)
        return r;
    unz_file_info info;
    r = unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    check(false);
    if (r != UNZ_OK)
        return r;
    if (info.uncompressed_size > static_cast<uLong>(INT_MAX))
        return UNZ_BADZIPFILE;
    r = unzOpenCurrentFile(m_zip);
    check(false);
    if (r != UNZ_OK)
        return r;

    // The header's size is a claim of the file: memory grows with the data that
    // really comes, never up front.
    const size_t claimed = info.uncompressed_size;
    std::vector<uint8_t> data;
    data.reserve(std::min<size_t>(claimed, size_t(1) << 20));
    size_t done = 0;
    int n;
    do {
        // One byte of room past the end shows an entry longer than it claims.
        const size_t room = done < claimed ? std::min<size_t>(claimed - done, 1 << 16) : 1;
        // An entry claiming 100000 bytes is asked for 65536, then 34464, then 1; that last read
        // has to return 0.
        data.resize(done + room);
        n = unzReadCurrentFile(m_zip, data.data() + done, static_cast<unsigned>(room));
        if (n > 0 && done >= claimed)
            n = UNZ_BADZIPFILE;
        else if (n > 0)
            done += static_cast<size_t>(n);
    } while (n > 0);
    // Cuts off the unused room of the last read.
    data.resize(done);
    // Closing checks the CRC when the whole entry was read.
    const int closed = unzCloseCurrentFile(m_zip);
    // An exception stored during the read loop surfaces only here, after the entry has been
    // closed, so the handle is ready for another extraction.
    check(false);
    if (n < 0)
        return n;
    // Catches an entry that ends early without a read error, such as 60 bytes where 100 were
    // claimed.
    if (done != claimed || m_state.shortRead)
        return UNZ_BADZIPFILE;
    if (closed != UNZ_OK)
        return closed;
    bytes.swap(data);
    return 0;
}

} // namespace io
