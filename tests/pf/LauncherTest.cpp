/*
 * Exercises pf::Launcher against a Java class whose calls are written down as text. A test calls
 * the launcher, compares the lines from takeCalls with what Java should have received, and reads
 * outcomes from the recording delegate that the fixture installs. Taking the calls empties the
 * record, so a comparison covers just what happened since the last one.
 */
#include "ServiceTest.h"

#include "pf/Launcher.h"

#include "java/JavaException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pftest::callJava;

class RecordingDelegate : public pf::LauncherDelegate
{
public:
    void onLaunchResult(int result) override { results.push_back(result); }
    std::vector<int> results;
};

class Launcher : public pftest::ServiceTest
{
protected:
    void SetUp() override
    {
        pftest::ServiceTest::SetUp();
        launcher->setDelegate(&delegate);
    }

    void setInstalled(const char* program)
    {
        JNIEnv* env = java::jni::getJNIEnv();
        java::LocalRef text(java::jni::NewStringUTF(program));
        java::LocalRef stringClass(java::jni::FindClass("java/lang/String"));
        // The initial element fills the single slot, so no separate store is needed.
        java::LocalRef list(env->NewObjectArray(1, static_cast<jclass>(stringClass.get()), text.get()));
        callJava<void>("com/zelvor/morvane/Launcher", "setInstalled", "([Ljava/lang/String;)V", list.get());
    }

    lang::Ptr<pf::Launcher> launcher{new pf::Launcher};
    RecordingDelegate delegate;
};

TEST_F(Launcher, URLsAndProgramQueriesReachJava)
{
    // Java holds the emoji as two chars, and JNI's modified UTF-8 encodes it differently from
    // plain UTF-8, so handing over the raw bytes would garble it.
    EXPECT_TRUE(launcher->openURL("https://example.org/a?b=c&d=\u00e9\U0001F600x"));
    EXPECT_TRUE(launcher->openURL(""));
    setInstalled("com.example.game");
    EXPECT_TRUE(launcher->canOpenProgram("com.example.game"));
    EXPECT_FALSE(launcher->canOpenProgram("com.example.other"));
    EXPECT_EQ("Launcher.openURL(https://example.org/a?b=c&d=\u00e9\U0001F600x)\n"
              "Launcher.openURL()\n"
              "Launcher.canOpenProgram(com.example.game)\n"
              "Launcher.canOpenProgram(com.example.other)",
              takeCalls());

    for (bool available : {true, false}) {
        callJava<void>("com/zelvor/morvane/Launcher", "setEmailAvailable", "(Z)V", available);
        EXPECT_EQ(available, pf::Launcher::canOpenEmail());
    }
    // The loop ends on false, and the flag sits in the Java class rather than the fixture, so it
    // is set back.
    callJava<void>("com/zelvor/morvane/Launcher", "setEmailAvailable", "(Z)V", true);
    EXPECT_TRUE(delegate.results.empty());
}

TEST_F(Launcher, AJavaFailureOfOpenURLPropagates)
{
    setFailing("Launcher.openURL");
    EXPECT_THROW(launcher->openURL("https://example.org"), java::JavaException);
}

// The outcome of an e-mail reaches only the delegate, once per call.
TEST_F(Launcher, EmailOutcomeGoesToTheDelegate)
{
    EXPECT_TRUE(launcher->openEmail("to@example.org", "Subject", "Body text"));
    EXPECT_EQ("Launcher.openEmail(to@example.org, Subject, Body text)", takeCalls());
    EXPECT_EQ(std::vector<int>{3}, delegate.results);

    setFailing("Launcher.openEmail");
    EXPECT_TRUE(launcher->openEmail("a", "b", "c"));
    // The Java failure becomes a 0 after the earlier 3, while the call still returns true.
    EXPECT_EQ((std::vector<int>{3, 0}), delegate.results);
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());

    launcher->setDelegate(nullptr);
    // Java still fails here; without a delegate the outcome is dropped.
    EXPECT_TRUE(launcher->openEmail("a", "b", "c"));
    EXPECT_EQ((std::vector<int>{3, 0}), delegate.results);
}

TEST_F(Launcher, UnofferedOperationsAnswerFalseWithoutJava)
{
    for (const char* text : {"", "com.example.game", "https://example.org"}) {
        EXPECT_FALSE(launcher->open(text));
        EXPECT_FALSE(launcher->openProgram(text));
    }
    EXPECT_FALSE(launcher->openSMS("1", "2", "3", "4"));
    // The six calls in the loop reported nothing; the single 0 comes from openSMS.
    EXPECT_EQ(std::vector<int>{0}, delegate.results);
    launcher->setDelegate(nullptr);
    EXPECT_FALSE(launcher->openSMS("1", "2", "3", "4"));
    EXPECT_EQ(std::vector<int>{0}, delegate.results);
    EXPECT_EQ("", takeCalls());
}

} // namespace
