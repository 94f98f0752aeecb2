/*
 * Checks saving and loading of keyed values through cirrel::Storage against a fake cloud server,
 * and the readers that turn the server's JSON answers into records and merge them into a map. The
 * fixture tests go the whole way: a save or load is made with a logged-in device, then the request
 * the fake recorded, the state it holds and the caller's map are compared. The hashes tie the
 * steps of a test together, because the fake numbers them by save, so a changed order of calls
 * changes the expected values. The StorageAnswers tests feed the readers literal text and need no
 * server.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/Compression.h"
#include "cloud/storage/JsonStorageDataParser.h"
#include "cloud/storage/JsonStorageParser.h"
#include "cloud/storage/Storage.h"
#include "util/Base64.h"

#include "ServicesFixture.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

namespace cirrel {

// googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// StoredValue. Without it a failed comparison of two maps would not show readable entries.
void PrintTo(const StoredValue& v, std::ostream* out)
{
    *out << "(\"" << v.value << "\", \"" << v.hash << "\", " << v.force << ", " << v.compress << ")";
}

} // namespace cirrel

namespace {

using testsupport::fakeCloud;
using Values = cirrel::Storage::Values;
using cirrel::StoredValue;

// The path without a query. A load adds its keys to the target, so requests are matched on path
// and the exact query is checked on target.
const char* const STATE = "/storage/state";

class StorageTest : public testsupport::FakeCloudTest
{
protected:
    // The order counts: the base fixture comes first, then the service list, then the login, so
    // that the device logs in while storage is on offer.
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        cloudtest::offerServices({"identityLevel2", "storage"});
        device = cloudtest::loggedInDevice();
    }

    // The storage requests of the journal, in order.
    static std::vector<testsupport::FakeCloud::JournalEntry> storageRequests()
    {
        // Returns copies, so a list taken earlier does not grow with later requests and has to be
        // fetched again after each call.
        std::vector<testsupport::FakeCloud::JournalEntry> found;
        for (auto& e : fakeCloud().journal())
            if (e.path == STATE)
                found.push_back(e);
        return found;
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
};

// Turns an outcome into text that can be compared. Success gives an empty string and leaves code
// untouched, so a code from an earlier call stays in the variable. A cloud failure gives its
// message and code; another standard exception gets the prefix "other: " and code 0, which keeps
// the two kinds apart.
std::string failureOf(const std::function<void()>& call, int* code = nullptr)
{
    try {
        call();
    } catch (const cirrel::CloudServiceException& e) {
        if (code)
            *code = e.code;
        return e.what();
    } catch (const std::exception& e) {
        if (code)
            *code = 0;
        return std::string("other: ") + e.what();
    }
    return "";
}

TEST_F(StorageTest, AMapSavedAndLoadedAgainKeepsKeyOrderHashesAndBytes)
{
    // The length is given because the text holds a zero byte, at which the plain constructor would
    // stop after "lua".
    const std::string binary("lua\0state\xff", 10);
    // Listed b before a on purpose: the map sorts its keys, and the request has to follow the map.
    Values values{{"b", StoredValue(binary)}, {"a", StoredValue("x = 1\n")}};
    cirrel::Storage::set(device.ptr(), values);

    auto requests = storageRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ(device->getAccessTokenValue(), requests[0].header("X-Access-Token"));
    // Four pairs per entry in map order; the values are for the fake to decode.
    const std::string& body = requests[0].body;
    const size_t second = body.find("&key=b&");
    ASSERT_NE(std::string::npos, second) << body;
    EXPECT_EQ(0u, body.find("key=a&value=")) << body;
    EXPECT_NE(std::string::npos, body.find("&hash=&force=false&key=b&value=")) << body;
    // The ending "&hash=&force=false" is 18 characters long, so finding it 18 before the end
    // proves that nothing follows the last entry.
    EXPECT_EQ(body.size() - 18, body.rfind("&hash=&force=false")) << body;

    // What this device saves lies under the account name "device". The fake gives the uncompressed
    // bytes as Base64 under "decoded", which lets the zero byte and the 0xff byte be compared.
    const util::JSON stored = fakeCloud().state("storage").get("accounts").get("device");
    EXPECT_EQ("x = 1\n", util::Base64::decode(stored.get("a").getString("decoded")));
    EXPECT_EQ(binary, util::Base64::decode(stored.get("b").getString("decoded")));
    // A save writes the new hashes into the caller's map: a was sent first and gets hash-1, b gets
    // hash-2. The values themselves stay uncompressed there.
    EXPECT_EQ((Values{{"a", StoredValue("x = 1\n", "hash-1", false, true)},
                      {"b", StoredValue(binary, "hash-2", false, true)}}),
              values);

    // The next save carries the hashes; a stale one is refused.
    values["a"].value = "x = 2\n";
    // Both entries are sent again although only a changed, so the fake gives out hash-3 for a and
    // hash-4 for b.
    cirrel::Storage::set(device.ptr(), values);
    requests = storageRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(std::string::npos, requests[1].body.find("&hash=hash-1&force=false&key=b&")) << requests[1].body;
    EXPECT_EQ("hash-3", values["a"].hash);
    Values stale{{"a", StoredValue("x = 3\n", "hash-1", false, true)}};
    int code = 0;
    // The server now has hash-3 for a, so hash-1 no longer matches. The refused save leaves the
    // caller's map as it was and uses up no hash.
    EXPECT_EQ("409 Conflict", failureOf([&] { cirrel::Storage::set(device.ptr(), stale); }, &code));
    EXPECT_EQ(409, code);
    EXPECT_EQ("hash-1", stale["a"].hash);
    // With force set the same outdated hash is accepted, and the entry becomes hash-5.
    stale["a"].force = true;
    cirrel::Storage::set(device.ptr(), stale);
    EXPECT_NE(std::string::npos, storageRequests().back().body.find("&force=true")) << storageRequests().back().body;

    // A load asks in map order and uncompresses what comes back.
    Values loaded{{"b", StoredValue()}, {"a", StoredValue()}};
    cirrel::Storage::get(device.ptr(), loaded);
    EXPECT_EQ("GET", storageRequests().back().method);
    EXPECT_EQ(std::string(STATE) + "?key=a&key=b", storageRequests().back().target);
    // a comes from the forced save, hash-5, while b still has hash-4 from the second save. The
    // entries asked for were empty, so values and hashes both come from the answer.
    EXPECT_EQ((Values{{"a", StoredValue("x = 3\n", "hash-5", false, true)},
                      {"b", StoredValue(binary, "hash-4", false, true)}}),
              loaded);

    // Another account's state: never stored there.
    Values other{{"a", StoredValue()}};
    EXPECT_EQ("404 Not Found", failureOf([&] { cirrel::Storage::get(device.ptr(), "acc 2", other); }, &code));
    EXPECT_EQ(404, code);
    EXPECT_EQ(std::string(STATE) + "?targetAccountId=acc%202&key=a", storageRequests().back().target);
    // A failed load leaves the requested entry in the map, still with its default fields.
    EXPECT_EQ((Values{{"a", StoredValue()}}), other);
}

TEST_F(StorageTest, SingleKeyOperationsSendTheirFixedFields)
{
    util::JSON state = fakeCloud().state("storage");
    // The values in this test are sent uncompressed, so the fake is told not to expect compressed
    // data.
    state["compressed"] = false;
    fakeCloud().seed("storage", state);
    cirrel::Storage::set(device.ptr(), "k", "raw value");
    // The single-key save takes no hash from the caller, so it sends an empty one and forces the
    // write.
    EXPECT_EQ("key=k&value=raw%20value&hash=&force=true", storageRequests().back().body);
    EXPECT_EQ("raw value", cirrel::Storage::get(device.ptr(), "k"));
    EXPECT_EQ(std::string(STATE) + "?key=k", storageRequests().back().target);

    // An answer without the key is no failure for a single-key load: it yields an empty string.
    fakeCloud().queue({"GET", STATE, 200, {}, "[]"});
    EXPECT_EQ("", cirrel::Storage::get(device.ptr(), "k"));

    // Uncompressed values travel and come back as they are.
    Values plain{{"k", StoredValue("x", "", true, false)}};
    cirrel::Storage::set(device.ptr(), plain);
    EXPECT_EQ("key=k&value=x&hash=&force=true", storageRequests().back().body);
    cirrel::Storage::get(device.ptr(), plain);
    // The single-key save above took hash-1, so this one has hash-2. The force flag the entry
    // started with is cleared after the round trip, so a later save would be checked against the
    // hash.
    EXPECT_EQ(StoredValue("x", "hash-2", false, false), plain["k"]);

    // Counted before the calls that must fail locally. Code -1 together with an unchanged count
    // shows that the failure did not come from a server reply.
    const size_t before = storageRequests().size();
    int code = 0;
    EXPECT_NE("", failureOf([&] { cirrel::Storage::remove(device.ptr(), "k"); }, &code));
    EXPECT_EQ(-1, code);
    EXPECT_EQ(before, storageRequests().size());

    // Without the service nothing is sent.
    cloudtest::offerServices({"identityLevel2"});
    // The device logs in again after the list has changed, so that it works with the services now
    // offered.
    device->login();
    Values values{{"k", StoredValue()}};
    EXPECT_NE("", failureOf([&] { cirrel::Storage::get(device.ptr(), values); }, &code));
    EXPECT_EQ(-1, code);
    EXPECT_EQ(before, storageRequests().size());
}

// Keys and values are any bytes, zero bytes too: the server's answer carries them as
// \u0000, and they come back whole.
TEST_F(StorageTest, ZeroBytesInKeysAndValuesComeBackWhole)
{
    util::JSON state = fakeCloud().state("storage");
    state["compressed"] = false;
    fakeCloud().seed("storage", state);
    // Three bytes with the length given; a literal alone would end at the zero byte and the case
    // would test only "a".
    const std::string zero("a\0b", 3);
    const struct
    {
        const char* name;
        std::string key, value;
    } cases[] = {
        {"value", "k", zero},
        {"key", zero, "v"},
        {"both", std::string("\0", 1), std::string("\0\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forced, because no hash is known for the first save; the second save below then relies
        // on the hash alone.
        Values values{{c.key, StoredValue(c.value, "", true, false)}};
        EXPECT_EQ("", failureOf([&] { cirrel::Storage::set(device.ptr(), values); }));
        ASSERT_EQ(1u, values.size());
        const std::string hash = values.at(c.key).hash;
        EXPECT_NE("", hash);
        // The next save carries the hash the answer gave, so it is not refused as stale.
        values.at(c.key).force = false;
        EXPECT_EQ("", failureOf([&] { cirrel::Storage::set(device.ptr(), values); }));

        Values loaded{{c.key, StoredValue("", "", false, false)}};
        EXPECT_EQ("", failureOf([&] { cirrel::Storage::get(device.ptr(), loaded); }));
        // A key cut at its zero byte would not match the one asked for, so the size and the lookup
        // by the full key are both checked.
        ASSERT_EQ(1u, loaded.size());
        EXPECT_EQ(c.value, loaded.at(c.key).value);
        EXPECT_EQ(c.value, cirrel::Storage::get(device.ptr(), c.key));
    }
}

// Fixes the order of work in a merge. The whole answer is read first, so a malformed record
// anywhere changes nothing. Then the records are applied one by one, and those before a failing
// record keep their new fields. The failing entry itself is left untouched, hash included.
TEST(StorageAnswers, MergingKeepsWhatCameBeforeAFailure)
{
    const std::string x = util::Base64::encode(cirrel::Compression::compress("x"));
    // Three bytes inside the compressed data are overwritten before the Base64 step, so the text
    // decodes well and only the uncompressing fails.
    const std::string corrupt = util::Base64::encode(std::string(cirrel::Compression::compress("x")).replace(13, 3, "\xff\xff\xff"));
    // Both entries start forced with hash h1, so a changed hash, a cleared force flag or an
    // untouched entry can be told apart. They differ in compress: the same text x ends as "x" in k
    // but stays Base64 text in p.
    const Values start{{"k", StoredValue("old", "h1", true, true)}, {"p", StoredValue("plain", "h1", true, false)}};
    const struct
    {
        std::string answer;
        const char* error;
        Values after;
        bool logged;
    } cases[] = {
        {R"([{"hash":"h2","key":"k","value":")" + x + R"("},{"hash":"h3","key":"p","value":")" + x + "\"}]", "",
         {{"k", StoredValue("x", "h2", false, true)}, {"p", StoredValue(x, "h3", false, false)}}, false},
        {R"([{"hash":"h2","key":"k","extra":1}])", "", {{"k", StoredValue("", "h2", false, true)}, {"p", start.at("p")}}, false},
        {"[]", "", start, false},
        {R"([{"hash":"h2","key":"p"},{"hash":"h3","key":"z"}])", "JSON parse error when updating data",
         {{"k", start.at("k")}, {"p", StoredValue("", "h2", false, false)}}, false},
        {"", "JSON parse error when parsing storage", start, false},
        {R"({"hash":"h2","key":"k"})", "JSON parse error when parsing storage", start, false},
        {R"([{"hash":"h2","key":"p"},{"key":"k"}])", "JSON parse error when parsing storage", start, false},
        {R"([{"hash":2,"key":"k"}])", "JSON parse error when parsing storage", start, false},
        {R"([{"hash":"h2","key":"k","value":"ab+c"}])", "other: BaseN::decode: Bad character in input: 43", start, false},
        {R"([{"hash":"h2","key":"p"},{"hash":"h2","key":"k","value":")" + corrupt + "\"}]",
         "Exception while trying to uncompress data - corrupted data",
         {{"k", start.at("k")}, {"p", StoredValue("", "h2", false, false)}}, true},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        // Each case starts from a fresh copy, because a merge changes the map in place even when
        // it then throws.
        Values values = start;
        // For "ab+c" the expected text starts with "other: ", as the decoder's own exception
        // passes through the parser unchanged; 43 is the character code of '+'.
        EXPECT_EQ(c.error, failureOf([&] { cirrel::JsonStorageDataParser().parse(c.answer, &values); })) << c.answer;
        EXPECT_EQ(c.after, values) << c.answer;
        EXPECT_EQ(c.logged ? 1u : 0u, log.count(1, "Exception while trying to uncompress data")) << c.answer;
    }
}

TEST(StorageAnswers, RecordsAndTextForm)
{
    // An empty hash is a valid text, and a value that is not text, here 7, is read as empty. The
    // merge cases above show that a numeric hash is refused instead.
    const auto objects = cirrel::JsonStorageParser().parse(R"([{"hash":"h","key":"k","value":"v"},{"hash":"","key":"e","value":7}])");
    ASSERT_EQ(2u, objects.size());
    EXPECT_EQ("h", objects[0].hash);
    EXPECT_EQ("k", objects[0].key);
    EXPECT_EQ("v", objects[0].value);
    EXPECT_EQ("", objects[1].value);

    // Zero bytes come through the reader whole, and nothing else changes with them.
    const struct
    {
        const char* json;
        std::string value;
    } escapes[] = {
        {R"(a\u0000b)", std::string("a\0b", 3)},
        {R"(\u0000\u0000)", std::string("\0\0", 2)},
        {R"(\u0001\u00010)", "\x01\x01" "0"},
        {R"(\\u0000)", "\\u0000"},
        {R"(\"\u0000\")", std::string("\"\0\"", 3)},
        {R"(\u00e9\u0000)", std::string("\xc3\xa9\0", 3)},
    };
    for (const auto& e : escapes) {
        // The same escape goes into hash, key and value, so that each field is shown to keep its
        // zero bytes.
        const std::string text = std::string(R"([{"hash":"h)") + e.json + R"(","key":")" + e.json + R"(","value":")" + e.json + "\"}]";
        const auto read = cirrel::JsonStorageParser().parse(text);
        ASSERT_EQ(1u, read.size()) << text;
        EXPECT_EQ("h" + e.value, read[0].hash) << text;
        EXPECT_EQ(e.value, read[0].key) << text;
        EXPECT_EQ(e.value, read[0].value) << text;
    }

    EXPECT_EQ("Storage ", cirrel::Storage::toString({}));
    // Entries come in key order, each with a closing comma and space, and an empty value or hash
    // still keeps its place.
    EXPECT_EQ("Storage a=1 h:h, b= h:, ",
              cirrel::Storage::toString({{"b", StoredValue()}, {"a", StoredValue("1", "h", false, true)}}));

    const unsigned char bytes[] = {'a', 0, 'b'};
    // The byte constructor goes by the count: 3 takes the zero byte along, and 0 gives an empty
    // value although the pointer has data behind it.
    EXPECT_EQ(std::string("a\0b", 3), StoredValue(bytes, 3, "h", true, false).value);
    EXPECT_EQ("", StoredValue(bytes, 0, "h", true, false).value);
    // Pins the defaults the other tests build on: not forced, but compressed.
    EXPECT_EQ(StoredValue("", "", false, true), StoredValue());
}

} // namespace
