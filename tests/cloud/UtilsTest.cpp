/*
 * Checks small helpers: text forms of booleans and 64-bit numbers, the zone's standard offset from
 * UTC, and the preferred language. The last two depend on process-wide settings, namely the TZ
 * variable, the test clock and Java's default locale. Each such test changes the setting, asks the
 * helper and puts the old setting back, so that later tests are not affected.
 */
#include "cloud/Clock.h"
#include "cloud/Utils.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using cirrel::Utils;

TEST(Utils, BooleansAndNumbers)
{
    EXPECT_EQ("true", Utils::boolean_to_string(true));
    EXPECT_EQ("false", Utils::boolean_to_string(false));
    const struct
    {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {4294967296ull, "4294967296"}, {18446744073709551615ull, "18446744073709551615"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Utils::uint64_to_string(c.value));
}

class OffsetFromUTC : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Remembers whether TZ was set at all, since an empty TZ is not the same as none. The text
        // is copied because setenv may invalidate the pointer from getenv.
        m_hadTz = tz != nullptr;
        if (tz)
            m_tz = tz;
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library reread TZ; changing the variable alone does not update its zone
        // data.
        tzset();
        cirrel::Clock::setSeconds(std::nullopt);
    }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(OffsetFromUTC, IsTheStandardOffsetAtTheClocksInstant)
{
    // TZ=<zone> date -d @<instant> +%z, less one hour in summer time.
    const time_t winter = 1705276800; // 2024-01-15 00:00 UTC
    const time_t summer = 1721001600; // 2024-07-15 00:00 UTC
    // Offsets are seconds as text, without summer time. Berlin in July is two hours ahead, less
    // one gives 3600; New York is four behind, less one gives -18000. Kolkata's five and a half
    // hours are 19800.
    const struct
    {
        const char* zone;
        time_t instant;
        const char* offset;
    } cases[] = {
        {"UTC", winter, "0"},
        {"UTC", summer, "0"},
        {"Europe/Berlin", winter, "3600"},
        {"Europe/Berlin", summer, "3600"},
        {"America/New_York", winter, "-18000"},
        {"America/New_York", summer, "-18000"},
        {"Asia/Kolkata", summer, "19800"},
    };
    for (const auto& c : cases) {
        // tzset is not called here, so the helper itself has to notice the new zone.
        setenv("TZ", c.zone, 1);
        cirrel::Clock::setSeconds(c.instant);
        EXPECT_EQ(c.offset, Utils::getOffsetFromUTC()) << c.zone << " at " << c.instant;
    }
}

class PreferredLanguage : public testsupport::FakeCloudTest
{
};

TEST_F(PreferredLanguage, IsTheGivenTextElseThePlatformDefault)
{
    EXPECT_EQ("fi_FI", Utils::getPreferredLanguage("fi_FI"));

    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> localeClass{std::string("java/util/Locale")};
    const jclass cls = localeClass.get();
    // Kept as a reference, so the default locale can be restored after the call.
    java::LocalRef saved =
        java::jni::CallStaticMethod<jobject>(cls, java::jni::GetStaticMethodID(cls, "getDefault", "()Ljava/util/Locale;"));
    const jmethodID setDefault = java::jni::GetStaticMethodID(cls, "setDefault", "(Ljava/util/Locale;)V");
    const jmethodID make = java::jni::GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
    java::LocalRef language(java::jni::NewStringUTF("pt"));
    java::LocalRef country(java::jni::NewStringUTF("BR"));
    java::LocalRef brazil(env->NewObject(cls, make, language.get(), country.get()));
    java::jni::CallStaticMethod<void>(cls, setDefault, brazil.get());
    const std::string got = Utils::getPreferredLanguage("");
    // Restored before the result is checked, as the default locale belongs to the whole Java
    // machine. The expected text joins language and country with an underscore.
    java::jni::CallStaticMethod<void>(cls, setDefault, saved.get());
    EXPECT_EQ("pt_BR", got);
}

} // namespace
