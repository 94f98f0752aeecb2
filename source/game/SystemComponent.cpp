#include "game/SystemComponent.h"

#include "game/Entity.h"
#include "game/EntityRef.h"
#include "game/host.h"
#include "lang/event.h"
#include "lang/log.h"

#include <algorithm>
#include <iterator>

namespace game {

int SystemComponent::UPDATE_INPUT = lang::event::detail::getNextID();
int SystemComponent::UPDATE_LOGIC = lang::event::detail::getNextID();
int SystemComponent::UPDATE_RENDER = lang::event::detail::getNextID();

SystemComponent::SystemComponent() = default;

SystemComponent::~SystemComponent()
{
    // Components let go below may take entities with them.
    m_goneLink = nullptr;
    if (!m_attachedComponents.empty())
        lang::log::log("SystemComponent", __FILE__, "~SystemComponent", __LINE__, 2,
                       "Destructing system with %u attached components, detaching...",
                       static_cast<unsigned>(m_attachedComponents.size()));
    for (size_t i = m_attachedComponents.size(); i-- > 0;)
        m_attachedComponents[i]->detachSystem(this, false);
    m_attachedComponents.clear();
}

void SystemComponent::add(Component* component)
{
    m_attachedComponents.emplace_back(component);
    ++m_listed[component];
    note(component, false);
}

void SystemComponent::noteAdded(Component* component)
{
    note(component, true);
}

void SystemComponent::forgetAdded()
{
    m_goneLink = nullptr;
    // Released after the record is empty: a component let go may take its entity with it.
    const auto held = std::move(m_byHand);
    m_byHand.clear();
}

void SystemComponent::note(Component* component, bool hold)
{
    const auto& registered = component->registeredSystems();
    const bool joined = std::any_of(registered.begin(), registered.end(),
                                    [this](const auto& entry) { return entry.second == this; });
    Entity* entity = component->getEntity();
    if (joined || !entity) {
        m_byHand.erase(component);
        return;
    }
    m_byHand[component] = hold ? lang::holdIfCounted(component) : lang::Ptr<Component>();
    EntityRef(entity).watch();
    if (!m_goneLink)
        m_goneLink = lang::event::listen(Entity::EVENT_GONE, [this](Entity*) { entityGone(); });
}

void SystemComponent::remove(Component* component)
{
    m_byHand.erase(component);
    auto listed = m_listed.find(component);
    if (listed == m_listed.end())
        return;
    // The count may be above what the list holds (a subclass erased some itself), never below.
    unsigned int left = listed->second;
    m_listed.erase(listed);
    for (size_t* next : m_steps) {
        size_t erasedBefore = 0;
        for (size_t i = 0; i < *next && i < m_attachedComponents.size(); ++i)
            erasedBefore += m_attachedComponents[i].ptr() == component ? 1 : 0;
        *next -= erasedBefore;
    }
    // The erased references are released only after the list is consistent again.
    // Each occurrence is erased where it is found: the tail moves as a block.
    std::vector<lang::Ptr<Component>> erased;
    auto same = [component](const lang::Ptr<Component>& c) { return c.ptr() == component; };
    for (auto it = std::find_if(m_attachedComponents.begin(), m_attachedComponents.end(), same);
         it != m_attachedComponents.end(); it = std::find_if(it, m_attachedComponents.end(), same)) {
        erased.push_back(std::move(*it));
        it = m_attachedComponents.erase(it);
        if (--left == 0)
            break;
    }
}

void SystemComponent::releasedByEntity(Component* component)
{
    std::vector<lang::Ptr<SystemComponent>> holding;
    for (const auto& [name, system] : host::getSystems())
        if (system && system->m_byHand.count(component))
            holding.push_back(system);
    for (const lang::Ptr<SystemComponent>& system : holding)
        system->remove(component);
}

void SystemComponent::entityGone()
{
    if (m_byHand.empty())
        return;
    // The gone entity's components read no entity by now. Released after the list is
    // consistent again; the base's own removal, as a subclass may be going.
    std::vector<lang::Ptr<Component>> gone;
    for (const lang::Ptr<Component>& c : m_attachedComponents)
        if (!c->getEntity() && m_byHand.count(c.ptr()))
            gone.push_back(c);
    std::vector<lang::Ptr<Component>> goneHeld;
    for (const auto& [component, held] : m_byHand)
        if (held && !held->getEntity())
            goneHeld.push_back(held);
    for (const lang::Ptr<Component>& c : gone)
        SystemComponent::remove(c.ptr());
    // Held ones only a system listing its own way has; it forgets them before it goes.
    for (const lang::Ptr<Component>& c : goneHeld)
        remove(c.ptr());
}

} // namespace game
