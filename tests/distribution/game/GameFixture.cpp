/*
 * Supplies a component with known properties, a small Lua module that exposes it, and the fixture
 * that opens the modules for the game tests. The probe module opens first, because its type record
 * exists only afterwards and Game installs item access on component classes that are already
 * there. The record is then entered in the process-wide map from short component names to types.
 * The fixture's destructor collects script objects, runs the event queue and empties that map, so
 * the next test starts afresh.
 */
#include "GameFixture.h"

#include "distribution/Lang/Lang.h"
#include "distribution/Math/Math.h"
#include "lang/event.h"

namespace gametest_bind {

// The part after "::" is the short name. It is the key a script uses in e.CameraComponent, and it
// matches the entry the fixture makes in componentBindingTypes().
const char* ProbeComponent::TYPE = "game::CameraComponent";

// Gives each property the default that the item tests read back. Those with a member argument live
// in that member; the ones without are held by name only.
ProbeComponent::ProbeComponent()
{
    registerProperty<std::string>("text", text, "abc", lang::Property<std::string>::Hook());
    registerProperty<lang::Identifier>("identifier", identifier, lang::Identifier("first"),
                                       lang::Property<lang::Identifier>::Hook());
    // An entity pointer that is null by default, so a test must set it before reading an entity
    // from it.
    registerProperty<game::Entity*>("target", target, nullptr, lang::Property<game::Entity*>::Hook());
    registerProperty<game::Anchor>("anchor", anchor, game::Anchor(), lang::Property<game::Anchor>::Hook());
    registerProperty<int>("count", count, 4, lang::Property<int>::Hook());
    registerProperty<float>("speed", speed, 1.5f, lang::Property<float>::Hook());
    // The item access has no conversion for bool, and this property lets the tests see how such a
    // type is treated.
    registerProperty<bool>("visible", visible, true, lang::Property<bool>::Hook());
    // Static wins over a dynamic property of the same name.
    registerProperty<std::string>("count", std::string("dynamic"));
    // No member backs this one, so it can be reached only through its name.
    registerProperty<float>("extra", 2.5f);
}

namespace {

// The class name is what puts the probe's metatable under "CameraComponent". The unset entries
// leave the class with no constructor, so probes reach scripts only by being pushed from C++.
bind::BindingClass probeClass = {"CameraComponent", nullptr, nullptr, nullptr, nullptr, nullptr, {}, {}};

// Lists the probe type with its class, and its bases without one. The casts let a probe be passed
// where a function wants one of those bases.
struct Probe
{
    using Types = bind::TypeTable<bind::Type<game::Component, "_p_game__Component", "game::Component *">,
                                  bind::Type<ProbeComponent, "_p_game__ProbeComponent", "game::ProbeComponent *",
                                             &probeClass>,
                                  bind::Type<lang::Object, "_p_lang__Object", "lang::Object *">,
                                  bind::Type<lang::PropertyObject, "_p_lang__PropertyObject",
                                             "lang::PropertyObject *">>;
    using Casts = bind::CastTable<bind::Cast<game::Component, ProbeComponent>,
                                  bind::Cast<lang::PropertyObject, ProbeComponent>,
                                  bind::Cast<lang::Object, ProbeComponent>>;
    static bind::BindingModule module;
};

// Has to be defined before the module below, which is built from it: within one source file,
// dynamic initialisation follows the order of definition.
bind::ModuleStorage<Probe::Types, Probe::Casts> storage;

} // namespace

bind::BindingModule Probe::module = storage.module("Probe", nullptr, nullptr, nullptr, "");

extern "C" int luaopen_Probe(lua_State* lua)
{
    return bind::bindOpenModule(lua, &Probe::module);
}

// Starts from an empty event queue, so events left over from an earlier test cannot reach this
// one.
GameScript::GameScript()
{
    lang::event::clearEvents();
    script.open(luaopen_Probe);
    // The record exists once its module has opened.
    distribution::componentBindingTypes()["CameraComponent"] = bind::record<Probe, ProbeComponent>();
    // Game comes last, after the probe's class and its map entry are in place.
    script.open(luaopen_Lang);
    script.open(luaopen_Math);
    script.open(luaopen_Game);
}

// This body runs before the script member is destroyed, so the Lua state is still open. Finalisers
// go first, then the events they may have queued, then whatever is left.
GameScript::~GameScript()
{
    script.collect();
    lang::event::process(0.f);
    lang::event::clearEvents();
    // The map outlives the fixture, so an entry left here would be seen by later tests.
    distribution::componentBindingTypes().clear();
}

// Separate from global() because the probe's record belongs to the Probe module and not to Game.
// The value is borrowed and must outlive its use by the script.
void GameScript::probeGlobal(const char* name, ProbeComponent* value)
{
    bind::bindPushPointer(script.L(), value, bind::record<Probe, ProbeComponent>(), 0);
    lua_setglobal(script.L(), name);
}

} // namespace gametest_bind
