/*
 * Keeps the named states of one entity in a state machine that is made by the first addState;
 * until then setState, listen and setEntityState do nothing. A transition is not acted on at once:
 * the machine's callbacks post events, and the queue later runs the listeners, the state entities
 * and the OBSERVE delegates. Code on the far side of the queue therefore reads the entity again,
 * as it may have gone by then. Separately, propagateUpdate walks the entities below the owner and
 * hands them UPDATE.
 */
#include "game/StateComponent.h"

#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lang/Exception.h"
#include "lang/log.h"

namespace game {

const char* StateComponent::TYPE;
int StateComponent::SET_STATE;
int StateComponent::UPDATE;
int StateComponent::PROPAGATE_UPDATE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new StateComponent());
}

// Runs while statics are initialised. The constructor binds its delegates under these ids, so a
// component built earlier would bind them under 0.
const bool s_registered = [] {
    detail::printLoadingComponent(StateComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    host::getComponentFactory().registerCreator("game::StateComponent", host::ComponentCreator(&create));
    StateComponent::TYPE = "game::StateComponent";
    StateComponent::SET_STATE = lang::event::detail::getNextID();
    StateComponent::UPDATE = lang::event::detail::getNextID();
    StateComponent::PROPAGATE_UPDATE = lang::event::detail::getNextID();
    return true;
}();

} // namespace

StateComponent::StateComponent()
{
    addDelegate(SET_STATE, lang::FastDelegate1<const std::string&>(this, &StateComponent::setState));
    addDelegate(PROPAGATE_UPDATE, lang::FastDelegate1<float>(this, &StateComponent::propagateUpdate));
    // Second half of the route that observe starts: it posts m_observerEvent, and the queue brings
    // state and event here.
    m_links.push_back(lang::event::listen(m_observerEvent, [this](const lang::Identifier& state, Machine::Event e) {
        postObserve(state, e);
    }));
}

StateComponent::~StateComponent()
{
    // The machine's observer and the links' callbacks capture this. Left to the members' own
    // destruction, m_stateEntities would go before the links whose callbacks use it.
    m_stateMachine.reset();
    m_links.clear();
}

void StateComponent::addState(const std::string& name)
{
    const lang::Identifier id(name);
    if (m_stateMachine) {
        m_stateMachine->insertState(id);
        return;
    }
    // The first state goes in through the constructor and the observer is set only afterwards, so
    // making the machine reports nothing to observe.
    m_stateMachine = std::make_unique<Machine>(id);
    m_stateMachine->setObserver([this](const lang::Identifier& state, Machine::Event e) { observe(state, e); });
}

void StateComponent::setState(const std::string& name)
{
    if (!m_stateMachine)
        return;
    if (!m_stateMachine->setState(lang::Identifier(name)))
        lang::log::log("", __FILE__, "setState", __LINE__, 2,
                       "Entity[%s].StateComponent::setState( %s ) - Target state does not exist.",
                       getEntity() ? getEntity()->name().c_str() : "", name.c_str());
}

std::string StateComponent::getCurrentState() const
{
    return m_stateMachine ? m_stateMachine->getCurrentState().name() : std::string();
}

std::function<void()> StateComponent::poster(const lang::Identifier& state, Machine::Event event)
{
    // The source is the address of the interned name, which outlasts the Identifier passed in.
    // Listeners must build their target from the same address to match. The closure keeps its own
    // copy of target.
    const lang::event::SourcedEvent<void()> target(event == Machine::ENTER ? ENTER : EXIT, &state.name());
    return [target] { lang::event::post(target); };
}

void StateComponent::listen(const std::string& state, const std::string& eventName,
                            const std::function<void()>& callback)
{
    if (!m_stateMachine)
        return;
    const lang::Identifier id(state);
    const Machine::Event event = Machine::getEvent(eventName);
    // Two halves are joined here: the machine runs the poster on the transition, and the link
    // below runs the callback when the queue delivers that event.
    m_stateMachine->registerListener(id, event, poster(id, event));
    const lang::event::SourcedEvent<void()> target(event == Machine::ENTER ? ENTER : EXIT, &id.name());
    // The queue runs it, so a reset it asks for waits until it has returned.
    m_links.push_back(lang::event::listen(target, [callback] {
        host::SceneScope scope;
        callback();
        scope.close();
    }));
}

void StateComponent::setEntityState(const std::string& state, const std::string& componentType)
{
    if (!m_stateMachine)
        return;
    const lang::Identifier id(state);
    // Both directions are registered, since the entity made on ENTER is taken away by the EXIT
    // listener. The closures copy id and componentType because they run long after this call.
    m_stateMachine->registerListener(id, Machine::ENTER, poster(id, Machine::ENTER));
    m_stateMachine->registerListener(id, Machine::EXIT, poster(id, Machine::EXIT));
    m_links.push_back(lang::event::listen(lang::event::SourcedEvent<void()>(ENTER, &id.name()),
                                          [this, id, componentType] { createStateEntity(id, componentType); }));
    m_links.push_back(lang::event::listen(lang::event::SourcedEvent<void()>(EXIT, &id.name()),
                                          [this, id] { destroyStateEntity(id); }));
}

void StateComponent::createStateEntity(const lang::Identifier& state, const std::string& componentType)
{
    Entity* owner = getEntity();
    if (!owner)
        return;
    // This Ptr holds the new entity until addChild has given it a parent; on a refusal it lets the
    // entity go again.
    const lang::Ptr<Entity> entity(new Entity(state.name()));
    // Run by the queue: a refusal is logged, and the state stays entered without it.
    try {
        owner->addChild(entity.ptr());
    } catch (const lang::Exception& e) {
        lang::log::log("", __FILE__, "createStateEntity", __LINE__, 2, "Entity[%s].StateComponent: no entity for state %s: %s",
                       owner->name().c_str(), state.name().c_str(), e.what());
        return;
    }
    // A null component still leaves the bare entity attached and recorded, so leaving the state
    // removes it.
    const lang::Ptr<Component> component = host::getComponentFactory().create(componentType);
    if (component)
        entity->addComponent(component.ptr());
    // References whose entity has gone by another way read null; dropping them here keeps the list
    // from growing with each entry of a state.
    std::erase_if(m_stateEntities, [](const auto& made) { return !made.second.get(); });
    m_stateEntities.emplace_back(state, entity.ptr());
}

void StateComponent::destroyStateEntity(const lang::Identifier& state)
{
    // By identity, not by name: two entries of one state made two entities, and the
    // queued detach of the first would otherwise be asked for twice.
    for (auto it = m_stateEntities.begin(); it != m_stateEntities.end();) {
        if (!(it->first == state)) {
            ++it;
            continue;
        }
        // Null when the entity went before its state was left; the record is erased either way.
        if (Entity* made = it->second.get())
            made->detachFromParent();
        it = m_stateEntities.erase(it);
    }
}

void StateComponent::observe(const lang::Identifier& state, Machine::Event event)
{
    // Posted rather than called, so components hear of the change from the queue and not in the
    // middle of setState.
    lang::event::post(m_observerEvent, state, event);
}

void StateComponent::postObserve(const lang::Identifier& state, Machine::Event event)
{
    const Entity* entity = getEntity();
    if (!entity)
        return;
    host::SceneScope scope;
    const std::string eventName = Machine::getEventName(event);
    entity->callComponents<void(const std::string&, const std::string&)>(OBSERVE.id(), state.name(), eventName);
    scope.close();
}

namespace {

// Runs step on each child of parent in turn. The child and the one after it are held
// while step runs scripts; a child that left meanwhile has no siblings any more, so
// the walk goes on with the one that followed it, if that one is still a child.
template <class F>
void forEachChild(Entity* parent, F&& step)
{
    lang::Ptr<Entity> child = parent->firstChild();
    while (child) {
        const lang::Ptr<Entity> next = child->nextSibling();
        step(child.ptr());
        // The sibling is read after step, so a child inserted right behind this one is still
        // visited. With children A, B, C: if step removes A, the walk goes on at B; if it removes
        // A and B, it ends there.
        if (child->parent() == parent)
            child = child->nextSibling();
        else
            child = next && next->parent() == parent ? next : nullptr;
    }
}

} // namespace

void StateComponent::propagateUpdate(float dt)
{
    const lang::Ptr<Entity> entity = getEntity();
    if (!entity)
        return;
    // Deepest first: everything below a child is updated before the child itself. The owner's own
    // components get no UPDATE from here.
    forEachChild(entity.ptr(), [this, dt](Entity* child) {
        propagateUpdateRecurse(child, dt);
        child->callComponents<void(float)>(UPDATE, dt);
    });
}

void StateComponent::propagateUpdateRecurse(Entity* entity, float dt)
{
    if (!entity)
        return;
    forEachChild(entity, [this, dt](Entity* c) {
        // A nested StateComponent takes over its subtree through its own propagateUpdate, so this
        // walk stops there and nothing below is updated twice. The entity c gets no UPDATE from
        // this walk either. The Ptr keeps the component alive while scripts run.
        if (StateComponent* nested = c->getComponent<StateComponent>()) {
            const lang::Ptr<Component> held(nested);
            nested->call<void(float)>(PROPAGATE_UPDATE, dt);
            return;
        }
        propagateUpdateRecurse(c, dt);
        c->callComponents<void(float)>(UPDATE, dt);
    });
}

const char* StateComponent::type() const
{
    return TYPE;
}

} // namespace game
