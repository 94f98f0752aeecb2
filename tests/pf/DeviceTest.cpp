/*
 * Tests the device queries (ids, build fields, pixel density, language) and the installation id
 * kept in an encrypted registry file. The device tests set values on the Java side, read them
 * through the pf classes and put usable values back, since Java statics are shared by the whole
 * process. The installation tests give each test its own app-data folder and a known key, so that
 * openssl can decrypt the file independently.
 */
#include "ServiceTest.h"

#include "pf/DeviceID.h"
#include "pf/DeviceInfo.h"
#include "pf/Locale.h"
#include "pf/UUID.h"
#include "pf/getInstallationID.h"

#include "io/RootFolders.h"
#include "java/JavaException.h"
#include "util/JSON.h"
#include "util/RegistryAccessor.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using pftest::callJava;
using pftest::JText;

// The same 32 bytes, 0 to 31, that InstallationID::SetUp installs as the registry key; the two
// must change together.
const char* const TEST_KEY_HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Accepts only lower-case version 4 texts: the third group starts with 4 and the fourth with 8, 9,
// a or b. regex_match must cover the whole text, so extra characters fail.
bool isUUIDText(const std::string& text)
{
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, form);
}

// Java side's id from UTF-16 units; null for a device without one.
void setJavaDeviceID(const std::u16string* units)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::LocalRef id;
    // NewString takes UTF-16 units with a length, so surrogate pairs arrive unchanged. Without
    // units, id stays null and Java gets null.
    if (units)
        id = java::LocalRef(env->NewString(reinterpret_cast<const jchar*>(units->data()),
                                           static_cast<jsize>(units->size())));
    callJava<void>("com/zelvor/morvane/DeviceIDCreator", "setUniqueId", "(Ljava/lang/String;)V", id.get());
}

void setStaticString(const char* cls, const char* field, const char* value)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    JText text(value);
    // The lookup names the String signature, so the field must be a static String.
    env->SetStaticObjectField(c.get(), env->GetStaticFieldID(c.get(), field, "Ljava/lang/String;"), text.get());
}

class Device : public pftest::ServiceTest
{
};

TEST_F(Device, UUIDTextsAreFreshVersion4Texts)
{
    lang::Ptr<pf::UUID> uuid(new pf::UUID);
    const std::string a = uuid->generateUUID();
    const std::string b = uuid->generateUUID();
    EXPECT_TRUE(isUUIDText(a)) << a;
    EXPECT_TRUE(isUUIDText(b)) << b;
    EXPECT_NE(a, b);
}

// The bytes are UTF-8 (a character beyond the BMP as one 4-byte sequence); the
// digest is checked against sha1sum over the same bytes.
TEST_F(Device, DeviceIDBytesAndTheirDigest)
{
    const std::u16string plain = u"device-42";
    const std::u16string accented = u"\u00e9\u20ac";
    // Two UTF-16 units but one character, so four bytes are expected. JNI's modified UTF-8 would
    // encode each surrogate on its own and give six.
    const std::u16string astral = u"\U0001F600";
    const std::u16string empty;
    struct Case
    {
        const std::u16string* javaID;
        std::string bytes;
    } cases[] = {
        {&plain, "device-42"},
        {&accented, "\xC3\xA9\xE2\x82\xAC"},
        {&astral, "\xF0\x9F\x98\x80"},
        {&empty, "unavailable"},
        {nullptr, "unavailable"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        setJavaDeviceID(c.javaID);
        // Created after the Java id is set, so each case starts with a new object.
        lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
        const std::vector<char> bytes = id->getDeviceID();
        EXPECT_EQ(c.bytes, std::string(bytes.begin(), bytes.end()));

        testsupport::writeText(dir.file("id"), c.bytes);
        std::string sum;
        ASSERT_EQ(0, testsupport::runCommand("sha1sum " + dir.file("id") + " | tr a-f A-F", &sum));
        // sha1sum prints 40 hex digits and then the file name, so only the first 40 characters
        // count. The tr step makes them upper case, the form getDeviceIDHash returns.
        EXPECT_EQ(sum.substr(0, 40), id->getDeviceIDHash());
    }
    EXPECT_EQ("unavailable", pf::DeviceID::emptyID());
    // Leaves a usable id behind, as the last case has set null.
    const std::u16string fallback = u"catapax-desktop-0001";
    setJavaDeviceID(&fallback);
}

TEST_F(Device, StaticFieldsAndTheirFallback)
{
    setStaticString("android/os/Build", "MANUFACTURER", "Zelvor");
    setStaticString("android/os/Build", "MODEL", "T\u00e9st 1");
    setStaticString("android/os/Build$VERSION", "RELEASE", "4.1.2");
    lang::Ptr<pf::DeviceInfo> info(new pf::DeviceInfo);
    EXPECT_EQ("Zelvor", info->getManufacturer());
    EXPECT_EQ("T\u00e9st 1", info->getModel());
    EXPECT_EQ("4.1.2", info->getOSVersion());
    EXPECT_EQ("Android", info->getOSName());

    // A null field reads as "Unknown", even through an object that has already returned a model.
    // The next assignment restores a text for later tests.
    setStaticString("android/os/Build", "MODEL", nullptr);
    EXPECT_EQ("Unknown", info->getModel());
    setStaticString("android/os/Build", "MODEL", "Desktop stand-in");

    // Missing class, missing field, a field of another type: no exception, none pending.
    using Impl = pf::DeviceInfo::DeviceInfoImpl;
    EXPECT_EQ("Unknown", Impl::getStaticField("android/os/NoSuchBuild", "MODEL"));
    EXPECT_EQ("Unknown", Impl::getStaticField("android/os/Build", "SERIAL"));
    // MAX_VALUE exists but is an int, so looking it up as a String fails like a missing field.
    EXPECT_EQ("Unknown", Impl::getStaticField("java/lang/Integer", "MAX_VALUE"));
    // An exception left pending would disturb whatever JNI call came next.
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
}

TEST_F(Device, PPIComesFromJavaAndItsFailurePropagates)
{
    callJava<void>("com/zelvor/morvane/DeviceInfoWrapper", "setPPI", "(I)V", jint(326));
    lang::Ptr<pf::DeviceInfo> info(new pf::DeviceInfo);
    EXPECT_EQ(326, info->getPPI());
    setFailing("DeviceInfoWrapper.getPPI");
    // The same object has just returned 326, so this also shows that getPPI asks Java again on
    // each call.
    EXPECT_THROW(info->getPPI(), java::JavaException);
    callJava<void>("com/zelvor/morvane/DeviceInfoWrapper", "setPPI", "(I)V", jint(160));
}

TEST_F(Device, PreferredLanguageIsTheDefaultLocale)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> localeClass{std::string("java/util/Locale")};
    const jclass cls = localeClass.get();
    // The default locale belongs to the whole JVM, so it is saved here and put back after the
    // loop.
    java::LocalRef saved =
        java::jni::CallStaticMethod<jobject>(cls, java::jni::GetStaticMethodID(cls, "getDefault", "()Ljava/util/Locale;"));
    const jmethodID setDefault = java::jni::GetStaticMethodID(cls, "setDefault", "(Ljava/util/Locale;)V");
    const jmethodID make = java::jni::GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");

    struct Case
    {
        const char* language;
        const char* country;
        const char* text;
    } cases[] = {{"fr", "CA", "fr_CA"}, {"de", "", "de"}};
    for (const Case& c : cases) {
        JText language(c.language);
        JText country(c.country);
        java::LocalRef locale(env->NewObject(cls, make, language.get(), country.get()));
        java::jni::CallStaticMethod<void>(cls, setDefault, locale.get());
        lang::Ptr<pf::Locale> pfLocale(new pf::Locale);
        // Exactly one language is expected, with the country joined by an underscore: "fr" and
        // "CA" give "fr_CA".
        EXPECT_EQ(std::vector<std::string>{c.text}, pfLocale->getPreferedLanguages());
    }
    java::jni::CallStaticMethod<void>(cls, setDefault, saved.get());
}

// Gives each test an empty app-data folder and a fixed registry key. TearDown clears the key and
// moves the path away before the folder member is destroyed.
class InstallationID : public pftest::ServiceTest
{
protected:
    void SetUp() override
    {
        pftest::ServiceTest::SetUp();
        std::vector<uint8_t> key(32);
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<uint8_t>(i);
        util::RegistryAccessor::setRegistryKey(key);
        io::detail::setAppdataPath(dir.path());
    }

    void TearDown() override
    {
        util::RegistryAccessor::setRegistryKey({});
        io::detail::setAppdataPath(".");
        pftest::ServiceTest::TearDown();
    }

    // The registry file's plain text, decrypted by openssl.
    static std::string registryText(const testsupport::TempDir& in)
    {
        std::string out;
        // With -nopad openssl leaves the padding in its output, so the code below checks and
        // strips it itself.
        EXPECT_EQ(0, testsupport::runCommand("openssl enc -d -aes-256-cbc -nopad -K " + std::string(TEST_KEY_HEX) +
                                                 " -iv 00000000000000000000000000000000 -in " +
                                                 in.file("morvane.registry"),
                                             &out));
        // AES blocks have 16 bytes, so a larger last byte cannot be a padding length.
        if (out.empty() || static_cast<uint8_t>(out.back()) > 16)
            return "<bad padding>";
        // The last byte tells how many bytes to drop: {"morvane":3} has 13 characters, so its
        // 16-byte block ends in 3.
        out.resize(out.size() - static_cast<uint8_t>(out.back()));
        return out;
    }

    testsupport::TempDir dir;
};

TEST_F(InstallationID, MadeOnceAndKeptInTheRegistryFile)
{
    const std::string id = pf::getInstallationID();
    EXPECT_TRUE(isUUIDText(id)) << id;
    // The comparison covers the whole file, so any additional entry or whitespace would fail it.
    EXPECT_EQ("{\"morvane\":{\"installationID\":\"" + id + "\"}}", registryText(dir));
    EXPECT_EQ(id, pf::getInstallationID());

    // A restart reads the file again: the same file gives the same id...
    testsupport::TempDir restarted;
    // The encrypted bytes are copied as they are; they stay readable because the key has not
    // changed.
    testsupport::writeBytes(restarted.file("morvane.registry"), testsupport::readBytes(dir.file("morvane.registry")));
    io::detail::setAppdataPath(restarted.path());
    EXPECT_EQ(id, pf::getInstallationID());
    // ...and an app-data folder without it a new one.
    testsupport::TempDir cleared;
    io::detail::setAppdataPath(cleared.path());
    const std::string other = pf::getInstallationID();
    EXPECT_TRUE(isUUIDText(other)) << other;
    EXPECT_NE(id, other);
}

// Any stored string is returned unchanged, even one that is no UUID, while other types are
// replaced by a new id.
TEST_F(InstallationID, OnlyAStringEntryIsKept)
{
    struct Case
    {
        const char* name;
        util::JSON stored;
        bool kept;
    } cases[] = {
        {"number", util::JSON(5.0), false},
        {"null", util::JSON(), false},
        {"object", util::JSON(util::JSON::ObjectType()), false},
        {"odd string", util::JSON("not a uuid"), true},
        {"empty string", util::JSON(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the accessor's life before getInstallationID looks at the
            // entry.
            util::RegistryAccessor a;
            // A new root object drops what the previous case left, since all cases share one
            // folder.
            a.registry() = util::JSON(util::JSON::ObjectType());
            a.registry()["morvane"]["installationID"] = c.stored;
        }
        const std::string id = pf::getInstallationID();
        if (c.kept)
            EXPECT_EQ(c.stored.getString(), id);
        else
            EXPECT_TRUE(isUUIDText(id)) << id;
        // For a replaced entry this shows that the new id was stored, not just returned.
        EXPECT_EQ(id, pf::getInstallationID());
    }
}

TEST_F(InstallationID, AMorvaneEntryThatIsNoObjectFailsAndIsLeftAsItWas)
{
    {
        util::RegistryAccessor a;
        a.registry() = util::JSON(util::JSON::ObjectType());
        a.registry()["morvane"] = 3.0;
    }
    // A wrong type one level up is an error, unlike a wrong type of the id itself, which is
    // replaced.
    EXPECT_THROW(pf::getInstallationID(), util::JSON::BadType);
    // The number 3.0 is written without a fraction, and no id has been added beside or over it.
    EXPECT_EQ("{\"morvane\":3}", registryText(dir));
}

} // namespace
