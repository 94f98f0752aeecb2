/*
 * Text helpers whose results do not depend on the process locale: number output and scanning,
 * ASCII case, splitting, Unicode conversion and printf-style formatting. Most conversions pair a
 * loop that yields code points with a sink that appends them to the target, so source and target
 * encodings combine freely. The formatting functions all end in lang::vsnprintf, which holds a
 * CLocaleScope around the C library call. Nothing here keeps state between calls.
 */
#include "lang/string.h"

#include "lang/CLocaleScope.h"
#include "lang/UTFConverter.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace lang {
namespace {

// toUTF32string and towstring copy units one for one between wchar_t and char32_t, which is right
// only at this size.
static_assert(sizeof(wchar_t) == 4, "wide strings hold one code point per character");

using Byte = unsigned char;

template <class T>
std::string integerText(T value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters. to_chars writes no
    // terminator, so r.ptr alone marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// printf's "%f": six places, the whole integer part however large.
template <class T>
std::string fixedText(T value)
{
    // The buffer grows until the text fits: 1e300 needs 301 digits, a point and six decimals, 308
    // characters, so 64 and 256 fail and 1024 succeeds.
    std::string out(64, '\0');
    for (;;) {
        auto r = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, 6);
        if (r.ec == std::errc()) {
            out.resize(static_cast<size_t>(r.ptr - out.data()));
            return out;
        }
        out.resize(out.size() * 4);
    }
}

bool isSpace(char c)
{
    // Fixed characters instead of the C library's isspace, which follows the locale and must not
    // be given a negative char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks [p, end) one character at a time; a failed decode skips one source unit.
template <class Emit>
void decodeAll(UTFConverter::EncodingType encoding, const Byte* p, const Byte* end, int unit, Emit emit)
{
    const UTFConverter conv(encoding);
    while (p < end) {
        int used = 0;
        int32_t cp = 0;
        if (conv.decode(p, end, used, cp)) {
            emit(cp);
            p += used;
        } else {
            p += unit;
        }
    }
}

// Appends cp in the target's encoding, or nothing when it cannot be encoded.
struct UTF8Sink
{
    // Sinks are passed by value, but every copy appends to the same caller's string through this
    // reference.
    std::string& out;
    UTFConverter conv{UTFConverter::ENCODING_UTF8};
    void operator()(int32_t cp)
    {
        if (cp >= 0 && cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            return;
        }
        // Four bytes hold the longest UTF-8 sequence.
        Byte scratch[4];
        int written = 0;
        if (conv.encode(scratch, scratch + 4, written, cp))
            out.append(reinterpret_cast<const char*>(scratch), static_cast<size_t>(written));
    }
};

struct UTF16Sink
{
    u16string& out;
    UTFConverter conv{UTFConverter::ENCODING_UTF16};
    void operator()(int32_t cp)
    {
        // One unit, as encode would write it.
        if (cp >= 0 && cp <= 0xFFFF) {
            // Surrogate values 0xD800 to 0xDFFF also take this path and are stored unpaired.
            out.push_back(static_cast<char16_t>(cp));
            return;
        }
        Byte scratch[4];
        int written = 0;
        if (conv.encode(scratch, scratch + 4, written, cp)) {
            // written counts bytes, so a surrogate pair is 4 bytes and 2 units. Copying through an
            // array of char16_t avoids reading the byte buffer as a type it does not have.
            char16_t units[2];
            std::memcpy(units, scratch, static_cast<size_t>(written));
            out.append(units, static_cast<size_t>(written / 2));
        }
    }
};

const Byte* bytes(const std::string& s)
{
    return reinterpret_cast<const Byte*>(s.data());
}

const Byte* bytes(const u16string& s)
{
    return reinterpret_cast<const Byte*>(s.data());
}

template <class Sink>
void fromUTF8(const std::string& s, Sink sink)
{
    const UTFConverter conv(UTFConverter::ENCODING_UTF8);
    const Byte* p = bytes(s);
    const Byte* end = p + s.size();
    while (p < end) {
        // ASCII decodes as itself; only the rest goes through the converter.
        if (*p < 0x80) {
            sink(*p++);
            continue;
        }
        int used = 0;
        int32_t cp = 0;
        if (conv.decode(p, end, used, cp)) {
            sink(cp);
            p += used;
        } else {
            // Moving on by one byte lets decoding resume at the next valid character, so "a", a
            // stray 0xFF and "b" give "ab".
            ++p;
        }
    }
}

template <class Sink>
void fromUTF16(const u16string& s, Sink sink)
{
    decodeAll(UTFConverter::ENCODING_UTF16, bytes(s), bytes(s) + 2 * s.size(), 2, sink);
}

template <class Units, class Sink>
void fromUnits(const Units& s, Sink sink)
{
    // Each unit is taken as a whole code point. Values above 0x7FFFFFFF turn negative here, miss
    // the sinks' shortcuts and are left to the converter to judge.
    for (auto unit : s)
        sink(static_cast<int32_t>(unit));
}

template <class Target>
auto appendUnit(Target& out)
{
    // The code point is stored as it is, with no encoding step, so this suits only targets with
    // 32-bit units. The lambda refers to out and must not outlive it.
    return [&out](int32_t cp) { out.push_back(static_cast<typename Target::value_type>(cp)); };
}

// Place values for the first 18 decimals. Looking them up avoids the rounding error that builds up
// when 0.1 is multiplied repeatedly.
const double kFractionPowers[18] = {1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
                                    1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};

} // namespace

namespace string {

std::string to_string(int value) { return integerText(value); }
std::string to_string(long value) { return integerText(value); }
std::string to_string(long long value) { return integerText(value); }
std::string to_string(unsigned int value) { return integerText(value); }
std::string to_string(unsigned long value) { return integerText(value); }
std::string to_string(unsigned long long value) { return integerText(value); }
// Widening a float to double is exact and is what printf's variable arguments do as well.
std::string to_string(float value) { return fixedText(static_cast<double>(value)); }
std::string to_string(double value) { return fixedText(value); }
std::string to_string(long double value) { return fixedText(value); }

std::string tolower(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toupper(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string trim(const std::string& s)
{
    // Vertical tab and form feed are kept here, although isSpace counts them as white space for
    // the scanners.
    static const char blanks[] = " \n\t\r";
    const size_t first = s.find_first_not_of(blanks);
    // Text of blanks only ends here, since substr would throw for npos. Past this point a
    // non-blank exists, so the search from the back must succeed.
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& s, const std::string& separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // find matches an empty separator at every position without moving start, so the loop would
    // never end.
    if (!separator.empty()) {
        for (size_t p = s.find(separator); p != std::string::npos; p = s.find(separator, start)) {
            pieces.push_back(s.substr(start, p - start));
            start = p + separator.size();
        }
    }
    // The rest after the last separator, possibly empty: "a,,b" gives "a", "", "b", and "a," gives
    // "a", "". start may equal the length, which substr accepts.
    pieces.push_back(s.substr(start));
    return pieces;
}

std::string toUTF8string(const u16string& s)
{
    std::string out;
    // Only a first estimate: one UTF-16 unit can become three UTF-8 bytes, and the string then
    // grows by itself.
    out.reserve(s.size());
    fromUTF16(s, UTF8Sink{out});
    return out;
}

std::string toUTF8string(const u32string& s)
{
    std::string out;
    out.reserve(s.size());
    fromUnits(s, UTF8Sink{out});
    return out;
}

std::string toUTF8string(const std::wstring& s)
{
    std::string out;
    out.reserve(s.size());
    fromUnits(s, UTF8Sink{out});
    return out;
}

u16string toUTF16string(const std::string& s)
{
    u16string out;
    // Enough for the whole result, since no UTF-8 sequence gives more UTF-16 units than it has
    // bytes.
    out.reserve(s.size());
    fromUTF8(s, UTF16Sink{out});
    return out;
}

u16string toUTF16string(const u32string& s)
{
    u16string out;
    out.reserve(s.size());
    fromUnits(s, UTF16Sink{out});
    return out;
}

u16string toUTF16string(const std::wstring& s)
{
    u16string out;
    out.reserve(s.size());
    fromUnits(s, UTF16Sink{out});
    return out;
}

u32string toUTF32string(const std::string& s)
{
    u32string out;
    out.reserve(s.size());
    fromUTF8(s, appendUnit(out));
    return out;
}

u32string toUTF32string(const u16string& s)
{
    u32string out;
    out.reserve(s.size());
    fromUTF16(s, appendUnit(out));
    return out;
}

u32string toUTF32string(const std::wstring& s)
{
    // A plain copy of units: unlike the conversions that go through a sink, it drops nothing.
    return u32string(s.begin(), s.end());
}

std::wstring towstring(const std::string& s)
{
    std::wstring out;
    out.reserve(s.size());
    fromUTF8(s, appendUnit(out));
    return out;
}

std::wstring towstring(const u16string& s)
{
    std::wstring out;
    out.reserve(s.size());
    fromUTF16(s, appendUnit(out));
    return out;
}

std::wstring towstring(const u32string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (char32_t unit : s)
        out.push_back(static_cast<wchar_t>(unit));
    return out;
}

// Reads white space, sign, integer digits, fraction and exponent in turn, looking at p[1] before
// each step so that p never moves onto the terminator. "12.5e1" builds 12, adds 5 * 0.1, then
// scales 12.5 by 10 to give 125. For "12x" end points at the x, for "12" at the 2.
long double scanDouble(const char* text, const char** end, int* error)
{
    // p is the last character examined; a number that runs to the end of the text
    // leaves it on its last character.
    const char* p = text;
    int err = 0;
    // Every return goes through here so that both outputs are set. err is captured by reference,
    // so a code assigned just before the call is the one reported.
    auto finish = [&](double v) -> long double {
        if (end)
            *end = p;
        if (error)
            *error = err;
        return v;
    };
    if (*p == 0)
        return finish(0);
    while (isSpace(*p)) {
        if (p[1] == 0)
            return finish(0);
        ++p;
    }

    double sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-')
            sign = -1;
        if (p[1] == 0)
            return finish(0);
        ++p;
    }

    double mantissa = 0;
    bool digits = false;
    // Set when p rests on the text's last digit, so no following character is left for the later
    // stages.
    bool atEnd = false;
    while (isDigit(*p)) {
        mantissa = mantissa * 10 + (*p - '0');
        digits = true;
        if (p[1] == 0) {
            atEnd = true;
            break;
        }
        ++p;
    }

    if (!atEnd && *p == '.') {
        // Digits before the point make those after it optional: "5.x" gives 5 and stops at the x,
        // while ".x" is error 738.
        const bool integerDigits = digits;
        if (p[1] == 0)
            return finish(integerDigits ? sign * mantissa : 0);
        ++p;
        if (!integerDigits && !isDigit(*p)) {
            err = 738;
            return finish(0);
        }
        double factor = 0;
        for (int k = 0; isDigit(*p); ++k) {
            // From the 19th decimal on, each factor is derived from the one before.
            factor = k < 18 ? kFractionPowers[k] : factor * 0.1;
            mantissa += (*p - '0') * factor;
            digits = true;
            if (p[1] == 0) {
                atEnd = true;
                break;
            }
            ++p;
        }
    }
    if (!digits)
        return finish(0);

    bool hasExponent = false;
    double exponent = 0;
    // Besides e and E, the letters d and D introduce an exponent.
    if (!atEnd && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        if (p[1] == 0)
            return finish(0);
        ++p;
        double exponentSign = 1;
        if (*p == '+' || *p == '-') {
            if (*p == '-')
                exponentSign = -1;
            if (p[1] == 0)
                return finish(0);
            ++p;
        }
        if (!isDigit(*p)) {
            err = 763;
            return finish(0);
        }
        while (isDigit(*p)) {
            // Held as a double, so an absurdly long exponent becomes huge or infinite instead of
            // overflowing an integer.
            exponent = exponent * 10 + (*p - '0');
            if (p[1] == 0)
                break;
            ++p;
        }
        exponent *= exponentSign;
        hasExponent = true;
    }

    const double inf = HUGE_VAL;
    double value = mantissa;
    if (mantissa >= DBL_MAX) {
        value = inf;
    } else if (hasExponent && mantissa != 0) {
        // A zero mantissa never gets here: in 0e999 it would be multiplied by infinity and give
        // NaN.
        const double power = std::pow(10.0, exponent);
        if (std::isnormal(power)) {
            value = mantissa * power;
        } else {
            // The power alone left the double range, the product may not: 0.001e310,
            // 5e-324. Extended precision holds both factors.
            const long double wide = static_cast<long double>(mantissa) * std::pow(10.0L, static_cast<long double>(exponent));
            value = wide >= DBL_MAX ? inf : static_cast<double>(wide);
        }
    }
    if (value >= DBL_MAX)
        value = inf;
    // The sign comes last, so the range tests above deal with magnitudes only, and "-0" keeps its
    // negative zero.
    return finish(sign * value);
}

int scanString(const char* text, char* buffer, int bufferSize, const char** end)
{
    const char* p = text;
    while (isSpace(*p))
        ++p;
    const char* word = p;
    while (*p != 0 && !isSpace(*p))
        ++p;
    // Set before any size test and past the whole word, so a caller can go on scanning even when
    // the copy was cut.
    if (end)
        *end = p;
    // No room for even the terminator.
    if (bufferSize <= 0)
        return 0;
    // "hello" with a bufferSize of 4 copies "hel" and returns 3. The minimum is taken in
    // ptrdiff_t, so a very long word is limited before it is narrowed to int.
    const int n = static_cast<int>(std::min<ptrdiff_t>(p - word, bufferSize - 1));
    std::memcpy(buffer, word, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

} // namespace string

int vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    // Must stay alive across the call below, because the locale decides printf's decimal
    // separator.
    CLocaleScope c;
    // The leading :: picks the C library's function; without it this function would call itself.
    return ::vsnprintf(buffer, size, format, args);
}

int snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = lang::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// The first pass both writes and measures. An empty out receiving "hello" gets length 5, is
// resized to 6, filled by a second pass and cut back to 5. No argument may point into out, which
// is overwritten while the arguments are read.
int vstrprintf(std::string& out, const char* format, va_list args)
{
    try {
        va_list copy;
        // Each pass reads its own copy, so args stays usable for the second one.
        va_copy(copy, args);
        const int len = lang::vsnprintf(out.data(), out.size(), format, copy);
        va_end(copy);
        if (len < 0) {
            out.clear();
            return len;
        }
        if (static_cast<size_t>(len) + 1 > out.size()) {
            out.resize(static_cast<size_t>(len) + 1);
            va_copy(copy, args);
            const int again = lang::vsnprintf(out.data(), out.size(), format, copy);
            va_end(copy);
            if (again < 0) {
                out.clear();
                return again;
            }
        }
        // Removes the terminator's place and any unused room, so size() equals the text length.
        out.resize(static_cast<size_t>(len));
        return len;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int strprintf(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vstrprintf(out, format, args);
    va_end(args);
    return n;
}

std::string strprintf(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    // The result is dropped, so a caller cannot tell a failure from a format that yields no text:
    // both return an empty string.
    vstrprintf(out, format, args);
    va_end(args);
    return out;
}

} // namespace lang
