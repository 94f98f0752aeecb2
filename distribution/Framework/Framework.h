/*
 * Declares what the units of the Lua module Framework share: the Framework type that carries the
 * type and cast tables, the class descriptors those tables point at, the command lists and the
 * loader. The binding templates take Framework as an argument and so reach the same tables from
 * each unit. FrameworkModule.cpp brings the pieces together.
 */
#pragma once

// The module Framework: its type table in key-name order and its classes.

#include "bind/Common.h"
#include "distribution/Framework/AppTraits.h"
#include "distribution/Gr/GrEnumerators.h"
#include "framework/App.h"
#include "framework/OSInterface.h"
#include "framework/TouchEvent.h"
#include "gr/Context.h"
#include "lang/event.h"
#include "lua/LuaTable.h"

#include <string>
#include <vector>

struct lua_State;

namespace distribution::framework_module {
struct Framework;
}
// Comes ahead of the struct, whose table names bind::StringType and the vector types for
// Framework; hence the separate forward declaration.
CX_BIND_COMMON_ELSEWHERE(distribution::framework_module::Framework)

namespace distribution::framework_module {

// Declared before the struct because its type table takes their addresses as template arguments.
extern bind::BindingClass appClass;
extern bind::BindingClass osInterfaceClass;
extern bind::BindingClass touchEventClass;

using KeyEvent = lang::event::Event<void(framework::App::KeyType)>;
using TouchEventEvent = lang::event::Event<void(const framework::TouchEvent&)>;
using UpdateEvent = lang::event::Event<void(float, gr::Context*)>;

// Keys follow the C++ spelling: _p_ stands for the trailing * and __ for ::, so "framework::App *"
// has the key _p_framework__App. The order is by byte value: the key ending in fintF_t precedes
// the one ending in fint_intF_t because F (0x46) is below _ (0x5F). A new type goes in at its
// sorted place.
struct Framework
{
    using Types = bind::TypeTable<
        bind::Type<framework::App, "_p_framework__App", "framework::App *", &appClass>,
        bind::Type<framework::App::Configuration, "_p_framework__App__Configuration",
                   "framework::App::Configuration *">,
        bind::Type<framework::OSInterface, "_p_framework__OSInterface", "framework::OSInterface *", &osInterfaceClass>,
        bind::Type<framework::TouchEvent, "_p_framework__TouchEvent", "framework::TouchEvent *", &touchEventClass>,
        bind::Type<gr::Context, "_p_gr__Context", "gr::Context *">,
        bind::Type<gr::Context::OrientationType, "_p_gr__Context__OrientationType", "gr::Context::OrientationType *">,
        bind::Type<lang::event::Event<void()>, "_p_lang__event__EventT_void_fF_t", "lang::event::Event< void () > *">,
        bind::Type<lang::event::Event<void(bool)>, "_p_lang__event__EventT_void_fboolF_t",
                   "lang::event::Event< void (bool) > *">,
        bind::Type<UpdateEvent, "_p_lang__event__EventT_void_ffloat_gr__Context_pF_t",
                   "lang::event::Event< void (float,gr::Context *) > *">,
        bind::Type<KeyEvent, "_p_lang__event__EventT_void_fframework__App__KeyTypeF_t",
                   "lang::event::Event< void (framework::App::KeyType) > *">,
        bind::Type<TouchEventEvent, "_p_lang__event__EventT_void_fframework__TouchEvent_const_RF_t",
                   "lang::event::Event< void (framework::TouchEvent const &) > *">,
        bind::Type<lang::event::Event<void(int)>, "_p_lang__event__EventT_void_fintF_t",
                   "lang::event::Event< void (int) > *">,
        bind::Type<lang::event::Event<void(int, int)>, "_p_lang__event__EventT_void_fint_intF_t",
                   "lang::event::Event< void (int,int) > *">,
        bind::Type<lua::LuaTable, "_p_lua__LuaTable", "lua::LuaTable *">, bind::Type<char*, "_p_p_char", "char **">,
        bind::StringType<Framework>, bind::FloatVectorType<Framework>,
        bind::Type<std::vector<framework::TouchEvent>, "_p_std__vectorT_framework__TouchEvent_t",
                   "std::vector< framework::TouchEvent > *">,
        bind::IntVectorType<Framework>,
        bind::Type<std::vector<std::string>, "_p_std__vectorT_std__string_t", "std::vector< std::string > *">>;
    using Casts = bind::CastTable<>;
    // Filled during the static initialization of FrameworkModule.cpp, so static initializers in
    // other units must not rely on it.
    static bind::BindingModule module;
};

extern const bind::BindingCommand appCommands[];
extern const bind::BindingCommand startUpCommands[];

} // namespace distribution::framework_module

// Lua's loader looks for luaopen_ plus the module name, so the symbol must stay unmangled.
extern "C" int luaopen_Framework(lua_State* lua);
