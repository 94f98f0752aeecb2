/*
 * Binds the engine's components, and the systems that group them, to Lua. Member functions are
 * bound directly where their signature fits; free functions turn the property tables' references
 * into pointers and supply the argument that the short detachSystem call omits. The rows record
 * who keeps a result: property tables last for the run, while descriptions and serialized data
 * belong to the script. A system is itself a component, so its class adds two methods and names
 * Component as its base.
 */
#include "distribution/Game/Game.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::Component;
using game::SystemComponent;
using PropertyMap = lang::PropertyObject::PropertyMap;

// Turns the engine's reference into a pointer to the same table, with no copy. The call is an
// ordinary one, so a derived component that overrides it answers with its own table.
PropertyMap* getProperties(const Component* c)
{
    return &c->getProperties();
}

// The base class's own table, whatever the component's class.
PropertyMap* getPropertiesImpl(const Component* c)
{
    // The qualified name switches off virtual dispatch. Without it this would return the same
    // table as getProperties.
    return &c->lang::PropertyObject::getProperties();
}

// The bound member function always expects both arguments, so the call with a system alone passes
// true for the second one here.
void detachSystemNotifying(Component* c, SystemComponent* system)
{
    c->detachSystem(system, true);
}

// The row's fields are passed through as written, so a row can add marks after its types. The
// preprocessor splits the arguments at commas inside braces too, and __VA_ARGS__ puts them back
// together. Designated initializers must follow the order in which Row declares its fields, so
// .types comes before .lasting and .owned.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::Component::" method, .luaName = "Component_" method, __VA_ARGS__                              \
    }
CX_ROW(getPropertiesRow, "getProperties", .types = {"game::Component const *"}, .lasting = true);
CX_ROW(getPropertiesImplRow, "getPropertiesImpl", .types = {"game::Component const *"}, .lasting = true);
// This and serialize produce a value for the caller, so the script owns the result; getEntity and
// the tables above hand out something kept elsewhere.
CX_ROW(getDescription, "getDescription", .types = {"game::Component const *"}, .owned = true);
CX_ROW(serialize, "serialize", .types = {"game::Component const *"}, .owned = true);
CX_ROW(deserialize, "deserialize", .types = {"game::Component *", "util::JSON const &"});
CX_ROW(onAttach, "onAttach", .types = {"game::Component *"});
CX_ROW(onDetach, "onDetach", .types = {"game::Component *"});
CX_ROW(registerToSystem, "registerToSystem", .types = {"game::Component *", "std::string const &"});
// Counting the component itself, this form has two types and the next has three.
CX_ROW(detachSystemOne, "detachSystem", .types = {"game::Component *", "game::SystemComponent *"});
CX_ROW(detachSystemTwo, "detachSystem", .types = {"game::Component *", "game::SystemComponent *", "bool"});
CX_ROW(getEntity, "getEntity", .types = {"game::Component const *"});
CX_ROW(type, "type", .types = {"game::Component const *"});
CX_ROW(id, "id", .types = {"game::Component const *"});
#undef CX_ROW

// Lists the full form first and the short one second; both resolve to the same engine function,
// the short one by way of detachSystemNotifying.
constexpr bind::OverloadRow detachSystem{
    .luaName = "Component_detachSystem",
    .prototypes = {"game::Component::detachSystem(game::SystemComponent *,bool)",
                   "game::Component::detachSystem(game::SystemComponent *)"}};

constexpr bind::Row makeComponent{
    .native = "game::Component::Component", .luaName = "new_Component", .owned = true};
constexpr bind::Row makeSystem{
    .native = "game::SystemComponent::SystemComponent", .luaName = "new_SystemComponent", .owned = true};
// The system is the object and the component the argument, the reverse of detachSystem, where the
// component is the object.
constexpr bind::Row add{.native = "game::SystemComponent::add",
                        .luaName = "SystemComponent_add",
                        .types = {"game::SystemComponent *", "game::Component *"}};
constexpr bind::Row remove{.native = "game::SystemComponent::remove",
                           .luaName = "SystemComponent_remove",
                           .types = {"game::SystemComponent *", "game::Component *"}};

// The detachSystem candidates differ in argument count, so the optional bool decides which one
// runs.
constexpr bind::BindingMethod componentMethods[] = {
    {"getProperties", bind::fn<G, &getProperties, getPropertiesRow>},
    {"getPropertiesImpl", bind::fn<G, &getPropertiesImpl, getPropertiesImplRow>},
    {"getDescription", bind::fn<G, &Component::getDescription, getDescription>},
    {"serialize", bind::fn<G, &Component::serialize, serialize>},
    {"deserialize", bind::fn<G, &Component::deserialize, deserialize>},
    {"onAttach", bind::fn<G, &Component::onAttach, onAttach>},
    {"onDetach", bind::fn<G, &Component::onDetach, onDetach>},
    {"registerToSystem", bind::fn<G, &Component::registerToSystem, registerToSystem>},
    {"detachSystem", bind::overload<detachSystem, bind::Fn<G, &detachSystemNotifying, detachSystemOne>,
                                    bind::Fn<G, &Component::detachSystem, detachSystemTwo>>},
    {"getEntity", bind::fn<G, &Component::getEntity, getEntity>},
    {"type", bind::fn<G, &Component::type, type>},
    {"id", bind::fn<G, &Component::id, id>},
    {nullptr, nullptr},
};

constexpr bind::BindingMethod systemMethods[] = {
    {"add", bind::fn<G, &SystemComponent::add, add>},
    {"remove", bind::fn<G, &SystemComponent::remove, remove>},
    {nullptr, nullptr},
};

} // namespace

// Names both lang::PropertyObject and lang::Object as bases, so a component can be passed where
// either is expected.
bind::BindingClass componentClass = {"Component",
                                     nullptr,
                                     bind::fn<G, &bind::make<Component>, makeComponent>,
                                     &bind::destroy<Component>,
                                     componentMethods,
                                     nullptr,
                                     {},
                                     {"lang::PropertyObject *", "lang::Object *"}};

// The component methods are not repeated in systemMethods; the base entry is what ties a system to
// them.
bind::BindingClass systemComponentClass = {"SystemComponent",
                                           nullptr,
                                           bind::fn<G, &bind::make<SystemComponent>, makeSystem>,
                                           &bind::destroy<SystemComponent>,
                                           systemMethods,
                                           nullptr,
                                           {},
                                           {"game::Component *"}};

} // namespace distribution::game_module
