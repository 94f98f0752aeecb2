/*
 * Describes the state, tag, tag-system, resource-scope and Lua-system components to the binding
 * layer. A callable is put together in two steps: a constexpr row states its names, the type texts
 * of its arguments and who owns the result, then a null-ended table instantiates bind::fn with the
 * C++ function and that row. The class records at the end gather constructor, destroy function and
 * tables. Rows, tables and adapters are private to this unit, while the records have external
 * linkage so that other units can refer to them.
 */
#include "distribution/Component/ComponentRows.h"

namespace distribution::component_module {

namespace {

using C = ComponentModule;
using namespace rows;
using game::LuaSystemComponent;
using game::ResourceScope;
using game::StateComponent;
using game::TagComponent;
using game::TagSystemComponent;

// owned marks the result as the caller's, since bind::make creates the object for the script.
// There is no types list because the constructor takes nothing.
constexpr bind::Row makeState{
    .native = "game::StateComponent::StateComponent", .luaName = "new_StateComponent", .owned = true};
constexpr bind::Row makeTagSystem{
    .native = "game::TagSystemComponent::TagSystemComponent", .luaName = "new_TagSystemComponent", .owned = true};
constexpr bind::Row makeScope{
    .native = "game::ResourceScope::ResourceScope", .luaName = "new_ResourceScope", .owned = true};
constexpr bind::Row makeLuaSystem{
    .native = "game::LuaSystemComponent::LuaSystemComponent", .luaName = "new_LuaSystemComponent", .owned = true};
constexpr bind::Row makeTag{.native = "game::TagComponent::TagComponent", .luaName = "new_TagComponent", .owned = true};
// Shares its native and Lua names with the row above; only the types tell the two constructors
// apart, and one Lua function, new_TagComponent, serves both.
constexpr bind::Row makeTagText{.native = "game::TagComponent::TagComponent",
                                .luaName = "new_TagComponent",
                                .types = {"std::string const &"},
                                .owned = true};
// Lists the signatures in the order in which tagClass gives the two bind::Fn alternatives. A
// further constructor needs its own row, a line here and an alternative there.
constexpr bind::OverloadRow newTag{.luaName = "new_TagComponent",
                                   .prototypes = {"game::TagComponent::TagComponent()",
                                                  "game::TagComponent::TagComponent(std::string const &)"}};

// --- StateComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("StateComponent", name, method, __VA_ARGS__)
// Literal concatenation turns this into native name game::StateComponent::addState and Lua name
// StateComponent_addState. The first type is the object itself, so a method with one argument
// lists two types; leaving the object out would shift the others by one place.
CX_ROW(stAddState, "addState", .types = {"game::StateComponent *", "std::string const &"});
CX_ROW(stSetState, "setState", .types = {"game::StateComponent *", "std::string const &"});
CX_ROW(stCurrent, "getCurrentState", .types = {"game::StateComponent const *"});
CX_ROW(stEntityState, "setEntityState",
       .types = {"game::StateComponent *", "std::string const &", "std::string const &"});
CX_ROW(stListen, "listen",
       .types = {"game::StateComponent *", "std::string const &", "std::string const &",
                 "std::function< void () > const &"});
#undef CX_ROW
// Written out because CX_ROW_OF puts the same ending on both names, and here the Lua name needs
// _get while the native one does not. view says that the event is lent: it stays with the engine's
// object and the script must not destroy it.
constexpr bind::Row stEnter{.native = "game::StateComponent::ENTER",
                            .luaName = "StateComponent_ENTER_get",
                            .types = {"game::StateComponent *"},
                            .view = true};
constexpr bind::Row stExit{.native = "game::StateComponent::EXIT",
                           .luaName = "StateComponent_EXIT_get",
                           .types = {"game::StateComponent *"},
                           .view = true};
constexpr bind::Row stObserve{.native = "game::StateComponent::OBSERVE",
                              .luaName = "StateComponent_OBSERVE_get",
                              .types = {"game::StateComponent *"},
                              .view = true};

// Gives the address of the event, not a copy, so what a script does to it is done to the one the
// component uses. s has to be non-null, as nothing here tests it.
lang::event::SourcedEvent<void()>* enter(StateComponent* s)
{
    return &s->ENTER;
}

lang::event::SourcedEvent<void()>* exit(StateComponent* s)
{
    return &s->EXIT;
}

// Unlike the two above, this event is a plain Ev and hands two strings to its handlers, so the
// return type spells out both.
Ev<const std::string&, const std::string&>* observe(StateComponent* s)
{
    return &s->OBSERVE;
}

// Each name appears twice, here and in its row, and nothing in this file checks that they agree.
// The members are given directly, which compiles only as long as none of them is overloaded.
constexpr bind::BindingMethod stateMethods[] = {
    {"addState", bind::fn<C, &StateComponent::addState, stAddState>},
    {"setState", bind::fn<C, &StateComponent::setState, stSetState>},
    {"getCurrentState", bind::fn<C, &StateComponent::getCurrentState, stCurrent>},
    {"setEntityState", bind::fn<C, &StateComponent::setEntityState, stEntityState>},
    {"listen", bind::fn<C, &StateComponent::listen, stListen>},
    {nullptr, nullptr},
};

constexpr bind::BindingAttribute stateAttributes[] = {
    {"ENTER", bind::fn<C, &enter, stEnter>, bind::bindSetImmutable},
    {"EXIT", bind::fn<C, &exit, stExit>, bind::bindSetImmutable},
    {"OBSERVE", bind::fn<C, &observe, stObserve>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

// --- TagComponent, TagSystemComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("TagComponent", name, method, __VA_ARGS__)
// Carries neither owned nor view: tagOf returns the string by value, so no engine object is left
// for the script to free or to hold on to.
CX_ROW(tgGetTag, "getTag", .types = {"game::TagComponent const *"});
CX_ROW(tgSetTag, "setTag", .types = {"game::TagComponent *", "std::string const &"});
CX_ROW(tgDeserialize, "deserialize", .types = {"game::TagComponent *", "util::JSON const &"});
// owned, since the adapter returns a fresh JSON value and the script is the only one left to
// release it.
CX_ROW(tgSerialize, "serialize", .types = {"game::TagComponent const *"}, .owned = true);
CX_ROW(tgDescription, "getDescription", .types = {"game::TagComponent const *"}, .owned = true);
#undef CX_ROW

// The tag as a value: the Lua string is made from its bytes.
std::string tagOf(const TagComponent* t)
{
    return t->getTag();
}

constexpr bind::BindingMethod tagMethods[] = {
    {"getTag", bind::fn<C, &tagOf, tgGetTag>},
    {"setTag", bind::fn<C, &TagComponent::setTag, tgSetTag>},
    {"deserialize", bind::fn<C, &deserialize<TagComponent>, tgDeserialize>},
    {"serialize", bind::fn<C, &serialized<TagComponent>, tgSerialize>},
    {"getDescription", bind::fn<C, &description<TagComponent>, tgDescription>},
    {nullptr, nullptr},
};

#define CX_ROW(name, method, ...) CX_ROW_OF("TagSystemComponent", name, method, __VA_ARGS__)
CX_ROW(tsAdd, "add", .types = {"game::TagSystemComponent *", "game::Component *"});
CX_ROW(tsRemove, "remove", .types = {"game::TagSystemComponent *", "game::Component *"});
CX_ROW(tsPre, "preUpdateComponent", .types = {"game::TagSystemComponent *", "game::TagComponent *"});
CX_ROW(tsPost, "postUpdateComponent", .types = {"game::TagSystemComponent *", "game::TagComponent *"});
CX_ROW(tsEntities, "getEntities", .types = {"game::TagSystemComponent *", "std::string const &"}, .view = true);
#undef CX_ROW

// Fixes one signature for the wrapper, and lets the call in the body pick the overload or override
// of add in the usual way.
void tagAdd(TagSystemComponent* s, game::Component* c)
{
    s->add(c);
}

void tagRemove(TagSystemComponent* s, game::Component* c)
{
    s->remove(c);
}

// The list itself, borrowed.
EntityList* entities(TagSystemComponent* s, const std::string& tag)
{
    // getEntities returns a reference, so this pointer is not null for any tag. The list stays the
    // system's, which is why the row says view and not owned.
    return &s->getEntities(tag);
}

constexpr bind::BindingMethod tagSystemMethods[] = {
    {"add", bind::fn<C, &tagAdd, tsAdd>},
    {"remove", bind::fn<C, &tagRemove, tsRemove>},
    {"preUpdateComponent", bind::fn<C, &TagSystemComponent::preUpdateComponent, tsPre>},
    {"postUpdateComponent", bind::fn<C, &TagSystemComponent::postUpdateComponent, tsPost>},
    {"getEntities", bind::fn<C, &entities, tsEntities>},
    {nullptr, nullptr},
};

// --- ResourceScope

#define CX_ROW(name, method, ...) CX_ROW_OF("ResourceScope", name, method, __VA_ARGS__)
CX_ROW(rsSystem, "createSystem", .types = {"game::ResourceScope *", "std::string const &"});
CX_ROW(rsSheet, "createSpriteSheet", .types = {"game::ResourceScope *", "std::string const &"});
CX_ROW(rsFont, "createBitmapFont", .types = {"game::ResourceScope *", "std::string const &"});
// The types go by position: the object is at 0, the two strings at 1 and 2, and the bool at 3.
CX_ROW(rsClip, "createAudioClip",
       .types = {"game::ResourceScope *", "std::string const &", "std::string const &", "bool"});
CX_ROW(rsGetSprite, "getSprite", .types = {"game::ResourceScope const *", "std::string const &"});
CX_ROW(rsGetFont, "getFont", .types = {"game::ResourceScope const *", "std::string const &"});
CX_ROW(rsGetClip, "getAudioClip", .types = {"game::ResourceScope const *", "std::string const &"});
CX_ROW(rsDeserialize, "deserialize", .types = {"game::ResourceScope *", "util::JSON const &"});
CX_ROW(rsSerialize, "serialize", .types = {"game::ResourceScope const *"}, .owned = true);
CX_ROW(rsDescription, "getDescription", .types = {"game::ResourceScope const *"}, .owned = true);
#undef CX_ROW

// Pushed as the base type the wrappers name.
game::Component* createSystem(ResourceScope* r, const std::string& type)
{
    return r->createSystem(type);
}

// createSystem is the one resource call that goes through an adapter written here, which fixes its
// result as game::Component*; the other create and get calls are bound as they are.
constexpr bind::BindingMethod scopeMethods[] = {
    {"createSystem", bind::fn<C, &createSystem, rsSystem>},
    {"createSpriteSheet", bind::fn<C, &ResourceScope::createSpriteSheet, rsSheet>},
    {"createBitmapFont", bind::fn<C, &ResourceScope::createBitmapFont, rsFont>},
    {"createAudioClip", bind::fn<C, &ResourceScope::createAudioClip, rsClip>},
    {"getSprite", bind::fn<C, &ResourceScope::getSprite, rsGetSprite>},
    {"getFont", bind::fn<C, &ResourceScope::getFont, rsGetFont>},
    {"getAudioClip", bind::fn<C, &ResourceScope::getAudioClip, rsGetClip>},
    {"deserialize", bind::fn<C, &deserialize<ResourceScope>, rsDeserialize>},
    {"serialize", bind::fn<C, &serialized<ResourceScope>, rsSerialize>},
    {"getDescription", bind::fn<C, &description<ResourceScope>, rsDescription>},
    {nullptr, nullptr},
};

// --- LuaSystemComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("LuaSystemComponent", name, method, __VA_ARGS__)
CX_ROW(lsDeserialize, "deserialize", .types = {"game::LuaSystemComponent *", "util::JSON const &"});
CX_ROW(lsSerialize, "serialize", .types = {"game::LuaSystemComponent const *"}, .owned = true);
CX_ROW(lsDescription, "getDescription", .types = {"game::LuaSystemComponent const *"}, .owned = true);
#undef CX_ROW

// Only saving, loading and describing are offered as methods. The system's events, such as
// LuaSystemComponent_UPDATE, are module variables defined in ComponentModule.cpp.
constexpr bind::BindingMethod luaSystemMethods[] = {
    {"deserialize", bind::fn<C, &deserialize<LuaSystemComponent>, lsDeserialize>},
    {"serialize", bind::fn<C, &serialized<LuaSystemComponent>, lsSerialize>},
    {"getDescription", bind::fn<C, &description<LuaSystemComponent>, lsDescription>},
    {nullptr, nullptr},
};

} // namespace

// The initialisers are positional: the name, a null slot, then constructor, destroy function,
// methods and attributes, with the list of base types in the last braces. This is the one class of
// the file with an attribute table; the others pass nullptr there.
bind::BindingClass stateClass = {"StateComponent",
                                 nullptr,
                                 bind::fn<C, &bind::make<StateComponent>, makeState>,
                                 &bind::destroy<StateComponent>,
                                 stateMethods,
                                 stateAttributes,
                                 {},
                                 {}};
// bind::overload takes types, hence bind::Fn here where the single constructors use the value
// bind::fn. A call without arguments belongs to make<TagComponent>, and new_TagComponent("player")
// to the version that takes a string.
bind::BindingClass tagClass = {"TagComponent",
                               nullptr,
                               bind::overload<newTag, bind::Fn<C, &bind::make<TagComponent>, makeTag>,
                                              bind::Fn<C, &bind::make<TagComponent, const std::string&>, makeTagText>>,
                               &bind::destroy<TagComponent>,
                               tagMethods,
                               nullptr,
                               {},
                               {}};
// make and destroy name the same class in each record, so that an object is released as the type
// it was created as.
bind::BindingClass tagSystemClass = {"TagSystemComponent",
                                     nullptr,
                                     bind::fn<C, &bind::make<TagSystemComponent>, makeTagSystem>,
                                     &bind::destroy<TagSystemComponent>,
                                     tagSystemMethods,
                                     nullptr,
                                     {},
                                     {}};
bind::BindingClass resourceScopeClass = {"ResourceScope",
                                         nullptr,
                                         bind::fn<C, &bind::make<ResourceScope>, makeScope>,
                                         &bind::destroy<ResourceScope>,
                                         scopeMethods,
                                         nullptr,
                                         {},
                                         {}};
bind::BindingClass luaSystemClass = {"LuaSystemComponent",
                                     nullptr,
                                     bind::fn<C, &bind::make<LuaSystemComponent>, makeLuaSystem>,
                                     &bind::destroy<LuaSystemComponent>,
                                     luaSystemMethods,
                                     nullptr,
                                     {},
                                     {}};

} // namespace distribution::component_module
