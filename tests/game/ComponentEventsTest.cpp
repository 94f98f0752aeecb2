/*
 * Checks how script reaches a component's events, by running Lua chunks against a live
 * LuaComponent and asserting on what the handlers recorded. The fixture publishes two attached
 * components and a set of C++ objects as Lua globals, then defines a Lua recorder that appends
 * what a handler receives to the global calls table. A table of event rows drives one
 * parameterised test, which builds Lua source from the text in a row. The remaining tests cover
 * error messages, refused arguments, a component released during its own call, and functions from
 * a second interpreter. Chunks in one test share the interpreter, so globals and registered
 * handlers carry over from one run to the next.
 */
#include "ComponentScript.h"

#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/StateComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "support/gr/StubContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using game::LuaComponent;
using lang::Ptr;

// One row of the script component's event interface: the event a script holds, the
// arguments it raises it with, and what a handler must receive after the entity
// (c[1] the handler's tag, c[2] the entity, c[3] on the event's arguments).
struct EventCase
{
    // Becomes the test name suffix as well as the printed label, so it must be unique in the
    // table.
    int row;
    const char* event;
    // Lua source pasted after the event in the call. Names such as key, slot or box are globals
    // that SetUp publishes. An empty string means no arguments, and then no comma is written
    // either.
    const char* arguments;
    // A Lua condition over the recorded table c. Since c.n counts the tag and the entity too, it
    // is two more than the number of arguments: the five arguments of row 15 give c.n == 7.
    const char* received;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter, which keeps a failure report down to the row number.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << "row " << c.row;
}

// Some rows pin conversions. Rows 11 and 12 expect fractions cut toward zero (2.9 arrives as 2,
// -2.9 as -2) and the string '7' taken as a number. Row 19 sends a string with a zero byte in the
// middle, so a size of 3 shows it was not cut at the zero. Row 4 expects a pointer of the right
// type that differs from the one sent, where rows such as 5 and 8 expect the same pointer.
const EventCase EVENT_CASES[] = {
    {1, "Component.LuaComponent_ATTACH", "", "c.n == 2"},
    {2, "Framework.App_EVENT_ACTIVATE", "true", "c.n == 3 and c[3] == true"},
    {3, "Component.LuaSystemComponent_UPDATE", "1.5", "c.n == 3 and c[3] == 1.5"},
    {4, "Component.InputSystemComponent_UPDATE", "2, input",
     "c.n == 4 and c[3] == 2 and bind_type(c[4]) == 'game::InputSystemComponent::InputData *'"
     " and not bind_equals(c[4], input)"},
    {5, "Framework.App_EVENT_UPDATE", "0.5, context", "c.n == 4 and c[3] == 0.5 and bind_equals(c[4], context)"},
    {6, "Framework.App_EVENT_KEY_DOWN", "key", "c.n == 3 and c[3] == 40"},
    {7, "Framework.App_EVENT_TOUCH_BEGAN", "Framework.TouchEvent(3, 5, 6)",
     "c.n == 3 and bind_type(c[3]) == 'framework::TouchEvent *' and c[3].id == 3 and c[3].x == 5 and c[3].y == 6"},
    {8, "Component.OBB2D_METHOD_GET_OBB2D", "slot", "c.n == 3 and bind_equals(c[3], slot)"},
    {9, "Component.TagComponent_EVENT_PRE_UPDATE", "tag", "c.n == 3 and c[3]:getTag() == 'player'"},
    {10, "Component.GraphicsSystemComponent_RENDER", "context", "c.n == 3 and bind_equals(c[3], context)"},
    {11, "Framework.App_EVENT_MOUSE_WHEEL", "2.9", "c.n == 3 and c[3] == 2"},
    {12, "Component.InputComponent_MOUSE_DOWN", "-2.9, '7'", "c.n == 4 and c[3] == -2 and c[4] == 7"},
    {13, "Component.InputComponent_TOUCH_DOWN", "1, 2, 3", "c.n == 5 and c[3] == 1 and c[5] == 3"},
    {14, "Component.InputComponent_MOVE", "1, 2, 3, 4", "c.n == 6 and c[6] == 4"},
    {15, "Component.InputComponent_TOUCH_MOVE", "1, 2, 3, 4, -5", "c.n == 7 and c[3] == 1 and c[7] == -5"},
    {16, "Component.LuaSystemComponent_GET_LUA_STATE", "stateSlot", "c.n == 3 and bind_equals(c[3], stateSlot)"},
    {17, "Component.GraphicsSystemComponent_GET_VISUAL_OBB2D", "box, found",
     "c.n == 4 and bind_type(c[3]) == 'math::OBB2D *' and bind_equals(c[3], box) and bind_equals(c[4], found)"},
    {18, "Lang.RUN", "run", "c.n == 3 and bind_type(c[3]) == 'std::function< void () > *'"},
    {19, "Component.StateComponent_SET_STATE", "'a\\0b'",
     "c.n == 3 and bind_type(c[3]) == 'std::string *' and c[3]:size() == 3"},
};

class ComponentEvents : public componenttest::ComponentScript
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the components exist and the base tear-down after they are
        // released, so their whole life lies inside it.
        ComponentScript::SetUp();
        entity = new game::Entity("Scripted");
        otherEntity = new game::Entity("Other");
        // The pairs hold addresses of the fixture's fields, so assigning through c fills component
        // and other themselves. A component is given its entity before it is attached.
        for (auto [c, e] : {std::pair{&component, &entity}, std::pair{&other, &otherEntity}}) {
            *c = new LuaComponent();
            (*c)->initialize(e->ptr());
            (*c)->attachBase();
        }
        // Script receives raw pointers from here on; the Ptr fields of the fixture are what keep
        // the objects alive during a test.
        global("lc", component.ptr());
        global("other", other.ptr());
        global("entity", entity.ptr(), "game::Entity *");
        input.mouseX = 4;
        global("input", &input);
        // The cast gives the argument the static type gr::Context *, which is the type the RENDER
        // prototype names, instead of the stub's own type.
        global("context", static_cast<gr::Context*>(&contextStandIn));
        global("key", &key, "framework::App::KeyType *");
        // The address of the pointer is published, not its null value, so row 8 can check that the
        // handler receives this very slot.
        global("slot", &slot);
        global("stateSlot", &stateSlot);
        global("box", &box, "math::OBB2D *");
        global("found", &found, "bool *");
        global("run", &function);
        global("tag", tag.ptr());
        global("state", stateComponent.ptr());
        // select('#', ...) counts nil arguments, which the length operator may not, and the added
        // 1 stands for the name. The n key takes no position, so the entity lands in c[2]. The
        // handler looks calls up when it runs, so a chunk may reset it with a fresh table after
        // registering.
        run(R"(
            calls = {}
            -- Copies live only while the handler runs, so it checks what it got at once.
            function recorder(name, check)
                return function(...)
                    local c = {name, n = select('#', ...) + 1, ...}
                    c.ok = check == nil or check(c)
                    calls[#calls + 1] = c
                end
            end
        )");
    }

    void TearDown() override
    {
        // Both components are detached before their references are dropped, and both steps come
        // before the base tear-down.
        for (auto* c : {&component, &other}) {
            (*c)->onDetach();
            (*c)->detachBase();
            *c = nullptr;
        }
        ComponentScript::TearDown();
    }

    Ptr<game::Entity> entity, otherEntity;
    Ptr<LuaComponent> component, other;
    game::InputSystemComponent::InputData input;
    testgr::StubContext contextStandIn;
    // Row 6 passes this through a typed pointer and expects the handler to see the plain number
    // 40.
    framework::App::KeyType key = framework::App::KeyType(40);
    game::OBB2D* slot = nullptr;
    lua::LuaState* stateSlot = nullptr;
    math::OBB2D box;
    bool found = false;
    int ran = 0;
    std::function<void()> function = [this] { ++ran; };
    // The text is what row 9 reads back through getTag.
    Ptr<game::TagComponent> tag = new game::TagComponent("player");
    Ptr<game::StateComponent> stateComponent = new game::StateComponent();
};

class EveryRow : public ComponentEvents, public ::testing::WithParamInterface<EventCase>
{};

// The two chunks depend on their order: the second one's last step expects the delegates
// registered by the first to be in place still. The listener on the other component gets no check,
// because received compares with the first component's entity.
TEST_P(EveryRow, DelegatesAndListenersReceiveTheEntityAndTheArguments)
{
    const EventCase& c = GetParam();
    // Row 3 yields a raise that runs lc[method](lc, ev, 1.5), and row 1 yields lc[method](lc, ev).
    // Looking the method up by name lets one helper serve both call and callEvent. The helpers are
    // Lua locals, so the text has to be put in front of both chunks.
    const std::string prelude = std::string("local ev = ") + c.event + "\nlocal function raise(method) lc[method](lc, ev"
                              + (c.arguments[0] ? std::string(", ") + c.arguments : "") + ") end\n";
    // The entity is tested here once for all rows, and the parentheses keep a row's condition
    // together whatever operators it uses.
    const std::string received = std::string("local function received(c) return bind_equals(c[2], entity) and (")
                               + c.received + ") end\n";
    // Delegates: newest first, each with the entity and the arguments.
    run(prelude + received + R"(
        lc:registerHandler(ev, recorder('old', received))
        lc:registerHandler(ev, recorder('new', received))
        raise('call')
        assert(#calls == 2, #calls)
        assert(calls[1][1] == 'new' and calls[2][1] == 'old')
        assert(calls[1].ok and calls[2].ok)
        calls = {}
    )");
    // Listeners: one per component and event, the later replacing the earlier, in
    // subscription order; call reaches none of them and callEvent no delegate.
    run(prelude + received + R"(
        lc:listenEvent(ev, recorder('replaced'))
        lc:listenEvent(ev, recorder('listener', received))
        other:listenEvent(ev, recorder('other'))
        raise('callEvent')
        assert(#calls == 2, #calls)
        assert(calls[1][1] == 'listener' and calls[2][1] == 'other')
        assert(calls[1].ok)
        calls = {}
        raise('call')
        assert(#calls == 2 and calls[1][1] == 'new', 'delegates only')
    )");
}

// Names the instances Row1, Row2 and so on; GoogleTest rejects duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(ComponentEvents, EveryRow, ::testing::ValuesIn(EVENT_CASES),
                         [](const auto& info) { return "Row" + std::to_string(info.param.row); });

// Unlike registerHandler, which refuses a string with its overload message, addDelegate stores
// one, so the mistake shows up at the call.
TEST_F(ComponentEvents, ParameterlessDelegatesAndListenersTakeAnyValue)
{
    run(R"(
        local ev = Component.InputComponent_CLICKED
        lc:addDelegate(ev, recorder('delegate'))
        lc:addListener(ev, recorder('listener'))
        lc:call(ev)
        assert(#calls == 1 and calls[1][1] == 'delegate' and bind_equals(calls[1][2], entity))
        lc:callEvent(ev)
        assert(#calls == 2 and calls[2][1] == 'listener')
        -- A component of no entity hands its handlers nil.
        loose = Component.LuaComponent()
        loose:addDelegate(ev, recorder('loose'))
    )");
    // Not attached: no interpreter to call in, so nothing runs.
    EXPECT_EQ("2", eval("#calls"));

    // A string is stored as it is and fails only when the event arrives.
    run("lc:addDelegate(Component.LuaSystemComponent_REFRESH_SCRIPTS, 'notAFunction')");
    // The event is raised from C++ here, so the Lua error has to surface as a C++ exception. FAIL
    // returns from the test when nothing is thrown.
    try {
        component->call<void()>(game::LuaSystemComponent::REFRESH_SCRIPTS);
        FAIL() << "calling a string must fail";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("attempt to call")) << e.what();
    }
}

TEST_F(ComponentEvents, TheOverloadMessageListsEveryRow)
{
    const std::string call = error("lc:call(Component.LuaSystemComponent_UPDATE)");
    // A find result of 0 means the message starts with this text. The first two prototypes listed
    // match rows 1 and 2 of the table.
    EXPECT_EQ(0u, call.find("Wrong arguments for overloaded function 'LuaComponent_call'\n"
                            "  Possible C/C++ prototypes are:\n"
                            "    game::LuaComponent::call(lang::event::Event< void () > const &)\n"
                            "    game::LuaComponent::call(lang::event::Event< void (bool) > const &,bool)\n"))
        << call;
    EXPECT_NE(std::string::npos,
              call.find("    game::LuaComponent::call(lang::event::Event< void (std::string const &) > const &,"
                        "std::string const &)\n"))
        << call;
    size_t lines = 0;
    for (char ch : call)
        lines += ch == '\n';
    // Each prototype stands on its own line, so an added or removed overload changes this count
    // and needs a matching change in the event table.
    EXPECT_EQ(21u, lines) << "a header of two lines and the 19 rows";
    EXPECT_NE(std::string::npos,
              error("lc:callEvent(Component.GraphicsSystemComponent_RENDER)")
                  .find("game::LuaComponent::callEvent(lang::event::Event< void (float,gr::Context *) > const "
                        "&,float,gr::Context *)\n"));
    // The handler parameter appears as int in the prototypes of the methods that take a function.
    EXPECT_NE(std::string::npos,
              error("lc:listenEvent(Component.LuaComponent_ATTACH)")
                  .find("game::LuaComponent::listenEvent(lang::event::Event< void (bool) > const &,int)\n"));
    EXPECT_NE(std::string::npos,
              error("lc:registerHandler(Component.LuaComponent_ATTACH)")
                  .find("game::LuaComponent::registerHandler(lang::event::Event< void () > const &,int)\n"));

    // Refused forms, each with its method's overload message; nothing ran or was bound.
    const struct
    {
        // The calls include a wrong type, a nil, a missing or surplus argument, and a handler that
        // is not a function. A bare 40 is refused for the key event, although row 6 succeeds with
        // the typed key.
        const char* source;
        const char* method;
    } refused[] = {
        {"lc:call(Framework.App_EVENT_ACTIVATE, 1)", "LuaComponent_call"},
        {"lc:call(Framework.App_EVENT_ACTIVATE, nil)", "LuaComponent_call"},
        {"lc:call(Framework.App_EVENT_KEY_DOWN, 40)", "LuaComponent_call"},
        {"lc:call(Framework.App_EVENT_MOUSE_WHEEL, true)", "LuaComponent_call"},
        {"lc:call(Component.InputComponent_MOUSE_DOWN, 1)", "LuaComponent_call"},
        {"lc:call(Component.LuaComponent_ATTACH, 1)", "LuaComponent_call"},
        {"lc:call(state.ENTER)", "LuaComponent_call"},
        {"lc:callEvent(state.OBSERVE, 'a', 'b')", "LuaComponent_callEvent"},
        {"lc:registerHandler(state.ENTER, function() end)", "LuaComponent_registerHandler"},
        {"lc:registerHandler(Component.LuaComponent_ATTACH, 'recorder')", "LuaComponent_registerHandler"},
        {"lc:registerHandler(entity, Component.LuaComponent_ATTACH, function() end)", "LuaComponent_registerHandler"},
        {"lc:listenEvent(Component.LuaComponent_ATTACH, {})", "LuaComponent_listenEvent"},
        {"lc:listenEvent(Component.LuaComponent_ATTACH, nil)", "LuaComponent_listenEvent"},
        {"lc:listenEvent(Component.LuaComponent_ATTACH, print, 1)", "LuaComponent_listenEvent"},
    };
    for (const auto& r : refused) {
        const std::string message = error(r.source);
        // The closing quote is part of the match, so LuaComponent_call cannot pass for
        // LuaComponent_callEvent.
        EXPECT_EQ(0u, message.find(std::string("Wrong arguments for overloaded function '") + r.method + "'"))
            << r.source << ": " << message;
    }
    EXPECT_EQ("0", eval("#calls"));
}

// Drops the last reference to a component from inside one of its delegates.
struct Dropper
{
    // Points at the owner's Ptr instead of being one, since a reference held here would keep the
    // component alive after drop.
    Ptr<LuaComponent>* holder;
    int* later;
    void drop() { *holder = nullptr; }
    void count() { ++*later; }
};

TEST_F(ComponentEvents, ADelegateMayDropTheComponentItRunsFor)
{
    int later = 0;
    Ptr<LuaComponent> doomed(new LuaComponent());
    Dropper dropper{&doomed, &later};
    const int id = game::LuaSystemComponent::REFRESH_SCRIPTS;
    // Delegates run newest first, so adding count before drop makes drop run first and leaves
    // count as the older delegate still to come. The qualified name selects the base class's
    // addDelegate.
    doomed->game::Component::addDelegate<void()>(id, lang::FastDelegate<void()>(&dropper, &Dropper::count));
    doomed->game::Component::addDelegate<void()>(id, lang::FastDelegate<void()>(&dropper, &Dropper::drop));
    // The script global does not follow the Ptr when it is cleared, so no later chunk may use
    // doomed after the call.
    global("doomed", doomed.ptr());
    // The walk goes on to the older delegate with the component still alive (the
    // sanitiser would see a freed one), and the component goes when the call ends.
    run("doomed:call(Component.LuaSystemComponent_REFRESH_SCRIPTS)");
    EXPECT_EQ(nullptr, doomed.ptr());
    // One count proves that the walk continued past the delegate that dropped the reference.
    EXPECT_EQ(1, later);
}

TEST_F(ComponentEvents, ANilComponentIsRefused)
{
    // The dot form lets nil be passed as the component while the method is still looked up on lc.
    // The message then names argument 1 instead of listing overloads.
    EXPECT_EQ("Error in LuaComponent_call (arg 1), expected 'game::LuaComponent *' got 'nil'",
              error("lc.call(nil, Component.LuaComponent_ATTACH)"));
    EXPECT_EQ("Error in LuaComponent_listenEvent (arg 1), expected 'game::LuaComponent *' got 'nil'",
              error("lc.listenEvent(nil, Component.LuaComponent_ATTACH, print)"));
    EXPECT_EQ("Error in LuaComponent_addDelegate (arg 1), expected 'game::LuaComponent *' got 'nil'",
              error("lc.addDelegate(nil, Component.LuaComponent_ATTACH, print)"));
}

// The tag system listens to the tag events and uses their component: a nil one is
// refused at the call. The component's own delegates, which are script, still take nil.
TEST_F(ComponentEvents, ANilArgumentThatANativeListenerNeedsIsRefused)
{
    // Must stay alive through the loop, because its listeners are the reason nil is refused.
    const Ptr<game::TagSystemComponent> tags(new game::TagSystemComponent());
    for (const char* event : {"TagComponent_EVENT_PRE_UPDATE", "TagComponent_EVENT_POST_UPDATE"}) {
        SCOPED_TRACE(event);
        // The component is argument 1 and the event argument 2, so the event's first own argument
        // is number 3.
        EXPECT_EQ("Error in LuaComponent_callEvent (arg 3), expected 'game::TagComponent *' got 'nil'",
                  error(std::string("lc:callEvent(Component.") + event + ", nil)"));
        // Emptying calls on each pass keeps the count at 1 for the second event too.
        run(std::string("calls = {} lc:registerHandler(Component.") + event + ", recorder('delegate')) lc:call(Component."
            + event + ", nil)");
        EXPECT_EQ("true", eval("#calls == 1 and calls[1][3] == nil"));
        // The same call with a real tag component must go through, which shows that only the nil
        // was refused.
        run(std::string("lc:callEvent(Component.") + event + ", tag)");
    }
    EXPECT_EQ(tags->getEntities("player").size(), 0u);
}

TEST_F(ComponentEvents, AnotherInterpretersFunctionIsRefused)
{
    // A second Lua system has an interpreter of its own.
    const Ptr<game::LuaSystemComponent> second(new game::LuaSystemComponent());
    lua::LuaState* secondState = nullptr;
    second->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &secondState);
    // Stops the test at once if both systems shared an interpreter, since the refusals below would
    // then prove nothing.
    ASSERT_NE(secondState, state);
    lua_State* lua = secondState->getLuaState();
    bind::BindingModule* head = bind::bindGetModule(lua);
    // Wraps the first interpreter's component for the second one, with the type looked up in the
    // second one's own module list. The functions passed below therefore belong to a different
    // interpreter than the component's.
    bind::bindPushPointer(lua, component.ptr(), bind::bindQueryType(head, head, "game::LuaComponent *"), 0);
    lua_setglobal(lua, "lc");
    for (const char* source : {"lc:registerHandler(Component.LuaComponent_ATTACH, print)",
                               "lc:listenEvent(Component.LuaComponent_ATTACH, print)",
                               "lc:addDelegate(Component.LuaComponent_ATTACH, print)",
                               "lc:addListener(Component.LuaComponent_ATTACH, print)"}) {
        // pcall keeps the error inside the chunk and leaves its text in the global e, where the
        // C++ side reads it.
        const std::string chunk = std::string("ok, e = pcall(function() ") + source + " end)";
        secondState->compile(chunk.c_str(), static_cast<int>(chunk.size()), "second", nullptr);
        lua_getglobal(lua, "e");
        // If the call succeeded, e is nil and the message stays empty, so the expectation fails
        // without building a string from a null pointer. The text is copied before the pop, after
        // which Lua may collect it.
        const std::string message = lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "";
        lua_pop(lua, 1);
        EXPECT_NE(std::string::npos, message.find("belongs to another Lua state")) << source << ": " << message;
    }
    // Its own coroutines share the interpreter.
    run(R"(
        coroutine.wrap(function() lc:registerHandler(Component.LuaComponent_ATTACH, recorder('co')) end)()
        lc:call(Component.LuaComponent_ATTACH)
        assert(#calls == 1 and calls[1][1] == 'co')
    )");
}

} // namespace
