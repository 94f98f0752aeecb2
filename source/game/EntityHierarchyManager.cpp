/*
 * Keeps a flat list of entities in step with the tree, so that each one's place in depth-first
 * order is a plain number. Attaching finds the predecessor through the tree links, inserts behind
 * it, renumbers from there and then tells the listeners; the entity must therefore be linked into
 * the tree first. Detaching relies on the list and the stored positions instead of the links.
 */
#include "game/EntityHierarchyManager.h"

#include "game/Entity.h"
#include "game/EntityHierarchyListener.h"

#include <algorithm>

namespace game {

void EntityHierarchyManager::registerHierachyListener(EntityHierarchyListener* listener)
{
    m_listeners.push_back(listener);
}

void EntityHierarchyManager::unregisterHierachyListener(EntityHierarchyListener* listener)
{
    if (!listener)
        return;
    // Erasing here would shift later listeners under the running loop. If B in A, B, C removed
    // itself at index 1, C would slide into slot 1 and the loop would go on at 2, missing C.
    if (m_notifying > 0)
        std::replace(m_listeners.begin(), m_listeners.end(), listener, static_cast<EntityHierarchyListener*>(nullptr));
    else
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

template <class F>
void EntityHierarchyManager::notify(F&& f)
{
    struct Depth
    {
        EntityHierarchyManager& m;
        explicit Depth(EntityHierarchyManager& manager) : m(manager) { ++m.m_notifying; }
        ~Depth()
        {
            // Nested notices share the list, so the null slots go only when the outermost one
            // ends; being in a destructor, this also happens when a listener throws.
            if (--m.m_notifying == 0)
                std::erase(m.m_listeners, nullptr);
        }
    } depth(*this);
    for (size_t i = 0; i < m_listeners.size(); ++i)
        if (EntityHierarchyListener* listener = m_listeners[i])
            f(listener);
}

// With P over A and B, and C under A, stopping at B walks P, A, C and returns C. A null stop gives
// the last entity of the whole subtree.
Entity* EntityHierarchyManager::getLast(Entity* entity, Entity* stop)
{
    if (!entity || entity == stop)
        return entity;
    Entity* last = entity;
    Entity* current = entity;
    for (;;) {
        Entity* next = current->firstChild();
        if (!next) {
            // Climb to the nearest next sibling without leaving the subtree.
            Entity* up = current;
            while (up != entity && !up->nextSibling())
                up = up->parent();
            if (up == entity)
                return last;
            next = up->nextSibling();
        }
        if (next == stop)
            return last;
        last = current = next;
    }
}

Entity* EntityHierarchyManager::getPrevious(Entity* entity)
{
    if (Entity* sibling = entity->previousSibling())
        return getLast(sibling, entity);
    // Without a previous sibling, entity is the parent's first child, so the walk stops at once
    // and returns the parent.
    if (Entity* parent = entity->parent())
        return getLast(parent, entity);
    return nullptr;
}

bool EntityHierarchyManager::atPosition(const Entity* entity) const noexcept
{
    const unsigned int position = entity->getHierarchyPosition();
    return position < m_entities.size() && m_entities[position] == entity;
}

EntityHierarchyManager::EntityList::iterator EntityHierarchyManager::find(Entity* entity)
{
    // A listed entity's position is its index. The search is left for an entity listed
    // twice, and for a position that a script set.
    auto it = m_listed.find(entity);
    if (it == m_listed.end())
        return m_entities.end();
    // An entity listed at 2 and 5 stores 5, the number written last, while the first occurrence is
    // wanted; hence the count must be 1.
    if (it->second == 1 && atPosition(entity))
        return m_entities.begin() + entity->getHierarchyPosition();
    return std::find(m_entities.begin(), m_entities.end(), entity);
}

EntityHierarchyManager::EntityList::iterator EntityHierarchyManager::getInsertPosition(Entity* previous)
{
    auto it = find(previous);
    // A null or unlisted predecessor gives the end, so the entity is appended.
    return it == m_entities.end() ? it : it + 1;
}

EntityHierarchyManager::EntityList::iterator EntityHierarchyManager::getRemovePosition(Entity* entity)
{
    return find(entity);
}

void EntityHierarchyManager::setHierarchyPositions(unsigned int from)
{
    for (size_t i = from; i < m_entities.size(); ++i)
        m_entities[i]->setHierarchyPosition(static_cast<unsigned int>(i));
}

void EntityHierarchyManager::attachEntity(Entity* entity)
{
    Entity* previous = getPrevious(entity);
    auto position = getInsertPosition(previous);
    // Taken before the insert, which invalidates the iterator. In R, A, B, a new child of A goes
    // in at 2 and B is renumbered to 3.
    const auto index = static_cast<unsigned int>(position - m_entities.begin());
    m_entities.insert(position, entity);
    ++m_listed[entity];
    setHierarchyPositions(index);
    notify([entity](EntityHierarchyListener* l) { l->attachEntity(entity); });
}

void EntityHierarchyManager::detachEntity(Entity* entity)
{
    auto position = getRemovePosition(entity);
    // An entity that is not listed is ignored, and no listener is told.
    if (position == m_entities.end())
        return;
    const auto index = static_cast<unsigned int>(position - m_entities.begin());
    // Removes one occurrence of this entity alone; its descendants stay listed.
    m_entities.erase(position);
    auto listed = m_listed.find(entity);
    if (--listed->second == 0)
        m_listed.erase(listed);
    setHierarchyPositions(index);
    notify([entity](EntityHierarchyListener* l) { l->detachEntity(entity); });
}

} // namespace game
