#pragma once

#include "BindingFixture.h"
#include "distribution/Game/Game.h"
#include "game/Component.h"
#include "game/PropertyTypes.h"
#include "lang/Identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace gametest_bind {

// A component with one property of each type the item access handles, static ones and
// one dynamic, standing in for the Component module's classes until that module lands.
class ProbeComponent : public game::Component
{
public:
    static const char* TYPE;
    ProbeComponent();
    const char* type() const override { return TYPE; }

    lang::Property<std::string> text;
    lang::Property<lang::Identifier> identifier;
    lang::Property<game::Entity*> target;
    lang::Property<game::Anchor> anchor;
    lang::Property<int> count;
    lang::Property<float> speed;
    lang::Property<bool> visible;
};

extern "C" int luaopen_Probe(lua_State* lua);

// Lang, Math, the probe module (its class "CameraComponent" is the probe component's)
// and Game, in the engine's order.
class GameScript : public ::testing::Test
{
protected:
    GameScript();
    ~GameScript() override;

    // Pushes a native value as the module would, borrowed, into the global name.
    template <class T>
    void global(const char* name, T* value)
    {
        bind::bindPushPointer(script.L(), bind::toVoid(value),
                              bind::record<distribution::game_module::Game, T>(), 0);
        lua_setglobal(script.L(), name);
    }
    void probeGlobal(const char* name, ProbeComponent* value);

    bindtest::Script script;
};

} // namespace gametest_bind
