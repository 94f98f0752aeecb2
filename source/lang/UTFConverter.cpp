/*
 * Converts one code point at a time between int32_t and the bytes of the encoding chosen at
 * construction. The UTF-16 and UTF-32 cases share the same 16-bit reads and writes for either byte
 * order. After a successful call the count tells how far to advance. When decoding fails for a
 * listed encoding, 0 means that less than one code unit is left, and a positive count is the
 * number of bytes to skip. A failed encode leaves the buffer untouched.
 */
#include "lang/UTFConverter.h"

namespace lang {
namespace {

using Byte = unsigned char;

bool bigEndian(UTFConverter::EncodingType e)
{
    return e == UTFConverter::ENCODING_UTF16BE || e == UTFConverter::ENCODING_UTF32BE;
}

uint32_t read16(const Byte* p, bool be)
{
    return be ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
}

void write16(Byte* p, uint32_t unit, bool be)
{
    Byte hi = Byte(unit >> 8), lo = Byte(unit);
    p[0] = be ? hi : lo;
    p[1] = be ? lo : hi;
}

// The lead byte gives the length and the top bits, and each following byte adds six more. E2 82 AC
// starts with 2, grows to 0x82 and ends as 0x20AC with used = 3.
bool decodeUTF8(const Byte* p, long n, int& used, int32_t& cp)
{
    if (n <= 0) {
        used = 0;
        return false;
    }
    const Byte lead = p[0];
    if (lead < 0x80) {
        used = 1;
        cp = lead;
        return true;
    }
    int len;
    uint32_t value;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        value = lead & 0x07;
    } else {
        // A continuation byte as lead, or five and more leading ones.
        used = 1;
        return false;
    }
    // A sequence cut off by the end gives up only its lead byte, so the bytes after it can be
    // tried on their own.
    if (n < len) {
        used = 1;
        return false;
    }
    for (int i = 1; i < len; ++i)
        value = (value << 6) | (p[i] & 0x3F);
    used = len;
    cp = int32_t(value);
    return true;
}

bool encodeUTF8(Byte* p, long n, int& written, int32_t cp)
{
    int len;
    // The limits are what 7, 11, 16 and 21 payload bits can hold; a length of 0 marks a value that
    // cannot be encoded.
    if (cp < 0)
        len = 0;
    else if (cp <= 0x7F)
        len = 1;
    else if (cp <= 0x7FF)
        len = 2;
    else if (cp <= 0xFFFF)
        len = 3;
    else if (cp <= 0x1FFFFF)
        len = 4;
    else
        len = 0;
    if (len == 0 || n < len) {
        written = 0;
        return false;
    }
    static const Byte leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const uint32_t v = uint32_t(cp);
    if (len == 1) {
        p[0] = Byte(v);
    } else {
        // The first byte takes what is left above the six-bit groups: 0x20AC in three bytes gives
        // E0 + 2, then 80 + 02 and 80 + 2C.
        p[0] = Byte(leads[len] + (v >> (6 * (len - 1))));
        for (int i = 1; i < len; ++i)
            p[i] = Byte(0x80 + ((v >> (6 * (len - 1 - i))) & 0x3F));
    }
    written = len;
    return true;
}

} // namespace

UTFConverter::UTFConverter(EncodingType encoding) noexcept : m_encoding(encoding)
{
    // The platform is little-endian.
    if (m_encoding == ENCODING_UTF16)
        m_encoding = ENCODING_UTF16LE;
    else if (m_encoding == ENCODING_UTF32)
        m_encoding = ENCODING_UTF32LE;
}

bool UTFConverter::decode(const void* begin, const void* end, int& bytesUsed, int32_t& codePoint) const
{
    const Byte* p = static_cast<const Byte*>(begin);
    const long n = static_cast<const Byte*>(end) - p;
    switch (m_encoding) {
    case ENCODING_ASCII:
        if (n < 1) {
            bytesUsed = 0;
            return false;
        }
        codePoint = p[0];
        bytesUsed = 1;
        return true;
    case ENCODING_UTF8:
        return decodeUTF8(p, n, bytesUsed, codePoint);
    case ENCODING_UTF16BE:
    case ENCODING_UTF16LE: {
        const bool be = bigEndian(m_encoding);
        if (n < 2) {
            bytesUsed = 0;
            return false;
        }
        const uint32_t first = read16(p, be);
        // A high surrogate opens a pair. The constant subtracted below is (0xD800 << 10) + 0xDC00
        // - 0x10000, which removes both surrogate bases in one step: D83D DE00 gives 0x1F600.
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (n < 4) {
                bytesUsed = 2;
                return false;
            }
            // The second unit is taken as it is, low surrogate or not.
            codePoint = int32_t((first << 10) + read16(p + 2, be) - 0x35FDC00);
            bytesUsed = 4;
            return true;
        }
        codePoint = int32_t(first);
        bytesUsed = 2;
        return true;
    }
    case ENCODING_UTF32BE:
    case ENCODING_UTF32LE: {
        if (n < 4) {
            bytesUsed = 0;
            return false;
        }
        const bool be = bigEndian(m_encoding);
        // The byte order applies twice, to the bytes within each half and to which half comes
        // first.
        const uint32_t v = be ? (read16(p, true) << 16 | read16(p + 2, true))
                              : (read16(p + 2, false) << 16 | read16(p, false));
        codePoint = int32_t(v);
        bytesUsed = 4;
        return true;
    }
    default:
        return false;
    }
}

bool UTFConverter::encode(void* begin, void* end, int& bytesWritten, int32_t codePoint) const
{
    Byte* p = static_cast<Byte*>(begin);
    const long n = static_cast<Byte*>(end) - p;
    switch (m_encoding) {
    case ENCODING_ASCII:
        // Stricter than decode, which accepts all 256 byte values: 0x80 can be read as ASCII but
        // not written back.
        if (codePoint < 0 || codePoint > 127 || n < 1) {
            bytesWritten = 0;
            return false;
        }
        p[0] = Byte(codePoint);
        bytesWritten = 1;
        return true;
    case ENCODING_UTF8:
        return encodeUTF8(p, n, bytesWritten, codePoint);
    case ENCODING_UTF16BE:
    case ENCODING_UTF16LE: {
        const bool be = bigEndian(m_encoding);
        if (codePoint < 0) {
            bytesWritten = 0;
            return false;
        }
        if (codePoint <= 0xFFFF) {
            if (n < 2) {
                bytesWritten = 0;
                return false;
            }
            write16(p, uint32_t(codePoint), be);
            bytesWritten = 2;
            return true;
        }
        if (n < 4) {
            bytesWritten = 0;
            return false;
        }
        // Values above 0x10FFFF still get a pair; each unit is cut to 16 bits.
        write16(p, (0xD800 + (uint32_t(codePoint - 0x10000) >> 10)) & 0xFFFF, be);
        // The low ten bits need no 0x10000 taken off, as that value has none of them set: 0x1F600
        // gives D83D above and DE00 here.
        write16(p + 2, (0xDC00 + (uint32_t(codePoint) & 0x3FF)) & 0xFFFF, be);
        bytesWritten = 4;
        return true;
    }
    case ENCODING_UTF32BE:
    case ENCODING_UTF32LE: {
        if (n < 4) {
            bytesWritten = 0;
            return false;
        }
        const bool be = bigEndian(m_encoding);
        const uint32_t v = uint32_t(codePoint);
        // The high half goes first only in big-endian; 0x1F600 in little-endian becomes 00 F6 01
        // 00.
        write16(be ? p : p + 2, v >> 16, be);
        write16(be ? p + 2 : p, v & 0xFFFF, be);
        bytesWritten = 4;
        return true;
    }
    default:
        return false;
    }
}

} // namespace lang
