#pragma once

namespace gr {

// Integer rectangle; right and bottom are exclusive in the overlap test.
class Rect
{
public:
    Rect() : m_left(0), m_top(0), m_right(0), m_bottom(0) {}
    Rect(int width, int height) : m_left(0), m_top(0), m_right(width), m_bottom(height) {}
    Rect(int left, int top, int right, int bottom) : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

    int left() const { return m_left; }
    int top() const { return m_top; }
    int right() const { return m_right; }
    int bottom() const { return m_bottom; }

    Rect& setLeft(int v)
    {
        m_left = v;
        return *this;
    }
    Rect& setTop(int v)
    {
        m_top = v;
        return *this;
    }
    Rect& setRight(int v)
    {
        m_right = v;
        return *this;
    }
    Rect& setBottom(int v)
    {
        m_bottom = v;
        return *this;
    }

    bool operator==(const Rect& o) const
    {
        return m_left == o.m_left && m_top == o.m_top && m_right == o.m_right && m_bottom == o.m_bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    // Intersection; disjoint rectangles give an inverted result.
    Rect operator&(const Rect& o) const;
    Rect& operator&=(const Rect& o) { return *this = *this & o; }
    Rect operator|(const Rect& o) const;
    Rect& operator|=(const Rect& o) { return *this = *this | o; }

    // This rectangle with the edges that o cuts through moved to o's edges.
    Rect difference(const Rect& o) const;
    bool isOverlapping(const Rect& o) const;

private:
    int m_left, m_top, m_right, m_bottom;
};

} // namespace gr
