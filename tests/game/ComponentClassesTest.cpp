/*
 * Runs Lua scripts against the Component module and checks from both sides that they reach the
 * real engine objects. The fixture's helpers run a script, return a value as text or return the
 * error message, and put C++ objects into Lua globals; the tests then look at the same objects
 * through C++. Covered are the order in which modules open, classes shared between several Lua
 * states, constructor choice, ownership, properties by name and the exact wording of errors.
 * Changes to the entity tree are queued, so tests process events before they look at the result.
 */
#include "ComponentScript.h"
#include "SpriteTestSupport.h"

#include "distribution/Game/Game.h"
#include "game/Entity.h"
#include "game/AudioSourceComponent.h"
#include "game/CameraComponent.h"
#include "game/GraphicsSystemComponent.h"
#include "game/LabelComponent.h"
#include "game/MoveBy.h"
#include "game/ResourceScope.h"
#include "game/SpriteComponent.h"
#include "game/StateComponent.h"
#include "game/TagComponent.h"
#include "game/host.h"
#include "lua/LuaStackRestore.h"
#include "math/float3x4.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Declared with C linkage so that the names match the modules' entry points. They are compared by
// address and called directly on a bare Lua state below.
extern "C" int luaopen_Lang(lua_State* lua);
extern "C" int luaopen_Framework(lua_State* lua);
extern "C" int luaopen_Gr(lua_State* lua);
extern "C" int luaopen_Math(lua_State* lua);
extern "C" int luaopen_Game(lua_State* lua);

namespace {

using componenttest::ComponentScript;
using lang::Ptr;
using distribution::component_module::ComponentModule;

using ComponentModuleTest = ComponentScript;

// Checks the fixed order of the binding functions and the class table that the Component module
// fills. The order matters because later modules reuse class names that Component also has.
TEST_F(ComponentModuleTest, OpensFirstOnEveryLuaSystemState)
{
    // Copies the functions out in the order the host walks them, so a changed position fails just
    // as a missing module does.
    std::vector<host::BindingInitFunc> order;
    for (const auto& entry : host::getBindingInitFunctions())
        order.push_back(entry.second);
    const std::vector<host::BindingInitFunc> expected
        = {&luaopen_Component, &luaopen_Lang, &luaopen_Framework, &luaopen_Gr, &luaopen_Math, &luaopen_Game};
    EXPECT_EQ(expected, order);
    EXPECT_EQ(&ComponentModule::module, bind::bindGetModule(L())) << "the first module opened on the state";
    // Opened later, Math's OBB2D and Game's App hold the class names.
    run(R"(
        assert(bind_type(Math.OBB2D()) == 'math::OBB2D *')
        assert(type(registerHandlerInit) == 'function')
        assert(Component.CameraComponent_PROJECTION_PERSPECTIVE == 0)
        assert(Component.CameraComponent_PROJECTION_ORTHOGRAPHIC == 1)
        assert(Component.CameraComponent_PROJECTION_USER == 2)
        assert(type(Component.CameraComponent) == 'function' and Component.RenderableComponent == nil)
    )");

    // Reads the table afresh on each call, so the same check can be repeated after another Lua
    // system has opened the module.
    auto names = [] {
        std::vector<std::string> n;
        for (const auto& entry : distribution::componentBindingTypes())
            n.push_back(entry.first);
        return n;
    };
    const std::vector<std::string> eight = {"AudioSourceComponent", "CameraComponent", "InputComponent",
                                            "LabelComponent",       "LuaComponent",    "ResourceScope",
                                            "SpriteComponent",      "StateComponent"};
    // Taken before the second system is made. Finding the same address afterwards shows that the
    // entry still leads to the one record of this class and not to a second copy.
    bind::BindingTypeInfo* const labelRecord = bind::record<ComponentModule, game::LabelComponent>();
    EXPECT_EQ(eight, names());
    EXPECT_EQ(labelRecord, distribution::componentBindingTypes()["LabelComponent"]);
    // Another state opens the module again and writes the same entries.
    const Ptr<game::LuaSystemComponent> second(new game::LuaSystemComponent());
    EXPECT_EQ(eight, names());
    EXPECT_EQ(labelRecord, distribution::componentBindingTypes()["LabelComponent"]);
}

// For each event variable the test checks the type name scripts see, that two reads compare equal,
// and that assigning to it fails. A call through one of them then shows that the script side and
// the engine share the id.
TEST_F(ComponentModuleTest, VariablesAreTheEngineEventsAndImmutable)
{
    // The type strings are compared character for character, including the spaces inside the
    // template brackets, so a changed event signature needs its row here changed too.
    const struct
    {
        const char* name;
        const char* type;
    } variables[] = {
        {"GraphicsSystemComponent_RENDER", "lang::event::Event< void (gr::Context *) > *"},
        {"GraphicsSystemComponent_GET_VISUAL_OBB2D", "lang::event::Event< void (math::OBB2D *,bool *) > *"},
        {"InputSystemComponent_UPDATE",
         "lang::event::Event< void (float,game::InputSystemComponent::InputData const &) > *"},
        {"InputSystemComponent_GET_INPUT_OBB2D", "lang::event::Event< void (math::OBB2D *,bool *) > *"},
        {"LuaSystemComponent_UPDATE", "lang::event::Event< void (float) > *"},
        {"LuaSystemComponent_REFRESH_SCRIPTS", "lang::event::Event< void () > *"},
        {"LuaSystemComponent_GET_LUA_STATE", "lang::event::Event< void (lua::LuaState **) > *"},
        {"LuaSystemComponent_METHOD_UPDATE_REGISTRY_REFS", "lang::event::Event< void (int,int) > *"},
        {"AnimationSystemComponent_UPDATE", "lang::event::Event< void (float) > *"},
        {"TagComponent_EVENT_PRE_UPDATE", "lang::event::Event< void (game::TagComponent *) > *"},
        {"TagComponent_EVENT_POST_UPDATE", "lang::event::Event< void (game::TagComponent *) > *"},
        {"StateComponent_SET_STATE", "lang::event::Event< void (std::string const &) > *"},
        {"StateComponent_UPDATE", "lang::event::Event< void (float) > *"},
        {"StateComponent_PROPAGATE_UPDATE", "lang::event::Event< void (float) > *"},
        {"InputComponent_MOUSE_ENTER", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_MOUSE_EXIT", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_MOUSE_DOWN", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_MOUSE_MOVE", "lang::event::Event< void (int,int,int,int) > *"},
        {"InputComponent_MOUSE_UP", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_MOUSE_CLICKED", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_TOUCH_ENTER", "lang::event::Event< void (int,int,int) > *"},
        {"InputComponent_TOUCH_EXIT", "lang::event::Event< void (int,int,int) > *"},
        {"InputComponent_TOUCH_DOWN", "lang::event::Event< void (int,int,int) > *"},
        {"InputComponent_TOUCH_MOVE", "lang::event::Event< void (int,int,int,int,int) > *"},
        {"InputComponent_TOUCH_UP", "lang::event::Event< void (int,int,int) > *"},
        {"InputComponent_TOUCH_CLICKED", "lang::event::Event< void (int,int,int) > *"},
        {"InputComponent_DOWN", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_MOVE", "lang::event::Event< void (int,int,int,int) > *"},
        {"InputComponent_UP", "lang::event::Event< void (int,int) > *"},
        {"InputComponent_CLICKED", "lang::event::Event< void () > *"},
        {"OBB2D_METHOD_GET_OBB2D", "lang::event::Event< void (game::OBB2D **) > *"},
        {"LuaComponent_ATTACH", "lang::event::Event< void () > *"},
        {"LuaComponent_DETACH", "lang::event::Event< void () > *"},
    };
    // Guards the table itself: a row added or lost has to be matched by this number.
    EXPECT_EQ(33u, std::size(variables));
    for (const auto& v : variables) {
        const std::string name = std::string("Component.") + v.name;
        EXPECT_EQ(v.type, eval("bind_type(" + name + ")")) << v.name;
        EXPECT_EQ("true", eval("bind_equals(" + name + ", " + name + ")")) << v.name;
        // The refused assignment is the last check on a variable, and the following rows read
        // other variables from the same Lua state.
        EXPECT_EQ("This variable is immutable", error(name + " = 1")) << v.name;
    }
    // The ids are the engine's own: a delegate bound to the variable's event runs when
    // the engine calls that id.
    const Ptr<game::LuaComponent> lc(new game::LuaComponent());
    // The component is attached by hand, without an entity, so the test also has to detach it by
    // hand at the end, in the reverse order.
    lc->attachBase();
    global("lc", lc.ptr());
    run("lc:registerHandler(Component.InputComponent_TOUCH_CLICKED, function(e, id, x, y) clicked = x + y end)");
    // The handler gets one argument ahead of the three integers, so 1 arrives as id, 20 as x and 3
    // as y. It adds the last two, which gives 23.
    lc->call<void(int, int, int)>(game::InputComponent::TOUCH_CLICKED, 1, 20, 3);
    EXPECT_EQ("23", eval("clicked"));
    lc->onDetach();
    lc->detachBase();
}

// The records merge once per process; a later state must get each module's own classes, not
// those a later module attached to a shared record (Math's OBB2D under Component's name).
TEST_F(ComponentModuleTest, ALaterStateGetsTheSameClasses)
{
    // A bare state without a Lua system around it, so the modules are opened here by hand, in the
    // same order the host uses.
    lua::LuaState second;
    lua_State* L2 = second.getLuaState();
    for (lua_CFunction open :
         {&luaopen_Component, &luaopen_Lang, &luaopen_Framework, &luaopen_Gr, &luaopen_Math, &luaopen_Game}) {
        open(L2);
        // Drops whatever the module left on the stack, so the next one starts from an empty stack.
        lua_settop(L2, 0);
    }
    // The box has left 1 and bottom 4, which join to "14". The script then makes Math's class of
    // the same name in the same state, so a mix-up of the two records would show in one half of
    // the result.
    const char* const script = "local b = Component.OBB2D(1, 2, 3, 4) "
                               "return b:getLeft() .. b:getBottom() .. ' ' .. bind_type(Math.OBB2D())";
    ASSERT_EQ(0, luaL_loadstring(L2, script));
    // Takes no arguments and leaves one result. On failure the error message is in that place
    // instead, which is why the same index is printed.
    ASSERT_EQ(0, lua_pcall(L2, 0, 1, 0)) << lua_tostring(L2, -1);
    EXPECT_STREQ("14 math::OBB2D *", lua_tostring(L2, -1));
    // The first state is asked again after the second has opened its modules, since both work from
    // the same process-wide records.
    EXPECT_EQ("14", eval("(function() local b = Component.OBB2D(1, 2, 3, 4) return b:getLeft() .. b:getBottom() end)()"));
}

// Constructors with several forms pick one by the number and types of the arguments. Numeric
// strings pass as floats and a number passes as a string, but a table passes as neither.
TEST_F(ComponentModuleTest, ConstructorsChooseTheirForm)
{
    const struct
    {
        const char* source;
        const char* result;
    } cases[] = {
        {"local b = Component.OBB2D() return b:getLeft()..b:getRight()..b:getTop()..b:getBottom()", "0000"},
        {"local b = Component.OBB2D(1, 2, 3, 4) return b:getLeft()..b:getRight()..b:getTop()..b:getBottom()",
         "1234"},
        {"local b = Component.OBB2D('1', '2', '3', '4') return b:getBottom()", "4"},
        {"return Component.TagComponent():getTag()", ""},
        {"return Component.TagComponent('player'):getTag()", "player"},
        {"return Component.TagComponent(5):getTag()", "5"},
        {"return bind_type(Component.RotateBy(1, 2))", "game::RotateBy *"},
        {"return bind_type(Component.MoveBy())", "game::MoveBy *"},
    };
    // The source is wrapped in a function called on the spot, so that a row may contain local
    // statements and still be used as one expression.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, eval("(function() " + std::string(c.source) + " end)()")) << c.source;

    // An overloaded constructor answers a bad call with the list of its forms, whatever the reason
    // for the mismatch. A constructor with a single form reports the argument count instead.
    const struct
    {
        const char* source;
        const char* message;
    } refused[] = {
        {"Component.OBB2D(1, 2, 3)", "Wrong arguments for overloaded function 'new_OBB2D'\n"
                                     "  Possible C/C++ prototypes are:\n    game::OBB2D::OBB2D()\n"
                                     "    game::OBB2D::OBB2D(float,float,float,float)\n"},
        {"Component.RotateBy(1)", "Wrong arguments for overloaded function 'new_RotateBy'\n"
                                  "  Possible C/C++ prototypes are:\n    game::RotateBy::RotateBy()\n"
                                  "    game::RotateBy::RotateBy(float,float)\n"},
        {"Component.MoveBy(1, 2)", "Wrong arguments for overloaded function 'new_MoveBy'\n"
                                   "  Possible C/C++ prototypes are:\n    game::MoveBy::MoveBy()\n"
                                   "    game::MoveBy::MoveBy(math::float2 const &,float)\n"},
        {"Component.TagComponent({})",
         "Wrong arguments for overloaded function 'new_TagComponent'\n  Possible C/C++ prototypes are:\n"
         "    game::TagComponent::TagComponent()\n    game::TagComponent::TagComponent(std::string const &)\n"},
        {"Component.TagComponent('a', 'b')",
         "Wrong arguments for overloaded function 'new_TagComponent'\n  Possible C/C++ prototypes are:\n"
         "    game::TagComponent::TagComponent()\n    game::TagComponent::TagComponent(std::string const &)\n"},
        {"Component.StateComponent(1)", "Error in game::StateComponent::StateComponent expected 0..0 args, got 1"},
        {"Component.CameraComponent(1)", "Error in game::CameraComponent::CameraComponent expected 0..0 args, got 1"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.message, error(r.source)) << r.source;

    // A MoveBy made from a vector and a duration moves its entity by offset / duration per second.
    const Ptr<game::Entity> entity(new game::Entity("moved"));
    root->addChild(entity.ptr());
    // Processed before the script uses the entity, so that its place under the root is settled.
    lang::event::process(0);
    global("entity", entity.ptr(), "game::Entity *");
    run("mover = Component.MoveBy(Math.float2(4, 6), 2) entity:addComponent(mover)");
    lang::event::process(0);
    ASSERT_NE(nullptr, entity->getComponent<game::MoveBy>());
    // One second of a two-second move by (4, 6) covers half of it, (2, 3). The values are read
    // below from the last column of the matrix, which holds the translation.
    run("mover:update(1)");
    const math::float3x4& m = entity->getTransform().toFloat3x4();
    EXPECT_FLOAT_EQ(2.f, m(0, 3));
    EXPECT_FLOAT_EQ(3.f, m(1, 3));
    // The entity holds its own reference: the script's handle may go.
    run("mover = nil collectgarbage()");
    // Dropping the variable and collecting released the script's reference, so the one that is
    // left belongs to the entity. A count of 2 would mean that the handle leaked.
    EXPECT_EQ(1, entity->getComponent<game::MoveBy>()->references());

    // A RotateBy turns its entity by angle / duration per second.
    run("rotator = Component.RotateBy(1, 2) entity:addComponent(rotator)");
    lang::event::process(0);
    run("rotator:update(1)");
    // An angle of 1 over 2 seconds gives 0.5 after one second. The value comes back as text, hence
    // the conversion and the tolerance.
    EXPECT_NEAR(0.5, std::stod(eval("entity.rotation2d")), 1e-5);
}

TEST_F(ComponentModuleTest, DescriptionsAndSavedDataAreValuesOfTheirOwn)
{
    // These two objects are made in C++ and filled from the script, so the checks at the end see
    // whether data serialized from a script's object arrives in another one.
    const Ptr<game::OBB2D> native(new game::OBB2D());
    const Ptr<game::TagComponent> tag(new game::TagComponent());
    global("native", native.ptr());
    global("tag", tag.ptr());
    // Two descriptions of one box must be different objects, so a script that holds one is not
    // sharing it with the next caller. The loop then asks a range of component classes for a
    // description without attaching them to an entity.
    run(R"(
        local b = Component.OBB2D(1, 2, 3, 4)
        local one, two = b:getDescription(), b:getDescription()
        assert(bind_type(one) == 'util::JSON *' and not bind_equals(one, two))
        native:deserialize(b:serialize())
        tag:deserialize(Component.TagComponent('saved'):serialize())
        for _, c in ipairs({Component.CameraComponent(), Component.SpriteComponent(), Component.LabelComponent(),
                            Component.AudioSourceComponent(), Component.LuaComponent(), Component.ResourceScope(),
                            Component.TagComponent(), Component.LuaSystemComponent()}) do
            assert(bind_type(c:getDescription()) == 'util::JSON *')
        end
        assert(bind_type(Component.LuaSystemComponent():serialize()) == 'util::JSON *')
    )");
    // Left was the first constructor argument and bottom the fourth, so both ends of the argument
    // list are seen to survive the way through the saved data.
    EXPECT_EQ(1.f, native->getLeft());
    EXPECT_EQ(4.f, native->getBottom());
    EXPECT_EQ("saved", tag->getTag());
    // The heap copies have collectors: nothing is left behind (the sanitiser's leak check).
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

TEST_F(ComponentModuleTest, ScriptsDriveTheEngineObjects)
{
    const Ptr<game::GraphicsSystemComponent> graphics(new game::GraphicsSystemComponent());
    const Ptr<game::StateComponent> machine(new game::StateComponent());
    const Ptr<game::TagComponent> tag(new game::TagComponent("player"));
    // The system has to be registered before the sprite joins the entity, because the sprite
    // enters the render list while it is being attached.
    host::addSystem(game::GraphicsSystemComponent::TYPE, graphics.ptr());
    const Ptr<game::Entity> entity(new game::Entity("drawn"));
    root->addChild(entity.ptr());
    lang::event::process(0);
    global("entity", entity.ptr(), "game::Entity *");
    global("graphics", graphics.ptr());
    global("machine", machine.ptr());
    global("tag", tag.ptr());
    run("sprite = Component.SpriteComponent() entity:addComponent(sprite)");
    lang::event::process(0);
    ASSERT_EQ(1u, graphics->getRenderables()->getRenderables().size()) << "joined on attach";
    // Leaves the render list empty, so the later count of 1 can only come from the script's own
    // calls to add.
    run("graphics:remove(sprite)");
    EXPECT_TRUE(graphics->getRenderables()->getRenderables().empty());
    // The sprite is added again by hand, followed by a component that cannot be rendered. The
    // second call raises no error and leaves the list as it was.
    run(R"(
        graphics:add(sprite)
        graphics:add(Component.MoveBy())
        machine:addState('idle')
        machine:addState('run')
        machine:setState('run')
        assert(machine:getCurrentState() == 'run')
        tag:setTag('enemy')
        assert(bind_type(graphics:getRenderables()) == 'game::RenderableArray *')
    )");
    const auto& renderables = graphics->getRenderables()->getRenderables();
    ASSERT_EQ(1u, renderables.size()) << "the sprite only: a MoveBy is no renderable";
    EXPECT_STREQ(game::SpriteComponent::TYPE, renderables[0].renderable->type());
    EXPECT_EQ("run", machine->getCurrentState());
    EXPECT_EQ("enemy", tag->getTag());

    // The corners: four behind the pointer, so one vector is refused.
    const Ptr<game::SpriteComponent> sprite(new game::SpriteComponent());
    global("sp", sprite.ptr());
    // The value from getCorners points at the first corner and gives its x and y, yet it can be
    // handed back as the full set. The colours make the same round trip.
    run("local c = sp:getCorners() firstX, firstY = c.x, c.y sp:setCorners(c) sp:setCornerColors(sp:getCornerColors())");
    {
        // Puts the stack back at the end of the block, so the two globals pushed here need no pop
        // of their own.
        lua::LuaStackRestore guard(state);
        lua_getglobal(L(), "firstX");
        lua_getglobal(L(), "firstY");
        // firstX was pushed first, so it lies below firstY at index -2.
        EXPECT_FLOAT_EQ(sprite->getCorners()[0].x, static_cast<float>(lua_tonumber(L(), -2)));
        EXPECT_FLOAT_EQ(sprite->getCorners()[0].y, static_cast<float>(lua_tonumber(L(), -1)));
    }
    // Expected and actual type read the same because the message names the element type alone.
    // What is refused is the single vector where four are needed.
    EXPECT_EQ("Error in SpriteComponent_setCorners (arg 2), expected 'math::float2 *' got 'math::float2 *'",
              error("sp:setCorners(Math.float2(1, 2))"));
    EXPECT_EQ("Error in SpriteComponent_setCornerColors (arg 2), expected 'math::float4 *' got 'math::float4 *'",
              error("sp:setCornerColors(Math.float4(1, 2, 3, 4))"));

    // A Lua system made by a script has an interpreter of its own with the modules opened.
    run("luaSystem = Component.LuaSystemComponent()");
    lua_getglobal(L(), "luaSystem");
    // The userdata holds the address of the engine object, which is cast back to the class the
    // script constructed.
    auto* made = static_cast<game::LuaSystemComponent*>(bind::bindUserdata(L(), -1)->pointer);
    // The object outlives this pop because the global still refers to it.
    lua_pop(L(), 1);
    lua::LuaState* madeState = nullptr;
    // The event fills in the pointer it is given. It starts as null, so an event that nobody
    // answered is caught by the next check.
    made->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &madeState);
    ASSERT_NE(nullptr, madeState);
    // The new system must not share the fixture's interpreter; otherwise the probe below would
    // find the modules the fixture had opened.
    EXPECT_NE(state, madeState);
    const std::string probe = "assert(type(registerHandlerInit) == 'function' and Game and Component.OBB2D)";
    madeState->compile(probe.c_str(), static_cast<int>(probe.size()), "made", nullptr);
}

TEST_F(ComponentModuleTest, AScopeAnswersForItsFont)
{
    testjvm::setBundleFolder(gametest::bundle());
    gametest::FakeContext context;
    // The script passes no graphics context when it creates a font, so the host has to know one
    // beforehand. It is a local object of this test, which is why the host's pointer is cleared
    // before the end.
    host::detail::setContext(&context);
    const Ptr<game::ResourceScope> scope(new game::ResourceScope());
    global("scope", scope.ptr());
    // The font gets its name from the file, so "res/all.dat" is found as "all". Unknown names give
    // nil for fonts, sprites and audio clips and do not raise an error.
    run(R"(
        made = scope:createBitmapFont('res/all.dat')
        assert(bind_type(made) == 'game::IFont *')
        assert(bind_equals(made, scope:getFont('all')))
        assert(scope:getFont('missing') == nil and scope:getSprite('missing') == nil)
        assert(scope:getAudioClip('missing') == nil)
    )");
    // The type is given explicitly so that the object goes to Lua as the interface, the same type
    // the script got from createBitmapFont. The next line then compares the two handles.
    global("native", scope->getFont("all"), "game::IFont *");
    EXPECT_EQ("true", eval("bind_equals(made, native)"));
    host::detail::setContext(nullptr);
}

// A script reads an entity's components as fields named after their class, and reads fields of the
// entity's script table through the same syntax. Writes go to the script table, to a component
// property or to a method of the engine object.
TEST_F(ComponentModuleTest, EntitiesHandTheirComponentsAndScriptFieldsOut)
{
    const Ptr<game::Entity> entity(new game::Entity("e"));
    root->addChild(entity.ptr());
    const Ptr<game::LabelComponent> label(new game::LabelComponent());
    const Ptr<game::LuaComponent> script(new game::LuaComponent());
    util::JSON data;
    data["luaParams"]["speed"] = 3.f;
    // The parameters are loaded before the component is attached, so that "speed" is already in
    // the script table when the script below asks for it.
    script->deserialize(data);
    entity->addComponent(label.ptr());
    entity->addComponent(script.ptr());
    // The temporary Ptr is gone at the end of the statement, so from then on the component lives
    // by the entity's reference. The same holds for the next two.
    entity->addComponent(lang::Ptr<game::Component>(new game::StateComponent()).ptr());
    entity->addComponent(lang::Ptr<game::Component>(new game::InputComponent()).ptr());
    entity->addComponent(lang::Ptr<game::Component>(new game::ResourceScope()).ptr());
    lang::event::process(0);
    // The table exists once the queued attachment has been processed; the reads of e.speed and the
    // write to e.extra below depend on it.
    ASSERT_NE(nullptr, script->table());
    global("e", entity.ptr(), "game::Entity *");
    // Storing false and reading it back matters because a lookup that treats false like nil would
    // go on searching and miss the stored value.
    run(R"(
        assert(e.speed == 3, 'the script table first')
        e.extra = false
        assert(e.extra == false)
        assert(bind_type(e.LabelComponent) == 'game::LabelComponent *')
        assert(bind_type(e.LuaComponent) == 'game::LuaComponent *')
        assert(bind_type(e.StateComponent) == 'game::StateComponent *')
        assert(bind_type(e.InputComponent) == 'game::InputComponent *')
        assert(bind_type(e.ResourceScope) == 'game::ResourceScope *')
        e.LabelComponent.text = 'AB'
        assert(e.LabelComponent.text == 'AB')
        e.StateComponent:addState('only')
    )");
    EXPECT_EQ("AB", label->getProperty<std::string>("text").get());
    // The script added this state and never set it, so the first state added becomes the current
    // one.
    EXPECT_EQ("only", entity->getComponent<game::StateComponent>()->getCurrentState());
    EXPECT_EQ("Property \"nothing\" not found", error("local x = e.LabelComponent.nothing"));
    // The table takes the write raw.
    lua::LuaStackRestore guard(state);
    // Looks into the table from C++ instead of through the entity, which shows that the write
    // ended up there and kept its boolean type.
    lua::LuaState::pushTable(L(), script->table());
    lua_getfield(L(), -1, "extra");
    EXPECT_TRUE(lua_isboolean(L(), -1) && !lua_toboolean(L(), -1));
}

// Values assigned by a script are converted to the type of the C++ property: 2.9 becomes 2 for the
// integer track, the string '0.5' becomes a float volume, and a string becomes an identifier for
// the layer.
TEST_F(ComponentModuleTest, ComponentPropertiesByName)
{
    const Ptr<game::Entity> entity(new game::Entity("p"));
    const Ptr<game::CameraComponent> camera(new game::CameraComponent());
    const Ptr<game::AudioSourceComponent> audio(new game::AudioSourceComponent());
    const Ptr<game::SpriteComponent> sprite(new game::SpriteComponent());
    // The casts bring the three classes to their common base, as a braced list in a loop needs
    // elements of one type.
    for (game::Component* c : {static_cast<game::Component*>(camera.ptr()), static_cast<game::Component*>(audio.ptr()),
                               static_cast<game::Component*>(sprite.ptr())})
        entity->addComponent(c);
    lang::event::process(0);
    global("e", entity.ptr(), "game::Entity *");
    run(R"(
        assert(e.CameraComponent.depth == -1)
        e.CameraComponent.depth = 2.5
        e.AudioSourceComponent.track = 2.9
        e.AudioSourceComponent.volume = '0.5'
        e.SpriteComponent.layer = 'front'
        assert(e.SpriteComponent.layer == 'front' and e.AudioSourceComponent.track == 2)
    )");
    EXPECT_EQ(2.5f, camera->getProperty<float>("depth").get());
    EXPECT_EQ(2, audio->getProperty<int>("track").get());
    EXPECT_EQ(0.5f, audio->getProperty<float>("volume").get());
    EXPECT_EQ("front", sprite->getProperty<lang::Identifier>("layer").get().name());
    // A table converts to no property type, so the assignment raises an error; the numbers and
    // strings above went through.
    EXPECT_EQ("Property \"depth\" type mismatch. Type is \"std::string\"", error("e.CameraComponent.depth = {}"));
}

// Compares argument errors word for word. Self counts as argument 1, so the first value written
// after a colon call is reported as arg 2, and sp:setZOrder(1, 2) counts as three arguments.
TEST_F(ComponentModuleTest, ArgumentErrorsQuoteTheirNames)
{
    const Ptr<game::GraphicsSystemComponent> graphics(new game::GraphicsSystemComponent());
    global("graphics", graphics.ptr());
    // The globals serve the whole table below, so rows share these objects. A row called with a
    // dot passes its own value in place of self.
    run("sp = Component.SpriteComponent() ts = Component.TagSystemComponent() cam = Component.CameraComponent()");
    // Two spellings of the function name occur. A wrong count or a plain value of the wrong kind
    // is reported with the C++ name, such as game::SpriteComponent::setZOrder; an object of
    // another class, or nil where an object is needed, is reported with the binding's name, such
    // as SpriteComponent_setZOrder.
    const struct
    {
        const char* source;
        const char* message;
    } cases[] = {
        {"sp:setAllowReorder(1)",
         "Error in game::SpriteComponent::setAllowReorder (arg 2), expected 'bool' got 'number'"},
        {"sp.getZOrder(5)", "Error in game::SpriteComponent::getZOrder (arg 1), expected 'game::SpriteComponent const *' "
                            "got 'number'"},
        {"sp.getZOrder(ts)",
         "Error in SpriteComponent_getZOrder (arg 1), expected 'game::SpriteComponent *' got "
         "'game::TagSystemComponent *'"},
        {"sp:setZOrder(1, 2)", "Error in game::SpriteComponent::setZOrder expected 2..2 args, got 3"},
        {"graphics:add(Math.float2(1, 2))",
         "Error in GraphicsSystemComponent_add (arg 2), expected 'game::Component *' got 'math::float2 *'"},
        // Nil where the engine would use the pointer.
        {"graphics:add(nil)", "Error in GraphicsSystemComponent_add (arg 2), expected 'game::Component *' got 'nil'"},
        {"graphics:remove(nil)",
         "Error in GraphicsSystemComponent_remove (arg 2), expected 'game::Component *' got 'nil'"},
        {"sp:render(nil)", "Error in SpriteComponent_render (arg 2), expected 'gr::Context *' got 'nil'"},
        {"sp:getOBB2D(nil, nil)", "Error in SpriteComponent_getOBB2D (arg 2), expected 'math::OBB2D *' got 'nil'"},
        {"sp.setZOrder(nil, 1)", "Error in SpriteComponent_setZOrder (arg 1), expected 'game::SpriteComponent *' got "
                                 "'nil'"},
        {"ts:add(nil)", "Error in TagSystemComponent_add (arg 2), expected 'game::Component *' got 'nil'"},
        {"ts:preUpdateComponent(nil)",
         "Error in TagSystemComponent_preUpdateComponent (arg 2), expected 'game::TagComponent *' got 'nil'"},
        {"Component.StateComponent():listen('a', 'b', print)",
         "Error in game::StateComponent::listen (arg 4), expected 'std::function< void () > const &' got 'function'"},
        {"Component.ResourceScope():createAudioClip('a', 'b', 1)",
         "Error in game::ResourceScope::createAudioClip (arg 4), expected 'bool' got 'number'"},
        {"Component.StateComponent().ENTER = 1", "This variable is immutable"},
        {"cam:onAttach()", "Camera layers not set"},
    };
    // The rows run in one Lua state, so an error must leave that state usable for the row after
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(c.message, error(c.source)) << c.source;
    // Nil keeps its meaning where the engine takes it.
    run("sp:setSprite(nil) assert(sp:getSprite() == nil) cam:setRenderTarget(nil) assert(sp:getShader() == nil)");
    // ENTER is read through an instance. Two reads must compare equal and ENTER must differ from
    // EXIT, so the comparison looks at the event itself and not at the handle made for a read.
    run("local s = Component.StateComponent() assert(bind_equals(s.ENTER, s.ENTER) and not bind_equals(s.ENTER, s.EXIT))");
}

} // namespace
