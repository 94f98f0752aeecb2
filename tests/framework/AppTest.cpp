/*
 * Exercises the application base class through a minimal subclass: live touches, key states, the
 * single global instance, data paths and event ids. An App registers itself as the current
 * application when constructed, so the fixture builds one per test and the test of the global
 * instance stays outside the fixture, where none exists at its start. Touch and key tests feed
 * input through the public methods and read the resulting state back.
 */
#include "framework/App.h"

#include "framework/android/AndroidOSInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using framework::App;
using framework::TouchEvent;

namespace {

// Supplies the overrides needed to create an App and makes two things observable: how often
// touchCancel runs, and that the destructor of the derived class was reached.
class TestApp : public App
{
public:
    explicit TestApp(framework::OSInterface* os, bool* destroyed = nullptr) : App(os), m_destroyed(destroyed) {}
    ~TestApp() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    void update(float, gr::Context*, int) override {}
    void touchCancel() override
    {
        ++cancels;
        // The base version must still run, as the touch list is expected to be empty after an
        // activation.
        App::touchCancel();
    }

    int cancels = 0;

private:
    // Not owned, and null when a test has no interest in it; otherwise the flag must outlive the
    // app.
    bool* m_destroyed;
};

class AppTest : public ::testing::Test
{
protected:
    // Declared before the app, which takes its address, and therefore destroyed after it.
    framework::AndroidOSInterface os;
    TestApp app{&os};

    // Lists the ids in the order the app holds them, so the comparisons check order as well as
    // content.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const TouchEvent& t : app.touches())
            out.push_back(t.id);
        return out;
    }
};

TEST_F(AppTest, TouchesFollowTheirIds)
{
    app.touchBegan(TouchEvent(0, 10, 20));
    app.touchBegan(TouchEvent(1, 30, 40));
    app.touchBegan(TouchEvent(2, 50, 60));
    app.touchMoved(TouchEvent(1, 31, 41));
    app.touchMoved(TouchEvent(7, 99, 99)); // not live: nothing changes
    ASSERT_EQ((std::vector<int>{0, 1, 2}), ids());
    EXPECT_EQ(31, app.touches()[1].x);
    EXPECT_EQ(41, app.touches()[1].y);
    EXPECT_EQ(10, app.touches()[0].x);

    // An end is matched by id alone: the position 0, 0 differs from the touch's 10, 20 and it is
    // still removed. The others keep their order.
    app.touchEnded(TouchEvent(0, 0, 0));
    EXPECT_EQ((std::vector<int>{1, 2}), ids());
    app.touchEnded(TouchEvent(7, 0, 0));
    EXPECT_EQ((std::vector<int>{1, 2}), ids());
}

// The list accepts a repeated id, here 3, 4, 3. A move changes the first match, index 0 to x=9,
// while index 2 keeps x=5; an end removes both and leaves 4.
TEST_F(AppTest, OneEndRemovesEveryTouchOfItsId)
{
    app.touchBegan(TouchEvent(3, 1, 1));
    app.touchBegan(TouchEvent(4, 2, 2));
    app.touchBegan(TouchEvent(3, 5, 5));
    app.touchMoved(TouchEvent(3, 9, 9)); // the first of the two only
    EXPECT_EQ(9, app.touches()[0].x);
    EXPECT_EQ(5, app.touches()[2].x);
    app.touchEnded(TouchEvent(3, 0, 0));
    EXPECT_EQ((std::vector<int>{4}), ids());
}

// Losing and gaining activation have the same effect. KEY_NONE has a slot of its own in the table,
// so it can be held down and has to be released too.
TEST_F(AppTest, ActivationReleasesKeysAndCancelsTouches)
{
    for (bool active : {false, true}) {
        SCOPED_TRACE(active);
        app.setKeyDown(App::KEY_LBUTTON, true);
        app.setKeyDown(App::KEY_BACK, true);
        app.setKeyDown(App::KEY_NONE, true);
        app.touchBegan(TouchEvent(0, 1, 1));
        // Both rounds share one app, so the count is compared with its value just before the call.
        const int cancels = app.cancels;
        app.activate(active);
        EXPECT_EQ(cancels + 1, app.cancels) << "through the virtual touchCancel";
        EXPECT_TRUE(app.touches().empty());
        for (int k = 0; k < App::KEY_COUNT; ++k)
            EXPECT_FALSE(app.isKeyDown(App::KeyType(k))) << k;
    }
}

TEST_F(AppTest, KeyStatesAreKeptPerKey)
{
    app.setKeyDown(App::KEY_MENU, true);
    app.setKeyDown(App::KEY_REPLAY, true);
    EXPECT_TRUE(app.isKeyDown(App::KEY_MENU));
    EXPECT_TRUE(app.isKeyDown(App::KEY_REPLAY));
    EXPECT_FALSE(app.isKeyDown(App::KEY_BACK));
    app.setKeyDown(App::KEY_MENU, false);
    EXPECT_FALSE(app.isKeyDown(App::KEY_MENU));
    EXPECT_TRUE(app.isKeyDown(App::KEY_REPLAY));
}

// Codes outside the table must not touch the fields around the key states.
TEST_F(AppTest, KeyCodesOutsideTheTableAreIgnored)
{
    // Valid codes run from 0 to 93. The values -1 and KEY_COUNT, which is 94, are the nearest ones
    // outside on either side.
    for (int code : {-1, -1000, int(App::KEY_COUNT), 95, 1000}) {
        const auto key = App::KeyType(code);
        app.setKeyDown(key, true);
        EXPECT_FALSE(app.isKeyDown(key)) << code;
        EXPECT_STREQ("", App::toString(key)) << code;
    }
    // A new app has no quit request and return code 0, so any other value here would come from the
    // writes above.
    EXPECT_FALSE(app.quitRequested());
    EXPECT_EQ(0, app.getReturnCode());
    for (int k = 0; k < App::KEY_COUNT; ++k)
        EXPECT_FALSE(app.isKeyDown(App::KeyType(k))) << k;
}

// Pins the numeric codes and the names. The name does not follow from the enumerator: KEY_BACK
// gives "KEY_BACK", but KEY_DASH gives "DASH". The highest code is 93, so KEY_COUNT is 94;
// inserting a key in the middle would shift the later codes and fail here.
TEST(AppKeys, CodesAndNames)
{
    const struct
    {
        App::KeyType key;
        int code;
        const char* name;
    } cases[] = {
        {App::KEY_NONE, 0, "NONE"},
        {App::KEY_A, 1, "A"},
        {App::KEY_Z, 26, "Z"},
        {App::KEY_PAGEDOWN, 27, "PAGEDOWN"},
        {App::KEY_BACKSPACE, 38, "BACKSPACE"},
        {App::KEY_ESCAPE, 40, "ESCAPE"},
        {App::KEY_F1, 41, "F1"},
        {App::KEY_F12, 52, "F12"},
        {App::KEY_DOWN, 56, "DOWN"},
        {App::KEY_LBUTTON, 57, "LBUTTON"},
        {App::KEY_RBUTTON, 59, "RBUTTON"},
        {App::KEY_0, 60, "0"},
        {App::KEY_9, 69, "9"},
        {App::KEY_MULTIPLY, 70, "MULTIPLY"},
        {App::KEY_VOLUME_UP, 82, "VOLUME_UP"},
        {App::KEY_VOLUME_DOWN, 83, "VOLUME_DOWN"},
        {App::KEY_GAMING_A, 84, "KEY_GAMING_A"},
        {App::KEY_GAMING_B, 85, "KEY_GAMING_B"},
        {App::KEY_BACK, 86, "KEY_BACK"},
        {App::KEY_MENU, 87, "KEY_MENU"},
        {App::KEY_ALT, 88, "KEY_ALT"},
        {App::KEY_DASH, 89, "DASH"},
        {App::KEY_ZOOM, 90, "KEY_ZOOM"},
        {App::KEY_FASTFORWARD, 91, "FASTFORWARD"},
        {App::KEY_REPLAY, 93, "REPLAY"},
    };
    EXPECT_EQ(94, App::KEY_COUNT);
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, c.key) << c.name;
        EXPECT_STREQ(c.name, App::toString(c.key)) << c.code;
    }
}

TEST(AppObject, OneApplicationAtATime)
{
    framework::AndroidOSInterface os;
    EXPECT_FALSE(App::initialized());
    bool destroyed = false;
    auto* app = new TestApp(&os, &destroyed);
    EXPECT_EQ(app, App::get());
    EXPECT_TRUE(App::initialized());
    EXPECT_EQ(&os, app->getOSInterface());

    // Quitting records the request and the code; the object lives on until deleteApp.
    app->quit(3);
    EXPECT_TRUE(app->quitRequested());
    EXPECT_EQ(3, app->getReturnCode());

    // Deletes the object made with new above, so the local pointer must not be used afterwards.
    App::deleteApp();
    EXPECT_TRUE(destroyed) << "deleted through the virtual destructor";
    EXPECT_EQ(nullptr, App::get());
    App::deleteApp(); // none left: nothing happens
    EXPECT_FALSE(App::initialized());
}

// The data path and the name are joined with exactly one slash, even when both bring one: "data/"
// and "/images/x.png" give "data/images/x.png". Dot segments are resolved in both parts, so
// "data/sub/.." counts as "data". Backslashes become slashes, and an empty data path adds no
// leading slash.
TEST_F(AppTest, PathsAreNormalisedUnderTheDataPath)
{
    const struct
    {
        const char* dataPath;
        const char* name;
        const char* expected;
    } cases[] = {
        {"", "levels/01.lua", "levels/01.lua"},
        {"", "a/./b/../c.png", "a/c.png"},
        {"", "a\\b.txt", "a/b.txt"},
        {"data", "images/x.png", "data/images/x.png"},
        {"data/", "/images/x.png", "data/images/x.png"},
        {"data/sub/..", "x.txt", "data/x.txt"},
    };
    for (const auto& c : cases) {
        app.setDataPath(c.dataPath);
        EXPECT_EQ(c.expected, app.path(c.name)) << c.dataPath << " + " << c.name;
    }
}

// The ids must be positive and strictly increasing in the order listed, so a new event placed
// between two others belongs at the same place in this array.
TEST(AppEvents, IdsAreDrawnInDeclarationOrder)
{
    const int ids[] = {
        App::EVENT_KEY_DOWN.id(),    App::EVENT_KEY_UP.id(),           App::EVENT_MOUSE_MOVE.id(),
        App::EVENT_MOUSE_WHEEL.id(), App::EVENT_TOUCH_BEGAN.id(),      App::EVENT_TOUCH_MOVED.id(),
        App::EVENT_TOUCH_ENDED.id(), App::EVENT_ACTIVATE.id(),         App::EVENT_ACTIVATE_AUDIO.id(),
        App::EVENT_RESOLUTION_CHANGED.id(), App::EVENT_UPDATE.id(),
    };
    EXPECT_GT(ids[0], 0);
    for (size_t i = 1; i < std::size(ids); ++i)
        EXPECT_LT(ids[i - 1], ids[i]) << i;
}

} // namespace
