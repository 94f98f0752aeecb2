/*
 * Checks a string store that keeps its entries in the "cloud" member of the JSON registry. The
 * tests seed a whole registry text, act through SecureStorage, and then read values back or
 * compare the complete text, which also shows whether neighbouring members were left alone.
 */
#include "cloud/SecureStorage.h"

#include "support/cloud/FakeCloud.h"
#include "util/RegistryAccessor.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from a registry that holds only what it seeds.
class SecureStorageTest : public testsupport::FakeCloudTest
{
protected:
    // Parses the text as the new registry content. The accessor is gone when this returns, before
    // the test opens the registry through SecureStorage.
    void seed(const std::string& json)
    {
        util::RegistryAccessor accessor;
        accessor.registry().parse(json);
    }

    std::string registryText()
    {
        util::RegistryAccessor accessor;
        return accessor.registry().toString(false);
    }
};

TEST_F(SecureStorageTest, ValuesLiveInTheCloudMemberOnly)
{
    seed(R"({"ads":{"installs":["a"]},"engine":3})");
    cirrel::SecureStorage storage;
    EXPECT_EQ("", storage.get("IdentityOwnerList"));
    storage.set("IdentityOwnerList", "[\"alias\"]");
    storage.set("ZelvorGuestLoginIdentifier", "g1");
    storage.set("ZelvorGuestLoginIdentifier", "g2");

    // A new accessor reads the registry file again.
    EXPECT_EQ("[\"alias\"]", cirrel::SecureStorage().get("IdentityOwnerList"));
    // The second set replaced the first value instead of adding another entry.
    EXPECT_EQ("g2", cirrel::SecureStorage().get("ZelvorGuestLoginIdentifier"));
    EXPECT_EQ(R"({"ads":{"installs":["a"]},"cloud":{"IdentityOwnerList":"[\"alias\"]",)"
              R"("ZelvorGuestLoginIdentifier":"g2"},"engine":3})",
              registryText());
}

TEST_F(SecureStorageTest, MissingAndMistypedEntriesReadAsEmpty)
{
    // An entry that is not a string reads like a missing one; no row may throw.
    const struct
    {
        const char* registry;
        const char* expected;
    } cases[] = {
        {"{}", ""},
        {R"({"cloud":"text"})", ""},
        {R"({"cloud":{"k":5}})", ""},
        {R"({"cloud":{"k":{"s":"x"}}})", ""},
        {R"({"cloud":{"k":null}})", ""},
        {R"({"cloud":{"k":""}})", ""},
        {R"({"cloud":{"k":"v"}})", "v"},
    };
    for (const auto& c : cases) {
        seed(c.registry);
        EXPECT_EQ(c.expected, cirrel::SecureStorage().get("k")) << c.registry;
    }
}

TEST_F(SecureStorageTest, SetCreatesOrRepairsTheCloudMember)
{
    // A cloud member that is not an object is replaced, so [1,2] and 7 leave no trace.
    for (const char* registry : {"{}", R"({"cloud":[1,2]})", R"({"cloud":7})"}) {
        seed(registry);
        cirrel::SecureStorage().set("k", "v");
        EXPECT_EQ(R"({"cloud":{"k":"v"}})", registryText()) << registry;
    }
    // Here only the mistyped entry is overwritten and its neighbour stays.
    seed(R"({"cloud":{"k":5,"other":"o"}})");
    cirrel::SecureStorage().set("k", "v");
    EXPECT_EQ(R"({"cloud":{"k":"v","other":"o"}})", registryText());
}

} // namespace
