/*
 * Computes intersection, bounding union, edge trimming and overlap of integer rectangles by
 * comparing edges, without checking for empty or inverted input.
 */
#include "gr/Rect.h"

#include <algorithm>

namespace gr {

Rect Rect::operator&(const Rect& o) const
{
    return Rect(std::max(m_left, o.m_left), std::max(m_top, o.m_top), std::min(m_right, o.m_right),
                std::min(m_bottom, o.m_bottom));
}

Rect Rect::operator|(const Rect& o) const
{
    return Rect(std::min(m_left, o.m_left), std::min(m_top, o.m_top), std::max(m_right, o.m_right),
                std::max(m_bottom, o.m_bottom));
}

Rect Rect::difference(const Rect& o) const
{
    // Tests read the original edges, so an earlier cut can't influence a later one. (0,0,10,10)
    // against (4,-1,20,11) moves only the right edge, giving (0,0,4,10).
    Rect r = *this;
    if (m_left < o.m_right && o.m_right < m_right)
        r.m_left = o.m_right;
    if (m_left < o.m_left && o.m_left < m_right)
        r.m_right = o.m_left;
    if (m_top < o.m_bottom && o.m_bottom < m_bottom)
        r.m_top = o.m_bottom;
    if (m_top < o.m_top && o.m_top < m_bottom)
        r.m_bottom = o.m_top;
    return r;
}

bool Rect::isOverlapping(const Rect& o) const
{
    // Strict comparisons: rectangles that merely share an edge don't overlap.
    return o.m_left < m_right && m_left < o.m_right && o.m_top < m_bottom && m_top < o.m_bottom;
}

} // namespace gr
