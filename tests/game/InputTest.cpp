// The input system's snapshots and the input component's events, as tables of
// pointer input per frame and the events expected in order.

#include "SceneProbe.h"

#include "framework/App.h"
#include "game/Entity.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/host.h"
#include "math/OBB2D.h"
#include "math/float2x3.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using framework::App;
using game::InputComponent;
using game::InputSystemComponent;
using lang::Ptr;
using sceneprobe::Journal;

// Answers the input-bounds query with the square (10, 10) to (30, 30), when on.
class Bounds : public game::Component
{
public:
    Bounds()
    {
        addDelegate(InputSystemComponent::GET_INPUT_OBB2D, lang::FastDelegate2<math::OBB2D*, bool*>(this, &Bounds::get));
    }
    void get(math::OBB2D* box, bool* found)
    {
        // When off, both outputs stay as the caller set them, so no box is reported. When on, the
        // centre (20, 20) and half sizes of 10 give edges at 10 and 30 on both axes.
        if (!on)
            return;
        *box = math::OBB2D(math::float2x3(math::float2(1, 0), math::float2(20, 20)), math::float2(10, 10));
        *found = true;
    }
    bool on = true;
};

// Notes every event of the input component with its arguments.
class Recorder : public game::Component
{
public:
    explicit Recorder(Journal* j) : m_journal(j)
    {
// Uses one name for both the event constant and the method that receives it; the remaining
// arguments are the parameter types of the delegate and must match that method.
#define CX_BIND(NAME, ...) addDelegate(InputComponent::NAME, lang::FastDelegate<void(__VA_ARGS__)>(this, &Recorder::NAME))
        CX_BIND(MOUSE_ENTER, int, int);
        CX_BIND(MOUSE_EXIT, int, int);
        CX_BIND(MOUSE_DOWN, int, int);
        CX_BIND(MOUSE_MOVE, int, int, int, int);
        CX_BIND(MOUSE_UP, int, int);
        CX_BIND(MOUSE_CLICKED, int, int);
        CX_BIND(TOUCH_ENTER, int, int, int);
        CX_BIND(TOUCH_EXIT, int, int, int);
        CX_BIND(TOUCH_DOWN, int, int, int);
        CX_BIND(TOUCH_MOVE, int, int, int, int, int);
        CX_BIND(TOUCH_UP, int, int, int);
        CX_BIND(TOUCH_CLICKED, int, int, int);
        CX_BIND(DOWN, int, int);
        CX_BIND(MOVE, int, int, int, int);
        CX_BIND(UP, int, int);
        // Bound without the macro, since this event has no parameter types to pass on.
        addDelegate(InputComponent::CLICKED, lang::FastDelegate<void()>(this, &Recorder::CLICKED));
#undef CX_BIND
    }

// Each macro defines a method named after its event and journals that name as text, so the entries
// in the tables below are spelled like the events.
#define CX_NOTE2(NAME) void NAME(int a, int b) { note(#NAME, {a, b}); }
#define CX_NOTE3(NAME) void NAME(int a, int b, int c) { note(#NAME, {a, b, c}); }
#define CX_NOTE4(NAME) void NAME(int a, int b, int c, int d) { note(#NAME, {a, b, c, d}); }
    CX_NOTE2(MOUSE_ENTER) CX_NOTE2(MOUSE_EXIT) CX_NOTE2(MOUSE_DOWN) CX_NOTE4(MOUSE_MOVE) CX_NOTE2(MOUSE_UP)
    CX_NOTE2(MOUSE_CLICKED) CX_NOTE3(TOUCH_ENTER) CX_NOTE3(TOUCH_EXIT) CX_NOTE3(TOUCH_DOWN) CX_NOTE3(TOUCH_UP)
    CX_NOTE3(TOUCH_CLICKED) CX_NOTE2(DOWN) CX_NOTE4(MOVE) CX_NOTE2(UP)
#undef CX_NOTE2
#undef CX_NOTE3
#undef CX_NOTE4
    void TOUCH_MOVE(int a, int b, int c, int d, int e) { note("TOUCH_MOVE", {a, b, c, d, e}); }
    void CLICKED() { note("CLICKED", {}); }

private:
    // Joins the name and the arguments with single spaces: TOUCH_MOVE with 1, 14, 16, 2, 4 becomes
    // "TOUCH_MOVE 1 14 16 2 4". The expected journals rely on this exact form.
    void note(const char* name, std::initializer_list<int> args)
    {
        std::string s = name;
        for (int a : args)
            s += " " + std::to_string(a);
        m_journal->push_back(s);
    }

    // Borrowed from the fixture, which has to outlive the recorder.
    Journal* m_journal;
};

class InputTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        system = new InputSystemComponent();
        // The system is registered with the host before the input component joins the scene.
        host::addSystem("game::InputSystemComponent", system.ptr());
        entity = new game::Entity("E");
        input = new InputComponent();
        bounds = new Bounds();
        entity->addComponent(bounds.ptr());
        entity->addComponent(input.ptr());
        entity->addComponent(Ptr<game::Component>(new Recorder(&journal)).ptr());
        root->addChild(entity.ptr());
        // Processes the attachments and then drops whatever they journaled, so the first frame of
        // a test starts with an empty journal.
        lang::event::process(0);
        journal.clear();
    }

    // The entity and its components are let go before the scene comes down, and the input system
    // is released after that.
    void TearDown() override
    {
        entity = nullptr;
        input = nullptr;
        bounds = nullptr;
        SceneFixture::TearDown();
        system = nullptr;
    }

    // One frame: "m X Y" mouse move, "d"/"u" left button, "b|v|e ID X Y" touch
    // began, moved, ended; then the input phase.
    Journal frame(const std::string& events)
    {
        journal.clear();
        std::istringstream in(events);
        std::string op;
        // Stops when no word is left, so an empty string runs the input phase with no new events.
        // A word other than m, d, u, b or v is taken as a touch end.
        while (in >> op) {
            int id = 0, x = 0, y = 0;
            if (op == "m") {
                in >> x >> y;
                lang::event::call(App::EVENT_MOUSE_MOVE, x, y);
            } else if (op == "d") {
                lang::event::call(App::EVENT_KEY_DOWN, App::KEY_LBUTTON);
            } else if (op == "u") {
                lang::event::call(App::EVENT_KEY_UP, App::KEY_LBUTTON);
            } else {
                in >> id >> x >> y;
                const framework::TouchEvent t(id, x, y);
                lang::event::call(op == "b" ? App::EVENT_TOUCH_BEGAN : op == "v" ? App::EVENT_TOUCH_MOVED
                                                                                 : App::EVENT_TOUCH_ENDED,
                                  t);
            }
        }
        // The events above are sent at once, but the snapshot and the component's own events are
        // checked after this phase, which closes the frame.
        system->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.016f);
        // Returns a copy, since the next frame clears the journal.
        return journal;
    }

    Ptr<InputSystemComponent> system;
    Ptr<game::Entity> entity;
    Ptr<InputComponent> input;
    Ptr<Bounds> bounds;
};

// Keeps the order of the touches, so comparing the result checks their order as well as their ids.
std::vector<int> ids(const std::vector<framework::TouchEvent>& touches)
{
    std::vector<int> out;
    for (const auto& t : touches)
        out.push_back(t.id);
    return out;
}

TEST_F(InputTest, SnapshotRules)
{
    frame("m 5 6 d u b 1 0 0 b 2 0 0");
    // This reference is used for the first frame alone. After each later frame the test asks for
    // current() again, because the current snapshot may be another one.
    const InputSystemComponent::InputData& s = system->current();
    EXPECT_TRUE(s.keysPressed[App::KEY_LBUTTON] && s.keysReleased[App::KEY_LBUTTON]);
    EXPECT_TRUE(s.mouseMoved);
    EXPECT_EQ(ids(s.touches), (std::vector<int>{1, 2}));

    frame("m 5 6 v 2 7 8");
    EXPECT_FALSE(system->current().keysPressed[App::KEY_LBUTTON]) << "events, not held states";
    EXPECT_FALSE(system->current().mouseMoved) << "the same position is no move";
    EXPECT_EQ(system->current().mouseX, 5);
    // Touch 2 stays in second place when it moves; its position is updated in place.
    EXPECT_EQ(system->current().touches[1].x, 7);

    frame("e 1 0 0");
    EXPECT_EQ(ids(system->current().touches), (std::vector<int>{2}));
    // An ended touch leaves touches and is listed here for that one frame; the empty frame that
    // follows shows the list cleared.
    EXPECT_EQ(ids(system->current().touchesEnded), (std::vector<int>{1}));
    frame("");
    EXPECT_EQ(ids(system->current().touches), (std::vector<int>{2})) << "carried over";
    EXPECT_TRUE(system->current().touchesEnded.empty());

    // A tap within one frame is in that frame's touches only.
    frame("b 3 0 0 e 3 0 0");
    // The tapped touch 3 still counts as down in its own frame, although its end has already
    // arrived.
    EXPECT_EQ(ids(system->current().touches), (std::vector<int>{2, 3}));
    frame("");
    EXPECT_EQ(ids(system->current().touches), (std::vector<int>{2}));
    // An end that came before the begin leaves the new touch down.
    frame("e 4 0 0 b 4 0 0");
    frame("");
    EXPECT_EQ(ids(system->current().touches), (std::vector<int>{2, 4}));

    // Key codes outside the table are dropped.
    lang::event::call(App::EVENT_KEY_DOWN, static_cast<App::KeyType>(94));
    // The table has slots 0 to 93, so 94 is the first code above it and -1 the first below. The
    // size check shows that neither made it grow.
    lang::event::call(App::EVENT_KEY_DOWN, static_cast<App::KeyType>(-1));
    frame("");
    EXPECT_EQ(system->current().keysPressed.size(), 94u);
}

TEST_F(InputTest, EventSequences)
{
    // One scenario: how the component is set up, then the input of each frame with the complete
    // journal it must produce. Each scenario starts from a new fixture.
    struct Row
    {
        const char* name;
        // With capture the events arrive wherever the pointer is, and no enter or exit is
        // reported: the press at 90, 90 is delivered even with no bounds at all.
        bool bounds, mouseCapture;
        // The id of the touch to capture, or -1 for none.
        int touchCapture;
        // The rows pin down when a click follows an up: the press must have been delivered to the
        // component, and it must not have been released outside since. Leaving and coming back
        // with the button held still clicks.
        std::vector<std::pair<const char*, Journal>> frames;
    };
    // The last two numbers of a move are its distance from the previous position. The mouse starts
    // at 0, 0, so a first move to 20, 20 reports 20 20, and coming from 50, 50 to 20, 20 reports
    // -30 -30. A press is journaled before a move of the same frame, whatever the input order.
    // From one end of the int range to the other is 4294967295, which is held at 2147483647.
    const Row rows[] = {
        {"enter and press in one frame", true, false, -1,
         {{"m 15 15 d", {"MOUSE_ENTER 15 15", "MOUSE_DOWN 15 15", "DOWN 15 15", "MOUSE_MOVE 15 15 15 15",
                         "MOVE 15 15 15 15"}},
          {"u", {"MOUSE_UP 15 15", "UP 15 15", "MOUSE_CLICKED 15 15", "CLICKED"}}}},
        {"press and release in one frame", true, false, -1,
         {{"m 20 20", {"MOUSE_ENTER 20 20", "MOUSE_MOVE 20 20 20 20", "MOVE 20 20 20 20"}},
          {"d u", {"MOUSE_DOWN 20 20", "DOWN 20 20", "MOUSE_UP 20 20", "UP 20 20", "MOUSE_CLICKED 20 20", "CLICKED"}}}},
        {"released outside: no click", true, false, -1,
         {{"m 20 20 d", {"MOUSE_ENTER 20 20", "MOUSE_DOWN 20 20", "DOWN 20 20", "MOUSE_MOVE 20 20 20 20",
                         "MOVE 20 20 20 20"}},
          {"m 50 50", {"MOUSE_EXIT 50 50"}},
          {"u", {}},
          {"m 20 20 u", {"MOUSE_ENTER 20 20", "MOUSE_MOVE 20 20 -30 -30", "MOVE 20 20 -30 -30", "MOUSE_UP 20 20",
                         "UP 20 20"}}}},
        {"out and back in: a click", true, false, -1,
         {{"m 20 20 d", {"MOUSE_ENTER 20 20", "MOUSE_DOWN 20 20", "DOWN 20 20", "MOUSE_MOVE 20 20 20 20",
                         "MOVE 20 20 20 20"}},
          {"m 50 50", {"MOUSE_EXIT 50 50"}},
          {"m 25 25 u", {"MOUSE_ENTER 25 25", "MOUSE_MOVE 25 25 -25 -25", "MOVE 25 25 -25 -25", "MOUSE_UP 25 25",
                         "UP 25 25", "MOUSE_CLICKED 25 25", "CLICKED"}}}},
        {"no bounds, mouse captured", false, true, -1,
         {{"m 90 90 d", {"MOUSE_DOWN 90 90", "DOWN 90 90", "MOUSE_MOVE 90 90 90 90", "MOVE 90 90 90 90"}},
          {"u", {"MOUSE_UP 90 90", "UP 90 90", "MOUSE_CLICKED 90 90", "CLICKED"}}}},
        {"no bounds, nothing captured", false, false, -1, {{"m 20 20 d b 1 20 20", {}}, {"u e 1 20 20", {}}}},
        {"touch inside: enter, down, move, up, click", true, false, -1,
         {{"b 1 12 12", {"TOUCH_ENTER 1 12 12", "TOUCH_DOWN 1 12 12", "DOWN 12 12"}},
          {"v 1 14 16", {"TOUCH_MOVE 1 14 16 2 4", "MOVE 14 16 2 4"}},
          {"e 1 14 16", {"TOUCH_UP 1 14 16", "UP 14 16", "TOUCH_CLICKED 1 14 16", "CLICKED"}}}},
        {"touch from outside: up, no click", true, false, -1,
         {{"b 2 50 50", {}},
          {"v 2 20 20", {"TOUCH_ENTER 2 20 20", "TOUCH_MOVE 2 20 20 -30 -30", "MOVE 20 20 -30 -30"}},
          {"e 2 20 20", {"TOUCH_UP 2 20 20", "UP 20 20"}}}},
        {"captured touch from outside", true, false, 3,
         {{"b 3 50 50", {"TOUCH_DOWN 3 50 50", "DOWN 50 50"}},
          {"v 3 60 50", {"TOUCH_MOVE 3 60 50 10 0", "MOVE 60 50 10 0"}},
          {"e 3 60 50", {"TOUCH_UP 3 60 50", "UP 60 50", "TOUCH_CLICKED 3 60 50", "CLICKED"}}}},
        // Deltas between the ends of the int range saturate.
        {"mouse across the whole range", false, true, -1,
         {{"m -2147483648 0", {"MOUSE_MOVE -2147483648 0 -2147483648 0", "MOVE -2147483648 0 -2147483648 0"}},
          {"m 2147483647 -2147483648",
           {"MOUSE_MOVE 2147483647 -2147483648 2147483647 -2147483648",
            "MOVE 2147483647 -2147483648 2147483647 -2147483648"}},
          {"m -2147483648 2147483647",
           {"MOUSE_MOVE -2147483648 2147483647 -2147483648 2147483647",
            "MOVE -2147483648 2147483647 -2147483648 2147483647"}}}},
        {"touch across the whole range", true, false, 6,
         {{"b 6 2147483647 -2147483648", {"TOUCH_DOWN 6 2147483647 -2147483648", "DOWN 2147483647 -2147483648"}},
          {"v 6 -2147483648 2147483647",
           {"TOUCH_MOVE 6 -2147483648 2147483647 -2147483648 2147483647",
            "MOVE -2147483648 2147483647 -2147483648 2147483647"}},
          {"v 6 -2147483647 2147483647",
           {"TOUCH_MOVE 6 -2147483647 2147483647 1 0", "MOVE -2147483647 2147483647 1 0"}}}},
        {"a tap clicks", true, false, -1,
         {{"b 4 15 15 e 4 15 15",
           {"TOUCH_ENTER 4 15 15", "TOUCH_DOWN 4 15 15", "DOWN 15 15", "TOUCH_UP 4 15 15", "UP 15 15",
            "TOUCH_CLICKED 4 15 15", "CLICKED"}},
          {"", {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the fixture for each row, so that no mouse position, held button, touch or
        // capture carries over. The pairs stay balanced: the first TearDown ends the framework's
        // own SetUp, and the framework ends the last one here.
        TearDown();
        SetUp();
        // Comes after SetUp, which creates new bounds and input objects.
        bounds->on = row.bounds;
        input->setGlobalMouseCapture(row.mouseCapture);
        if (row.touchCapture >= 0)
            input->setGlobalTouchCapture(row.touchCapture, true);
        int n = 0;
        for (const auto& [events, expected] : row.frames) {
            // Adds the frame's index to a failure message, below the name of the row.
            SCOPED_TRACE(n++);
            // A mismatch does not end the row, so the later frames are still run and reported.
            EXPECT_EQ(frame(events), expected);
        }
    }
}

TEST(OBB2DComponentTest, JSONForm)
{
    Ptr<game::OBB2D> box(new game::OBB2D(1, 2, 3, 4));
    // The two orders differ: the constructor takes left, right, top, bottom, while the JSON array
    // holds left, top, right, bottom. So 1, 2, 3, 4 is written as 1, 3, 2, 4, and the getters
    // below confirm the reading side.
    EXPECT_EQ(box->serialize().toString(false), R"({"bounds":[1,3,2,4]})");
    Ptr<game::OBB2D> read(new game::OBB2D());
    util::JSON json;
    read->deserialize(json.parse(R"({"bounds":[1,3,2,4]})"));
    EXPECT_EQ(read->getLeft(), 1.f);
    EXPECT_EQ(read->getRight(), 2.f);
    EXPECT_EQ(read->getTop(), 3.f);
    EXPECT_EQ(read->getBottom(), 4.f);
    read->deserialize(json.parse(R"({"other": 1})"));
    EXPECT_EQ(read->getBottom(), 4.f) << "no bounds: unchanged";
    try {
        // Two elements cover left and top; reading the right edge at index 2 is what throws.
        read->deserialize(json.parse(R"({"bounds":[5, 6]})"));
        FAIL() << "no exception";
    } catch (const util::JSON::IndexOutOfBounds& e) {
        EXPECT_STREQ(e.what(), "Index 2 out of bounds, size: 2");
    }
    // A failed read is not rolled back, so a caller that catches the exception is left with a box
    // that is partly new and partly old.
    EXPECT_EQ(read->getLeft(), 5.f) << "read up to the missing element";
    game::OBB2D* out = nullptr;
    // The answer comes back through the out pointer and is the component itself, not a copy.
    read->call<void(game::OBB2D**)>(game::OBB2D::METHOD_GET_OBB2D, &out);
    EXPECT_EQ(out, read.ptr());
}

} // namespace
