/*
 * Checks how cloud requests are put together, from percent-encoding single bytes up to a Request
 * that gathers URL parameters, header lines and body parts through its << operator. Bodies can
 * wrap one another, as the gzip and secure bodies do here with a protobuf body, and the tests look
 * at the header lines and bytes that come out of the whole chain. The secure body tests set the
 * static clock and hash key to known values, so that the request hash can be worked out again, and
 * put both back afterwards.
 */
#include "cloud/Clock.h"
#include "cloud/Cloud.h"
#include "cloud/CompressGzip.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/JsonBody.h"
#include "cloud/ProtoBufBody.h"
#include "cloud/Request.h"
#include "cloud/SecureBody.h"
#include "cloud/Utils.h"
#include "cloud/urlFormatter.h"

#include "support/cloud/FakeCloud.h"
#include "util/SHA1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Lines = std::set<std::string>;

// urllib.parse.quote_from_bytes(bytes(range(256)), safe='-_.~') of Python 3.11.
const char* const s_allBytesEncoded =
    "%00%01%02%03%04%05%06%07%08%09%0A%0B%0C%0D%0E%0F%10%11%12%13%14%15%16%17%18%19%1A%1B%1C%1D%1E%1F"
    "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTU"
    "VWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~%7F%80%81%82%83%84%85%86%87%88%89%8A%8B"
    "%8C%8D%8E%8F%90%91%92%93%94%95%96%97%98%99%9A%9B%9C%9D%9E%9F%A0%A1%A2%A3%A4%A5%A6%A7%A8%A9%AA%AB"
    "%AC%AD%AE%AF%B0%B1%B2%B3%B4%B5%B6%B7%B8%B9%BA%BB%BC%BD%BE%BF%C0%C1%C2%C3%C4%C5%C6%C7%C8%C9%CA%CB"
    "%CC%CD%CE%CF%D0%D1%D2%D3%D4%D5%D6%D7%D8%D9%DA%DB%DC%DD%DE%DF%E0%E1%E2%E3%E4%E5%E6%E7%E8%E9%EA%EB"
    "%EC%ED%EE%EF%F0%F1%F2%F3%F4%F5%F6%F7%F8%F9%FA%FB%FC%FD%FE%FF";

TEST(URLEncode, EveryByteAndUtf8TextsAsPythonQuotesThem)
{
    // The counter is an int because a byte-sized one would wrap before it reached 256. Where char
    // is signed, bytes from 0x80 up become negative, so an encoder that formats them without
    // dropping the sign fails here.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(s_allBytesEncoded, cirrel::Utils::URLEncode(all));

    // Expected values from the same Python call on the UTF-8 bytes.
    const struct
    {
        // One literal below is split after \x9F because a hex escape takes in every hex digit that
        // follows, and the e of the next word would become part of it.
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"\xC3\xA9", "%C3%A9"},
        {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "Gr%C3%BC%C3%9Fe%20aus%20K%C3%B6ln"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"\xF0\x9F\x92\xA1 x/y?z", "%F0%9F%92%A1%20x%2Fy%3Fz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, cirrel::Utils::URLEncode(c.text)) << c.text;
}

TEST(URLEncode, PairsFormsAndUrls)
{
    // No & is put in front of the first pair, and an empty value still keeps its equals sign.
    EXPECT_EQ("k=v", cirrel::Utils::urlEncodePairs("", {"k", "v"}));
    EXPECT_EQ("a=1&k=", cirrel::Utils::urlEncodePairs("a=1", {"k", ""}));

    const struct
    {
        Pairs pairs;
        const char* query;
    } cases[] = {
        {{}, ""},
        {{{"messageToken", "a b"}, {"utcOffset", "120"}}, "messageToken=a%20b&utcOffset=120"},
        {{{"key", "a/b"}, {"key", "c"}}, "key=a%2Fb&key=c"},
        {{{"n", ""}}, "n="},
        {{{"x y", "\x05"}, {"", "~"}}, "x%20y=%05&=~"},
    };
    for (const auto& c : cases) {
        cirrel::FormData form;
        for (const auto& [name, value] : c.pairs)
            form.append(name, value);
        EXPECT_EQ(c.query, form.to_url_encoded_string());
        // Without pairs the URL comes back with no question mark. Otherwise the row with two key
        // entries gives u?key=a%2Fb&key=c, so repeated names and their order are kept.
        EXPECT_EQ(c.pairs.empty() ? "u" : std::string("u?") + c.query, cirrel::urlFormatter("u", c.pairs));
        EXPECT_EQ(form.empty(), c.pairs.empty());
    }
    // The base URL is taken as it is.
    EXPECT_EQ("https://h/p?x=1?a=%20", cirrel::urlFormatter("https://h/p?x=1", {{"a", " "}}));
}

TEST(FormData, UpdateSetsEveryMatchOrAppends)
{
    cirrel::FormData form;
    form.append("a", "1");
    form.append("a", "2");
    form.update("a", "3");
    EXPECT_EQ("a=3&a=3", form.to_url_encoded_string());
    form.update("b", "3");
    EXPECT_EQ("a=3&a=3&b=3", form.to_url_encoded_string());
    // Names are compared with their case, so A does not find the a entries and a fourth pair is
    // appended.
    form.update("A", "4");
    EXPECT_EQ("a=3&a=3&b=3&A=4", form.to_url_encoded_string());
}

TEST(Request, CollectsPairsHeaderLinesAndBodies)
{
    cirrel::Request r("https://cloud.test/push/register");
    EXPECT_EQ("https://cloud.test/push/register", r.getUrl());
    EXPECT_EQ(0, r.getConnectionTimeout());

    cirrel::FormData form;
    form.append("messageToken", "t 1");
    // The length has to be given because the literal starts with a NUL byte; taken as a C string
    // it would be empty.
    const cirrel::ProtoBufBody proto(std::string("\0\x01pb", 4));
    const cirrel::CompressGzip gzip(proto);
    // The repeated X-One: 1 shows that equal lines collapse into one, while a line with the same
    // name and another value stays beside it.
    r << std::make_pair(std::string("key"), std::string("a/b")) << "X-One: 1"
      << "X-One: 1"
      << "X-One: 2" << cirrel::FormDataBody(form) << gzip;
    // A pair added after the bodies still goes to the query, behind the earlier one.
    r << std::make_pair(std::string("key"), std::string("c"));

    EXPECT_EQ("https://cloud.test/push/register?key=a%2Fb&key=c", r.getUrl());
    EXPECT_EQ((Lines{"Content-Encoding: gzip", "Content-Type: application/protobuf", "X-One: 1", "X-One: 2"}),
              r.getHeaders());
    // Body parts are joined in the order they were added, with nothing between them: 18 bytes of
    // form text and 4 of protobuf make 22.
    EXPECT_EQ(std::string("messageToken=t%201\0\x01pb", 22), r.getBody());

    EXPECT_EQ(Lines{}, cirrel::FormDataBody(form).getHeaders());
    // A wrapping body reports the header lines of the inner body along with its own.
    EXPECT_EQ((Lines{"Content-Encoding: gzip", "Content-Type: application/protobuf"}), gzip.getHeaders());
    util::JSON json;
    json["b"] = "x y";
    // Although b is assigned first, a is written first, and the whole number 1.0 is written as 1.
    json["a"] = 1.0;
    const cirrel::JsonBody jsonBody(json);
    EXPECT_EQ(Lines{"Content-type: application/json"}, jsonBody.getHeaders());
    EXPECT_EQ("{\"a\":1,\"b\":\"x y\"}", jsonBody.getBody());
}

TEST(Request, CopiesAreDeep)
{
    // Held by pointer so that it can be destroyed before the copies are read; a copy that shared
    // its storage would show up below.
    auto original = std::make_unique<cirrel::Request>("https://a/");
    *original << std::make_pair(std::string("k"), std::string("v")) << "H: 1";
    original->setConnectionTimeout(5000);

    cirrel::Request copy(*original);
    cirrel::Request assigned("https://other/");
    assigned = *original;
    *original << "H2: 2" << std::make_pair(std::string("k2"), std::string("v2"));
    original.reset();

    for (cirrel::Request* r : {&copy, &assigned}) {
        EXPECT_EQ("https://a/?k=v", r->getUrl());
        EXPECT_EQ(Lines{"H: 1"}, r->getHeaders());
        EXPECT_EQ(5000, r->getConnectionTimeout());
    }
    // Assigning a request to itself must leave it intact. An operator that freed its own data
    // before copying would lose the URL here.
    cirrel::Request& self = copy;
    copy = self;
    EXPECT_EQ("https://a/?k=v", copy.getUrl());
}

// Restores the clock and the hash key after each test, since both are static and would otherwise
// carry over into later tests of the same process.
class SecureBodyTest : public testsupport::FakeCloudTest
{
protected:
    void TearDown() override
    {
        cirrel::Clock::setSeconds(std::nullopt);
        cirrel::Cloud::setRequestHashKey(m_savedKey);
        testsupport::FakeCloudTest::TearDown();
    }

    // Read while the fixture is being built, which is before a test body can replace the key.
    std::string m_savedKey = cirrel::Cloud::requestHashKey();
};

// Returns what follows the name and ": " in the first line that starts with them, or an empty text
// if no line does. Searching with rfind from position 0 can match only at the start of a line.
std::string valueOf(const Lines& lines, const std::string& name)
{
    for (const std::string& line : lines)
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    return "";
}

TEST_F(SecureBodyTest, AddsAFreshIdTheTimeAndTheirHash)
{
    cirrel::Cloud::setRequestHashKey("TestHashKey0123456789abcde");
    cirrel::Clock::setSeconds(1350747588);
    const cirrel::ProtoBufBody inner("bytes");
    const cirrel::SecureBody secure(inner);
    EXPECT_EQ("bytes", secure.getBody());

    // Each call makes a new id, so the result is kept: the id and the hash compared below must
    // come from the same call.
    const Lines first = secure.getHeaders();
    const Lines second = secure.getHeaders();
    ASSERT_EQ(4u, first.size());
    EXPECT_EQ(1u, first.count("Content-Type: application/protobuf"));
    const std::string id = valueOf(first, "X-Request-Id");
    EXPECT_THAT(id, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    EXPECT_EQ("1350747588", valueOf(first, "X-Request-Timestamp"));
    // The hash covers the id, the timestamp and the key, joined by & in that order.
    EXPECT_EQ(util::SHA1::hash(id + "&1350747588&TestHashKey0123456789abcde"), valueOf(first, "X-Request-Hash"));

    // The clock stands still between the two calls, so the new id alone must change the hash.
    EXPECT_NE(id, valueOf(second, "X-Request-Id"));
    EXPECT_NE(valueOf(first, "X-Request-Hash"), valueOf(second, "X-Request-Hash"));
}

} // namespace
