/*
 * Ties the C++ types that the Lang module exchanges with Lua to their key names, their readable
 * spellings and, where there is one, their class entry. The struct Lang carries this as
 * compile-time tables together with the module object, and serves as the tag by which the shared
 * bind types are chosen. The class entries and command tables are only declared here, and
 * luaopen_Lang is the way in from Lua.
 */
#pragma once

// The module Lang: its type table in key-name order, its casts and its classes.

#include "bind/Common.h"
#include "lang/Identifier.h"
#include "lang/Math.h"
#include "lang/Object.h"
#include "lang/PropertyHandlers.h"
#include "lang/PropertyObject.h"
#include "lang/event.h"
#include "lang/string.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A declaration is enough, as only a pointer to the state is used here.
struct lua_State;

namespace distribution::lang_module {
struct Lang;
}
// Names Lang from outside its namespace, hence the early declaration and the namespace closed
// before it. It stands ahead of the struct, whose table uses bind::StringType<Lang> and the two
// vector types.
CX_BIND_COMMON_ELSEWHERE(distribution::lang_module::Lang)

namespace distribution::lang_module {

// The type table takes the addresses of these objects as template arguments, so they must be
// declared before it.
extern bind::BindingClass identifierClass;
extern bind::BindingClass mathClass;
extern bind::BindingClass objectClass;
extern bind::BindingClass propertyHandlersClass;
extern bind::BindingClass propertyObjectClass;
extern bind::BindingClass linkClass;

// The handler function type of lang::PropertyHandlers.
using PropertyFunction = void(lang::PropertyObject&, const std::string&);
using RunEvent = lang::event::Event<void(std::function<void()>)>;

// Keys sort by character code, with capitals before small letters: lang__PropertyObject comes
// before lang__event. A new type has to go in at its sorted place. A bar in the last string
// separates several spellings of one type, as with int and event_id_t.
struct Lang
{
    using Types = bind::TypeTable<
        bind::Type<PropertyFunction, "_p_f_r_lang__PropertyObject_r_q_const__std__string__void",
                   "lang::propertyDeleteFn|lang::propertyDetachFn|void (*)(lang::PropertyObject &,std::string const "
                   "&)|lang::propertyAttachFn">,
        bind::Type<int, "_p_int", "int *|lang::event::event_id_t *">,
        bind::Type<lang::Identifier, "_p_lang__Identifier", "lang::Identifier *", &identifierClass>,
        bind::Type<lang::Math, "_p_lang__Math", "lang::Math *", &mathClass>,
        bind::Type<lang::Object, "_p_lang__Object", "lang::Object *", &objectClass>,
        bind::Type<lang::PropertyHandlers, "_p_lang__PropertyHandlers", "lang::PropertyHandlers *",
                   &propertyHandlersClass>,
        bind::Type<lang::PropertyObject, "_p_lang__PropertyObject", "lang::PropertyObject *", &propertyObjectClass>,
        bind::Type<RunEvent, "_p_lang__event__EventT_void_fstd__functionT_void_fF_tF_t",
                   "lang::event::Event< void (std::function< void () >) > *">,
        bind::Type<lang::event::Link, "_p_lang__event__Link", "lang::event::Link *", &linkClass>,
        bind::Type<long double, "_p_long_double", "long double *">, bind::Type<const char*, "_p_p_char", "char **">,
        bind::Type<lang::u16string, "_p_std__basic_stringT_uint16_t_t",
                   "std::basic_string< uint16_t > *|lang::u16string *">,
        bind::Type<lang::u32string, "_p_std__basic_stringT_uint32_t_t",
                   "std::basic_string< uint32_t > *|lang::u32string *">,
        bind::Type<lang::event::Link::StatusFunction,
                   "_p_std__functionT_lang__event__Link__Status_flang__event__Link_p_lang__event__Link__StatusF_t",
                   "std::function< lang::event::Link::Status (lang::event::Link *,lang::event::Link::Status) "
                   "> *|std::function< enum lang::event::Link::Status (lang::event::Link "
                   "*,lang::event::Link::Status) > *">,
        bind::Type<std::map<std::string, lang::PropertyHandlers>, "_p_std__mapT_std__string_lang__PropertyHandlers_t",
                   "std::map< std::string,lang::PropertyHandlers > *">,
        bind::Type<lang::PropertyObject::PropertyMap, "_p_std__mapT_std__string_lang__PropertyObject__Record_t",
                   "std::map< std::string,lang::PropertyObject::Record > *">,
        bind::StringType<Lang>, bind::FloatVectorType<Lang>, bind::IntVectorType<Lang>,
        bind::Type<std::vector<std::string>, "_p_std__vectorT_std__string_t", "std::vector< std::string > *">,
        bind::Type<std::wstring, "_p_std__wstring", "std::wstring *">>;
    using Casts = bind::CastTable<bind::Cast<lang::Object, lang::event::Link>>;
    // Only declared here; one source file has to define it.
    static bind::BindingModule module;
};

// The arrays have no size here, so code that sees only this header cannot count their entries. The
// extern is needed because a const object would otherwise be private to its source file.
extern const bind::BindingCommand mathCommands[];
extern const bind::BindingCommand textCommands[];

} // namespace distribution::lang_module

// C linkage keeps the symbol name plain: Lua's require looks for luaopen_ followed by the module
// name in a loaded library.
extern "C" int luaopen_Lang(lua_State* lua);
