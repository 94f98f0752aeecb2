/*
 * Keeps a flat list of the renderables on accepted layers, sorted by the hierarchy positions of
 * their entities. attachEntity and detachEntity walk a subtree and hand each match to add or
 * remove, which find the place by binary search. Both lower m_stale, the first index whose stored
 * number may be wrong, and settle renumbers from there when getRenderables next reads the list.
 * The searches compare the entities' own hierarchy positions, not the stored numbers, so stale
 * numbers do not affect them.
 */
#include "game/RenderableArray.h"

#include "game/Entity.h"
#include "game/RenderableComponent.h"

#include <algorithm>

namespace game {

namespace {

const lang::Identifier& allLayers()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // source files are initialised.
    static const lang::Identifier id("ALL_LAYERS");
    return id;
}

} // namespace

RenderableArray::RenderableArray(const std::string& layer) : m_layers{lang::Identifier(layer)} {}

RenderableArray::~RenderableArray() = default;

bool RenderableArray::findLayer(const lang::Identifier& layer) const
{
    const lang::Identifier& all = allLayers();
    for (const lang::Identifier& l : m_layers)
        if (l == layer || l == all)
            return true;
    return false;
}

void RenderableArray::getRenderables(const std::vector<lang::Identifier>& layers, const RenderableArray& source)
{
    if (&layers != &m_layers)
        m_layers = layers;
    // Numbered before the copies, which keep the source's numbers, are appended.
    settle();
    for (const PositionedRenderable& entry : source.getRenderables())
        if (findLayer(entry.renderable->getLayer()))
            m_renderables.push_back(entry);
}

void RenderableArray::updatePositions(unsigned int from)
{
    for (size_t i = from; i < m_renderables.size(); ++i)
        m_renderables[i].position = static_cast<int>(i);
    // The mark goes only when this pass covered the whole stale tail. With m_stale 2 and from 5,
    // entries 2 to 4 still have old numbers, so it stays.
    if (from <= m_stale)
        m_stale = NONE;
}

void RenderableArray::settle() const noexcept
{
    if (m_stale == NONE)
        return;
    // After the last entry is removed m_stale equals the size, and the loop does nothing.
    for (size_t i = m_stale; i < m_renderables.size(); ++i)
        m_renderables[i].position = static_cast<int>(i);
    m_stale = NONE;
}

namespace {

// An entry without an entity comes before every position.
bool after(const RenderableArray::PositionedRenderable& entry, unsigned int position)
{
    const Entity* e = entry.renderable->getEntity();
    return e && e->getHierarchyPosition() > position;
}

} // namespace

unsigned int RenderableArray::getInsertPosition(Entity* entity) const
{
    // The entries are in hierarchy order, so the first later one is found by halving.
    const unsigned int position = entity->getHierarchyPosition();
    // Entries at the same position count as earlier, which keeps one entity's renderables in
    // arrival order: among positions 1, 3, 3, 7 a new 3 goes to index 3.
    auto it = std::partition_point(m_renderables.begin(), m_renderables.end(),
                                   [position](const PositionedRenderable& e) { return !after(e, position); });
    return static_cast<unsigned int>(it - m_renderables.begin());
}

void RenderableArray::insert(Entity* entity, RenderableComponent* renderable)
{
    const unsigned int at = getInsertPosition(entity);
    m_renderables.insert(m_renderables.begin() + at, PositionedRenderable{-1, renderable});
    // Every entry from the insertion point on has moved up by one; a lower mark from an earlier
    // change must survive, hence the minimum.
    m_stale = std::min<size_t>(m_stale, at);
}

void RenderableArray::add(RenderableComponent* renderable)
{
    // An entity is needed for the hierarchy position.
    if (findLayer(renderable->getLayer()) && renderable->getEntity())
        insert(renderable->getEntity(), renderable);
}

unsigned int RenderableArray::getRemovePosition(RenderableComponent* renderable) const
{
    // First among the entries of its entity's position; the walk is left for entries
    // out of order (a position that a script set, a camera's list sorted by depth).
    if (const Entity* entity = renderable->getEntity()) {
        const unsigned int position = entity->getHierarchyPosition();
        auto it = std::partition_point(m_renderables.begin(), m_renderables.end(), [position](const PositionedRenderable& e) {
            const Entity* other = e.renderable->getEntity();
            return !other || other->getHierarchyPosition() < position;
        });
        // Several renderables can share a position, so the pointer decides: among 1, 3, 3, 7 a
        // search for 3 checks indexes 1 and 2, then stops at 7.
        for (; it != m_renderables.end() && !after(*it, position); ++it)
            if (it->renderable == renderable)
                return static_cast<unsigned int>(it - m_renderables.begin());
    }
    for (size_t i = 0; i < m_renderables.size(); ++i)
        if (m_renderables[i].renderable == renderable)
            return static_cast<unsigned int>(i);
    // The size stands for "not listed"; remove tests for it before erasing.
    return static_cast<unsigned int>(m_renderables.size());
}

void RenderableArray::remove(RenderableComponent* renderable)
{
    const unsigned int at = getRemovePosition(renderable);
    if (at == m_renderables.size())
        return;
    m_renderables.erase(m_renderables.begin() + at);
    m_stale = std::min<size_t>(m_stale, at);
}

template <class F>
void RenderableArray::visitSubtree(Entity* entity, F&& f)
{
    for (Entity* e = entity; e;) {
        for (size_t i = 0; i < e->components().size(); ++i) {
            auto* renderable = dynamic_cast<RenderableComponent*>(e->components()[i].ptr());
            if (renderable && findLayer(renderable->getLayer()))
                f(renderable);
        }
        if (e->firstChild()) {
            e = e->firstChild();
            continue;
        }
        // Climbs until an ancestor has a next sibling, but not past the starting entity, whose own
        // siblings are outside the subtree.
        while (e && e != entity && !e->nextSibling())
            e = e->parent();
        e = (!e || e == entity) ? nullptr : e->nextSibling();
    }
}

void RenderableArray::attachEntity(Entity* entity)
{
    visitSubtree(entity, [this](RenderableComponent* r) { add(r); });
}

void RenderableArray::detachEntity(Entity* entity)
{
    visitSubtree(entity, [this](RenderableComponent* r) { remove(r); });
}

} // namespace game
