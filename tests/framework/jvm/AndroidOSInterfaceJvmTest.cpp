/*
 * Checks that AndroidOSInterface's calls reach the Java application object held in
 * java::s_appObject and that failures on the Java side come back as C++ exceptions. The tests for
 * normal use set a value on one side and read it on the other, going around the class under test
 * through JNI. The failure tests first put another object into s_appObject, which the fixture puts
 * back in TearDown.
 */
#include "framework/android/AndroidOSInterface.h"

#include "support/jvm/Jvm.h"

#include "java/AppObject.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/MemberNotFound.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace jni = java::jni;

class AndroidOSInterfaceJvm : public testjvm::JvmTest
{
protected:
    framework::AndroidOSInterface os;

    // Asks the Java application object directly.
    bool javaSays(const char* method)
    {
        const java::LocalRef app = java::s_appObject.local();
        java::LocalRef cls(jni::getJNIEnv()->GetObjectClass(app.get()));
        return jni::CallMethod<bool>(app.get(), jni::GetMethodID(static_cast<jclass>(cls.get()), method, "()Z"));
    }
    void setSilent(bool silent)
    {
        const java::LocalRef app = java::s_appObject.local();
        java::LocalRef cls(jni::getJNIEnv()->GetObjectClass(app.get()));
        jni::CallMethod<void>(app.get(), jni::GetMethodID(static_cast<jclass>(cls.get()), "setSilentProfile", "(Z)V"),
                              silent);
    }

    // Puts another Java object in the application object's place for one test.
    void replaceAppObject(const char* cls)
    {
        java::ClassRef<java::LocalRef> type(cls);
        JNIEnv* env = jni::getJNIEnv();
        // AllocObject creates the instance without running a constructor, so the class needs none
        // that can be called from here.
        java::LocalRef object(env->AllocObject(type.get()));
        // Call this once per test: a second call would overwrite m_saved with the first
        // replacement and lose the real object.
        m_saved = java::s_appObject.take();
        java::s_appObject = object;
    }
    void TearDown() override
    {
        // Empty unless the test replaced the object.
        if (m_saved)
            java::s_appObject = std::move(m_saved);
        testjvm::JvmTest::TearDown();
    }

private:
    java::GlobalRef m_saved;
};

TEST_F(AndroidOSInterfaceJvm, AllowSleepReachesTheJavaApp)
{
    // Alternating values catch a stuck answer: one fixed at false passes the first round and fails
    // the second.
    for (bool allow : {false, true, false, true}) {
        os.allowSleep(allow);
        EXPECT_EQ(allow, javaSays("isSleepAllowed")) << allow;
    }
}

TEST_F(AndroidOSInterfaceJvm, IsSilentProfileAsksTheJavaApp)
{
    for (bool silent : {true, false, true, false}) {
        setSilent(silent);
        EXPECT_EQ(silent, os.isSilentProfile()) << silent;
    }
}

TEST_F(AndroidOSInterfaceJvm, AnObjectWithoutTheMethodsThrowsMemberNotFound)
{
    replaceAppObject("java/lang/Object");
    EXPECT_THROW(os.allowSleep(true), java::MemberNotFound);
    EXPECT_THROW(os.isSilentProfile(), java::MemberNotFound);
    // A failed JNI method lookup leaves a Java error pending, which must be cleared before further
    // JNI calls.
    EXPECT_FALSE(jni::getJNIEnv()->ExceptionCheck());
}

TEST_F(AndroidOSInterfaceJvm, AJavaExceptionBecomesJavaException)
{
    replaceAppObject("catapax/test/RefusingApp");
    const struct
    {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[this] { os.allowSleep(true); }, "java.lang.IllegalStateException: no wake lock: true"},
        {[this] { os.isSilentProfile(); }, "java.lang.SecurityException: profile hidden"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const java::MemberNotFound& e) {
            ADD_FAILURE() << e.what();
        } catch (const java::JavaException& e) {
            EXPECT_STREQ(c.text, e.what());
        }
        EXPECT_FALSE(jni::getJNIEnv()->ExceptionCheck());
    }
}

} // namespace
