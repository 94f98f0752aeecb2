/*
 * Reads anchor keywords and shifts rectangles by them. A keyword sets one axis and leaves the
 * other, so a full anchor takes two calls. The shift puts the anchored point where the top left
 * corner was.
 */
#include "game/Anchor.h"

#include <cstring>

#include "lang/Exception.h"

namespace game {

void Anchor::fromString(const char* s)
{
    // Null or empty text keeps both axes.
    if (!s || !*s)
        return;
    struct Keyword
    {
        const char* text;
        int vertical; // -1: a horizontal keyword
        int horizontal;
    };
    static const Keyword keywords[] = {
        {"TOP", TOP, -1},       {"VCENTER", VCENTER, -1}, {"BOTTOM", BOTTOM, -1},
        {"BASELINE", BASELINE, -1}, {"VPIVOT", VPIVOT, -1}, {"LEFT", -1, LEFT},
        {"HCENTER", -1, HCENTER}, {"RIGHT", -1, RIGHT},   {"HPIVOT", -1, HPIVOT},
    };
    for (const Keyword& k : keywords) {
        // Case matters: "top" matches nothing and throws.
        if (std::strcmp(s, k.text) != 0)
            continue;
        if (k.vertical >= 0)
            v = static_cast<VAnchor>(k.vertical);
        else
            h = static_cast<HAnchor>(k.horizontal);
        return;
    }
    throw lang::Exception(lang::Format("Invalid anchor: {0}", s));
}

gr::Rect Anchor::offsetRect(const gr::Rect& r, int pivotX, int pivotY) const
{
    const int height = r.bottom() - r.top();
    const int width = r.right() - r.left();
    int dy = 0;
    switch (v) {
    case VCENTER: dy = height >> 1; break;
    case BOTTOM: dy = height; break;
    case BASELINE:
    case VPIVOT: dy = pivotY; break;
    default: break;
    }
    int dx = 0;
    switch (h) {
    case HCENTER: dx = width >> 1; break;
    case RIGHT: dx = width; break;
    case HPIVOT: dx = pivotX; break;
    default: break;
    }
    // With HCENTER and BOTTOM, (10, 20, 110, 60) has dx 50 and dy 40 and becomes (-40, -20, 60,
    // 20).
    return gr::Rect(r.left() - dx, r.top() - dy, r.right() - dx, r.bottom() - dy);
}

} // namespace game
