#pragma once

#include "game/Component.h"
#include "game/SceneScope.h"
#include "game/SystemComponent.h"
#include "lang/Factory.h"
#include "lang/FastDelegate.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

struct lua_State;

namespace gr {
class Context;
}

namespace game {
class Entity;
class EntityHierarchyManager;
class CameraManager;
} // namespace game

// The one scene of the process: context, live root, hierarchy order, game states,
// named systems, the component factory and the Lua binding open functions.
namespace host {

using ComponentCreator = lang::FastDelegate0<lang::Ptr<game::Component>>;
using ComponentFactory = lang::Factory<lang::Ptr<game::Component>, std::string, ComponentCreator>;
using BindingInitFunc = int (*)(lua_State*);
using SystemMap = std::map<std::string, lang::Ptr<game::SystemComponent>>;

gr::Context* getContext();
game::Entity* getEntityRoot();
game::EntityHierarchyManager* getEntityHierarchyManager();
// Lives as long as the process, so cameras may leave it at any time.
game::CameraManager* getCameraManager();

// The top of the stack; logs and gives null when it is empty.
game::Entity* getGameState();
void pushGameState(game::Entity* state);
// Only the top can be popped.
void popGameState(game::Entity* state);

// The first system of a name stays; a null system is refused.
void addSystem(const std::string& name, game::SystemComponent* system);
game::SystemComponent* getSystem(const std::string& name);
// In ascending name order, the order of the frame phases.
SystemMap& getSystems();

ComponentFactory& getComponentFactory();

// Registration number to function, in the order of the latest registrations.
std::map<int, BindingInitFunc> getBindingInitFunctions();

// Detaches and drops the live tree, the systems and the game states. Asked for while
// the scene runs (see SceneScope), it waits until the outermost scope closes.
void reset();


namespace detail {

void setContext(gr::Context* context);
// The old tree gets the detach cascade, the new one the attach cascade; nothing is relinked.
// Refused while the scene runs: the running code walks the tree it would release.
void setRootEntity(game::Entity* root);
// A function already recorded moves to the end.
void addBindingInitFunc(BindingInitFunc func);

} // namespace detail

} // namespace host
