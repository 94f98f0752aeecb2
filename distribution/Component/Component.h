/*
 * Declares what the module's sources share when they expose the scene components to Lua: one
 * binding class per component, a table of the C++ types that may cross the border, and a table of
 * the pointer conversions between them. A source defines its class under the name declared here,
 * and ComponentModule ties the classes to their types by taking their addresses. Binding templates
 * such as bind::Arg and bind::convertsTo receive ComponentModule as a parameter, so a conversion
 * is looked up in this module's own tables. The entry points for the Lua loader stand at the end.
 */
#pragma once

// The module Component: the scene framework's component classes, their event ids and
// the script component's event interface.

#include "audio/AudioClip.h"
#include "bind/Common.h"
#include "framework/App.h"
#include "framework/TouchEvent.h"
#include "game/AnimationSystemComponent.h"
#include "game/AudioSourceComponent.h"
#include "game/CameraComponent.h"
#include "game/Component.h"
#include "game/GraphicsSystemComponent.h"
#include "game/IFont.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/LabelComponent.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/MoveBy.h"
#include "game/RenderableArray.h"
#include "game/RenderableComponent.h"
#include "game/ResourceScope.h"
#include "game/RotateBy.h"
#include "game/Sprite.h"
#include "game/SpriteComponent.h"
#include "game/SpriteSheet.h"
#include "game/StateComponent.h"
#include "game/SystemComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "gr/Context.h"
#include "gr/Shader.h"
#include "gr/Texture.h"
#include "lang/Identifier.h"
#include "lang/Object.h"
#include "lang/PropertyObject.h"
#include "lang/event.h"
#include "lang/string.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "math/OBB2D.h"
#include "math/float2.h"
#include "math/float4.h"
#include "util/JSON.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Must stay at global scope: declared inside the namespace below, it would name a different type
// from the one in Lua's own headers, and the entry points would no longer match.
struct lua_State;

namespace distribution::component_module {
// Only a forward declaration, because the macro below needs the name before the tables can be
// written. The full definition follows once the binding classes it points to are declared.
struct ComponentModule;
}
// Stands between two openings of the namespace because it is used at global scope with the fully
// qualified name. The matching instantiation of the int vector class is in ComponentIntVector.cpp.
// An explicit instantiation may be defined only once in a program, so a second source must not
// repeat it.
CX_BIND_COMMON_ELSEWHERE(distribution::component_module::ComponentModule)

namespace distribution::component_module {

// These declarations have to come before ComponentModule, whose Types table takes their addresses
// as template arguments. That works only for objects with static storage and linkage, so a
// definition must not be moved into an unnamed namespace or made local. A component type listed
// without a class here, such as game::Component or game::SystemComponent, still has a type entry
// and can be the target of a cast.
extern bind::BindingClass animationSystemClass;
extern bind::BindingClass audioSourceClass;
extern bind::BindingClass cameraClass;
extern bind::BindingClass graphicsSystemClass;
extern bind::BindingClass inputClass;
extern bind::BindingClass inputSystemClass;
extern bind::BindingClass labelClass;
// Defined in ComponentLua.cpp with the event methods, whose overloads are chosen by the type of
// the event passed in.
extern bind::BindingClass luaComponentClass;
extern bind::BindingClass luaSystemClass;
extern bind::BindingClass moveByClass;
// Belongs to game::OBB2D, which is a component. math::OBB2D is a separate type with its own entry
// in Types and no class, and no cast joins the two.
extern bind::BindingClass obb2dClass;
// Sprite and label components have a cast to this type, so a bound function that takes a
// RenderableComponent pointer can be given either of them.
extern bind::BindingClass renderableClass;
extern bind::BindingClass resourceScopeClass;
extern bind::BindingClass rotateByClass;
// Belongs to game::SpriteComponent. game::Sprite is another type, listed in Types without a class.
extern bind::BindingClass spriteComponentClass;
extern bind::BindingClass stateClass;
extern bind::BindingClass tagClass;
extern bind::BindingClass tagSystemClass;

// Shortens the event types in the tables: Ev<int, int> is the event whose handlers take two ints,
// and Ev<> the one without arguments. References and pointers are part of the type, so Ev<const
// std::string&> and Ev<std::string> would be unrelated types and need separate entries.
template <class... P>
using Ev = lang::event::Event<void(P...)>;
using InputData = game::InputSystemComponent::InputData;
using KeyType = framework::App::KeyType;
using Function = std::function<void()>;
using PropertyMap = lang::PropertyObject::PropertyMap;
using EntityList = std::vector<game::Entity*>;

// The type that selects this module's tables in the binding templates. A Types entry joins a C++
// type with its mangled name, the readable name or names separated by a bar, and, where there is
// one, its binding class. A Casts entry names the target first and the source second, so
// Cast<Component, TagComponent> lets a tag component pass as a Component. The casts run from
// derived to base only. The written names stand in ASCII order, which shows where a new entry
// belongs. Ev<const std::string&, const std::string&> has an entry here but no row in the event
// table of ComponentLua.cpp.
struct ComponentModule
{
    using Types = bind::TypeTable<
        bind::Type<audio::AudioClip, "_p_audio__AudioClip", "audio::AudioClip *">,
        bind::Type<bool, "_p_bool", "bool *">,
        bind::Type<KeyType, "_p_framework__App__KeyType", "framework::App::KeyType *">,
        bind::Type<framework::TouchEvent, "_p_framework__TouchEvent", "framework::TouchEvent *">,
        bind::Type<game::AnimationSystemComponent, "_p_game__AnimationSystemComponent",
                   "game::AnimationSystemComponent *", &animationSystemClass>,
        bind::Type<game::AudioSourceComponent, "_p_game__AudioSourceComponent", "game::AudioSourceComponent *",
                   &audioSourceClass>,
        bind::Type<game::CameraComponent, "_p_game__CameraComponent", "game::CameraComponent *", &cameraClass>,
        bind::Type<game::Component, "_p_game__Component", "game::Component *">,
        bind::Type<game::GraphicsSystemComponent, "_p_game__GraphicsSystemComponent",
                   "game::GraphicsSystemComponent *", &graphicsSystemClass>,
        bind::Type<game::IFont, "_p_game__IFont", "game::IFont *">,
        bind::Type<game::InputComponent, "_p_game__InputComponent", "game::InputComponent *", &inputClass>,
        bind::Type<game::InputSystemComponent, "_p_game__InputSystemComponent", "game::InputSystemComponent *",
                   &inputSystemClass>,
        bind::Type<InputData, "_p_game__InputSystemComponent__InputData",
                   "game::InputSystemComponent::InputData *">,
        bind::Type<game::LabelComponent, "_p_game__LabelComponent", "game::LabelComponent *", &labelClass>,
        bind::Type<game::LuaComponent, "_p_game__LuaComponent", "game::LuaComponent *", &luaComponentClass>,
        bind::Type<game::LuaSystemComponent, "_p_game__LuaSystemComponent", "game::LuaSystemComponent *",
                   &luaSystemClass>,
        bind::Type<game::MoveBy, "_p_game__MoveBy", "game::MoveBy *", &moveByClass>,
        bind::Type<game::OBB2D, "_p_game__OBB2D", "game::OBB2D *", &obb2dClass>,
        bind::Type<game::RenderableArray, "_p_game__RenderableArray", "game::RenderableArray *">,
        bind::Type<game::RenderableComponent, "_p_game__RenderableComponent", "game::RenderableComponent *",
                   &renderableClass>,
        bind::Type<game::ResourceScope, "_p_game__ResourceScope", "game::ResourceScope *", &resourceScopeClass>,
        bind::Type<game::RotateBy, "_p_game__RotateBy", "game::RotateBy *", &rotateByClass>,
        bind::Type<game::Sprite, "_p_game__Sprite", "game::Sprite *">,
        bind::Type<game::SpriteComponent, "_p_game__SpriteComponent", "game::SpriteComponent *",
                   &spriteComponentClass>,
        bind::Type<game::SpriteSheet, "_p_game__SpriteSheet", "game::SpriteSheet *">,
        bind::Type<game::StateComponent, "_p_game__StateComponent", "game::StateComponent *", &stateClass>,
        bind::Type<game::SystemComponent, "_p_game__SystemComponent", "game::SystemComponent *">,
        bind::Type<game::TagComponent, "_p_game__TagComponent", "game::TagComponent *", &tagClass>,
        bind::Type<game::TagSystemComponent, "_p_game__TagSystemComponent", "game::TagSystemComponent *",
                   &tagSystemClass>,
        bind::Type<gr::Context, "_p_gr__Context", "gr::Context *">,
        bind::Type<gr::Shader, "_p_gr__Shader", "gr::Shader *">,
        bind::Type<gr::Texture, "_p_gr__Texture", "gr::Texture *">,
        bind::Type<int, "_p_int", "int *|lang::event::event_id_t *">,
        bind::Type<lang::Identifier, "_p_lang__Identifier", "Identifier *">,
        bind::Type<lang::Object, "_p_lang__Object", "lang::Object *">,
        bind::Type<lang::PropertyObject, "_p_lang__PropertyObject", "lang::PropertyObject *">,
        bind::Type<Ev<>, "_p_lang__event__EventT_void_fF_t", "lang::event::Event< void () > *">,
        bind::Type<Ev<bool>, "_p_lang__event__EventT_void_fboolF_t", "lang::event::Event< void (bool) > *">,
        bind::Type<Ev<float>, "_p_lang__event__EventT_void_ffloatF_t", "lang::event::Event< void (float) > *">,
        bind::Type<Ev<float, gr::Context*>, "_p_lang__event__EventT_void_ffloat_gr__Context_pF_t",
                   "lang::event::Event< void (float,gr::Context *) > *">,
        bind::Type<Ev<float, const InputData&>,
                   "_p_lang__event__EventT_void_ffloat_r_q_const__game__InputSystemComponent__InputDataF_t",
                   "lang::event::Event< void (float,game::InputSystemComponent::InputData const &) > *">,
        bind::Type<Ev<KeyType>, "_p_lang__event__EventT_void_fframework__App__KeyTypeF_t",
                   "lang::event::Event< void (framework::App::KeyType) > *">,
        bind::Type<Ev<const framework::TouchEvent&>, "_p_lang__event__EventT_void_fframework__TouchEvent_const_RF_t",
                   "lang::event::Event< void (framework::TouchEvent const &) > *">,
        bind::Type<Ev<int>, "_p_lang__event__EventT_void_fintF_t", "lang::event::Event< void (int) > *">,
        bind::Type<Ev<int, int>, "_p_lang__event__EventT_void_fint_intF_t", "lang::event::Event< void (int,int) > *">,
        bind::Type<Ev<int, int, int>, "_p_lang__event__EventT_void_fint_int_intF_t",
                   "lang::event::Event< void (int,int,int) > *">,
        bind::Type<Ev<int, int, int, int>, "_p_lang__event__EventT_void_fint_int_int_intF_t",
                   "lang::event::Event< void (int,int,int,int) > *">,
        bind::Type<Ev<int, int, int, int, int>, "_p_lang__event__EventT_void_fint_int_int_int_intF_t",
                   "lang::event::Event< void (int,int,int,int,int) > *">,
        bind::Type<Ev<game::TagComponent*>, "_p_lang__event__EventT_void_fp_game__TagComponentF_t",
                   "lang::event::Event< void (game::TagComponent *) > *">,
        bind::Type<Ev<gr::Context*>, "_p_lang__event__EventT_void_fp_gr__ContextF_t",
                   "lang::event::Event< void (gr::Context *) > *">,
        bind::Type<Ev<math::OBB2D*, bool*>, "_p_lang__event__EventT_void_fp_math__OBB2D_p_boolF_t",
                   "lang::event::Event< void (math::OBB2D *,bool *) > *">,
        bind::Type<Ev<game::OBB2D**>, "_p_lang__event__EventT_void_fp_p_game__OBB2DF_t",
                   "lang::event::Event< void (game::OBB2D **) > *">,
        bind::Type<Ev<lua::LuaState**>, "_p_lang__event__EventT_void_fp_p_lua__LuaStateF_t",
                   "lang::event::Event< void (lua::LuaState **) > *">,
        bind::Type<Ev<const std::string&>, "_p_lang__event__EventT_void_fr_q_const__std__stringF_t",
                   "lang::event::Event< void (std::string const &) > *">,
        bind::Type<Ev<const std::string&, const std::string&>,
                   "_p_lang__event__EventT_void_fr_q_const__std__string_r_q_const__std__stringF_t",
                   "lang::event::Event< void (std::string const &,std::string const &) > *">,
        bind::Type<Ev<Function>, "_p_lang__event__EventT_void_fstd__functionT_void_fF_tF_t",
                   "lang::event::Event< void (std::function< void () >) > *">,
        bind::Type<lang::event::Link, "_p_lang__event__Link", "lang::event::Link *">,
        bind::Type<lang::event::SourcedEvent<void()>, "_p_lang__event__SourcedEventT_void_fF_t",
                   "lang::event::SourcedEvent< void () > *">,
        bind::Type<lua::LuaTable, "_p_lua__LuaTable", "lua::LuaTable *">,
        bind::Type<math::OBB2D, "_p_math__OBB2D", "math::OBB2D *">,
        bind::Type<math::float2, "_p_math__float2", "math::float2 *">,
        bind::Type<math::float4, "_p_math__float4", "math::float4 *">,
        bind::Type<game::OBB2D*, "_p_p_game__OBB2D", "game::OBB2D **">,
        bind::Type<lua::LuaState*, "_p_p_lua__LuaState", "lua::LuaState **">,
        bind::Type<lang::u16string, "_p_std__basic_stringT_uint16_t_t",
                   "std::basic_string< uint16_t > *|lang::u16string *">,
        bind::Type<lang::u32string, "_p_std__basic_stringT_uint32_t_t",
                   "std::basic_string< uint32_t > *|lang::u32string *">,
        bind::Type<Function, "_p_std__functionT_void_fF_t", "std::function< void () > *">,
        bind::Type<PropertyMap, "_p_std__mapT_std__string_lang__PropertyObject__Record_t",
                   "std::map< std::string,lang::PropertyObject::Record > *">,
        bind::StringType<ComponentModule>, bind::FloatVectorType<ComponentModule>,
        bind::IntVectorType<ComponentModule>,
        bind::Type<EntityList, "_p_std__vectorT_p_game__Entity_t", "std::vector< game::Entity * > *">,
        bind::Type<util::JSON, "_p_util__JSON", "util::JSON *">>;

    using Casts = bind::CastTable<
        // Every component class is a game::Component, a PropertyObject (first base, same
        // address) and a lang::Object (second base, adjusted by the static_cast).
#define CX_COMPONENTS(T)                                                                                               \
    bind::Cast<T, game::ResourceScope>, bind::Cast<T, game::RotateBy>, bind::Cast<T, game::InputComponent>,            \
        bind::Cast<T, game::AudioSourceComponent>, bind::Cast<T, game::CameraComponent>,                               \
        bind::Cast<T, game::StateComponent>, bind::Cast<T, game::TagComponent>, bind::Cast<T, game::LabelComponent>,   \
        bind::Cast<T, game::SpriteComponent>, bind::Cast<T, game::RenderableComponent>,                                \
        bind::Cast<T, game::TagSystemComponent>, bind::Cast<T, game::AnimationSystemComponent>,                        \
        bind::Cast<T, game::LuaSystemComponent>, bind::Cast<T, game::InputSystemComponent>,                            \
        bind::Cast<T, game::GraphicsSystemComponent>, bind::Cast<T, game::SystemComponent>,                            \
        bind::Cast<T, game::LuaComponent>, bind::Cast<T, game::MoveBy>, bind::Cast<T, game::OBB2D>
        CX_COMPONENTS(game::Component),
        bind::Cast<game::RenderableComponent, game::SpriteComponent>,
        bind::Cast<game::RenderableComponent, game::LabelComponent>,
        bind::Cast<game::SystemComponent, game::GraphicsSystemComponent>,
        bind::Cast<game::SystemComponent, game::InputSystemComponent>,
        bind::Cast<game::SystemComponent, game::LuaSystemComponent>,
        bind::Cast<game::SystemComponent, game::AnimationSystemComponent>,
        bind::Cast<game::SystemComponent, game::TagSystemComponent>, CX_COMPONENTS(lang::PropertyObject),
        bind::Cast<lang::PropertyObject, game::Component>, CX_COMPONENTS(lang::Object),
        bind::Cast<lang::Object, game::Component>, bind::Cast<lang::Object, game::SpriteSheet>,
        bind::Cast<lang::Object, lang::event::Link>, bind::Cast<lang::Object, game::IFont>
#undef CX_COMPONENTS
        >;
    // Catches an entry lost or doubled by an edit. Of the 73 entries, 18 carry a binding class,
    // one for each class declared above, and 20 are event types. A new component class adds one
    // entry and one class, so the number here becomes 74.
    static_assert(Types::size == 73);
    // The macro lists 19 component classes and is expanded for three targets, which gives 57
    // casts. Two more lead to RenderableComponent, five to SystemComponent, one from Component to
    // PropertyObject and four to lang::Object, 69 together. A class added to the macro therefore
    // raises the number by three, to 72, and by one more if it also derives from a listed
    // intermediate base such as SystemComponent.
    static_assert(Casts::size == 69);
    // Only declared here: as a static member that is not inline, it needs exactly one definition,
    // in a single source of the module.
    static bind::BindingModule module;
};

// The module's variables.
extern const bind::BindingVariable variables[];

} // namespace distribution::component_module

// An array of unknown length, so sizeof cannot be applied to it where only this declaration is
// seen.
extern "C" const char luaopen_Component_luacode[];
// Has the signature of a lua_CFunction and C linkage, so the name is not mangled. Lua's package
// loader looks for a function named luaopen_ plus the module name when it loads a C module.
extern "C" int luaopen_Component(lua_State* lua);
// Has C++ linkage and returns nothing, so unlike the function above it cannot be handed to Lua as
// a lua_CFunction and has to be called from C++.
void luaopen_Component_user(lua_State* lua);
