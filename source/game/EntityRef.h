#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

namespace game {

class Entity;

namespace detail {

// Shared by an entity and the references to it; the entity clears it when it goes.
struct EntityPresence : public lang::Object
{
    explicit EntityPresence(Entity* e) noexcept : entity(e) {}

    Entity* entity;
    // Some script table holds the entity as a value: its going is announced.
    bool watched = false;
};

} // namespace detail

// Names an entity without keeping it alive: reads null once the entity is gone.
class EntityRef
{
public:
    EntityRef() noexcept = default;
    EntityRef(Entity* entity);

    EntityRef& operator=(Entity* entity);

    Entity* get() const noexcept { return m_presence ? m_presence->entity : nullptr; }
    operator Entity*() const noexcept { return get(); }
    Entity* operator->() const noexcept { return get(); }

    // Marks the entity so that its going is announced (Entity::EVENT_GONE).
    void watch() const noexcept
    {
        if (m_presence)
            m_presence->watched = true;
    }

    friend bool operator==(const EntityRef& a, const EntityRef& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const EntityRef& a, const Entity* b) noexcept { return a.get() == b; }
    // Exact for a plain pointer, which the built-in pointer comparison would otherwise tie.
    friend bool operator==(const EntityRef& a, Entity* b) noexcept { return a.get() == b; }

private:
    lang::Ptr<detail::EntityPresence> m_presence;
};

} // namespace game
