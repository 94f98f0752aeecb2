/*
 * Fixes the behaviour of pf::AppSettings on a platform without such settings: the type queries
 * answer false for each key tried, and the getters throw lang::Exception.
 */
#include "pf/AppSettings.h"

#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(AppSettings, NoValueExistsOnThisPlatform)
{
    EXPECT_FALSE(pf::AppSettings::isSupported());
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    for (const char* key : {"", "notifications", "gamenotifications"}) {
        EXPECT_FALSE(settings->isBoolean(key));
        EXPECT_FALSE(settings->isNumber(key));
        EXPECT_FALSE(settings->isString(key));
    }

    struct Case
    {
        // The getters return different types; wrapping them as void calls lets one loop check them
        // all.
        std::function<void()> get;
        const char* message;
    } cases[] = {
        {[&] { settings->getBoolean("notifications"); }, "AppSettings::getBoolean not supported"},
        {[&] { settings->getString("notifications"); }, "AppSettings::getString not supported"},
        {[&] { settings->getNumber(""); }, "AppSettings::getNumber not supported"},
    };
    for (const Case& c : cases) {
        try {
            c.get();
            // Reached only when the getter returned normally, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << c.message << ": nothing thrown";
        } catch (const lang::Exception& e) {
            // The message names the getter but not the key.
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

} // namespace
