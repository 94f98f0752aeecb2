/*
 * Compares the Base16 and Base64 encoders with the basenc tool, which must be installed, then
 * decodes the result back to the input. Tables of hand-written texts pin down which malformed
 * input the decoders tolerate and which they refuse with an exception naming the byte.
 */
#include "util/Base16.h"
#include "util/Base64.h"

#include "lang/Exception.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using util::Base16;
using util::Base64;

namespace {

// -w0 turns off line wrapping; otherwise long output would contain newlines that the encoders do
// not write.
std::string basenc(const std::string& option, const std::string& data)
{
    testsupport::TempDir dir;
    testsupport::writeText(dir.file("in"), data);
    std::string out;
    EXPECT_EQ(testsupport::runCommand("basenc -w0 " + option + " " + dir.file("in"), &out), 0);
    return out;
}

std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 73 + seed * 29 + (i >> 2)) & 0xFF);
    return s;
}

} // namespace

// Every tail length of a group, zero bytes and all byte values included.
TEST(BaseN, EncodingMatchesBasencAndRoundTrips)
{
    // Base64 works in groups of three bytes, so 1, 4, 256 and 1000 leave one byte over and 2 and 5
    // leave two.
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 256u, 1000u}) {
        SCOPED_TRACE(n);
        const std::string data = bytes(n, static_cast<unsigned>(n));
        const std::string b16 = Base16::encode(data);
        const std::string b64 = Base64::encode(data);
        EXPECT_EQ(b16, basenc("--base16", data));
        EXPECT_EQ(b64, basenc("--base64url", data));
        EXPECT_EQ(Base16::decode(b16), data);
        EXPECT_EQ(Base64::decode(b64), data);
    }
}

// Padding closes a group instead of being skipped: "Zg==Zm8=" is "f" then "fo". A lone "Z" carries
// 6 bits, less than a byte, and yields nothing, just as the odd C in "ABC" is dropped.
TEST(BaseN, LenientDecoding)
{
    const struct
    {
        bool base64;
        std::string text;
        std::string result;
    } cases[] = {
        {true, "Zg", "f"},
        {true, "Zg==", "f"},
        {true, "Z g = =", "f"},
        {true, "Zm9v\r\nZm9v", "foofoo"},
        {true, "Zg==Zm8=", "ffo"},
        {true, "==Zm9v==", "foo"},
        {true, "Z", ""},
        {true, "-_8=", "\xFB\xFF"},
        {false, "ABC", "\xAB"},
        {false, "00\nAB FF", std::string("\x00\xAB\xFF", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.base64 ? Base64::decode(c.text) : Base16::decode(c.text), c.result);
    }
}

TEST(BaseN, BadCharactersAreRefused)
{
    // The message gives the byte as an unsigned decimal, so 0xC3 reads 195. Tab is refused
    // although blanks and line ends pass, and so is lower-case hex.
    const struct
    {
        bool base64;
        std::string text;
        const char* message;
    } cases[] = {
        {true, "+/==", "BaseN::decode: Bad character in input: 43"},
        {true, "Zm9v/", "BaseN::decode: Bad character in input: 47"},
        {true, "Zm\t9v", "BaseN::decode: Bad character in input: 9"},
        {true, "Zm9\xC3\xA9", "BaseN::decode: Bad character in input: 195"},
        {false, "00abff", "BaseN::decode: Bad character in input: 97"},
        {false, "0G", "BaseN::decode: Bad character in input: 71"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = "(no exception)";
        try {
            c.base64 ? Base64::decode(c.text) : Base16::decode(c.text);
        } catch (const lang::Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}
