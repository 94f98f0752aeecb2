#include "io/ZipFile7Zip.h"

#include "io/InputStream.h"
#include "io/SevenZipDatabase.h"
#include "lang/Object.h"
#include "lang/string.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace io {

namespace {

enum SdkResult
{
    SZ_OK = 0,
    SZ_ERROR_DATA = 1,
    SZ_ERROR_MEM = 2,
    SZ_ERROR_CRC = 3,
    SZ_ERROR_UNSUPPORTED = 4,
    SZ_ERROR_INPUT_EOF = 6,
    SZ_ERROR_READ = 8,
    SZ_ERROR_NO_ARCHIVE = 17,
};

constexpr int BUFFER_SIZE = 16384;

struct ArchiveFree
{
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

} // namespace

class ZipFile7Zip::Impl : public lang::Object
{
public:
    // Stream adapter state.
    InputStream* stream = nullptr;
    int64_t position = 0;
    int size = 0;
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[BUFFER_SIZE]};
    std::exception_ptr pending;
    bool readFailed = false;

    // The handle that read the database, kept until the names are listed.
    ArchivePtr listing;
    archive_entry* first = nullptr;
    // Archive position of each listed file.
    std::vector<int> files;
    // The handle extractions go on with, at the header of archive position cursorAt,
    // whose data cursorRead tells whether it was read. Extracting forward goes on from
    // there; going back opens the archive again.
    ArchivePtr cursor;
    int cursorAt = -1;
    bool cursorRead = false;
    bool databaseRead = false;
    // The names, sizes and checksums as the archive stores them: libarchive gives no
    // name it cannot convert and takes some sizes for 0.
    SevenZipDatabase database;

    ArchivePtr openArchive(int& result);
    int resultOf(archive* a) const;
    int extractAt(int position, const SevenZipDatabase::File& file, std::vector<uint8_t>& bytes);
    bool endsShort() const;
    void rethrowPending();
};

namespace {

la_ssize_t readStream(archive* a, void* client, const void** data)
{
    auto& s = *static_cast<ZipFile7Zip::Impl*>(client);
    *data = s.buffer.get();
    try {
        const int n = s.stream->read(s.buffer.get(), BUFFER_SIZE);
        if (n <= 0)
            return 0;
        s.position += n;
        return n;
    } catch (...) {
        s.pending = std::current_exception();
    }
    s.readFailed = true;
    archive_set_error(a, EIO, "Read error");
    return ARCHIVE_FATAL;
}

la_int64_t seekStream(archive* a, void* client, la_int64_t offset, int whence)
{
    auto& s = *static_cast<ZipFile7Zip::Impl*>(client);
    InputStream::SeekMode mode = InputStream::SEEK_FROM_START;
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        mode = InputStream::SEEK_FROM_CURRENT;
        target = s.position + offset;
    } else if (whence == SEEK_END) {
        mode = InputStream::SEEK_FROM_END;
        target = s.size + offset;
    }
    if (offset < INT_MIN || offset > INT_MAX || target < 0) {
        s.readFailed = true;
        archive_set_error(a, EINVAL, "Seek out of range");
        return ARCHIVE_FATAL;
    }
    try {
        if (s.stream->seek(static_cast<int>(offset), mode)) {
            s.position = target;
            return target;
        }
    } catch (...) {
        s.pending = std::current_exception();
    }
    s.readFailed = true;
    archive_set_error(a, EIO, "Seek error");
    return ARCHIVE_FATAL;
}

} // namespace

ArchivePtr ZipFile7Zip::Impl::openArchive(int& result)
{
    readFailed = false;
    ArchivePtr a(archive_read_new());
    if (!a) {
        result = SZ_ERROR_MEM;
        return a;
    }
    archive_read_support_format_7zip(a.get());
    archive_read_set_callback_data(a.get(), this);
    archive_read_set_read_callback(a.get(), readStream);
    archive_read_set_seek_callback(a.get(), seekStream);
    const int r = archive_read_open1(a.get());
    rethrowPending();
    result = r == ARCHIVE_OK ? SZ_OK : resultOf(a.get());
    return a;
}

// libarchive reports kinds of failure only as text; these are its words.
int ZipFile7Zip::Impl::resultOf(archive* a) const
{
    if (readFailed)
        return SZ_ERROR_READ;
    if (archive_errno(a) == ENOMEM)
        return SZ_ERROR_MEM;
    const char* text = archive_error_string(a);
    const std::string message = text ? text : "";
    if (message.find("Unrecognized archive format") != std::string::npos)
        return SZ_ERROR_NO_ARCHIVE;
    if (message.find("CRC") != std::string::npos)
        return SZ_ERROR_CRC;
    // A method this build of the library has no decoder for (Deflate64, the ARM64 filter).
    if (message.find("nsupported") != std::string::npos || message.find("not supported") != std::string::npos ||
        message.find("Unknown codec ID") != std::string::npos || message.find("Unexpected codec ID") != std::string::npos)
        return SZ_ERROR_UNSUPPORTED;
    if (endsShort())
        return SZ_ERROR_INPUT_EOF;
    return SZ_ERROR_DATA;
}

// The signature header gives the place and size of the database at the end;
// a cut archive ends before it. libarchive does not tell this apart.
bool ZipFile7Zip::Impl::endsShort() const
{
    uint8_t head[32];
    try {
        if (!stream->seek(0, InputStream::SEEK_FROM_START) || stream->read(head, sizeof head) != sizeof head)
            return false;
    } catch (...) {
        return false;
    }
    static const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (std::memcmp(head, signature, sizeof signature) != 0)
        return false;
    uint64_t offset = 0, length = 0;
    for (int i = 7; i >= 0; --i) {
        offset = offset << 8 | head[12 + i];
        length = length << 8 | head[20 + i];
    }
    return offset > uint64_t(INT_MAX) || length > uint64_t(INT_MAX) || 32 + offset + length > uint64_t(size);
}

void ZipFile7Zip::Impl::rethrowPending()
{
    if (pending)
        std::rethrow_exception(std::exchange(pending, nullptr));
}

ZipFile7Zip::ZipFile7Zip() : m_impl(new Impl) {}

ZipFile7Zip::~ZipFile7Zip() = default;

int ZipFile7Zip::open(InputStream& stream)
{
    Impl& s = *m_impl;
    s.listing.reset();
    s.first = nullptr;
    s.files.clear();
    s.databaseRead = false;
    s.cursor.reset();

    s.stream = &stream;
    s.position = 0;
    s.size = stream.available();

    int result;
    ArchivePtr a = s.openArchive(result);
    if (result != SZ_OK)
        return result;
    // The database is read with the first header.
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    s.rethrowPending();
    if (r < ARCHIVE_WARN)
        return s.resultOf(a.get());
    result = s.database.read(stream, s.size);
    if (result != SZ_OK)
        return result;
    // libarchive goes on reading where it stood.
    if (!stream.seek(static_cast<int>(s.position), InputStream::SEEK_FROM_START))
        return SZ_ERROR_READ;
    s.first = r == ARCHIVE_EOF ? nullptr : entry;
    s.listing = std::move(a);
    s.databaseRead = true;
    return SZ_OK;
}

int ZipFile7Zip::readHeader(std::vector<std::string>& names)
{
    Impl& s = *m_impl;
    if (!s.listing)
        return SZ_ERROR_DATA;
    ArchivePtr a = std::move(s.listing);
    archive_entry* entry = std::exchange(s.first, nullptr);
    int result = SZ_OK;
    for (int i = 0; entry; ++i) {
        if (static_cast<size_t>(i) >= s.database.files.size()) {
            result = SZ_ERROR_DATA;
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFDIR) {
            names.push_back(lang::string::toUTF8string(s.database.files[static_cast<size_t>(i)].name));
            s.files.push_back(i);
        }
        const int r = archive_read_next_header(a.get(), &entry);
        s.rethrowPending();
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            result = s.resultOf(a.get());
            break;
        }
    }
    return result;
}

int ZipFile7Zip::extract(int index, std::vector<uint8_t>& bytes)
{
    Impl& s = *m_impl;
    if (!s.databaseRead || index < 0 || index >= static_cast<int>(s.files.size()))
        return -1;
    s.listing.reset();
    s.first = nullptr;
    const int position = s.files[static_cast<size_t>(index)];
    int result;
    try {
        // Held against the database as stored, whatever libarchive took from it.
        result = s.extractAt(position, s.database.files[static_cast<size_t>(position)], bytes);
    } catch (...) {
        s.cursor.reset();
        throw;
    }
    // After a failure the handle's place is not known.
    if (result != SZ_OK)
        s.cursor.reset();
    return result;
}

int ZipFile7Zip::Impl::extractAt(int position, const SevenZipDatabase::File& file, std::vector<uint8_t>& bytes)
{
    if (!cursor || position < cursorAt || (position == cursorAt && cursorRead)) {
        cursor.reset();
        bool moved;
        try {
            moved = stream->seek(0, InputStream::SEEK_FROM_START);
        } catch (...) {
            pending = std::current_exception();
            rethrowPending();
            return SZ_ERROR_READ;
        }
        if (!moved)
            return SZ_ERROR_READ;
        this->position = 0;
        int result;
        ArchivePtr a = openArchive(result);
        if (result != SZ_OK)
            return result;
        cursor = std::move(a);
        cursorAt = -1;
        cursorRead = false;
    }
    archive* a = cursor.get();
    archive_entry* entry = nullptr;
    while (cursorAt < position) {
        const int r = archive_read_next_header(a, &entry);
        rethrowPending();
        if (r == ARCHIVE_EOF)
            return SZ_ERROR_DATA;
        if (r < ARCHIVE_WARN)
            return resultOf(a);
        ++cursorAt;
        cursorRead = false;
    }
    cursorRead = true;

    if (file.size > INT_MAX)
        return SZ_ERROR_UNSUPPORTED;
    // The database's size is a claim of the file: memory grows with the data that
    // really comes, never up front.
    const size_t claimed = static_cast<size_t>(file.size);
    std::vector<uint8_t> data;
    data.reserve(std::min<size_t>(claimed, size_t(1) << 20));
    size_t done = 0;
    for (;;) {
        // One byte of room past the end shows an entry longer than it claims.
        const size_t room = done < claimed ? std::min<size_t>(claimed - done, 1 << 16) : 1;
        data.resize(done + room);
        const la_ssize_t n = archive_read_data(a, data.data() + done, room);
        rethrowPending();
        if (n < 0)
            return resultOf(a);
        if (n == 0)
            break;
        if (done >= claimed)
            return SZ_ERROR_DATA;
        done += static_cast<size_t>(n);
    }
    if (done != claimed)
        return SZ_ERROR_DATA;
    data.resize(done);
    if (file.hasCrc && crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(done)) != file.crc)
        return SZ_ERROR_CRC;
    bytes.swap(data);
    return SZ_OK;
}

} // namespace io
