#pragma once

#include "gr/Rect.h"

namespace game {

// Which point of a sprite, text or rectangle sits at the drawing position.
class Anchor
{
public:
    enum VAnchor : int { TOP = 0, VCENTER = 1, BOTTOM = 2, BASELINE = 3, VPIVOT = 4 };
    enum HAnchor : int { LEFT = 0, HCENTER = 1, RIGHT = 2, HPIVOT = 3 };

    Anchor() : v(TOP), h(LEFT) {}
    Anchor(VAnchor v_) : v(v_), h(LEFT) {}
    Anchor(HAnchor h_) : v(TOP), h(h_) {}
    Anchor(VAnchor v_, HAnchor h_) : v(v_), h(h_) {}
    Anchor(HAnchor h_, VAnchor v_) : v(v_), h(h_) {}

    bool operator==(const Anchor& o) const { return v == o.v && h == o.h; }
    bool operator!=(const Anchor& o) const { return !(*this == o); }

    // Sets the one part that the keyword names; null or empty changes nothing.
    // Throws lang::Exception "Invalid anchor: {0}" for any other word.
    void fromString(const char* s);

    // r moved so that its anchored point lies where its top-left corner was.
    gr::Rect offsetRect(const gr::Rect& r, int pivotX = 0, int pivotY = 0) const;

    VAnchor v;
    HAnchor h;
};

inline Anchor operator+(Anchor::VAnchor v, Anchor::HAnchor h) { return Anchor(v, h); }
inline Anchor operator+(Anchor::HAnchor h, Anchor::VAnchor v) { return Anchor(v, h); }

} // namespace game
