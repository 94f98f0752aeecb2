#include "io/SevenZipDatabase.h"

#include "io/InputStream.h"

#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace io {

namespace {

enum PropertyId : uint8_t
{
    ID_END = 0x00,
    ID_HEADER = 0x01,
    ID_ARCHIVE_PROPERTIES = 0x02,
    ID_ADDITIONAL_STREAMS_INFO = 0x03,
    ID_MAIN_STREAMS_INFO = 0x04,
    ID_FILES_INFO = 0x05,
    ID_PACK_INFO = 0x06,
    ID_UNPACK_INFO = 0x07,
    ID_SUBSTREAMS_INFO = 0x08,
    ID_SIZE = 0x09,
    ID_CRC = 0x0A,
    ID_FOLDER = 0x0B,
    ID_CODERS_UNPACK_SIZE = 0x0C,
    ID_NUM_UNPACK_STREAM = 0x0D,
    ID_EMPTY_STREAM = 0x0E,
    ID_NAME = 0x11,
    ID_ENCODED_HEADER = 0x17,
};

constexpr int SIGNATURE_HEADER_SIZE = 32;
// Databases are small: a claim beyond this is refused before anything is allocated.
// Below it, every count is held against the bytes left before its elements are kept.
constexpr uint64_t MAX_HEADER_SIZE = uint64_t(64) << 20;
constexpr uint64_t MAX_CODERS = 64;
// Packed headers inside a packed header: this many packings are read.
constexpr int MAX_HEADER_LEVELS = 4;
// The fewest bytes a folder takes: its coder count, one coder's flags, its size.
constexpr size_t MIN_FOLDER_BYTES = 3;
// A packed header may hold far more than the archive's bytes, so counts are held
// against the archive too. Every packed stream, and so every folder, takes a byte of
// it at least. Files take less where names and times pack well: 20,000 empty files of
// one time stamp pack to about 6 a byte.
constexpr uint64_t MAX_FILES_PER_BYTE = 64;

uint32_t crcOf(const uint8_t* data, size_t size)
{
    // Sizes here are below MAX_HEADER_SIZE, within zlib's 32-bit lengths.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

uint32_t littleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t littleEndian64(const uint8_t* p)
{
    return uint64_t(littleEndian32(p)) | uint64_t(littleEndian32(p + 4)) << 32;
}

// Reads the database's fields from memory. A read past the end or a value out of
// range sets the error, after which every read yields zeros.
class Reader
{
public:
    // archive: the bytes of the archive past its signature header.
    Reader(const uint8_t* data, size_t size, uint64_t archive) : m_p(data), m_end(data + size), m_archive(archive) {}

    int error() const { return m_error; }
    size_t left() const { return static_cast<size_t>(m_end - m_p); }
    uint64_t archive() const { return m_archive; }

    void fail(int code)
    {
        if (!m_error)
            m_error = code;
        m_p = m_end;
    }

    uint8_t byte()
    {
        if (m_p == m_end) {
            fail(SZ_ERROR_DATA);
            return 0;
        }
        return *m_p++;
    }

    // The format's variable-length number: the leading one bits of the first byte
    // count the bytes that follow, low byte first; the rest of it is the top part.
    uint64_t number()
    {
        const uint8_t first = byte();
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i, mask = static_cast<uint8_t>(mask >> 1)) {
            if ((first & mask) == 0)
                return value | uint64_t(first & (mask - 1)) << (8 * i);
            value |= uint64_t(byte()) << (8 * i);
        }
        return value;
    }

    // A number that must not exceed limit.
    uint64_t number(uint64_t limit)
    {
        const uint64_t value = number();
        if (value > limit) {
            fail(SZ_ERROR_DATA);
            return 0;
        }
        return value;
    }

    uint32_t uint32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }

    // The next size bytes, or null past the end.
    const uint8_t* take(uint64_t size)
    {
        if (size > left()) {
            fail(SZ_ERROR_DATA);
            return nullptr;
        }
        const uint8_t* p = m_p;
        m_p += size;
        return p;
    }

    // count bits, the first in the top bit of the first byte.
    std::vector<bool> bits(size_t count)
    {
        if (count > left() * 8) {
            fail(SZ_ERROR_DATA);
            return {};
        }
        std::vector<bool> out(count);
        uint8_t b = 0;
        for (size_t i = 0; i < count; ++i) {
            if (i % 8 == 0)
                b = byte();
            out[i] = (b & (0x80 >> (i % 8))) != 0;
        }
        return out;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    uint64_t m_archive;
    int m_error = 0;
};

struct Digests
{
    std::vector<bool> defined;
    std::vector<uint32_t> crcs;
};

Digests readDigests(Reader& r, size_t count)
{
    Digests d;
    const bool all = r.byte() != 0;
    if (all && count > r.left() / 4) {
        r.fail(SZ_ERROR_DATA);
        return d;
    }
    d.defined = all ? std::vector<bool>(r.error() ? 0 : count, true) : r.bits(count);
    if (static_cast<size_t>(std::count(d.defined.begin(), d.defined.end(), true)) > r.left() / 4) {
        r.fail(SZ_ERROR_DATA);
        d.defined.clear();
        return d;
    }
    d.crcs.assign(d.defined.size(), 0);
    for (size_t i = 0; i < d.defined.size() && !r.error(); ++i)
        if (d.defined[i])
            d.crcs[i] = r.uint32();
    return d;
}

struct Coder
{
    const uint8_t* id = nullptr;
    size_t idSize = 0;
    const uint8_t* properties = nullptr;
    size_t propertiesSize = 0;
};

// Plain values only, small: folders may be many. Streams and coders are at most
// MAX_CODERS squared.
struct Folder
{
    uint64_t mainSize = 0;
    uint64_t substreams = 1;
    uint32_t crc = 0;
    uint16_t outStreams = 0;
    // The output stream that feeds no other coder: the folder's data.
    uint16_t mainOut = 0;
    uint16_t packedStreams = 0;
    uint8_t coders = 0;
    bool hasCrc = false;

    uint64_t size() const { return mainSize; }
};

struct Streams
{
    uint64_t packPos = 0;
    std::vector<uint64_t> packSizes;
    // The first coder of the first folder, the one a packed header is read with.
    Coder firstCoder;
    std::vector<Folder> folders;
    // One entry per stream of data, folder by folder.
    std::vector<uint64_t> sizes;
    std::vector<bool> hasCrc;
    std::vector<uint32_t> crcs;
};

void readPackInfo(Reader& r, Streams& s)
{
    s.packPos = r.number();
    // Each pack size takes a byte at least; they are kept as they are read.
    const uint64_t count = r.number(std::min<uint64_t>(r.left(), r.archive()));
    for (uint8_t id = r.byte(); !r.error() && id != ID_END; id = r.byte()) {
        if (id == ID_SIZE) {
            s.packSizes.clear();
            for (uint64_t i = 0; i < count && !r.error(); ++i)
                s.packSizes.push_back(r.number());
            if (r.error())
                s.packSizes.clear();
        } else if (id == ID_CRC) {
            readDigests(r, s.packSizes.size());
        } else {
            r.fail(SZ_ERROR_DATA);
        }
    }
}

void readFolder(Reader& r, Streams& s, Folder& f, std::vector<uint8_t>& bound)
{
    const uint64_t coders = r.number(MAX_CODERS);
    if (coders == 0)
        r.fail(SZ_ERROR_DATA);
    uint64_t inStreams = 0, outStreams = 0;
    for (uint64_t i = 0; i < coders && !r.error(); ++i) {
        const uint8_t flags = r.byte();
        // Alternative methods were never written by any tool.
        if (flags & 0xC0)
            r.fail(SZ_ERROR_UNSUPPORTED);
        Coder c;
        c.idSize = flags & 0x0F;
        c.id = r.take(c.idSize);
        uint64_t in = 1, out = 1;
        if (flags & 0x10) {
            in = r.number(MAX_CODERS);
            out = r.number(MAX_CODERS);
        }
        if (flags & 0x20) {
            c.propertiesSize = static_cast<size_t>(r.number(r.left()));
            c.properties = r.take(c.propertiesSize);
        }
        inStreams += in;
        outStreams += out;
        if (i == 0 && s.folders.empty())
            s.firstCoder = c;
    }
    if (r.error())
        return;
    if (outStreams == 0 || inStreams + 1 < outStreams) {
        r.fail(SZ_ERROR_DATA);
        return;
    }
    // Each bond takes two bytes at least.
    if (outStreams - 1 > r.left() / 2) {
        r.fail(SZ_ERROR_DATA);
        return;
    }
    bound.assign(static_cast<size_t>(outStreams), 0);
    for (uint64_t i = 0; i + 1 < outStreams && !r.error(); ++i) {
        r.number(inStreams - 1);
        bound[static_cast<size_t>(r.number(outStreams - 1))] = 1;
    }
    const uint64_t packedStreams = inStreams - (outStreams - 1);
    if (packedStreams > 1)
        for (uint64_t i = 0; i < packedStreams && !r.error(); ++i)
            r.number(inStreams - 1);
    f.coders = static_cast<uint8_t>(coders);
    f.outStreams = static_cast<uint16_t>(outStreams);
    f.mainOut = static_cast<uint16_t>(std::find(bound.begin(), bound.end(), 0) - bound.begin());
    f.packedStreams = static_cast<uint16_t>(packedStreams);
}

void readUnpackInfo(Reader& r, Streams& s)
{
    if (r.byte() != ID_FOLDER)
        r.fail(SZ_ERROR_DATA);
    const uint64_t count = r.number(std::min<uint64_t>(r.left() / MIN_FOLDER_BYTES, r.archive()));
    if (r.byte() != 0)
        r.fail(SZ_ERROR_UNSUPPORTED);
    // Folders are kept as they are read, so memory follows the bytes read.
    std::vector<uint8_t> bound;
    for (uint64_t i = 0; i < count && !r.error(); ++i) {
        Folder f;
        readFolder(r, s, f, bound);
        if (!r.error())
            s.folders.push_back(f);
    }
    if (r.byte() != ID_CODERS_UNPACK_SIZE)
        r.fail(SZ_ERROR_DATA);
    for (Folder& f : s.folders)
        for (uint64_t i = 0; i < f.outStreams && !r.error(); ++i) {
            const uint64_t size = r.number();
            if (i == f.mainOut)
                f.mainSize = size;
        }
    for (uint8_t id = r.byte(); !r.error() && id != ID_END; id = r.byte()) {
        if (id != ID_CRC) {
            r.fail(SZ_ERROR_DATA);
            break;
        }
        const Digests d = readDigests(r, s.folders.size());
        for (size_t i = 0; i < d.defined.size(); ++i) {
            s.folders[i].hasCrc = d.defined[i];
            s.folders[i].crc = d.crcs[i];
        }
    }
}

void readSubStreamsInfo(Reader& r, Streams& s)
{
    uint8_t id = r.byte();
    uint64_t total = s.folders.size();
    if (id == ID_NUM_UNPACK_STREAM) {
        total = 0;
        for (Folder& f : s.folders) {
            // Beyond one stream, each takes a size of a byte at least.
            f.substreams = r.number(r.left() + 1);
            total += f.substreams;
        }
        id = r.byte();
    }
    if (r.error() || total > s.folders.size() + r.left() || total > MAX_FILES_PER_BYTE * r.archive()) {
        r.fail(SZ_ERROR_DATA);
        return;
    }
    s.sizes.reserve(static_cast<size_t>(total));
    for (const Folder& f : s.folders) {
        if (f.substreams == 0)
            continue;
        uint64_t sum = 0;
        if (id == ID_SIZE) {
            for (uint64_t i = 1; i < f.substreams && !r.error(); ++i) {
                const uint64_t size = r.number();
                s.sizes.push_back(size);
                if (size > f.size() - sum)
                    r.fail(SZ_ERROR_DATA);
                else
                    sum += size;
            }
        } else if (f.substreams > 1) {
            r.fail(SZ_ERROR_DATA);
        }
        s.sizes.push_back(f.size() - sum);
    }
    if (id == ID_SIZE)
        id = r.byte();

    // A folder of one stream with a checksum of its own lends it to that stream.
    size_t unknown = 0;
    for (const Folder& f : s.folders) {
        const bool own = f.substreams == 1 && f.hasCrc;
        for (uint64_t i = 0; i < f.substreams; ++i) {
            s.hasCrc.push_back(own);
            s.crcs.push_back(own ? f.crc : 0);
        }
        if (!own)
            unknown += static_cast<size_t>(f.substreams);
    }
    for (; !r.error() && id != ID_END; id = r.byte()) {
        if (id != ID_CRC) {
            r.fail(SZ_ERROR_DATA);
            break;
        }
        const Digests d = readDigests(r, unknown);
        size_t next = 0, stream = 0;
        for (const Folder& f : s.folders) {
            const bool own = f.substreams == 1 && f.hasCrc;
            for (uint64_t i = 0; i < f.substreams; ++i, ++stream)
                if (!own && next < d.defined.size()) {
                    s.hasCrc[stream] = d.defined[next];
                    s.crcs[stream] = d.crcs[next++];
                }
        }
    }
}

void readStreamsInfo(Reader& r, Streams& s)
{
    uint8_t id = r.byte();
    if (id == ID_PACK_INFO) {
        readPackInfo(r, s);
        id = r.byte();
    }
    if (id == ID_UNPACK_INFO) {
        readUnpackInfo(r, s);
        id = r.byte();
    }
    bool substreams = false;
    if (id == ID_SUBSTREAMS_INFO) {
        readSubStreamsInfo(r, s);
        substreams = true;
        id = r.byte();
    }
    if (id != ID_END)
        r.fail(SZ_ERROR_DATA);
    if (r.error() || substreams)
        return;
    for (const Folder& f : s.folders) {
        s.sizes.push_back(f.size());
        s.hasCrc.push_back(f.hasCrc);
        s.crcs.push_back(f.crc);
    }
}

void readFilesInfo(Reader& r, const Streams& streams, std::vector<SevenZipDatabase::File>& files)
{
    const uint64_t count = r.number();
    const uint8_t* empty = nullptr;
    size_t emptySize = 0;
    const uint8_t* names = nullptr;
    size_t namesSize = 0;
    for (uint8_t type = r.byte(); !r.error() && type != ID_END; type = r.byte()) {
        const size_t size = static_cast<size_t>(r.number(r.left()));
        const uint8_t* data = r.take(size);
        if (type == ID_EMPTY_STREAM) {
            empty = data;
            emptySize = size;
        } else if (type == ID_NAME) {
            names = data;
            namesSize = size;
        }
    }
    if (r.error())
        return;
    // Without a list of empty streams every file holds one. Each name takes two bytes
    // at least; without names, each file holds a stream.
    if (empty ? count > uint64_t(emptySize) * 8 : count != streams.sizes.size()) {
        r.fail(SZ_ERROR_DATA);
        return;
    }
    if ((names ? count > namesSize / 2 : count > streams.sizes.size()) || count > MAX_FILES_PER_BYTE * r.archive()) {
        r.fail(SZ_ERROR_DATA);
        return;
    }
    files.resize(static_cast<size_t>(count));
    if (empty) {
        Reader bits(empty, emptySize, r.archive());
        const std::vector<bool> noStream = bits.bits(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            files[i].hasStream = !noStream[i];
    } else {
        for (SevenZipDatabase::File& f : files)
            f.hasStream = true;
    }
    if (names) {
        // An external flag, then each name in UTF-16LE with a zero unit at its end.
        if (namesSize == 0 || names[0] != 0) {
            r.fail(namesSize == 0 ? SZ_ERROR_DATA : SZ_ERROR_UNSUPPORTED);
            return;
        }
        size_t at = 1;
        for (SevenZipDatabase::File& f : files) {
            for (;;) {
                if (at + 2 > namesSize) {
                    r.fail(SZ_ERROR_DATA);
                    return;
                }
                const char16_t unit = static_cast<char16_t>(names[at] | names[at + 1] << 8);
                at += 2;
                if (unit == 0)
                    break;
                f.name.push_back(unit);
            }
        }
    }
    size_t stream = 0;
    for (SevenZipDatabase::File& f : files) {
        if (!f.hasStream)
            continue;
        if (stream == streams.sizes.size()) {
            r.fail(SZ_ERROR_DATA);
            return;
        }
        f.size = streams.sizes[stream];
        f.hasCrc = streams.hasCrc[stream];
        f.crc = streams.crcs[stream];
        ++stream;
    }
    if (stream != streams.sizes.size())
        r.fail(SZ_ERROR_DATA);
}

void readHeader(Reader& r, std::vector<SevenZipDatabase::File>& files)
{
    uint8_t id = r.byte();
    if (id == ID_ARCHIVE_PROPERTIES) {
        for (uint8_t type = r.byte(); !r.error() && type != 0; type = r.byte())
            r.take(r.number());
        id = r.byte();
    }
    if (id == ID_ADDITIONAL_STREAMS_INFO) {
        Streams additional;
        readStreamsInfo(r, additional);
        id = r.byte();
    }
    Streams main;
    if (id == ID_MAIN_STREAMS_INFO) {
        readStreamsInfo(r, main);
        id = r.byte();
    }
    if (id == ID_FILES_INFO) {
        readFilesInfo(r, main, files);
        id = r.byte();
    }
    if (id != ID_END)
        r.fail(SZ_ERROR_DATA);
}

// Reads size bytes at offset, or answers false when the stream cannot give them.
bool readAt(InputStream& stream, uint64_t offset, uint8_t* out, size_t size)
{
    if (!stream.seek(static_cast<int>(offset), InputStream::SEEK_FROM_START))
        return false;
    size_t done = 0;
    while (done < size) {
        const int n = stream.read(out + done, static_cast<int>(size - done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void* allocate(void*, size_t size)
{
    return size ? std::malloc(size) : nullptr;
}

void release(void*, void* address)
{
    std::free(address);
}

ISzAlloc s_alloc = {&allocate, &release};

// Decodes into out, which grows with what really comes out rather than with the
// claimed size: the decoder's window is out itself.
int decodeLzma(const Coder& c, const std::vector<uint8_t>& packed, size_t size, std::vector<uint8_t>& out)
{
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    const SRes allocated = LzmaDec_AllocateProbs(&decoder, c.properties, LZMA_PROPS_SIZE, &s_alloc);
    if (allocated == SZ_ERROR_MEM)
        throw std::bad_alloc();
    if (allocated != SZ_OK)
        return SZ_ERROR_UNSUPPORTED;
    struct Probs
    {
        CLzmaDec& d;
        ~Probs() { LzmaDec_FreeProbs(&d, &s_alloc); }
    } probs{decoder};
    LzmaDec_Init(&decoder);
    out.clear();
    size_t inPos = 0;
    for (;;) {
        const size_t grown = std::min(size, std::max<size_t>(out.size() * 2, 1 << 16));
        // reserve takes what is asked; resize alone would round up past size.
        out.reserve(grown);
        out.resize(grown);
        decoder.dic = out.data();
        decoder.dicBufSize = out.size();
        SizeT inLength = packed.size() - inPos;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const size_t before = decoder.dicPos;
        const SRes result = LzmaDec_DecodeToDic(&decoder, out.size(), packed.data() + inPos, &inLength,
                                                out.size() == size ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        inPos += inLength;
        if (result != SZ_OK)
            return SZ_ERROR_DATA;
        if (decoder.dicPos == size)
            break;
        if (decoder.dicPos == before && inLength == 0)
            return SZ_ERROR_DATA;
        if (decoder.dicPos < out.size())
            return SZ_ERROR_DATA;
    }
    decoder.dic = nullptr;
    return SZ_OK;
}

// The header that an encoded header packs, from its one folder; the 7z tools pack
// headers with LZMA.
int decodeHeader(InputStream& stream, int archiveSize, const Streams& s, std::vector<uint8_t>& out)
{
    if (s.folders.size() != 1 || s.packSizes.empty())
        return SZ_ERROR_UNSUPPORTED;
    const Folder& f = s.folders[0];
    if (f.coders != 1 || f.packedStreams != 1)
        return SZ_ERROR_UNSUPPORTED;
    const uint64_t size = f.size();
    const uint64_t packSize = s.packSizes[0];
    if (size > MAX_HEADER_SIZE || packSize > MAX_HEADER_SIZE)
        return SZ_ERROR_UNSUPPORTED;
    const uint64_t room = static_cast<uint64_t>(archiveSize) - SIGNATURE_HEADER_SIZE;
    if (s.packPos > room || packSize > room - s.packPos)
        return SZ_ERROR_DATA;

    std::vector<uint8_t> packed(static_cast<size_t>(packSize));
    if (!readAt(stream, SIGNATURE_HEADER_SIZE + s.packPos, packed.data(), packed.size()))
        return SZ_ERROR_READ;
    const Coder& c = s.firstCoder;
    static const uint8_t COPY[] = {0x00};
    static const uint8_t LZMA[] = {0x03, 0x01, 0x01};
    if (c.idSize == sizeof COPY && std::memcmp(c.id, COPY, sizeof COPY) == 0) {
        if (packSize != size)
            return SZ_ERROR_DATA;
        out = std::move(packed);
    } else if (c.idSize == sizeof LZMA && std::memcmp(c.id, LZMA, sizeof LZMA) == 0 &&
               c.propertiesSize == LZMA_PROPS_SIZE) {
        if (const int result = decodeLzma(c, packed, static_cast<size_t>(size), out))
            return result;
    } else {
        return SZ_ERROR_UNSUPPORTED;
    }
    if (f.hasCrc && crcOf(out.data(), out.size()) != f.crc)
        return SZ_ERROR_CRC;
    return SZ_OK;
}

} // namespace

int SevenZipDatabase::read(InputStream& stream, int size)
{
    files.clear();
    try {
        uint8_t head[SIGNATURE_HEADER_SIZE];
        if (size < SIGNATURE_HEADER_SIZE || !readAt(stream, 0, head, sizeof head))
            return SZ_ERROR_READ;
        static const uint8_t SIGNATURE[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
        if (std::memcmp(head, SIGNATURE, sizeof SIGNATURE) != 0)
            return SZ_ERROR_NO_ARCHIVE;
        if (crcOf(head + 12, 20) != littleEndian32(head + 8))
            return SZ_ERROR_CRC;
        const uint64_t offset = littleEndian64(head + 12);
        const uint64_t length = littleEndian64(head + 20);
        if (length == 0)
            return SZ_OK;
        const uint64_t room = static_cast<uint64_t>(size) - SIGNATURE_HEADER_SIZE;
        if (offset > room || length > room - offset)
            return SZ_ERROR_DATA;
        if (length > MAX_HEADER_SIZE)
            return SZ_ERROR_UNSUPPORTED;
        std::vector<uint8_t> header(static_cast<size_t>(length));
        if (!readAt(stream, SIGNATURE_HEADER_SIZE + offset, header.data(), header.size()))
            return SZ_ERROR_READ;
        if (crcOf(header.data(), header.size()) != littleEndian32(head + 28))
            return SZ_ERROR_CRC;

        for (int level = 0; level <= MAX_HEADER_LEVELS; ++level) {
            Reader r(header.data(), header.size(), room);
            const uint8_t id = r.byte();
            if (id == ID_HEADER) {
                readHeader(r, files);
                if (r.error())
                    files.clear();
                return r.error();
            }
            if (id != ID_ENCODED_HEADER)
                return SZ_ERROR_DATA;
            if (level == MAX_HEADER_LEVELS)
                break;
            Streams s;
            readStreamsInfo(r, s);
            if (r.error())
                return r.error();
            std::vector<uint8_t> decoded;
            if (const int result = decodeHeader(stream, size, s, decoded))
                return result;
            header = std::move(decoded);
        }
        return SZ_ERROR_UNSUPPORTED;
    } catch (const std::bad_alloc&) {
        files.clear();
        return SZ_ERROR_MEM;
    }
}

} // namespace io
