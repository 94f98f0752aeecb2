/*
 * Declares what the units of the Game module share: the types that may cross between Lua and C++,
 * the casts between them, the class records and the hand-written functions. The specialisations of
 * bind::Enumerators and bind::Lookup come first, because they have to be seen before the binding
 * templates are used with those types. The Game struct then ties type keys to class records and is
 * itself the tag that the shared string and vector types are instantiated with. The luaopen
 * functions at the end are the way into the module.
 */
#pragma once

// The module Game: its type table in key-name order, its casts and its classes.

#include "bind/Common.h"
#include "distribution/Framework/AppTraits.h"
#include "framework/App.h"
#include "framework/OSInterface.h"
#include "game/Anchor.h"
#include "game/App.h"
#include "game/BitmapFont.h"
#include "game/CameraComponent.h"
#include "game/CompoSprite.h"
#include "game/CompoSpriteSet.h"
#include "game/Component.h"
#include "game/Entity.h"
#include "game/EntityHierarchyManager.h"
#include "game/IFont.h"
#include "game/Sprite.h"
#include "game/SpriteProvider.h"
#include "game/SpriteSheet.h"
#include "game/SystemComponent.h"
#include "game/SystemFont.h"
#include "game/host.h"
#include "gr/Color.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Rect.h"
#include "gr/Shader.h"
#include "io/InputStream.h"
#include "lang/Object.h"
#include "lang/PropertyObject.h"
#include "lang/Ptr.h"
#include "lang/event.h"
#include "lang/string.h"
#include "math/Transform.h"
#include "math/float2.h"
#include "math/float4.h"
#include "util/JSON.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace distribution {

// Short component class name (such as "CameraComponent") to the record its objects
// are pushed with; the Component module fills it when it opens.
std::map<std::string, bind::BindingTypeInfo*>& componentBindingTypes();

} // namespace distribution

namespace distribution {

// A script's application lives until its handle is collected, current or not; the
// engine may still delete the current one, so handles live by its record, which a new
// application at the same address does not share.
inline lang::Liveness* gameApplicationRecord(void* app)
{
    // A static_cast from void* adjusts nothing, so app must have been a game::App* when it became
    // void*. A pointer to one of its bases could yield a wrong address.
    return static_cast<game::App*>(app)->liveness();
}

} // namespace distribution

// An anchor part is any int: a scene file may hold one outside the lists, a script
// writes back what it read, and every draw takes an unlisted part as its default.
template <>
struct bind::Enumerators<game::Anchor::VAnchor>
{
    // The bounds are those of int itself, so a range test against them accepts every value, -1 or
    // 99 as much as a listed part.
    static constexpr int first = std::numeric_limits<int>::min();
    static constexpr int last = std::numeric_limits<int>::max();
};

// The horizontal part needs its own specialisation, as the one for VAnchor does not extend to it.
// Keep the two ranges alike, or a script could write back one part of an anchor and not the other.
template <>
struct bind::Enumerators<game::Anchor::HAnchor>
{
    static constexpr int first = std::numeric_limits<int>::min();
    static constexpr int last = std::numeric_limits<int>::max();
};

// Chooses how a handle to an application is judged alive. Only record is supplied. The lives test
// stays null because it sees nothing but an address, and an address may by then belong to a newer
// application.
template <>
struct bind::Lookup<game::App>
{
    static constexpr bool given = true;
    static constexpr bool (*lives)(const void*) = nullptr;
    static constexpr lang::Liveness* (*record)(void*) = &distribution::gameApplicationRecord;
};

namespace distribution::game_module {
// Declared ahead of its definition because the macro below names it, and that macro has to stand
// outside this namespace.
struct Game;
}
CX_BIND_COMMON_ELSEWHERE(distribution::game_module::Game)

namespace distribution::game_module {

// These records are declared before the type table because it takes their addresses as template
// arguments. External linkage makes such an address usable at compile time even though the record
// is defined in another unit. Each record needs exactly one definition.
extern bind::BindingClass anchorClass;
extern bind::BindingClass appClass;
extern bind::BindingClass bitmapFontClass;
extern bind::BindingClass compoSpriteClass;
extern bind::BindingClass compoSpriteSetClass;
extern bind::BindingClass componentClass;
extern bind::BindingClass entityClass;
extern bind::BindingClass iFontClass;
extern bind::BindingClass spriteClass;
extern bind::BindingClass spriteProviderClass;
extern bind::BindingClass spriteSheetClass;
extern bind::BindingClass systemComponentClass;
extern bind::BindingClass systemFontClass;
// The smart pointer to a component and the vector of such pointers are separate script classes,
// each with a record of its own beside that of the component.
extern bind::BindingClass componentPtrClass;
extern bind::BindingClass componentVectorClass;

using ComponentPtr = lang::Ptr<game::Component>;
using ComponentVector = std::vector<ComponentPtr>;
using BindingInitFunction = int(lua_State*);
using BindingInitMap = std::map<int, host::BindingInitFunc>;
using CompoSpriteMap = std::map<std::string, lang::Ptr<game::CompoSprite>>;
using SpriteMap = std::map<std::string, lang::Ptr<game::Sprite>>;
using VoidEvent = lang::event::Event<void()>;
using FloatEvent = lang::event::Event<void(float)>;
using ContextEvent = lang::event::Event<void(gr::Context*)>;
using TextEvent = lang::event::Event<void(const std::string&)>;

// Keys sort by character code, so capitals come before the underscore and the underscore before
// small letters: CompoSpriteSet precedes CompoSprite__Entry, and _p_lang__PtrT precedes
// _p_lang__event. A bar in the spelling separates alternative names for one type. Entries without
// a class pointer name a type and attach no record here. In Casts the base comes first and the
// derived class second, and distant bases are spelt out: SystemComponent has rows for Component,
// PropertyObject and Object. A new class needs a row for each base it may be passed as.
struct Game
{
    using Types = bind::TypeTable<
        bind::Type<BindingInitFunction, "_p_f_p_lua_State__int", "host::binding_init_func|int (*)(lua_State *)">,
        bind::Type<framework::App, "_p_framework__App", "framework::App *">,
        bind::Type<framework::OSInterface, "_p_framework__OSInterface", "framework::OSInterface *">,
        bind::Type<game::Anchor, "_p_game__Anchor", "game::Anchor *", &anchorClass>,
        bind::Type<game::App, "_p_game__App", "game::App *", &appClass>,
        bind::Type<game::BitmapFont, "_p_game__BitmapFont", "game::BitmapFont *", &bitmapFontClass>,
        bind::Type<game::CameraManager, "_p_game__CameraManager", "game::CameraManager *">,
        bind::Type<game::CompoSprite, "_p_game__CompoSprite", "game::CompoSprite *", &compoSpriteClass>,
        bind::Type<game::CompoSpriteSet, "_p_game__CompoSpriteSet", "game::CompoSpriteSet *", &compoSpriteSetClass>,
        bind::Type<game::CompoSprite::Entry, "_p_game__CompoSprite__Entry", "game::CompoSprite::Entry *">,
        bind::Type<game::Component, "_p_game__Component", "game::Component *", &componentClass>,
        bind::Type<game::Entity, "_p_game__Entity", "game::Entity *", &entityClass>,
        bind::Type<game::EntityHierarchyManager, "_p_game__EntityHierarchyManager", "game::EntityHierarchyManager *">,
        bind::Type<game::IFont, "_p_game__IFont", "game::IFont *", &iFontClass>,
        bind::Type<game::Sprite, "_p_game__Sprite", "game::Sprite *", &spriteClass>,
        bind::Type<game::SpriteProvider, "_p_game__SpriteProvider", "game::SpriteProvider *", &spriteProviderClass>,
        bind::Type<game::SpriteSheet, "_p_game__SpriteSheet", "game::SpriteSheet *", &spriteSheetClass>,
        bind::Type<game::SystemComponent, "_p_game__SystemComponent", "game::SystemComponent *",
                   &systemComponentClass>,
        bind::Type<game::SystemFont, "_p_game__SystemFont", "game::SystemFont *", &systemFontClass>,
        bind::Type<gr::Color, "_p_gr__Color", "gr::Color *">,
        bind::Type<gr::Context, "_p_gr__Context", "gr::Context *">,
        bind::Type<gr::Image, "_p_gr__Image", "gr::Image *">, bind::Type<gr::Rect, "_p_gr__Rect", "gr::Rect *">,
        bind::Type<gr::Shader, "_p_gr__Shader", "gr::Shader *">,
        bind::Type<int, "_p_int", "int *|lang::event::event_id_t *">,
        bind::Type<io::InputStream, "_p_io__InputStream", "io::InputStream *">,
        bind::Type<lang::Object, "_p_lang__Object", "lang::Object *">,
        bind::Type<lang::PropertyObject, "_p_lang__PropertyObject", "lang::PropertyObject *">,
        bind::Type<ComponentPtr, "_p_lang__PtrT_game__Component_t", "lang::Ptr< game::Component > *",
                   &componentPtrClass>,
        bind::Type<VoidEvent, "_p_lang__event__EventT_void_fF_t", "lang::event::Event< void () > *">,
        bind::Type<FloatEvent, "_p_lang__event__EventT_void_ffloatF_t", "lang::event::Event< void (float) > *">,
        bind::Type<ContextEvent, "_p_lang__event__EventT_void_fp_gr__ContextF_t",
                   "lang::event::Event< void (gr::Context *) > *">,
        bind::Type<TextEvent, "_p_lang__event__EventT_void_fr_q_const__std__stringF_t",
                   "lang::event::Event< void (std::string const &) > *">,
        bind::Type<lang::event::Link, "_p_lang__event__Link", "lang::event::Link *">,
        bind::Type<math::Transform, "_p_math__Transform", "math::Transform *">,
        bind::Type<math::float2, "_p_math__float2", "math::float2 *">,
        bind::Type<math::float4, "_p_math__float4", "math::float4 *">,
        bind::Type<lang::u16string, "_p_std__basic_stringT_uint16_t_t",
                   "std::basic_string< uint16_t > *|lang::u16string *">,
        bind::Type<lang::u32string, "_p_std__basic_stringT_uint32_t_t",
                   "std::basic_string< uint32_t > *|lang::u32string *">,
        bind::Type<game::BitmapFont::GlyphRenderer,
                   "_p_std__functionT_void_fp_gr__Context_p_game__Sprite_float_floatF_t",
                   "std::function< void (gr::Context *,game::Sprite *,float,float) > *">,
        bind::Type<BindingInitMap, "_p_std__mapT_int_p_f_p_lua_State__int_t",
                   "std::map< int,int (*)(lua_State *) > *|std::map< int,host::binding_init_func > *">,
        bind::Type<lang::PropertyObject::PropertyMap, "_p_std__mapT_std__string_lang__PropertyObject__Record_t",
                   "std::map< std::string,lang::PropertyObject::Record > *">,
        bind::Type<CompoSpriteMap, "_p_std__mapT_std__string_lang__PtrT_game__CompoSprite_t_t",
                   "std::map< std::string,lang::Ptr< game::CompoSprite > > *">,
        bind::Type<SpriteMap, "_p_std__mapT_std__string_lang__PtrT_game__Sprite_t_t",
                   "std::map< std::string,lang::Ptr< game::Sprite > > *">,
        bind::Type<host::SystemMap, "_p_std__mapT_std__string_lang__PtrT_game__SystemComponent_t_t",
                   "std::map< std::string,lang::Ptr< game::SystemComponent > > *">,
        bind::StringType<Game>, bind::FloatVectorType<Game>, bind::IntVectorType<Game>,
        bind::Type<ComponentVector, "_p_std__vectorT_lang__PtrT_game__Component_t_t",
                   "std::vector< lang::Ptr< game::Component > > *", &componentVectorClass>,
        bind::Type<std::vector<std::string>, "_p_std__vectorT_std__string_t", "std::vector< std::string > *">,
        bind::Type<util::JSON, "_p_util__JSON", "util::JSON *">>;
    using Casts = bind::CastTable<
        bind::Cast<framework::App, game::App>, bind::Cast<game::IFont, game::SystemFont>,
        bind::Cast<game::IFont, game::BitmapFont>, bind::Cast<game::Component, game::SystemComponent>,
        bind::Cast<lang::PropertyObject, game::Component>, bind::Cast<lang::PropertyObject, game::SystemComponent>,
        bind::Cast<lang::Object, game::Component>, bind::Cast<lang::Object, game::SystemComponent>,
        bind::Cast<lang::Object, game::SystemFont>, bind::Cast<lang::Object, game::SpriteSheet>,
        bind::Cast<lang::Object, lang::event::Link>, bind::Cast<lang::Object, game::BitmapFont>,
        bind::Cast<lang::Object, game::CompoSpriteSet>, bind::Cast<lang::Object, game::IFont>,
        bind::Cast<lang::Object, game::Entity>, bind::Cast<lang::Object, game::Sprite>,
        bind::Cast<lang::Object, game::CompoSprite>>;
    // Only a declaration: one unit must define it, and code that refers to the module shares that
    // single object.
    static bind::BindingModule module;
};

// Constants at namespace scope are private to their unit by default, so the defining units must
// see these extern declarations for the names to link. The lengths are unknown here, so sizeof
// cannot be applied to the arrays.
extern const bind::BindingCommand hostCommands[];
extern const bind::BindingCommand anchorCommands[];
extern const bind::BindingCommand fontCommands[];
extern const bind::BindingVariable hostVariables[];

// The hand-written item access of entities and components.
int EntityGetItem(lua_State* lua);
// Like the other item functions, this has the shape of a Lua C function: arguments arrive on the
// stack, and the returned int is the number of results left there.
int EntitySetItem(lua_State* lua);
int ComponentGetItem(lua_State* lua);
int ComponentSetItem(lua_State* lua);

// The module unit's file, which the item access names in its log lines.
extern const char* const gameUnitFile;

} // namespace distribution::game_module

// C linkage keeps the name unmangled, which is how Lua's require finds the opener of a module
// called Game in a shared library. The name must therefore match the module's.
extern "C" int luaopen_Game(lua_State* lua);
// Returns void and has C++ linkage, so it cannot be registered with Lua as a function. It has to
// be called from C++ with the state.
void luaopen_Game_user(lua_State* lua);
