/*
 * Runs the Flurry object against a Java journal class that records each agent call as a line of
 * text. A test acts on the object directly, through the engine's analytics functions or through
 * Lua scripts, then takes the journal and compares its whole text, so a missing, extra or
 * reordered call fails. The fixture resets the journal before each test. Since taking the journal
 * also empties it, a bare takeCalls() discards the calls of construction before the part under
 * test begins.
 */
#include "flurry/Flurry.h"
#include "flurry/FlurryLuaInterface.h"
#include "java/ClassRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/StringRef.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const JOURNAL = "com/zelvor/morvane/ServiceCalls";

// Empties the journal as it reads it: a second call returns just what was recorded since the
// first, or an empty string. The text is copied by length into a std::string before the local
// references are released.
std::string takeCalls()
{
    java::ClassRef<java::LocalRef> c{std::string(JOURNAL)};
    java::LocalRef text = java::jni::CallStaticMethod<jstring>(
        c.get(), java::jni::GetStaticMethodID(c.get(), "take", "()Ljava/lang/String;"));
    java::StringRef<java::LocalRef> s{std::move(text)};
    return std::string(s.c_str(), s.size());
}

// The method is named as the journal spells it, such as "FlurryAgent.onEvent". A call set to fail
// is still recorded before its failure reaches the caller, so it shows up in takeCalls().
void setFailing(const char* method, bool fail)
{
    java::ClassRef<java::LocalRef> c{std::string(JOURNAL)};
    java::StringRef<java::LocalRef> name{std::string(method)};
    java::jni::CallStaticMethod<void>(c.get(),
                                      java::jni::GetStaticMethodID(c.get(), "setFailing", "(Ljava/lang/String;Z)V"),
                                      static_cast<jobject>(name.get()), fail);
}

// Compiling also executes the chunk here: the calls a script makes are in the journal once this
// returns, and a script error leaves as a LuaException.
void run(lua::LuaState& state, const std::string& script)
{
    state.compile(script.data(), static_cast<int>(script.size()), "case", nullptr);
}

class FlurryTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the JNI calls below need a running VM.
        JvmTest::SetUp();
        java::ClassRef<java::LocalRef> c{std::string(JOURNAL)};
        java::jni::CallStaticMethod<void>(c.get(), java::jni::GetStaticMethodID(c.get(), "reset", "()V"));
    }
};

TEST_F(FlurryTest, ConstructionSetsUpTheAgent)
{
    lang::Ptr<flurry::Flurry> f(new flurry::Flurry);
    EXPECT_EQ(takeCalls(), "FlurryAgent.setUseHttps(true)\n"
                           "Criteria.setAccuracy(2)\n"
                           "FlurryAgent.setLocationCriteria(2)");
}

// Common parameters add up by key: the second logCommon replaces version 1 with 2, adds store and
// keeps device. An event's own value wins for that event alone, so "level" has device=tablet while
// "plain" is back to phone. logEvent goes straight to the agent, session or not, and without the
// common parameters.
TEST_F(FlurryTest, EngineEventsReachTheAgentOnlyDuringTheSessionMergedWithCommonParameters)
{
    lang::Ptr<flurry::Flurry> f(new flurry::Flurry);
    takeCalls();
    // Announced before the session: never heard.
    lang::analytics::logCommon({{"early", "1"}});
    lang::analytics::log("before", {});
    f->startSession("test-key");
    // A second start calls the agent again but must not listen twice: "level" is expected once,
    // and one endSession silences "after".
    f->startSession("test-key");
    lang::analytics::logCommon({{"device", "phone"}, {"version", "1"}});
    lang::analytics::logCommon({{"version", "2"}, {"store", "none"}});
    lang::analytics::log("level", {{"device", "tablet"}, {"n", "3"}});
    lang::analytics::log("plain", {});
    f->endSession();
    lang::analytics::log("after", {});
    f->logEvent("direct");
    f->logEvent("pair", "k", "v");
    EXPECT_EQ(takeCalls(), "FlurryAgent.onStartSession(true, test-key)\n"
                           "FlurryAgent.onStartSession(true, test-key)\n"
                           "FlurryAgent.onEvent(level, {device=tablet, n=3, store=none, version=2})\n"
                           "FlurryAgent.onEvent(plain, {device=phone, store=none, version=2})\n"
                           "FlurryAgent.onEndSession(true)\n"
                           "FlurryAgent.onEvent(direct, {})\n"
                           "FlurryAgent.onEvent(pair, {k=v})");
}

TEST_F(FlurryTest, FailingAgentCallsAreDroppedAndTheSessionStillRegisters)
{
    lang::Ptr<flurry::Flurry> f(new flurry::Flurry);
    takeCalls();
    setFailing("FlurryAgent.onStartSession", true);
    setFailing("FlurryAgent.onEvent", true);
    EXPECT_NO_THROW(f->startSession("k"));
    EXPECT_NO_THROW(f->logEvent("x"));
    setFailing("FlurryAgent.onEvent", false);
    // The agent's onStartSession still fails, so this event arriving shows that listening began in
    // spite of it.
    lang::analytics::log("reached", {});
    f->endSession();
    EXPECT_EQ(takeCalls(), "FlurryAgent.onStartSession(true, k)\n"
                           "FlurryAgent.onEvent(x, {})\n"
                           "FlurryAgent.onEvent(reached, {})\n"
                           "FlurryAgent.onEndSession(true)");
    testjvm::takeOutput();
}

// Unlike startSession and logEvent, which swallow a Java failure, the constructor lets it through.
TEST_F(FlurryTest, AFailingSetUpLeavesTheConstructor)
{
    setFailing("FlurryAgent.setUseHttps", true);
    EXPECT_THROW(flurry::Flurry(), java::JavaException);
}

TEST_F(FlurryTest, DestroyedWithoutEndingTheSessionNothingIsLeftListening)
{
    {
        lang::Ptr<flurry::Flurry> f(new flurry::Flurry);
        f->startSession("k");
    }
    // Drops the calls made by construction and the session, so that the last check sees nothing
    // but the effect of "later".
    takeCalls();
    lang::analytics::log("later", {});
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(FlurryTest, ScriptArgumentForms)
{
    lang::Ptr<flurry::Flurry> f(new flurry::Flurry);
    lang::Ptr<lua::LuaState> state(new lua::LuaState);
    // Declared after the state and the Flurry object, so it is destroyed before the pointers to
    // them are released.
    flurry::FlurryLuaInterface lua(state.ptr(), f.ptr());
    takeCalls();
    struct Case
    {
        const char* script;
        const char* calls;
    };
    // A lone key is logged with an empty value. From a table just the pairs with string key and
    // string value survive, so n=5 and [1]='y' are dropped. Four arguments, or a number in second
    // place, give an event without parameters.
    const Case cases[] = {
        {"Flurry.logEvent('a')", "FlurryAgent.onEvent(a, {})"},
        {"Flurry.logEvent('b', 'key')", "FlurryAgent.onEvent(b, {key=})"},
        {"Flurry.logEvent('c', { s = 'x', n = 5, [1] = 'y' })", "FlurryAgent.onEvent(c, {s=x})"},
        {"Flurry.logEvent('d', 'k', 'v')", "FlurryAgent.onEvent(d, {k=v})"},
        {"Flurry.logEvent('e', 'k', 'v', 'w')", "FlurryAgent.onEvent(e, {})"},
        {"Flurry.logEvent('f', 7)", "FlurryAgent.onEvent(f, {})"},
        {"Flurry.startSession('key') Flurry.endSession()",
         "FlurryAgent.onStartSession(true, key)\nFlurryAgent.onEndSession(true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        run(*state, c.script);
        EXPECT_EQ(takeCalls(), c.calls);
    }
    // A number as the event name, or as the value after a key, is an error raised before the agent
    // is called, hence the empty journal at the end.
    EXPECT_THROW(run(*state, "Flurry.logEvent(5)"), lua::LuaException);
    EXPECT_THROW(run(*state, "Flurry.logEvent('g', 'k', 4)"), lua::LuaException);
    EXPECT_EQ(takeCalls(), "");
}

} // namespace
