/*
 * Groups sprites at offsets from one origin and draws them as a unit. Adding or removing an entry
 * recomputes the cached box and pivot, which draw() uses to turn an anchor into the origin's
 * position. Code that changes an entry through getSpriteEntry() has to call calculateBounds()
 * itself.
 */
#include "game/CompoSprite.h"

#include "gr/Context.h"
#include "gr/RenderState2D.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

CompoSprite::CompoSprite() = default;

CompoSprite::~CompoSprite() = default;

void CompoSprite::addSprite(const std::string& name, float x, float y, Sprite* sprite)
{
    Entry e;
    e.name = name;
    e.sprite = sprite;
    e.x = x;
    e.y = y;
    e.spriteRef = sprite;
    // A null sprite still takes an index, but the bounds and drawing skip it.
    e.sheet = sprite ? sprite->getSheet() : nullptr;
    entries.push_back(std::move(e));
    calculateBounds();
}

void CompoSprite::removeSprite(int index)
{
    if (index < 0 || index >= getSpriteCount())
        return;
    entries.erase(entries.begin() + index);
    calculateBounds();
}

CompoSprite::Entry* CompoSprite::getSpriteEntry(int index)
{
    if (index < 0 || index >= getSpriteCount())
        return nullptr;
    // Points into the vector, so adding or removing a sprite can invalidate it.
    return &entries[size_t(index)];
}

namespace {

// Truncation toward zero, held inside int.
int64_t truncated(float v)
{
    // Written as negated comparisons so that NaN lands here and becomes 0. In range, -2.7 gives
    // -2.
    if (!(v > float(INT_MIN)))
        return v != v ? 0 : INT_MIN;
    if (!(v < float(INT_MAX)))
        return INT_MAX;
    return int64_t(v);
}

} // namespace

void CompoSprite::calculateBounds()
{
    const Entry* withSprite = nullptr;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const Entry& e : entries) {
        if (!e.sprite)
            continue;
        withSprite = &e;
        const int64_t ex = truncated(e.x), ey = truncated(e.y);
        const Sprite& s = *e.sprite;
        minX = std::min(minX, ex - s.getPivotX());
        minY = std::min(minY, ey - s.getPivotY());
        maxX = std::max(maxX, ex + s.getWidth() - s.getPivotX());
        maxY = std::max(maxY, ey + s.getHeight() - s.getPivotY());
    }
    if (!withSprite) {
        width = height = pivotX = pivotY = 0;
        return;
    }
    width = int(maxX - minX);
    height = int(maxY - minY);
    // The pivot is the origin measured from the box's left edge. One 10 wide sprite with pivot 5
    // placed at x = 20 spans 15 to 25, giving width 10 and pivotX -15.
    pivotX = int(-minX);
    pivotY = int(-minY);
}

void CompoSprite::draw(gr::Context* context, float x, float y, Anchor anchor) const
{
    switch (anchor.v) {
    case Anchor::TOP: y += float(pivotY); break;
    case Anchor::VCENTER: y += float(pivotY - (height >> 1)); break;
    case Anchor::BOTTOM: y += float(pivotY - height); break;
    default: break;
    }
    // Moves x from the anchor to the origin. With width 10, pivotX 4 and x = 100, LEFT gives 104,
    // HCENTER 99 and RIGHT 94.
    switch (anchor.h) {
    case Anchor::LEFT: x += float(pivotX); break;
    case Anchor::HCENTER: x += float(pivotX - (width >> 1)); break;
    case Anchor::RIGHT: x += float(pivotX - width); break;
    default: break;
    }
    const Anchor atPivot(Anchor::VPIVOT, Anchor::HPIVOT);
    gr::RenderState2D& state = context->getRenderState2D();
    if (state.rotationAngle == 0.f) {
        for (const Entry& e : entries)
            if (e.sprite)
                e.sprite->draw(context, x + e.x, y + e.y, atPivot);
        return;
    }
    // The rotation part holds cos in m00 and sin in m01.
    const float c = state.rotationMatrix.m00;
    const float s = state.rotationMatrix.m01;
    const math::float2 pivot = state.pivot;
    for (const Entry& e : entries) {
        if (!e.sprite)
            continue;
        state.pivot = math::float2(float(e.sprite->getPivotX()), float(e.sprite->getPivotY()));
        // Turns the offset about the origin: with c = 0 and s = 1, an entry at (10, 0) draws at
        // (x, y + 10).
        e.sprite->draw(context, x + c * e.x - s * e.y, y + s * e.x + c * e.y, atPivot);
    }
    // The loop overwrote the pivot in the shared state, so the caller's value is put back.
    state.pivot = pivot;
}

} // namespace game
