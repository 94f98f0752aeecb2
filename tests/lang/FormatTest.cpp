/*
 * Renders brace patterns with their arguments and checks the text, the errors for malformed
 * patterns, the fixed-buffer form and the exceptions that carry such messages. Most tests are
 * tables of pattern and expected result, the latter written out or produced by the C library's
 * printf. The exception tests build on the same rendering, because an exception turns its Format
 * into text while it is constructed.
 */
#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/FormatException.h"
#include "lang/ThreadInterruptedException.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

using lang::Format;
using lang::FormatException;
using lang::Formattable;

namespace {

// Lets a row state its result as the equivalent printf format; the buffer holds up to 127
// characters, ample for the specs used here.
std::string cprintf(const char* fmt, double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string cprintfInt(const char* fmt, int v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

struct NumberCase
{
    const char* pattern;
    double value;
    std::string expected;
};

TEST(Format, NumberSpecsMatchPrintf)
{
    // Zeros set a minimum width, so 7 under 0000 gives 0007 while 12345 stays whole. Places after
    // the point set the decimals, d cuts toward zero (-3.7 gives -3), and x shows 32 bits (-1
    // gives ffffffff). A spec with no known form, such as abc, falls back to the plain number.
    const NumberCase cases[] = {
        {"{0}", 3, "3"},
        {"{0}", 0.5, "0.5"},
        {"{0}", 1234567, cprintf("%g", 1234567)},
        {"{0}", 1e-7, cprintf("%g", 1e-7)},
        {"{0}", -2.25, cprintf("%g", -2.25)},
        {"{0,x}", 255, "ff"},
        {"{0,X}", 255, "FF"},
        {"{0,x}", -1, "ffffffff"},
        {"{0,x}", 3000000000.0, cprintfInt("%x", static_cast<int>(3000000000u))},
        {"{0x}", 255, "ff"},
        {"{0,d}", 3.7, "3"},
        {"{0,d}", -3.7, "-3"},
        {"{0,i}", 42, "42"},
        {"{0,000d}", 5, "5"},
        {"{1,0000}", 7, "0007"},
        {"{1,0000}", 12345, "12345"},
        {"{1,0000}", -7, cprintf("%04.0f", -7)},
        {"{0,#.##}", 3.14159, "3.14"},
        {"{0,0.00}", 2.5, "2.50"},
        {"{0,#}", 2.5, cprintf("%.0f", 2.5)},
        {"{0,#}", 3.6, "4"},
        {"{0,abc}", 1.5, "1.5"},
        {"{00}", 7, "7"},
        {"{0,}", 1.25, "1.25"},
        {"{0,00000.0}", 3.14159, cprintf("%05.1f", 3.14159)},
    };
    for (const auto& c : cases) {
        // The value is passed twice so that patterns naming argument 0 or argument 1 can share one
        // table.
        Format f(c.pattern, c.value, c.value);
        EXPECT_EQ(f.format(), c.expected) << c.pattern << " with " << c.value;
    }
}

TEST(Format, NumberTextIgnoresTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string it returned, so the name is copied before
    // the locale changes.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(Format("{0}", 0.5).format(), "0.5");
    EXPECT_EQ(Format("{0,0.00}", 2.5).format(), "2.50");
    // Reached even when a check above fails, because EXPECT macros let the test go on.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Format, TextArgumentsAndEscapes)
{
    // A number spec has no effect on a text argument. A backslash makes the next character literal
    // and is dropped when it ends the pattern; a brace that ends the pattern stays as text.
    const struct
    {
        const char* pattern;
        std::string expected;
    } cases[] = {
        {"{0,d}", "abc"},
        {"[{0}] [{1}]", "[abc] [12]"},
        {"\\{0}", "{0}"},
        {"a\\\\b", "a\\b"},
        {"end\\", "end"},
        {"x{", "x{"},
        {"}{0}}", "}abc}"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.pattern, "abc", 12).format(), c.expected) << c.pattern;
}

TEST(Format, MalformedPatternsThrowTheirMessages)
{
    // Positions count from zero: in x{a} the letter sits at 2. Two arguments are passed, so index
    // 2, found at position 5 of the last pattern, is the first one out of range.
    const struct
    {
        const char* pattern;
        std::string message;
    } cases[] = {
        {"ab{0", "Failed to format \"ab{0\", '}' not found after 3"},
        {"{}", "Failed to format \"{}\", argument index not found at 1"},
        {"x{a}", "Failed to format \"x{a}\", digit expected at 2"},
        {"{0} {2}", "Failed to format \"{0} {2}\", invalid argument index at 5"},
    };
    for (const auto& c : cases) {
        try {
            Format(c.pattern, 1, 2).format();
            // Without this, a pattern that rendered normally would pass unnoticed.
            ADD_FAILURE() << c.pattern << " did not throw";
        } catch (const FormatException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Format, BufferResultProtocol)
{
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    // The result counts the terminator, so "abcd" returns 5 when it fits. A result above the given
    // size means the text was cut; it need not be the full need, as size 0 returns just 1. The
    // overrunning argument further down gives 1 + 7 + 1 = 9.
    EXPECT_EQ(Format("abcd").format(buf, 0), 1);
    EXPECT_EQ(buf[0], 'z');

    EXPECT_EQ(Format("abcd").format(buf, 5), 5);
    EXPECT_STREQ(buf, "abcd");

    EXPECT_EQ(Format("abcde").format(buf, 5), 6);
    EXPECT_STREQ(buf, "abcd");

    // An argument that overruns reports its full length.
    EXPECT_EQ(Format("a{0}", "bcdefgh").format(buf, 4), 9);
    EXPECT_STREQ(buf, "abc");

    EXPECT_EQ(Format("").format(buf, 3), 1);
    EXPECT_STREQ(buf, "");
}

TEST(Format, LongTextRendersThroughDoubling)
{
    std::string big(3000, 'q');
    EXPECT_EQ(Format("<{0}>", big).format(), "<" + big + ">");
    // With the terminator these two need 512 and 513 bytes, one on each side of a power of two.
    EXPECT_EQ(Format(std::string(511, 'a')).format().size(), 511u);
    EXPECT_EQ(Format(std::string(512, 'a')).format().size(), 512u);
}

TEST(Format, HugeFixedPointStaysBounded)
{
    // A width of 600 may come out shorter, but never empty or longer.
    std::string spec = "{0," + std::string(600, '0') + "}";
    std::string text = Format(spec, 1.0).format();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 600u);
    EXPECT_EQ(Format("{0,#}", 1e300).format().empty(), false);
}

TEST(Format, ArrayConstructorClampsTheCount)
{
    // Two more than a Format keeps: a count of 12 is cut to 10 and -1 is raised to 0, which makes
    // {9} the highest index that resolves.
    Formattable args[12];
    for (int i = 0; i < 12; ++i)
        args[i] = Formattable(i);
    EXPECT_EQ(Format("p", 12, args).arguments(), 10);
    EXPECT_EQ(Format("p", -1, args).arguments(), 0);
    Format f("{9}", 12, args);
    EXPECT_EQ(f.format(), "9");
    EXPECT_EQ(f.getArgument(3).doubleValue(), 3);
}

TEST(Exception, TextIsRenderedOnceAtConstruction)
{
    lang::Exception e(Format("Malformed VX4M file: {0}", "data/a.bin"));
    EXPECT_STREQ(e.what(), "Malformed VX4M file: data/a.bin");
    EXPECT_EQ(e.getMessage().pattern(), "Malformed VX4M file: {0}");
    EXPECT_EQ(e.getMessage().arguments(), 1);
    EXPECT_EQ(e.getMessage().getArgument(0).stringValue(), "data/a.bin");
    EXPECT_STREQ(lang::Exception().what(), "");

    try {
        lang::throwError(e);
    } catch (const lang::Throwable& copy) {
        EXPECT_STREQ(copy.what(), e.what());
        copy.showExceptionDialog();
    }
}

TEST(Exception, MalformedMessageThrowsFormatExceptionInstead)
{
    // Rendering happens inside the constructor, so with one argument the index 1 fails there and
    // FormatException takes the place of the exception being built.
    EXPECT_THROW(lang::Exception(Format("bad {1}", 1)), FormatException);
    try {
        throw lang::ThreadInterruptedException();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

} // namespace
