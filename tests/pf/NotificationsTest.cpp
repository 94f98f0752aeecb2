#include "ServiceTest.h"

#include "pf/LocalNotifications.h"
#include "pf/RemoteNotifications.h"

#include "java/JavaException.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using pftest::callJava;
using pftest::JText;
using Texts = std::vector<std::string>;

class LocalRecorder : public pf::LocalNotificationsListener
{
public:
    void notificationReceived(const std::string& text) override
    {
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
        if (whenReceived)
            whenReceived();
    }
    Texts texts;
    std::vector<std::thread::id> threads;
    std::function<void()> whenReceived;
};

class RemoteRecorder : public pf::RemoteNotificationsListener
{
public:
    void onRemoteNotificationReceived(const std::string& message) override { note("message " + message); }
    void onRemoteNotificationTokenReceived(const std::string& token) override { note("token " + token); }
    Texts texts;
    std::vector<std::thread::id> threads;
    std::function<void()> whenCalled;

private:
    void note(const std::string& text)
    {
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
        if (whenCalled)
            whenCalled();
    }
};

void fire(const char* cls, const char* method, const char* text)
{
    JText t(text);
    callJava<void>(cls, method, "(Ljava/lang/String;)V", t.get());
}

void fireLocal(const char* text)
{
    fire("com/zelvor/morvane/LocalNotificationsWrapper", "fireReceived", text);
}

void fireToken(const char* token)
{
    fire("com/zelvor/morvane/RemoteNotificationsClientWrapper", "fireToken", token);
}

void fireMessage(const char* message)
{
    fire("com/zelvor/morvane/RemoteNotificationsClientWrapper", "fireMessage", message);
}

class LocalNotifications : public pftest::ServiceTest
{
protected:
    void TearDown() override
    {
        for (LocalRecorder* r : {&first, &second})
            service->removeListener(r);
        pftest::ServiceTest::TearDown();
    }

    lang::Ptr<pf::LocalNotifications> service{new pf::LocalNotifications};
    LocalRecorder first;
    LocalRecorder second;
};

TEST_F(LocalNotifications, SchedulingReachesJavaWithWholeSeconds)
{
    struct Case
    {
        float seconds;
        const char* passed;
    } cases[] = {{59.99f, "59"},          {0.4f, "0"},         {2.9f, "2"},
                 {-0.5f, "0"},            {-1.5f, "-1"},       {3600.0f, "3600"},
                 // Out of int's range: the nearest end, never a wrapped value.
                 {1e10f, "2147483647"},   {-1e10f, "-2147483648"}, {std::nanf(""), "0"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(service->addNotificationAfter("daily", c.seconds, "Come back \u00e9\U0001F600!"));
        EXPECT_EQ(std::string("LocalNotificationsWrapper.notifyAfter(") + c.passed + ", daily, Come back \u00e9\U0001F600!)",
                  takeCalls());
    }
    EXPECT_TRUE(service->removeNotification("daily"));
    EXPECT_FALSE(service->removeNotification("daily"));
    service->removeAllNotifications();
    service->checkForNotifications();
    EXPECT_EQ("LocalNotificationsWrapper.removeNotification(daily)\n"
              "LocalNotificationsWrapper.removeNotification(daily)\n"
              "LocalNotificationsWrapper.removeAllNotifications()",
              takeCalls());

    setFailing("LocalNotificationsWrapper.notifyAfter");
    EXPECT_THROW(service->addNotificationAfter("x", 1, "y"), java::JavaException);
}

TEST_F(LocalNotifications, NotificationsReachTheListenersOnTheFrame)
{
    service->addListener(&first);
    service->addListener(&first);
    lang::Ptr<pf::LocalNotifications> another(new pf::LocalNotifications);
    another->addListener(&second);

    fireLocal("Your castle awaits \u00e9\u20ac\U0001F600");
    fireLocal(nullptr);
    EXPECT_TRUE(first.texts.empty());
    lang::event::process(0);
    EXPECT_EQ(Texts{"Your castle awaits \u00e9\u20ac\U0001F600"}, first.texts);
    EXPECT_EQ(Texts{"Your castle awaits \u00e9\u20ac\U0001F600"}, second.texts);
    for (std::thread::id t : first.threads)
        EXPECT_EQ(frameThread, t);

    // Removed before the frame: not given what was posted while it listened.
    fireLocal("later");
    service->removeListener(&second);
    lang::event::process(0);
    EXPECT_EQ((Texts{"Your castle awaits \u00e9\u20ac\U0001F600", "later"}), first.texts);
    EXPECT_EQ(Texts{"Your castle awaits \u00e9\u20ac\U0001F600"}, second.texts);
}

TEST_F(LocalNotifications, AListenerMayRemoveListenersWhileItIsCalled)
{
    first.whenReceived = [&] {
        service->removeListener(&first);
        service->removeListener(&second);
    };
    second.whenReceived = [&] { service->removeListener(&second); };
    service->addListener(&first);
    service->addListener(&second);
    fireLocal("one");
    fireLocal("two");
    lang::event::process(0);
    EXPECT_EQ(Texts{"one"}, first.texts);
    EXPECT_TRUE(second.texts.empty());
}

class RemoteNotifications : public pftest::ServiceTest
{
protected:
    void SetUp() override
    {
        pftest::ServiceTest::SetUp();
        // Empty texts store nothing: what earlier tests left is forgotten.
        pf::detail::remoteNotificationTokenReceived("");
        pf::detail::notifyRemoteNotificationListeners("");
    }

    void TearDown() override
    {
        for (RemoteRecorder* r : {&a, &b, &c})
            service->removeListener(r);
        pftest::ServiceTest::TearDown();
    }

    lang::Ptr<pf::RemoteNotifications> service{new pf::RemoteNotifications};
    RemoteRecorder a;
    RemoteRecorder b;
    RemoteRecorder c;
};

TEST_F(RemoteNotifications, TheSwitchAndTheSettingsQueryReachJava)
{
    pf::RemoteNotifications::setEnabled(true);
    pf::RemoteNotifications::setEnabled(false);
    for (bool provided : {true, false}) {
        callJava<void>("com/zelvor/morvane/RemoteNotificationsClientWrapper", "setSettingsProvidedByThePlatform",
                       "(Z)V", provided);
        EXPECT_EQ(provided, pf::RemoteNotifications::areSettingsProvidedByThePlatform());
    }
    EXPECT_EQ("RemoteNotificationsClientWrapper.setEnabled(true)\n"
              "RemoteNotificationsClientWrapper.setEnabled(false)\n"
              "RemoteNotificationsClientWrapper.areSettingsProvidedByThePlatform()\n"
              "RemoteNotificationsClientWrapper.areSettingsProvidedByThePlatform()",
              takeCalls());
}

// What Java delivers is kept: listeners registering later get the last token, then
// the last message, each time one registers.
TEST_F(RemoteNotifications, LateListenersAreGivenTheLastTokenThenTheLastMessage)
{
    fireToken("token-1");
    lang::event::process(0);
    service->addListener(&a);
    EXPECT_EQ(Texts{"token token-1"}, a.texts);

    fireMessage("{\"gift\":\"\u00e9\U0001F600\"}");
    fireToken("token-2");
    fireToken(nullptr);
    fireMessage(nullptr);
    EXPECT_EQ(Texts{"token token-1"}, a.texts);
    lang::event::process(0);
    EXPECT_EQ((Texts{"token token-1", "message {\"gift\":\"\u00e9\U0001F600\"}", "token token-2"}), a.texts);
    for (std::thread::id t : a.threads)
        EXPECT_EQ(frameThread, t);

    service->addListener(&b);
    service->addListener(&c);
    const Texts replay{"token token-2", "message {\"gift\":\"\u00e9\U0001F600\"}"};
    EXPECT_EQ(replay, b.texts);
    EXPECT_EQ(replay, c.texts);

    // An empty token is delivered and leaves nothing to replay.
    fireToken("");
    lang::event::process(0);
    EXPECT_EQ("token ", b.texts.back());
    service->removeListener(&c);
    c.texts.clear();
    service->addListener(&c);
    EXPECT_EQ(Texts{"message {\"gift\":\"\u00e9\U0001F600\"}"}, c.texts);
}

TEST_F(RemoteNotifications, AListenerAddedTwiceHearsTwiceUntilRemoved)
{
    service->addListener(&a);
    service->addListener(&a);
    service->addListener(nullptr);
    fireMessage("m1");
    lang::event::process(0);
    EXPECT_EQ((Texts{"message m1", "message m1"}), a.texts);
    service->removeListener(&a);
    fireMessage("m2");
    lang::event::process(0);
    EXPECT_EQ((Texts{"message m1", "message m1"}), a.texts);
}

// What Java announces is kept the moment it arrives, on Java's thread: a listener that
// registers before the next frame, or after a queue that was cleared, is still given
// it; the listeners of the moment still hear it on the frame, each once.
TEST_F(RemoteNotifications, TextsAreKeptAsTheyArriveAndHeardOnTheFrame)
{
    fireToken("tok-early");
    service->addListener(&a);
    EXPECT_EQ(Texts{"token tok-early"}, a.texts) << "given at registration, before any frame";
    lang::event::process(0);
    EXPECT_EQ(Texts{"token tok-early"}, a.texts) << "not heard a second time on the frame";

    fireMessage("m1");
    fireToken("tok-2");
    lang::event::clearEvents();
    service->addListener(&b);
    EXPECT_EQ((Texts{"token tok-2", "message m1"}), b.texts) << "a cleared queue loses nothing";
    EXPECT_EQ(Texts{"token tok-early"}, a.texts);

    fireMessage("m2");
    service->addListener(&c);
    EXPECT_EQ((Texts{"token tok-2", "message m2"}), c.texts);
    lang::event::process(0);
    EXPECT_EQ((Texts{"token tok-early", "message m2"}), a.texts);
    EXPECT_EQ((Texts{"token tok-2", "message m1", "message m2"}), b.texts);
    EXPECT_EQ((Texts{"token tok-2", "message m2"}), c.texts);
    for (const RemoteRecorder* r : {&a, &b, &c})
        for (std::thread::id t : r->threads)
            EXPECT_EQ(frameThread, t);
}

// Listeners may register and unregister from inside a callback; one registered then
// is given the new text once, by the replay.
TEST_F(RemoteNotifications, ListenersMayComeAndGoDuringADelivery)
{
    a.whenCalled = [&] {
        if (a.texts.size() == 1) {
            service->addListener(&c);
            service->removeListener(&b);
        }
    };
    service->addListener(&a);
    service->addListener(&b);
    fireToken("t");
    lang::event::process(0);
    EXPECT_EQ(Texts{"token t"}, a.texts);
    EXPECT_TRUE(b.texts.empty());
    EXPECT_EQ(Texts{"token t"}, c.texts);
}

// A listener removed and added again inside a delivery is a new registration: the
// replay gives it the text, and the delivery does not give it a second time.
TEST_F(RemoteNotifications, AListenerRemovedAndAddedAgainDuringADeliveryHearsItOnce)
{
    a.whenCalled = [&] {
        if (a.texts.size() == 1) {
            service->removeListener(&b);
            service->addListener(&b);
        }
    };
    service->addListener(&a);
    service->addListener(&b);
    fireToken("t");
    lang::event::process(0);
    EXPECT_EQ(Texts{"token t"}, a.texts);
    EXPECT_EQ(Texts{"token t"}, b.texts);
    fireMessage("m");
    lang::event::process(0);
    EXPECT_EQ((Texts{"token t", "message m"}), b.texts);
}

// A listener may wait for a thread that adds and removes listeners: no lock it needs
// is held while a listener runs.
TEST_F(RemoteNotifications, AListenerMayWaitForAThreadThatAddsAndRemovesListeners)
{
    std::thread other;
    bool returned = false;
    a.whenCalled = [&] {
        if (a.texts.size() != 1)
            return;
        // Let go once the listener returns, should the thread be stuck.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        other = std::thread([this, done] {
            service->removeListener(&b);
            service->addListener(&c);
            done->set_value();
        });
        returned = f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    service->addListener(&a);
    service->addListener(&b);
    fireToken("t");
    lang::event::process(0);
    other.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(b.texts.empty());
    EXPECT_EQ(Texts{"token t"}, c.texts);
    fireMessage("m");
    lang::event::process(0);
    EXPECT_EQ((Texts{"token t", "message m"}), a.texts);
    EXPECT_TRUE(b.texts.empty());
    EXPECT_EQ((Texts{"token t", "message m"}), c.texts);
}

// A listener runs on the frame while Java may announce on a thread of its own, and
// the listener may wait for that thread (a script's call into a view that the UI
// thread serves): the announcement never waits for the listener to return.
TEST_F(RemoteNotifications, AnAnnouncementNeverWaitsForAListenerThatWaitsForIt)
{
    // Found here: a thread of the test's own reaches only the system's classes.
    const java::ClassRef<java::GlobalRef> wrapper{"com/zelvor/morvane/RemoteNotificationsClientWrapper"};
    const jmethodID fireMessageOf = java::jni::GetStaticMethodID(wrapper.get(), "fireMessage", "(Ljava/lang/String;)V");
    const jmethodID fireTokenOf = java::jni::GetStaticMethodID(wrapper.get(), "fireToken", "(Ljava/lang/String;)V");
    std::future<void> java;
    std::vector<bool> announced;
    a.whenCalled = [&] {
        if (a.texts.size() != 1)
            return;
        java = std::async(std::launch::async, [&] {
            java::jni::CallStaticMethod<void>(wrapper.get(), fireMessageOf, JText("from another thread").get());
            java::jni::CallStaticMethod<void>(wrapper.get(), fireTokenOf, JText("another token").get());
        });
        announced.push_back(java.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
    };
    service->addListener(&a);
    fireToken("t");
    lang::event::process(0);
    java.get();
    EXPECT_EQ(std::vector<bool>{true}, announced);
    lang::event::process(0);
    EXPECT_EQ((Texts{"token t", "message from another thread", "token another token"}), a.texts);
    service->addListener(&b);
    EXPECT_EQ((Texts{"token another token", "message from another thread"}), b.texts);
}

} // namespace
