/*
 * Turns one argument into text: strings are copied as they are, and numbers are first printed into
 * a local buffer under the spec that follows the placeholder's index. Both end in copyText, whose
 * full-length result lets Format notice that its buffer was too small. Numbers go through
 * std::to_chars, which ignores the locale.
 */
#include "lang/Formattable.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lang {
namespace {

// Copies a value's text the way Format expects: bounded, terminated, full length returned.
int copyText(char* buf, int room, const char* text, int len)
{
    if (room > 0) {
        int n = len < room ? len : room;
        std::memcpy(buf, text, static_cast<size_t>(n));
        // With len equal to room the last character gives way to the terminator; the returned len
        // then fills the caller's buffer, which makes Format report it as too small.
        if (len < room)
            buf[len] = 0;
        else
            buf[room - 1] = 0;
    }
    return len;
}

int32_t toInt32(double v)
{
    // Converting NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
    // the rest saturates.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint32_t toUInt32(double v)
{
    // The upper half of the unsigned range is converted directly, as toInt32 would saturate it.
    // Negative values wrap through the signed form: -1 prints as ffffffff under "x".
    if (v >= 2147483648.0 && v < 4294967296.0)
        return static_cast<uint32_t>(v);
    return static_cast<uint32_t>(toInt32(v));
}

// Number text as printf would write it in the "C" locale. Returns its length.
int printNumber(char* out, int cap, double v, const std::string& pattern, int start)
{
    const int size = static_cast<int>(pattern.size());
    char* end = out + cap;
    auto general = [&]() {
        auto r = std::to_chars(out, end, v, std::chars_format::general, 6);
        return r.ec == std::errc() ? static_cast<int>(r.ptr - out) : 0;
    };
    if (start >= size || pattern[start] == '}')
        return general();

    int zeros = 0, places = 0;
    bool fixed = false, afterPoint = false;
    // An x, d or i decides the result at once. Otherwise zeros before the point set a minimum
    // width, and each 0 or # after it adds a decimal place.
    for (int i = start; i < size && pattern[i] != '}'; ++i) {
        char c = pattern[i];
        if (c == 'x' || c == 'X') {
            auto r = std::to_chars(out, end, toUInt32(v), 16);
            if (c == 'X')
                for (char* p = out; p != r.ptr; ++p)
                    if (*p >= 'a' && *p <= 'f')
                        *p = static_cast<char>(*p - 'a' + 'A');
            return static_cast<int>(r.ptr - out);
        }
        if (c == 'd' || c == 'i') {
            auto r = std::to_chars(out, end, toInt32(v));
            return static_cast<int>(r.ptr - out);
        }
        if (c == '.')
            afterPoint = true;
        else if (c == '0' || c == '#') {
            if (afterPoint)
                ++places;
            else {
                fixed = true;
                if (c == '0')
                    ++zeros;
            }
        }
    }
    if (places == 0 && !fixed)
        return general();

    // Large magnitudes or long specs do not fit: fall back to the general form.
    auto r = std::to_chars(out, end, v, std::chars_format::fixed, places);
    if (r.ec != std::errc())
        return general();
    int len = static_cast<int>(r.ptr - out);
    // The width covers sign, point and decimals, as in printf: "00000.00" turns 3.14159 into
    // "3.14", then pads it to "03.14".
    if (zeros > len) {
        int width = zeros < cap ? zeros : cap;
        int pad = width - len;
        // Zero fill goes after the sign; printf pads inf and nan with spaces.
        bool finite = std::isfinite(v);
        int signLen = (out[0] == '-') ? 1 : 0;
        // Moves the digits right and leaves the sign in place, so -7 under "0000" becomes "-007".
        // For infinity the sign is moved as well: "000000" gives two spaces and "-inf".
        std::memmove(out + signLen + pad, out + signLen, static_cast<size_t>(len - signLen));
        if (finite)
            std::memset(out + signLen, '0', static_cast<size_t>(pad));
        else {
            std::memmove(out + pad, out, static_cast<size_t>(signLen));
            std::memset(out, ' ', static_cast<size_t>(pad));
        }
        len = width;
    }
    return len;
}

} // namespace

int Formattable::format(char* buf, int room, const std::string& pattern, int start) const
{
    switch (m_type) {
    case VALUE_NUMBER: {
        char text[512];
        int len = printNumber(text, static_cast<int>(sizeof text), m_number, pattern, start);
        return copyText(buf, room, text, len);
    }
    case VALUE_STRING:
        return copyText(buf, room, m_text.data(), static_cast<int>(m_text.size()));
    default:
        return 0;
    }
}

} // namespace lang
