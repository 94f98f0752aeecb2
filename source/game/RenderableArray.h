#pragma once

#include "game/EntityHierarchyListener.h"
#include "lang/Identifier.h"

#include <string>
#include <vector>

namespace game {

class Entity;
class RenderableComponent;

// Renderables of some layers in hierarchy order; the renderables of one entity in
// the order they came. Nothing is owned.
class RenderableArray : public EntityHierarchyListener
{
public:
    struct PositionedRenderable
    {
        // The index in the array it was inserted into; copies keep the source's.
        int position;
        RenderableComponent* renderable;
    };

    using RenderableList = std::vector<PositionedRenderable>;

    explicit RenderableArray(const std::string& layer);
    virtual ~RenderableArray();

    // "ALL_LAYERS" in the list accepts every layer.
    bool findLayer(const lang::Identifier& layer) const;
    const std::vector<lang::Identifier>& getLayers() const noexcept { return m_layers; }

    RenderableList& getRenderables() noexcept
    {
        settle();
        return m_renderables;
    }
    const RenderableList& getRenderables() const noexcept
    {
        settle();
        return m_renderables;
    }
    // Takes layers and appends the accepted entries of source, in source order.
    void getRenderables(const std::vector<lang::Identifier>& layers, const RenderableArray& source);

    void clear() noexcept
    {
        m_renderables.clear();
        m_stale = NONE;
    }
    void updatePositions(unsigned int from);
    // The first entry whose entity comes later in the hierarchy than entity.
    unsigned int getInsertPosition(Entity* entity) const;
    void insert(Entity* entity, RenderableComponent* renderable);
    // Only a renderable of an accepted layer enters.
    void add(RenderableComponent* renderable);
    unsigned int getRemovePosition(RenderableComponent* renderable) const;
    void remove(RenderableComponent* renderable);

    // The entity's whole subtree, each accepted renderable added or removed.
    void attachEntity(Entity* entity) override;
    void detachEntity(Entity* entity) override;

private:
    template <class F>
    void visitSubtree(Entity* entity, F&& f);

    static constexpr size_t NONE = static_cast<size_t>(-1);
    // Numbers the entries from m_stale on, which insert and remove leave for the next
    // reader, so that a run of them renumbers the tail once.
    void settle() const noexcept;

    std::vector<lang::Identifier> m_layers;
    mutable RenderableList m_renderables;
    mutable size_t m_stale = NONE;
};

} // namespace game
