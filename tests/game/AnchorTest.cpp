/*
 * Checks how one part of an anchor is set from a word while the other is kept, and how an anchor
 * shifts a rectangle, negative sizes included.
 */
#include <gtest/gtest.h>

#include "game/Anchor.h"
#include "lang/Exception.h"

namespace {

using game::Anchor;

TEST(AnchorTest, FromStringSetsOnePartAndRefusesOtherWords)
{
    Anchor a(Anchor::TOP, Anchor::RIGHT);
    a.fromString("VCENTER");
    EXPECT_EQ(a, Anchor(Anchor::VCENTER, Anchor::RIGHT));
    a.fromString("HPIVOT");
    EXPECT_EQ(a, Anchor(Anchor::VCENTER, Anchor::HPIVOT));
    // An empty string and a null pointer are accepted and change neither part.
    a.fromString("");
    a.fromString(nullptr);
    EXPECT_EQ(a, Anchor(Anchor::VCENTER, Anchor::HPIVOT));
    try {
        a.fromString("center");
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid anchor: center");
    }
    // The refused word has left both parts as they were.
    EXPECT_EQ(a, Anchor(Anchor::VCENTER, Anchor::HPIVOT));
}

TEST(AnchorTest, OffsetRect)
{
    struct Case
    {
        Anchor anchor;
        int pivotX, pivotY;
        gr::Rect expected;
    };
    const gr::Rect r(0, 0, 9, 5);
    // The shift is minus the anchor point: 9 and 5 halve to 4 and 2, so centring gives (-4, -2, 5,
    // 3). The baseline row takes the pivot's y, 4, while the top-left row ignores the pivot.
    const Case cases[] = {
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), 0, 0, gr::Rect(-4, -2, 5, 3)},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), 0, 0, gr::Rect(-9, -5, 0, 0)},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 3, 4, gr::Rect(-3, -4, 6, 1)},
        {Anchor(Anchor::BASELINE, Anchor::LEFT), 3, 4, gr::Rect(0, -4, 9, 1)},
        {Anchor(Anchor::TOP, Anchor::LEFT), 3, 4, r},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 0, 0, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        EXPECT_EQ(c.anchor.offsetRect(r, c.pivotX, c.pivotY), c.expected);
    }
    // Halves round towards minus infinity.
    EXPECT_EQ(Anchor(Anchor::VCENTER, Anchor::HCENTER).offsetRect(gr::Rect(0, 0, -3, -3)), gr::Rect(2, 2, -1, -1));
    // The two parts can be given in either order.
    EXPECT_EQ(Anchor::VCENTER + Anchor::RIGHT, Anchor(Anchor::RIGHT, Anchor::VCENTER));
}

} // namespace
