#pragma once

#include "lang/Converter.h"

#include <cstdint>

namespace lang {

// The Unicode encodings and plain single-byte text. Decoding is lenient: malformed
// continuation bytes, overlong forms and surrogates pass; the callers skip what fails.
// Negative code points (units of 0x80000000 and above) are never encoded, except as
// the four bytes of UTF-32.
class UTFConverter final : public Converter
{
public:
    enum EncodingType : int32_t
    {
        ENCODING_ASCII = 1,
        ENCODING_UTF8 = 2,
        ENCODING_UTF16 = 3, // stored as ENCODING_UTF16LE
        ENCODING_UTF16BE = 4,
        ENCODING_UTF16LE = 5,
        ENCODING_UTF32 = 6, // stored as ENCODING_UTF32LE
        ENCODING_UTF32BE = 7,
        ENCODING_UTF32LE = 8,
    };

    explicit UTFConverter(EncodingType encoding) noexcept;

    bool decode(const void* begin, const void* end, int& bytesUsed, int32_t& codePoint) const override;
    bool encode(void* begin, void* end, int& bytesWritten, int32_t codePoint) const override;

private:
    EncodingType m_encoding;
};

} // namespace lang
