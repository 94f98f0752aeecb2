/*
 * Exposes game::Entity to Lua as the class Entity. Constant rows hold the names and argument types
 * of the calls as text, small wrappers adapt the calls whose C++ form does not fit directly, and
 * the methods table joins a Lua name to a function and its row, or to two such pairs where a name
 * has a short and a long form. entityClass ties constructor, destructor and table together and is
 * the one object here outside the unnamed namespace. A new method needs a row, a table entry and,
 * where the signature calls for it, a wrapper.
 */
#include "distribution/Game/Game.h"
#include "game/EntityEventComponent.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::Entity;

// The script may leave the flags out; this supplies 0, so serialize() and serialize(0) from Lua
// end in the same call.
util::JSON serialize0(const Entity* e)
{
    return e->serialize(0);
}

util::JSON serialize1(const Entity* e, int flags)
{
    return e->serialize(flags);
}

// A member pointer carries no default argument, so the short Lua form needs a function that passes
// the null second entity itself. The long form binds Entity::addChild directly, and its row lets
// that argument be null.
void addChild1(Entity* e, Entity* child)
{
    e->addChild(child, nullptr);
}

void setParent1(Entity* e, Entity* parent)
{
    e->setParent(parent, nullptr);
}

// The entity's own list, borrowed: a script changes it in place.
ComponentVector* components(const Entity* e)
{
    // Returning the address and not a copy is what lets the push_back in registerHandler reach the
    // entity itself.
    return const_cast<ComponentVector*>(&e->components());
}

// Gives the entity an event component, at most one; the texts are not used.
void registerHandler(Entity* e, const char* event, const char* function)
{
    // An entity that already has the component skips the block, so a second call registers on the
    // same component.
    game::EntityEventComponent* events = e->getComponent<game::EntityEventComponent>();
    if (!events) {
        lang::Ptr<game::Component> made(new game::EntityEventComponent(e));
        made->initialize(e);
        // The component enters the list only after initialize has returned. The list entry also
        // keeps events usable below, once made has gone out of scope at the end of this block.
        components(e)->push_back(made);
        events = static_cast<game::EntityEventComponent*>(made.ptr());
        // attachBase runs only for a component made just now, and only if the entity hangs in the
        // tree under the host's root.
        if (e->root() == host::getEntityRoot())
            events->attachBase();
    }
    events->registerLuaHandler(event, function);
}

// The id selects the operation; the template argument fixes its signature, which has to agree with
// the event type spelled out in callRow.
void call(Entity* e, const TextEvent& event, const std::string& text)
{
    e->callComponents<void(const std::string&)>(event.id(), text);
}

// Adjacent string literals are joined, so method must be a literal: "name" gives
// "game::Entity::name" and "Entity_name". Designated initializers must follow declaration order,
// so types comes before owned, view and nullable.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::Entity::" method, .luaName = "Entity_" method, __VA_ARGS__                                    \
    }
CX_ROW(getDescription, "getDescription", .types = {"game::Entity const *"}, .owned = true);
// Both serialize rows are owned because their wrappers return a fresh JSON value.
CX_ROW(serializeNone, "serialize", .types = {"game::Entity const *"}, .owned = true);
CX_ROW(serializeFlags, "serialize", .types = {"game::Entity const *", "int"}, .owned = true);
CX_ROW(deserialize, "deserialize", .types = {"game::Entity *", "util::JSON const &"});
CX_ROW(setName, "setName", .types = {"game::Entity *", "std::string const &"});
CX_ROW(name, "name", .types = {"game::Entity const *"});
CX_ROW(id, "id", .types = {"game::Entity const *"});
CX_ROW(addComponent, "addComponent", .types = {"game::Entity *", "game::Component *"});
CX_ROW(removeComponent, "removeComponent", .types = {"game::Entity *", "game::Component *"});
// The suffix avoids a clash with the function components above. That function returns a pointer
// into the entity, so the row says view and not owned.
CX_ROW(componentsRow, "components", .types = {"game::Entity const *"}, .view = true);
CX_ROW(addChildOne, "addChild", .types = {"game::Entity *", "game::Entity *"});
// nullable is a bit mask over types, with bit 0 for the entity itself: 0b100 is bit 2, so the last
// entity may be null but the child may not.
CX_ROW(addChildTwo, "addChild", .types = {"game::Entity *", "game::Entity *", "game::Entity *"}, .nullable = 0b100);
CX_ROW(setParentOne, "setParent", .types = {"game::Entity *", "game::Entity *"});
CX_ROW(setParentTwo, "setParent", .types = {"game::Entity *", "game::Entity *", "game::Entity *"},
       .nullable = 0b100);
CX_ROW(detachFromParent, "detachFromParent", .types = {"game::Entity *"});
CX_ROW(parent, "parent", .types = {"game::Entity const *"});
CX_ROW(firstChild, "firstChild", .types = {"game::Entity const *"});
CX_ROW(nextSibling, "nextSibling", .types = {"game::Entity const *"});
CX_ROW(previousSibling, "previousSibling", .types = {"game::Entity const *"});
CX_ROW(root, "root", .types = {"game::Entity const *"});
// 0b10 is bit 1: the entity asked about may be null, the one being asked may not.
CX_ROW(isParent, "isParent", .types = {"game::Entity const *", "game::Entity const *"}, .nullable = 0b10);
CX_ROW(findEntityByName, "findEntityByName", .types = {"game::Entity const *", "std::string const &"});
CX_ROW(findEntityById, "findEntityById", .types = {"game::Entity const *", "int"});
CX_ROW(setTransform, "setTransform", .types = {"game::Entity *", "math::Transform const &"});
CX_ROW(setWorldTransform, "setWorldTransform", .types = {"game::Entity *", "math::Transform const &"});
CX_ROW(getTransform, "getTransform", .types = {"game::Entity const *"}, .view = true);
CX_ROW(getWorldTransform, "getWorldTransform", .types = {"game::Entity const *"}, .view = true);
CX_ROW(setHierarchyPosition, "setHierarchyPosition", .types = {"game::Entity *", "unsigned int"});
CX_ROW(getHierarchyPosition, "getHierarchyPosition", .types = {"game::Entity *"});
// 0b110 sets bits 1 and 2, so either text may arrive as null.
CX_ROW(registerHandlerRow, "registerHandler", .types = {"game::Entity *", "char const *", "char const *"},
       .nullable = 0b110);
CX_ROW(callRow, "call",
       .types = {"game::Entity *", "lang::event::Event< void (std::string const &) > const &", "std::string const &"});
#undef CX_ROW

constexpr bind::Row makeNone{.native = "game::Entity::Entity", .luaName = "new_Entity", .owned = true};
constexpr bind::Row makeNamed{
    .native = "game::Entity::Entity", .luaName = "new_Entity", .types = {"std::string const &"}, .owned = true};
// The prototype texts put the longer form first, while the candidates in entityClass start with
// the shorter one. A new form has to be added in both places.
constexpr bind::OverloadRow construct{
    .luaName = "new_Entity",
    .prototypes = {"game::Entity::Entity(std::string const &)", "game::Entity::Entity()"}};
constexpr bind::OverloadRow serialize{
    .luaName = "Entity_serialize", .prototypes = {"game::Entity::serialize(int) const", "game::Entity::serialize() const"}};
constexpr bind::OverloadRow addChild{.luaName = "Entity_addChild",
                                     .prototypes = {"game::Entity::addChild(game::Entity *,game::Entity *)",
                                                    "game::Entity::addChild(game::Entity *)"}};
constexpr bind::OverloadRow setParent{.luaName = "Entity_setParent",
                                      .prototypes = {"game::Entity::setParent(game::Entity *,game::Entity *)",
                                                     "game::Entity::setParent(game::Entity *)"}};

// The address of a constructor cannot be taken, so plain functions stand in for the two forms.
// Their new is why the rows are owned.
Entity* makeEmpty()
{
    return new Entity();
}

Entity* makeWithName(const std::string& name)
{
    return new Entity(name);
}

// The null pair at the end closes the table, so new entries go before it.
constexpr bind::BindingMethod methods[] = {
    {"getDescription", bind::fn<G, &Entity::getDescription, getDescription>},
    {"serialize", bind::overload<serialize, bind::Fn<G, &serialize0, serializeNone>,
                                 bind::Fn<G, &serialize1, serializeFlags>>},
    {"deserialize", bind::fn<G, &Entity::deserialize, deserialize>},
    {"setName", bind::fn<G, &Entity::setName, setName>},
    {"name", bind::fn<G, &Entity::name, name>},
    {"id", bind::fn<G, &Entity::id, id>},
    {"addComponent", bind::fn<G, &Entity::addComponent, addComponent>},
    {"removeComponent", bind::fn<G, &Entity::removeComponent, removeComponent>},
    {"components", bind::fn<G, &components, componentsRow>},
    {"addChild",
     bind::overload<addChild, bind::Fn<G, &addChild1, addChildOne>, bind::Fn<G, &Entity::addChild, addChildTwo>>},
    {"setParent",
     bind::overload<setParent, bind::Fn<G, &setParent1, setParentOne>, bind::Fn<G, &Entity::setParent, setParentTwo>>},
    {"detachFromParent", bind::fn<G, &Entity::detachFromParent, detachFromParent>},
    {"parent", bind::fn<G, &Entity::parent, parent>},
    {"firstChild", bind::fn<G, &Entity::firstChild, firstChild>},
    {"nextSibling", bind::fn<G, &Entity::nextSibling, nextSibling>},
    {"previousSibling", bind::fn<G, &Entity::previousSibling, previousSibling>},
    {"root", bind::fn<G, &Entity::root, root>},
    {"isParent", bind::fn<G, &Entity::isParent, isParent>},
    {"findEntityByName", bind::fn<G, &Entity::findEntityByName, findEntityByName>},
    {"findEntityById", bind::fn<G, &Entity::findEntityById, findEntityById>},
    {"setTransform", bind::fn<G, &Entity::setTransform, setTransform>},
    {"setWorldTransform", bind::fn<G, &Entity::setWorldTransform, setWorldTransform>},
    {"getTransform", bind::fn<G, &Entity::getTransform, getTransform>},
    {"getWorldTransform", bind::fn<G, &Entity::getWorldTransform, getWorldTransform>},
    {"setHierarchyPosition", bind::fn<G, &Entity::setHierarchyPosition, setHierarchyPosition>},
    {"getHierarchyPosition", bind::fn<G, &Entity::getHierarchyPosition, getHierarchyPosition>},
    {"registerHandler", bind::fn<G, &registerHandler, registerHandlerRow>},
    {"call", bind::fn<G, &call, callRow>},
    {nullptr, nullptr},
};

} // namespace

// Fields are given by position, so the null ones must keep their places. The last list names the
// base type.
bind::BindingClass entityClass = {"Entity",
                                  nullptr,
                                  bind::overload<construct, bind::Fn<G, &makeEmpty, makeNone>,
                                                 bind::Fn<G, &makeWithName, makeNamed>>,
                                  &bind::destroy<Entity>,
                                  methods,
                                  nullptr,
                                  {},
                                  {"lang::Object *"}};

} // namespace distribution::game_module
