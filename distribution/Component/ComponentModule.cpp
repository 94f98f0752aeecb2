/*
 * Builds the Component module's record and opens it in a Lua state. One macro line gives each
 * engine event a getter and a constexpr row, the variables table joins the two under a Lua name,
 * and the module record takes that table together with the constants. luaopen_Component passes the
 * record to bindOpenModule, and afterwards the user part enters eight class records in the shared
 * type map and runs a short Lua chunk. Adding an event therefore means two edits here: the macro
 * line and the table row.
 */
#include "distribution/Component/Component.h"
#include "distribution/Game/Game.h"

#include <cstdio>

namespace distribution::component_module {

namespace {

using C = ComponentModule;

// Must stay above the module definition further down: objects of one translation unit are
// initialised in the order they are defined, and the module's initialiser calls a member of this
// one.
bind::ModuleStorage<C::Types, C::Casts> storage;

// The unit's start-up step: announce the component types already named (none,
// since the classes name themselves after this unit's initialisation).
struct StartUp
{
    // Runs while startUp is constructed, during static initialisation. Each TYPE is passed on as
    // it stands at that moment and nothing is tested here, so what is announced depends on which
    // units were initialised earlier.
    StartUp()
    {
        for (const char* type :
             {game::GraphicsSystemComponent::TYPE, game::InputSystemComponent::TYPE, game::LuaSystemComponent::TYPE,
              game::AnimationSystemComponent::TYPE, game::TagSystemComponent::TYPE, game::TagComponent::TYPE,
              game::StateComponent::TYPE, game::CameraComponent::TYPE, game::AudioSourceComponent::TYPE,
              game::SpriteComponent::TYPE, game::InputComponent::TYPE, game::LabelComponent::TYPE,
              game::ResourceScope::TYPE, game::MoveBy::TYPE, game::OBB2D::TYPE, game::RotateBy::TYPE,
              game::LuaComponent::TYPE})
            game::detail::printLoadingComponent(type);
    }
} startUp;

// Most of the engine's event ids are plain ints; scripts hold them as events of the
// signature their delegates take. Each getter's static lives for the run.
#define CX_ID_EVENT(name, Owner, ID, ...)                                                                              \
    const Ev<__VA_ARGS__>* name()                                                                                      \
    {                                                                                                                  \
        static const Ev<__VA_ARGS__> event(Owner::ID);                                                                 \
        return &event;                                                                                                 \
    }                                                                                                                  \
    constexpr bind::Row name##Row{.native = #Owner "::" #ID, .luaName = #name "_get", .lasting = true};

// Worked through, this line gives a function GraphicsSystemComponent_RENDER() that returns the
// address of one Ev<gr::Context*>, made from the id on the first call, and a row
// GraphicsSystemComponent_RENDERRow with native name game::GraphicsSystemComponent::RENDER and Lua
// name GraphicsSystemComponent_RENDER_get. The types after the id have to be those the event's
// handlers take, as an int carries no signature for the compiler to check.
CX_ID_EVENT(GraphicsSystemComponent_RENDER, game::GraphicsSystemComponent, RENDER, gr::Context*)
CX_ID_EVENT(GraphicsSystemComponent_GET_VISUAL_OBB2D, game::GraphicsSystemComponent, GET_VISUAL_OBB2D, math::OBB2D*,
            bool*)
CX_ID_EVENT(InputSystemComponent_UPDATE, game::InputSystemComponent, UPDATE, float, const InputData&)
CX_ID_EVENT(InputSystemComponent_GET_INPUT_OBB2D, game::InputSystemComponent, GET_INPUT_OBB2D, math::OBB2D*, bool*)
CX_ID_EVENT(LuaSystemComponent_UPDATE, game::LuaSystemComponent, UPDATE, float)
CX_ID_EVENT(LuaSystemComponent_REFRESH_SCRIPTS, game::LuaSystemComponent, REFRESH_SCRIPTS)
CX_ID_EVENT(LuaSystemComponent_GET_LUA_STATE, game::LuaSystemComponent, GET_LUA_STATE, lua::LuaState**)
CX_ID_EVENT(LuaSystemComponent_METHOD_UPDATE_REGISTRY_REFS, game::LuaSystemComponent, METHOD_UPDATE_REGISTRY_REFS, int,
            int)
CX_ID_EVENT(AnimationSystemComponent_UPDATE, game::AnimationSystemComponent, UPDATE, float)
CX_ID_EVENT(StateComponent_SET_STATE, game::StateComponent, SET_STATE, const std::string&)
CX_ID_EVENT(StateComponent_UPDATE, game::StateComponent, UPDATE, float)
CX_ID_EVENT(StateComponent_PROPAGATE_UPDATE, game::StateComponent, PROPAGATE_UPDATE, float)
CX_ID_EVENT(InputComponent_MOUSE_ENTER, game::InputComponent, MOUSE_ENTER, int, int)
CX_ID_EVENT(InputComponent_MOUSE_EXIT, game::InputComponent, MOUSE_EXIT, int, int)
CX_ID_EVENT(InputComponent_MOUSE_DOWN, game::InputComponent, MOUSE_DOWN, int, int)
CX_ID_EVENT(InputComponent_MOUSE_MOVE, game::InputComponent, MOUSE_MOVE, int, int, int, int)
CX_ID_EVENT(InputComponent_MOUSE_UP, game::InputComponent, MOUSE_UP, int, int)
CX_ID_EVENT(InputComponent_MOUSE_CLICKED, game::InputComponent, MOUSE_CLICKED, int, int)
CX_ID_EVENT(InputComponent_TOUCH_ENTER, game::InputComponent, TOUCH_ENTER, int, int, int)
CX_ID_EVENT(InputComponent_TOUCH_EXIT, game::InputComponent, TOUCH_EXIT, int, int, int)
CX_ID_EVENT(InputComponent_TOUCH_DOWN, game::InputComponent, TOUCH_DOWN, int, int, int)
CX_ID_EVENT(InputComponent_TOUCH_MOVE, game::InputComponent, TOUCH_MOVE, int, int, int, int, int)
CX_ID_EVENT(InputComponent_TOUCH_UP, game::InputComponent, TOUCH_UP, int, int, int)
CX_ID_EVENT(InputComponent_TOUCH_CLICKED, game::InputComponent, TOUCH_CLICKED, int, int, int)
CX_ID_EVENT(InputComponent_DOWN, game::InputComponent, DOWN, int, int)
CX_ID_EVENT(InputComponent_MOVE, game::InputComponent, MOVE, int, int, int, int)
CX_ID_EVENT(InputComponent_UP, game::InputComponent, UP, int, int)
CX_ID_EVENT(InputComponent_CLICKED, game::InputComponent, CLICKED)
CX_ID_EVENT(OBB2D_METHOD_GET_OBB2D, game::OBB2D, METHOD_GET_OBB2D, game::OBB2D**)
#undef CX_ID_EVENT

// The events that are objects in the engine already.
#define CX_EVENT(name, Owner, ID)                                                                                      \
    auto name() { return &Owner::ID; }                                                                                 \
    constexpr bind::Row name##Row{.native = #Owner "::" #ID, .luaName = #name "_get", .lasting = true};

CX_EVENT(TagComponent_EVENT_PRE_UPDATE, game::TagComponent, EVENT_PRE_UPDATE)
CX_EVENT(TagComponent_EVENT_POST_UPDATE, game::TagComponent, EVENT_POST_UPDATE)
CX_EVENT(LuaComponent_ATTACH, game::LuaComponent, ATTACH)
CX_EVENT(LuaComponent_DETACH, game::LuaComponent, DETACH)
#undef CX_EVENT

const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "CameraComponent_PROJECTION_PERSPECTIVE", 0, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "CameraComponent_PROJECTION_ORTHOGRAPHIC", 1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "CameraComponent_PROJECTION_USER", 2, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

} // namespace

// Relies on the naming used by the getter macros: the row for a getter X must be called XRow. Both
// go in as template arguments, which is why the rows are constexpr. All variables share
// bindSetImmutable in the last slot, so there is no setter per event.
#define CX_VARIABLE(name) {#name, bind::fn<C, &name, name##Row>, bind::bindSetImmutable}
// A getter missing from this list still compiles but has no entry for the module to find. The row
// of null pointers ends the table, as no length is passed along, so new rows go above it.
const bind::BindingVariable variables[] = {
    CX_VARIABLE(GraphicsSystemComponent_RENDER),
    CX_VARIABLE(GraphicsSystemComponent_GET_VISUAL_OBB2D),
    CX_VARIABLE(InputSystemComponent_UPDATE),
    CX_VARIABLE(InputSystemComponent_GET_INPUT_OBB2D),
    CX_VARIABLE(LuaSystemComponent_UPDATE),
    CX_VARIABLE(LuaSystemComponent_REFRESH_SCRIPTS),
    CX_VARIABLE(LuaSystemComponent_GET_LUA_STATE),
    CX_VARIABLE(LuaSystemComponent_METHOD_UPDATE_REGISTRY_REFS),
    CX_VARIABLE(AnimationSystemComponent_UPDATE),
    CX_VARIABLE(TagComponent_EVENT_PRE_UPDATE),
    CX_VARIABLE(TagComponent_EVENT_POST_UPDATE),
    CX_VARIABLE(StateComponent_SET_STATE),
    CX_VARIABLE(StateComponent_UPDATE),
    CX_VARIABLE(StateComponent_PROPAGATE_UPDATE),
    CX_VARIABLE(InputComponent_MOUSE_ENTER),
    CX_VARIABLE(InputComponent_MOUSE_EXIT),
    CX_VARIABLE(InputComponent_MOUSE_DOWN),
    CX_VARIABLE(InputComponent_MOUSE_MOVE),
    CX_VARIABLE(InputComponent_MOUSE_UP),
    CX_VARIABLE(InputComponent_MOUSE_CLICKED),
    CX_VARIABLE(InputComponent_TOUCH_ENTER),
    CX_VARIABLE(InputComponent_TOUCH_EXIT),
    CX_VARIABLE(InputComponent_TOUCH_DOWN),
    CX_VARIABLE(InputComponent_TOUCH_MOVE),
    CX_VARIABLE(InputComponent_TOUCH_UP),
    CX_VARIABLE(InputComponent_TOUCH_CLICKED),
    CX_VARIABLE(InputComponent_DOWN),
    CX_VARIABLE(InputComponent_MOVE),
    CX_VARIABLE(InputComponent_UP),
    CX_VARIABLE(InputComponent_CLICKED),
    CX_VARIABLE(OBB2D_METHOD_GET_OBB2D),
    CX_VARIABLE(LuaComponent_ATTACH),
    CX_VARIABLE(LuaComponent_DETACH),
    {nullptr, nullptr, nullptr},
};
#undef CX_VARIABLE

namespace {

// Each list of tables ends with a null pointer, so another table can be added in front of it
// without touching the module definition.
const bind::BindingVariable* const variableLists[] = {variables, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

} // namespace distribution::component_module

// Defines a global Lua function, since there is no local keyword. It passes id and func on with a
// colon call, so registerHandler receives self.LuaComponent as its own self. That field is looked
// up when the function is called, not when the chunk runs, so an object without it raises an error
// only at that point.
extern "C" const char luaopen_Component_luacode[]
    = "\n\tfunction registerHandlerInit(self, id, func) \n\t\tself.LuaComponent:registerHandler( id, func )\n\tend";

// The module's Lua code runs in the user part, after the shared map is filled.
bind::BindingModule distribution::component_module::ComponentModule::module
    = distribution::component_module::storage.module("Component", nullptr,
                                                     distribution::component_module::variableLists,
                                                     distribution::component_module::constantLists, "");

void luaopen_Component_user(lua_State* lua)
{
    using namespace distribution::component_module;
    // A reference, not a copy: the entries below have to land in the container that
    // componentBindingTypes hands out.
    auto& types = distribution::componentBindingTypes();
    types["StateComponent"] = bind::record<C, game::StateComponent>();
    types["CameraComponent"] = bind::record<C, game::CameraComponent>();
    types["AudioSourceComponent"] = bind::record<C, game::AudioSourceComponent>();
    types["LuaComponent"] = bind::record<C, game::LuaComponent>();
    types["LabelComponent"] = bind::record<C, game::LabelComponent>();
    types["SpriteComponent"] = bind::record<C, game::SpriteComponent>();
    types["ResourceScope"] = bind::record<C, game::ResourceScope>();
    types["InputComponent"] = bind::record<C, game::InputComponent>();

    if (!luaopen_Component_luacode[0])
        return;
    // LUA_MULTRET lets the chunk leave however many results it likes, and a failure leaves a
    // message instead. With a height of 1 here, either would sit from index 2 upwards, and
    // lua_settop(lua, 1) drops it.
    const int top = lua_gettop(lua);
    // The || stops at a failed load, so lua_pcall runs only with a function on the stack.
    // Whichever step fails, the error is at the top. It is printed before the stack is cut back,
    // because the string belongs to Lua and may be collected once it is popped. Failure is
    // reported and not raised, so the module still opens.
    if (luaL_loadstring(lua, luaopen_Component_luacode) != 0 || lua_pcall(lua, 0, LUA_MULTRET, 0) != 0)
        std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
    lua_settop(lua, top);
}

extern "C" int luaopen_Component(lua_State* lua)
{
    // The count is kept because Lua takes that many values from the top of the stack as the
    // loader's results. The user part can run in between because it restores the stack height,
    // which leaves those values on top.
    const int results = bind::bindOpenModule(lua, &distribution::component_module::ComponentModule::module);
    luaopen_Component_user(lua);
    return results;
}
