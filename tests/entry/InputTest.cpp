/*
 * Sends touches, keys, pause and resume through the Java natives and compares the journal with the
 * exact lines expected, in order. The app's own handlers and the engine-wide events write to the
 * same journal, which shows that a handler runs before its event. The tables are sequences, not
 * independent cases: the app keeps its button and key state from row to row, so moving a row
 * changes what later rows should give.
 */
#include "entry/EntryTest.h"

#include "framework/App.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "pf/TextInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace entrytest;
using framework::App;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class InputTest : public EntryTest
{
protected:
    // A failed assertion here leaves only start(), not the test that called it. Lines written
    // during start-up are dropped.
    void start()
    {
        ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
        takeJournal();
    }
};

struct Input
{
    int action;
    float x, y;
    int pointer;
    std::vector<std::string> journal;
};

TEST_F(InputTest, TouchesReachTheAppBeforeTheirEventsAndTheFirstPointerDrivesTheMouse)
{
    start();
    EventJournal events;
    // Action 0 begins a touch, 1 ends it, 2 and 4 move it, 3 cancels, and 9 is ignored. Positions
    // are cut toward zero: 10.7 becomes 10 and -3.7 becomes -3, where rounding down would give -4.
    // Pointer 1 never moves the mouse. A second end of pointer 0 finds the button up, and a second
    // begin finds it down, so neither adds mouse lines.
    const Input inputs[] = {
        {0, 10.7f, 20.2f, 0, {"touchBegan(0,10,20)", "EVENT_TOUCH_BEGAN(0)", "mouseMove(10,20)", "keyDown(LBUTTON)"}},
        {0, 5.f, 6.f, 1, {"touchBegan(1,5,6)", "EVENT_TOUCH_BEGAN(1)"}},
        {2, 11.9f, -3.7f, 0, {"touchMoved(0,11,-3)", "EVENT_TOUCH_MOVED(0)", "mouseMove(11,-3)"}},
        {4, 7.f, 8.f, 1, {"touchMoved(1,7,8)", "EVENT_TOUCH_MOVED(1)"}},
        {1, 7.f, 8.f, 1, {"touchEnded(1,7,8)", "EVENT_TOUCH_ENDED(1)"}},
        {1, 12.f, 13.f, 0, {"touchEnded(0,12,13)", "EVENT_TOUCH_ENDED(0)", "mouseMove(12,13)", "keyUp(LBUTTON)"}},
        {1, 12.f, 13.f, 0, {"touchEnded(0,12,13)", "EVENT_TOUCH_ENDED(0)"}},
        {0, 1.f, 2.f, 0, {"touchBegan(0,1,2)", "EVENT_TOUCH_BEGAN(0)", "mouseMove(1,2)", "keyDown(LBUTTON)"}},
        {0, 3.f, 4.f, 0, {"touchBegan(0,3,4)", "EVENT_TOUCH_BEGAN(0)"}},
        {3, 0.f, 0.f, 0, {"touchCancel"}},
        {9, 1.f, 1.f, 0, {}},
    };
    for (const Input& in : inputs) {
        renderer.input(in.action, in.x, in.y, in.pointer);
        EXPECT_THAT(takeJournal(), ElementsAreArray(in.journal))
            << "action " << in.action << " pointer " << in.pointer;
    }
    // The last begin pressed the button and only a cancel and an ignored action followed.
    EXPECT_TRUE(App::get()->isKeyDown(App::KEY_LBUTTON)) << "a cancel leaves the button alone";
}

struct KeyPress
{
    int code, down, character;
    std::vector<std::string> journal;
};

TEST_F(InputTest, BackAndMenuReachTheAppOncePerPressAndOtherKeysNever)
{
    start();
    EventJournal events;
    // Code 4 is back and 82 is menu. A repeated press or release gives nothing, and any down value
    // other than 0 counts as a press, as the 7 shows.
    const KeyPress presses[] = {
        {4, 1, 0, {"keyDown(KEY_BACK)", "EVENT_KEY_DOWN(KEY_BACK)"}},
        {4, 1, 0, {}},
        {4, 0, 0, {"keyUp(KEY_BACK)", "EVENT_KEY_UP(KEY_BACK)"}},
        {4, 0, 0, {}},
        {82, 7, 0, {"keyDown(KEY_MENU)", "EVENT_KEY_DOWN(KEY_MENU)"}},
        {82, 0, 0, {"keyUp(KEY_MENU)", "EVENT_KEY_UP(KEY_MENU)"}},
        {29, 1, 'a', {}},
        {66, 0, 0, {}},
    };
    for (const KeyPress& k : presses) {
        renderer.key(k.code, k.down, k.character);
        EXPECT_THAT(takeJournal(), ElementsAreArray(k.journal)) << "code " << k.code << " down " << k.down;
    }
}

class Recorder : public pf::TextInputObserver
{
public:
    bool acceptInput(const std::string&, unsigned short) override { return true; }
    // Receives the whole text and not just the new character, so two accepted keys journal
    // "text(a)" and then "text(ab)".
    void inputChanged(const std::string& text) override { journal().push_back("text(" + text + ")"); }
};

TEST_F(InputTest, EveryKeyDownHandsItsCharacterToTheTextInput)
{
    renderer.key(0, 1, 'z'); // before start-up, with no input active
    start();
    // Declared before the field, which is given a pointer to it, so that it is destroyed after the
    // field.
    Recorder recorder;
    pf::TextInput field;
    field.activate("", &recorder);
    renderer.key(4, 1, 'a');
    // The repeated press of back gives no second keyDown but still types its b. The release below
    // types nothing, so c is missing from the result, while key 29 reaches only the text input.
    renderer.key(4, 1, 'b');
    renderer.key(4, 0, 'c');
    renderer.key(29, 1, 'd');
    EXPECT_THAT(takeJournal(), ElementsAre("text(a)", "keyDown(KEY_BACK)", "text(ab)", "keyUp(KEY_BACK)", "text(abd)"));
    field.deactivate();
}

TEST_F(InputTest, PauseAndResumeActivateAndWithoutAnAppDoNothing)
{
    // Listening starts before the app exists, so the empty journal below also shows that no
    // engine-wide event was sent.
    EventJournal events;
    renderer.pause();
    renderer.resume();
    renderer.input(0, 1.f, 1.f, 0);
    EXPECT_THAT(takeJournal(), ElementsAre());
    start();
    // Pausing goes through activate before activateAudio, each handler followed by its own event;
    // resuming keeps that order with 1 in place of 0.
    renderer.pause();
    EXPECT_THAT(takeJournal(),
                ElementsAre("activate(0)", "EVENT_ACTIVATE(0)", "activateAudio(0)", "EVENT_ACTIVATE_AUDIO(0)"));
    renderer.resume();
    EXPECT_THAT(takeJournal(),
                ElementsAre("activate(1)", "EVENT_ACTIVATE(1)", "activateAudio(1)", "EVENT_ACTIVATE_AUDIO(1)"));
}

struct Guarded
{
    const char* handler;
    const char* native;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*call)(Renderer&);
};

TEST_F(InputTest, AnExceptionFromTheAppIsLoggedAndNeverReachesJava)
{
    const Guarded cases[] = {
        {"touchBegan", "nativeInput", [](Renderer& r) { r.input(0, 1.f, 1.f, 0); }},
        {"keyDown", "nativeKeyInput", [](Renderer& r) { r.key(4, 1, 0); }},
        {"activate", "nativePause", [](Renderer& r) { r.pause(); }},
        {"activateAudio", "nativeResume", [](Renderer& r) { r.resume(); }},
        {"loadFromUrl", "nativeLoadFromUrl", [](Renderer& r) { r.url("x://y"); }},
        {"activateAudio", "nativeDeinit", [](Renderer& r) { r.deinit(); }},
    };
    for (const Guarded& c : cases) {
        start();
        // Set only after start(), so the handler cannot throw during start-up. For the first row
        // the log should then read "Exception from nativeInput", a line break, and "Message:
        // touchBegan broke".
        script().throwingHandlers = {c.handler};
        log.clear();
        c.call(renderer); // the Renderer helper fails the test on a Java exception
        EXPECT_EQ(1u, log.count(1, std::string("Exception from ") + c.native + "\nMessage: " + c.handler + " broke"))
            << log.dump();
        // Cleared before deinit(), which itself calls activateAudio and would throw again in the
        // rows that name it. In the last row this is the second deinit(), after one that threw.
        script().throwingHandlers.clear();
        renderer.deinit();
    }
    EXPECT_FALSE(App::initialized());
}

} // namespace
