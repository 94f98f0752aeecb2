/*
 * Answers where entities will stand once the queued parent changes have run. queue() appends a
 * move to an entity's record and pop() takes off the oldest, while the newest one decides the
 * planned place: parentOf reads it, and m_children mirrors it from the parent's side. Entities
 * without a record are read from their live links. The one shared plan is reached through get(),
 * which first drops records made before the last clearing of the event queue.
 */
#include "game/TreePlan.h"

#include "game/Entity.h"
#include "lang/event.h"

#include <algorithm>

namespace game::detail {

TreePlan& TreePlan::get()
{
    static TreePlan plan;
    // Only this call syncs, so a reference kept across a clearing would go on showing the old
    // records.
    plan.sync();
    return plan;
}

void TreePlan::sync()
{
    const unsigned long clears = lang::event::detail::clearCount();
    if (clears == m_clears)
        return;
    m_records.clear();
    m_children.clear();
    m_clears = clears;
}

void TreePlan::index(Entity* entity, Entity* parent)
{
    if (parent)
        m_children[parent].insert(entity);
}

void TreePlan::unindex(Entity* entity, Entity* parent)
{
    if (!parent)
        return;
    auto it = m_children.find(parent);
    if (it == m_children.end())
        return;
    it->second.erase(entity);
    // An emptied set goes together with its key, so no pointer stays behind for a parent without
    // planned children.
    if (it->second.empty())
        m_children.erase(it);
}

bool TreePlan::moving(const Entity* entity) const
{
    return m_records.find(entity) != m_records.end();
}

void TreePlan::queue(Entity* entity, Entity* parent)
{
    std::vector<Move>& moves = m_records[entity].moves;
    // Only the newest move is indexed. Queued under A and then under B, the entity leaves the set
    // of A and joins that of B, though both moves stay in its record.
    if (!moves.empty())
        unindex(entity, moves.back().parent);
    moves.push_back(Move{parent});
    index(entity, parent);
}

TreePlan::Move* TreePlan::front(const Entity* entity)
{
    auto it = m_records.find(entity);
    // front() and back() are valid on any record found: queue() fills a record as it creates it,
    // and pop() erases it with its last move.
    return it == m_records.end() ? nullptr : &it->second.moves.front();
}

void TreePlan::pop(const Entity* entity)
{
    auto it = m_records.find(entity);
    if (it == m_records.end())
        return;
    std::vector<Move>& moves = it->second.moves;
    if (moves.size() > 1) {
        moves.erase(moves.begin());
        return;
    }
    unindex(const_cast<Entity*>(entity), moves.back().parent);
    m_records.erase(it);
}

Entity* TreePlan::parentOf(const Entity* entity)
{
    auto it = m_records.find(entity);
    return it == m_records.end() ? entity->parent() : it->second.moves.back().parent;
}

int TreePlan::depthOf(const Entity* entity, int limit)
{
    int n = 1;
    // With limit 3, a chain of five entities stops at the fourth and returns 4.
    for (const Entity* p = parentOf(entity); p; p = parentOf(p))
        if (++n > limit)
            return limit + 1;
    return n;
}

int TreePlan::heightOf(const Entity* entity, int limit)
{
    // Depth first over the children each entity will have: its children by the links
    // that stay, and those whose moves go under it.
    m_stack.clear();
    m_stack.emplace_back(entity, 1);
    int deepest = 1;
    while (!m_stack.empty()) {
        const auto [e, level] = m_stack.back();
        m_stack.pop_back();
        deepest = std::max(deepest, level);
        if (deepest > limit)
            return limit + 1;
        // Children with queued moves are left out here, because m_children supplies them under
        // their planned parent; otherwise they would count in both places.
        for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
            if (!moving(c))
                m_stack.emplace_back(c, level + 1);
        auto it = m_children.find(e);
        if (it != m_children.end())
            for (const Entity* c : it->second)
                m_stack.emplace_back(c, level + 1);
    }
    return deepest;
}

bool TreePlan::within(const Entity* entity, const Entity* top, int limit)
{
    int n = 0;
    // Tests entity and at most limit ancestors: with limit 2, n runs through 0, 1 and 2. A top
    // further up gives false.
    for (const Entity* e = entity; e && n <= limit; e = parentOf(e), ++n)
        if (e == top)
            return true;
    return false;
}

} // namespace game::detail
