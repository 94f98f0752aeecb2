/*
 * Tests the text helpers of lang: number formatting and scanning, case, trim and split, conversion
 * between UTF-8, UTF-16, UTF-32 and wide strings, and the printf-like functions. Most tests run a
 * table of inputs and expected results through one loop, with a trace naming the row that fails.
 * Where the C library has an equivalent, its result serves as the reference. Output arguments are
 * preset to values a correct call would not leave, which shows whether they were written. Several
 * tables fix exact behaviour for malformed input, so changing a converter or scanner means
 * checking those rows first.
 */
#include "lang/Float.h"
#include "lang/FormatException.h"
#include "lang/UTFConverter.h"
#include "lang/string.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace str = lang::string;
using lang::u16string;
using lang::u32string;
using lang::UTFConverter;

namespace {

// Gives the C library's own text as the reference. It follows the process locale, which one test
// below uses to prove that the locale has changed.
template <class... A>
std::string cprintf(const char* fmt, A... args)
{
    // Large enough for the longest case: where long double reaches 1e4000, %Lf prints 4001 digits,
    // a point and six decimals, 4008 characters. Longer text would be cut off.
    char buf[6000];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Runs a scope with a decimal-comma LC_NUMERIC, or reports that none is installed.
class CommaLocale
{
public:
    // Copied into a string before the body changes the locale, because a later setlocale call may
    // overwrite the text that the returned pointer refers to.
    CommaLocale() : m_saved(std::setlocale(LC_NUMERIC, nullptr))
    {
        // The second name is tried only if the first is not installed. A failed call leaves the
        // locale as it was.
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    }
    // The setting belongs to the whole process, so it is put back even when a check leaves the
    // test early.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_saved;
    bool m_active = false;
};

TEST(String, ToStringMatchesPrintf)
{
    // Covers the extremes of the integer types, values that round away at six decimals, and
    // infinity. -0.0000004 keeps its sign and prints as -0.000000.
    const struct
    {
        std::string actual, expected;
    } cases[] = {
        {str::to_string(-7), "-7"},
        {str::to_string(INT_MIN), cprintf("%d", INT_MIN)},
        {str::to_string(LONG_MIN), cprintf("%ld", LONG_MIN)},
        {str::to_string(LLONG_MAX), cprintf("%lld", LLONG_MAX)},
        {str::to_string(UINT_MAX), cprintf("%u", UINT_MAX)},
        {str::to_string(ULONG_MAX), cprintf("%lu", ULONG_MAX)},
        {str::to_string(ULLONG_MAX), cprintf("%llu", ULLONG_MAX)},
        {str::to_string(3.5f), "3.500000"},
        {str::to_string(0.1f), cprintf("%f", double(0.1f))},
        {str::to_string(1.5), "1.500000"},
        {str::to_string(-0.0000004), cprintf("%f", -0.0000004)},
        {str::to_string(0.0000005), cprintf("%f", 0.0000005)},
        {str::to_string(1e300), cprintf("%f", 1e300)},
        {str::to_string(-DBL_MAX), cprintf("%f", -DBL_MAX)},
        {str::to_string(HUGE_VAL), cprintf("%f", HUGE_VAL)},
        {str::to_string(2.5L), cprintf("%Lf", 2.5L)},
        {str::to_string(1e4000L), cprintf("%Lf", 1e4000L)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    // 1e300 has 301 digits before the point; the point and six decimals make the other seven.
    EXPECT_EQ(str::to_string(1e300).size(), 301u + 7u);
}

TEST(String, NumberTextIgnoresTheProcessLocale)
{
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    // Confirms that the comma is in force for the C library; otherwise the checks below would
    // prove nothing.
    ASSERT_EQ(cprintf("%.1f", 1.5), "1,5");
    EXPECT_EQ(str::to_string(1.5), "1.500000");
    EXPECT_EQ(lang::strprintf("%.1f|%g", 1.5, 0.25), "1.5|0.25");
    char buf[16];
    EXPECT_EQ(lang::snprintf(buf, sizeof buf, "%.2f", 2.5), 4);
    EXPECT_STREQ(buf, "2.50");
    // A scan that followed the locale would stop at the point and give 2.
    EXPECT_EQ(double(str::scanDouble("2.5", nullptr, nullptr)), 2.5);
}

TEST(String, CaseMappingIsAsciiOnly)
{
    // The second row holds accented letters as UTF-8 bytes, of which only the plain t changes. The
    // third holds the characters just outside A-Z and a-z, where an off-by-one range test would
    // show.
    const struct
    {
        std::string in, lower, upper;
    } cases[] = {
        {"MiXeD 09_z", "mixed 09_z", "MIXED 09_Z"},
        {"\xC3\xA9t\xC3\x89", "\xC3\xA9t\xC3\x89", "\xC3\xA9T\xC3\x89"},
        {"@[`{", "@[`{", "@[`{"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str::tolower(c.in), c.lower) << c.in;
        EXPECT_EQ(str::toupper(c.in), c.upper) << c.in;
    }
}

TEST(String, TrimStripsOnlyFourBlanks)
{
    // Space, tab, carriage return and newline are stripped, at the ends only. Vertical tab and
    // form feed stay, and they also stop the stripping, as in the last row.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"\t a b \r\n", "a b"},
        {" \n", ""},
        {"", ""},
        {"x", "x"},
        {"\vx\f", "\vx\f"},
        {" \v ", "\v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str::trim(c.in), c.out) << '"' << c.in << '"';
}

TEST(String, SplitKeepsEmptyPieces)
{
    using V = std::vector<std::string>;
    // Separators are matched from the left without overlap, so "a:::b" leaves its third colon in
    // the second piece. Each match adds one piece, so empty text still gives one empty piece. An
    // empty separator splits nothing.
    const struct
    {
        std::string s, sep;
        V pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"a::b", "::", {"a", "b"}},
        {"a:::b", "::", {"a", ":b"}},
        {"abc", ";", {"abc"}},
        {"abc", "", {"abc"}},
        {"/usr/lib/", "/", {"", "usr", "lib", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str::split(c.s, c.sep), c.pieces) << c.s << " at " << c.sep;
}

// Valid text in each form (from python3's codecs); every conversion must map the forms onto each other.
TEST(String, ValidTextConvertsBetweenAllForms)
{
    // The second row walks the edges of the encoded lengths: 0x7f and 0x80, 0x7ff and 0x800,
    // 0xffff and 0x10000, and the last code point, 0x10ffff. A pair is built like this: 0x1f600
    // less 0x10000 is 0xf600; its upper bits, 0x3d, give 0xd83d and its lower ten bits, 0x200,
    // give 0xde00.
    const struct
    {
        std::string utf8;
        u16string utf16;
        u32string utf32;
    } cases[] = {
        {"\x41\xc3\xa9\xf0\x9f\x98\x80", {0x0041, 0x00e9, 0xd83d, 0xde00}, {0x41, 0xe9, 0x1f600}},
        {"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         {0x007f, 0x0080, 0x07ff, 0x0800, 0xffff, 0xd800, 0xdc00, 0xdbff, 0xdfff},
         {0x7f, 0x80, 0x7ff, 0x800, 0xffff, 0x10000, 0x10ffff}},
        {"\x47\x72\xc3\xbc\xc3\x9f\x65\x20\xe6\x97\xa5\xe6\x9c\xac",
         {0x0047, 0x0072, 0x00fc, 0x00df, 0x0065, 0x0020, 0x65e5, 0x672c},
         {0x47, 0x72, 0xfc, 0xdf, 0x65, 0x20, 0x65e5, 0x672c}},
        {std::string("a\0b", 3), {0x61, 0, 0x62}, {0x61, 0, 0x62}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        // Copies one unit to one wide character, which assumes a 32-bit wchar_t as on Linux.
        const std::wstring wide(c.utf32.begin(), c.utf32.end());
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(str::toUTF16string(c.utf8), c.utf16);
        EXPECT_EQ(str::toUTF32string(c.utf8), c.utf32);
        EXPECT_EQ(str::towstring(c.utf8), wide);
        EXPECT_EQ(str::toUTF8string(c.utf16), c.utf8);
        EXPECT_EQ(str::toUTF32string(c.utf16), c.utf32);
        EXPECT_EQ(str::towstring(c.utf16), wide);
        EXPECT_EQ(str::toUTF8string(c.utf32), c.utf8);
        EXPECT_EQ(str::toUTF16string(c.utf32), c.utf16);
        EXPECT_EQ(str::towstring(c.utf32), wide);
        EXPECT_EQ(str::toUTF8string(wide), c.utf8);
        EXPECT_EQ(str::toUTF16string(wide), c.utf16);
        EXPECT_EQ(str::toUTF32string(wide), c.utf32);
    }
}

TEST(String, BrokenUtf8IsSkippedByteByByte)
{
    // A sequence that cannot be decoded costs one byte, and decoding resumes at the next. For 0xc3
    // 0x41 the lead gives 3 and the next byte its low six bits, 1, so the result is 3 * 64 + 1 =
    // 0xc1. In the last row the lead lacks a byte and the two left over are stray, so nothing
    // remains.
    const struct
    {
        std::string utf8;
        u32string decoded;
    } cases[] = {
        {"\x61\x80\x62", {'a', 'b'}},
        {"\x41\xe2\x82", {'A'}},                       // truncated lead, then a stray continuation
        {"\xf8\x88\x80\x80\x80z", {'z'}},              // five leading ones: every byte fails
        {"\xfe\xff", {}},
        {"\xc3\x41", {0xc1}},                          // continuation bytes are not checked
        {"\xc0\xaf", {0x2f}},                          // overlong forms pass
        {"\xed\xa0\x80", {0xd800}},                    // so do surrogates
        {"\xf7\xbf\xbf\xbf", {0x1fffff}},              // the largest decodable value
        {"\xf0\x9f\x98", {}},
    };
    for (const auto& c : cases) {
        // Prints the bytes in escaped form, since these strings are not valid text.
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(str::toUTF32string(c.utf8), c.decoded);
        EXPECT_EQ(str::towstring(c.utf8), std::wstring(c.decoded.begin(), c.decoded.end()));
        // Compared with the conversion of the decoded units, so the odd values need no third
        // column here.
        EXPECT_EQ(str::toUTF16string(c.utf8), str::toUTF16string(c.decoded));
    }
}

TEST(String, BrokenUtf16IsSkippedUnitByUnit)
{
    // A high surrogate at the end of the text is dropped, while a lone low one decodes to itself.
    // In the last row 0xd800 adds nothing to 0x10000, and 0x41 less 0xdc00 is added, which gives
    // 0x2441.
    const struct
    {
        u16string utf16;
        u32string decoded;
        std::string utf8;
    } cases[] = {
        {{0x61, 0xd800}, {0x61}, "a"},
        {{0xd800}, {}, ""},
        {{0x61, 0xdc00, 0x62}, {0x61, 0xdc00, 0x62}, "\x61\xed\xb0\x80\x62"},
        // After a high surrogate the next unit is taken, whatever it is.
        {{0xd800, 0x0041}, {0x2441}, "\xe2\x91\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(str::toUTF32string(c.utf16), c.decoded);
        EXPECT_EQ(str::towstring(c.utf16), std::wstring(c.decoded.begin(), c.decoded.end()));
        EXPECT_EQ(str::toUTF8string(c.utf16), c.utf8);
    }
}

TEST(String, UnencodableCodePointsAreDropped)
{
    // Four UTF-8 bytes carry at most 0x1fffff, so 0x200000 is dropped there. UTF-16 still computes
    // a pair: 0x1f0000 shifted right by ten is 0x7c0, which gives 0xdfc0, and the low half is
    // 0xdc00. From 0x80000000 up the value is negative as a signed 32-bit number, and both forms
    // drop it.
    const struct
    {
        u32string units;
        std::string utf8;
        u16string utf16;
    } cases[] = {
        {{'a', 0x200000, 'b'}, "ab", {'a', 0xdfc0, 0xdc00, 'b'}},
        {{0x110000}, "\xf4\x90\x80\x80", {0xdc00, 0xdc00}},
        {{'a', 0x80000000u, 0xffffffffu, 'b'}, "ab", {'a', 'b'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        const std::wstring wide(c.units.begin(), c.units.end());
        EXPECT_EQ(str::toUTF8string(c.units), c.utf8);
        EXPECT_EQ(str::toUTF16string(c.units), c.utf16);
        EXPECT_EQ(str::toUTF8string(wide), c.utf8);
        EXPECT_EQ(str::toUTF16string(wide), c.utf16);
        // Between UTF-32 and wide strings even these values pass unchanged.
        EXPECT_EQ(str::toUTF32string(wide), c.units);
        EXPECT_EQ(str::towstring(c.units), wide);
    }
}

TEST(UTFConverter, DecodesEachEncoding)
{
    using E = UTFConverter::EncodingType;
    const struct
    {
        int encoding;
        std::vector<unsigned char> bytes;
        bool ok;
        // Set on failure too, and then tells how far to skip: 1 for a bad UTF-8 byte, 2 for a high
        // surrogate without its partner, 0 when not even one whole unit is left.
        int used;
        int32_t codePoint;
    } cases[] = {
        {UTFConverter::ENCODING_ASCII, {0xe9, 'x'}, true, 1, 0xe9},
        {UTFConverter::ENCODING_ASCII, {}, false, 0, 0},
        {UTFConverter::ENCODING_UTF8, {0xe2, 0x82, 0xac}, true, 3, 0x20ac},
        {UTFConverter::ENCODING_UTF8, {}, false, 0, 0},
        {UTFConverter::ENCODING_UTF8, {0xbf}, false, 1, 0},
        {UTFConverter::ENCODING_UTF8, {0xe2, 0x82}, false, 1, 0},
        {UTFConverter::ENCODING_UTF16BE, {0x20, 0xac}, true, 2, 0x20ac},
        {UTFConverter::ENCODING_UTF16LE, {0x3d, 0xd8, 0x00, 0xde}, true, 4, 0x1f600},
        {UTFConverter::ENCODING_UTF16, {0x3d, 0xd8, 0x00, 0xde}, true, 4, 0x1f600},
        {UTFConverter::ENCODING_UTF16BE, {0xd8, 0x3d, 0xde}, false, 2, 0},
        {UTFConverter::ENCODING_UTF16LE, {0x41}, false, 0, 0},
        {UTFConverter::ENCODING_UTF32BE, {0x00, 0x01, 0xf6, 0x00}, true, 4, 0x1f600},
        {UTFConverter::ENCODING_UTF32LE, {0x00, 0xf6, 0x01, 0x00}, true, 4, 0x1f600},
        {UTFConverter::ENCODING_UTF32, {0xff, 0xff, 0xff, 0xff}, true, 4, -1},
        {UTFConverter::ENCODING_UTF32LE, {0x00, 0xf6, 0x01}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " bytes " << testing::PrintToString(c.bytes));
        const UTFConverter conv(static_cast<E>(c.encoding));
        // Preset to a value no row expects, so a decoder that failed without setting it would be
        // noticed.
        int used = -5;
        int32_t cp = -5;
        const unsigned char* p = c.bytes.data();
        EXPECT_EQ(conv.decode(p, p + c.bytes.size(), used, cp), c.ok);
        EXPECT_EQ(used, c.used);
        // The code point is compared only after success.
        if (c.ok) {
            EXPECT_EQ(cp, c.codePoint);
        }
    }
}

TEST(UTFConverter, EncodesOnlyWhatFits)
{
    using E = UTFConverter::EncodingType;
    // Rows with too little room check that a character is written whole or not at all. The
    // encodings without a byte order in their name are expected to give the little-endian bytes:
    // 0x20ac becomes 0xac, 0x20.
    const struct
    {
        int encoding;
        int32_t codePoint;
        int room;
        std::vector<unsigned char> bytes; // empty: fails
    } cases[] = {
        {UTFConverter::ENCODING_ASCII, 'a', 1, {'a'}},
        {UTFConverter::ENCODING_ASCII, 0x80, 4, {}},
        {UTFConverter::ENCODING_UTF8, 0x7ff, 2, {0xdf, 0xbf}},
        {UTFConverter::ENCODING_UTF8, 0x800, 2, {}},
        {UTFConverter::ENCODING_UTF8, 0x1fffff, 4, {0xf7, 0xbf, 0xbf, 0xbf}},
        {UTFConverter::ENCODING_UTF8, 0x200000, 4, {}},
        {UTFConverter::ENCODING_UTF8, -1, 4, {}},
        {UTFConverter::ENCODING_UTF16BE, 0x20ac, 2, {0x20, 0xac}},
        {UTFConverter::ENCODING_UTF16, 0x20ac, 2, {0xac, 0x20}},
        {UTFConverter::ENCODING_UTF16LE, 0x1f600, 4, {0x3d, 0xd8, 0x00, 0xde}},
        {UTFConverter::ENCODING_UTF16BE, 0x1f600, 3, {}},
        {UTFConverter::ENCODING_UTF32BE, 0x1f600, 4, {0x00, 0x01, 0xf6, 0x00}},
        {UTFConverter::ENCODING_UTF32, 0x1f600, 4, {0x00, 0xf6, 0x01, 0x00}},
        {UTFConverter::ENCODING_UTF32LE, 0x41, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " code point " << c.codePoint);
        const UTFConverter conv(static_cast<E>(c.encoding));
        unsigned char buf[8];
        // The fill shows where writing stopped. The longest character takes four bytes, so one
        // filled byte remains to be looked at after it.
        std::memset(buf, 0x55, sizeof buf);
        int written = -5;
        EXPECT_EQ(conv.encode(buf, buf + c.room, written, c.codePoint), !c.bytes.empty());
        // A failed row has no bytes, so this also requires the count to be 0 on failure.
        EXPECT_EQ(written, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.bytes.size()), c.bytes);
        // For a failed row this looks at the first byte, which must be untouched.
        EXPECT_EQ(buf[c.bytes.size()], 0x55) << "wrote past its character";
    }
}

TEST(UTFConverter, UnsupportedEncodingTouchesNothing)
{
    // Values that name no encoding. Here even the byte count stays as it was, whereas a failure in
    // a supported encoding sets it; a caller cannot rely on it being written.
    for (int encoding : {0, 9, -3}) {
        const UTFConverter conv(static_cast<UTFConverter::EncodingType>(encoding));
        unsigned char buf[4] = {'a', 'b', 'c', 'd'};
        int n = 77;
        int32_t cp = 88;
        EXPECT_FALSE(conv.decode(buf, buf + 4, n, cp));
        EXPECT_FALSE(conv.encode(buf, buf + 4, n, 'x'));
        EXPECT_EQ(n, 77);
        EXPECT_EQ(cp, 88);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    }
}

struct ScanCase
{
    const char* text;
    long double value;
    int error;
    // Offset at which the scanner leaves its end pointer. If the text goes on, that is the first
    // character not used: 5 for "1.5D3 ". If the text ends with the number, it is the last
    // character: 1 for "42".
    int endOffset;
};

TEST(ScanDouble, SyntaxErrorsAndEndPositions)
{
    const long double inf = HUGE_VALL;
    // Text without a number gives 0 and no error. A point without digits gives 738 and an exponent
    // without digits gives 763, but only when another character follows: "4ex" fails, while "4e"
    // gives 0 without an error. The letters d and D introduce an exponent just as e does.
    const ScanCase cases[] = {
        {"  -12.5e+2x", -1250, 0, 10},
        {"1e5", 1e5, 0, 2},
        {"42", 42, 0, 1},
        {"3.", 3, 0, 1},
        {"3.x", 3, 0, 2},
        {"3.e2;", 300, 0, 4},
        {"-.5 ", -0.5, 0, 3},
        {".", 0, 0, 0},
        {".x", 0, 738, 1},
        {"-.e1", 0, 738, 2},
        {"4e+", 0, 0, 2},
        {"4e", 0, 0, 1},
        {"4ex", 0, 763, 2},
        {"4e-;", 0, 763, 3},
        {"1.5D3 ", 1500, 0, 5},
        {"2d-1", 0.2, 0, 3},
        {"-1e400 ", -inf, 0, 6},
        {"abc", 0, 0, 0},
        {"-x", 0, 0, 1},
        {"", 0, 0, 0},
        {" \t\n", 0, 0, 2},
        {"+", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        // Starts at -1 because 0 is a result: the scanner must store it when there is no error.
        int error = -1;
        const long double v = str::scanDouble(c.text, &end, &error);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(end - c.text, c.endOffset);
    }
    // Both output pointers may be null.
    EXPECT_EQ(str::scanDouble("7.25", nullptr, nullptr), 7.25L);
}

// Valid numbers followed by a space: strtod in the "C" locale must agree within a few ulps
// and stop at the same character.
TEST(ScanDouble, AgreesWithStrtod)
{
    const char* texts[] = {
        "0", "-0", "1", "+7.25E+02", "123456789", "12345678901234567890", "3.14159", "-2.5e-3",
        "0.000001", "0.1234567890123456789012345", "6.02214076e23", "1e308", "1.5e308", "2e308",
        "123456789e-300", "1e-300", "2.2250738585072014e-308", "1e-320", "4.9e-324", "1e-400",
        "0e400", "0.001e310", "-0.5e-322", "1e0000000000000000000000003", "99e-2",
    };
    // A locale object of its own keeps the reference independent of the process locale.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    for (const char* number : texts) {
        // The added text matters: without a following character the scanner would leave its end on
        // the last digit, and the end positions would not match.
        const std::string text = std::string(number) + " ;";
        SCOPED_TRACE(text);
        char* expectedEnd = nullptr;
        const double expected = strtod_l(text.c_str(), &expectedEnd, c);
        const char* end = nullptr;
        int error = -1;
        const double v = static_cast<double>(str::scanDouble(text.c_str(), &end, &error));
        // Overflow and underflow are no errors either: 2e308 becomes infinity and 1e-400 becomes
        // 0.
        EXPECT_EQ(error, 0);
        EXPECT_EQ(end, expectedEnd);
        // Needed for "-0", since -0 and 0 compare equal.
        EXPECT_EQ(std::signbit(v), std::signbit(expected));
        // Infinity and zero must match exactly; for infinity the distance to the next value would
        // not even be a number.
        if (std::isinf(expected) || expected == 0) {
            EXPECT_EQ(v, expected);
        } else {
            // The gap between the expected value and the next larger double, so the tolerance
            // scales with the number.
            const double ulp = std::nextafter(std::fabs(expected), HUGE_VAL) - std::fabs(expected);
            EXPECT_LE(std::fabs(v - expected), 4 * ulp) << v << " vs " << expected;
        }
    }
    freelocale(c);
}

TEST(Float, LimitsAndParse)
{
    EXPECT_EQ(lang::Float::MAX_VALUE, FLT_MAX);
    // FLT_MIN is the smallest normal positive value, not the most negative one.
    EXPECT_EQ(lang::Float::MIN_VALUE, FLT_MIN);

    const char* end = nullptr;
    EXPECT_EQ(lang::Float::parse("0.1 m", &end), 0.1f);
    EXPECT_EQ(*end, ' ');
    // Beyond the float range, though well within that of double, so the result is infinity.
    EXPECT_EQ(lang::Float::parse("1e39"), HUGE_VALF);
    EXPECT_EQ(lang::Float::parse("abc"), 0.0f); // no digits is not an error

    // The same bad text is reported in two ways. Without an error pointer parse throws; with one
    // it returns 0 and stores a code instead.
    for (const char* bad : {".x", "4ex"}) {
        try {
            lang::Float::parse(bad);
            ADD_FAILURE() << bad << " did not throw";
        } catch (const lang::FormatException& e) {
            // The message names Double::parse, although Float::parse was called, and quotes the
            // input.
            EXPECT_EQ(std::string(e.what()), std::string("Double::parse(") + bad + ") failed");
        }
        int error = 0;
        EXPECT_EQ(lang::Float::parse(bad, nullptr, &error), 0.0f);
        EXPECT_NE(error, 0);
    }
}

TEST(ScanString, CopiesOneWordCutToTheBuffer)
{
    // The size includes the terminator, so 4 leaves room for "hel". The end still moves past the
    // whole word, to 7, and the returned length is that of the copied part. A size of 1 stores
    // only the terminator.
    const struct
    {
        const char* text;
        int size;
        std::string word;
        int endOffset;
    } cases[] = {
        {"  hello world", 4, "hel", 7},
        {"  hello world", 64, "hello", 7},
        {"\t\nab", 3, "ab", 4},
        {"abc", 4, "abc", 3},
        {"   ", 8, "", 3},
        {"x y", 1, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[70];
        std::memset(buf, 'Z', sizeof buf);
        const char* end = nullptr;
        EXPECT_EQ(str::scanString(c.text, buf, c.size, &end), static_cast<int>(c.word.size()));
        EXPECT_EQ(std::string(buf), c.word);
        // The byte behind the terminator must still hold the fill.
        EXPECT_EQ(buf[c.word.size() + 1], 'Z');
        EXPECT_EQ(end - c.text, c.endOffset);
    }
    char untouched = 'Z';
    // With size 0 not even a terminator is written, and a null end is accepted.
    EXPECT_EQ(str::scanString("word", &untouched, 0, nullptr), 0);
    EXPECT_EQ(untouched, 'Z');
}

TEST(Strprintf, FormatsIntoAGrowableString)
{
    EXPECT_EQ(lang::strprintf("%s-%d", "x", 5), "x-5");

    // Long enough that the result, 3005 characters with the brackets, bar and number, outgrows the
    // smaller starting strings.
    const std::string big(3000, 'q');
    // Pre-sized strings with room to spare, with room for the text but not its
    // terminator, with room for both, and none.
    const std::string initial[] = {"", "0123456789", std::string(6, '#'), std::string(7, '#'), std::string(5000, '#')};
    for (const auto& start : initial) {
        SCOPED_TRACE(start.size());
        std::string out = start;
        EXPECT_EQ(lang::strprintf(out, "%d", 123), 3);
        EXPECT_EQ(out, "123");
        // Puts the starting size back, since the call before has cut the string to its result.
        out = start;
        EXPECT_EQ(lang::strprintf(out, "%s%s", "abc", "def"), 6);
        EXPECT_EQ(out, "abcdef");
        out = start;
        EXPECT_EQ(lang::strprintf(out, "<%s|%d>", big.c_str(), 42), 3005);
        EXPECT_EQ(out, "<" + big + "|42>");
    }
}

TEST(Strprintf, EncodingErrorEmptiesTheString)
{
    std::string out = "old text";
    // The tests leave the character type of the locale at "C", in which glibc cannot encode this
    // letter, so formatting fails. The old text must not survive as if it were the result.
    EXPECT_LT(lang::strprintf(out, "%ls", L"\u00e9"), 0);
    EXPECT_EQ(out, "");
    // This form has no return code to spare, so a failure shows only as an empty string.
    EXPECT_EQ(lang::strprintf("%ls", L"\u00e9"), "");

    char buf[8] = "keep";
    // The result is the length the full text would need, 6, although only two characters and the
    // terminator fit.
    EXPECT_EQ(lang::snprintf(buf, 3, "%s", "abcdef"), 6);
    EXPECT_STREQ(buf, "ab");
}

} // namespace
