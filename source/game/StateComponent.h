#pragma once

#include "game/Component.h"
#include "game/EntityRef.h"
#include "game/ExclusiveStateMachine.h"
#include "lang/Identifier.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game {

// Gives its entity named states, one current, with per-state enter and exit events
// delivered through the event queue, and drives the per-frame update of its subtree.
class StateComponent : public Component
{
public:
    using Machine = ExclusiveStateMachine<lang::Identifier>;

    static const char* TYPE;
    // void (const std::string& name), bound to setState
    static int SET_STATE;
    // void (float dt), delivered below the entity
    static int UPDATE;
    // void (float dt), bound to propagateUpdate
    static int PROPAGATE_UPDATE;

    // Per state, with the state's interned name string as source.
    lang::event::SourcedEvent<void()> ENTER;
    lang::event::SourcedEvent<void()> EXIT;
    // (state name, "ENTER" or "EXIT") on the entity's components.
    lang::event::Event<void(const std::string&, const std::string&)> OBSERVE;

    StateComponent();
    ~StateComponent() override;

    // The first state added is current at once.
    void addState(const std::string& name);
    void setState(const std::string& name);
    // "" while there is no state.
    std::string getCurrentState() const;
    void listen(const std::string& state, const std::string& eventName, const std::function<void()>& callback);
    // A child entity named after the state, with a component of the type, lives while
    // the state is current.
    void setEntityState(const std::string& state, const std::string& componentType);

    void createStateEntity(const lang::Identifier& state, const std::string& componentType);
    // Every entity the state's entries made and that is still there leaves its parent.
    void destroyStateEntity(const lang::Identifier& state);
    void observe(const lang::Identifier& state, Machine::Event event);
    void postObserve(const lang::Identifier& state, Machine::Event event);

    void propagateUpdate(float dt);
    void propagateUpdateRecurse(Entity* entity, float dt);

    const char* type() const override;

private:
    std::function<void()> poster(const lang::Identifier& state, Machine::Event event);

    lang::event::Event<void(const lang::Identifier&, Machine::Event)> m_observerEvent;
    std::unique_ptr<Machine> m_stateMachine;
    std::vector<lang::Ptr<lang::event::Link>> m_links;
    // The state entities made and not yet removed, with their states.
    std::vector<std::pair<lang::Identifier, EntityRef>> m_stateEntities;
};

} // namespace game
