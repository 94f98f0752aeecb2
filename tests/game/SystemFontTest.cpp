/*
 * Tests text drawing through game::SystemFont: the measuring it leaves to a Java renderer, the
 * placing of text by anchor, and the reuse of rendered labels in LabelPool. The fixture records
 * the calls made to Java, and takeCalls() hands them over and empties the record, so a test can
 * tell a freshly rendered label from a pooled one by whether drawString is in it. Fixed metrics
 * have to be set before a font is made, because a font reads its ascender, descender and leading
 * once. The pool is shared by the fonts of all tests and has to be empty when a test ends.
 */
#include "ResourceFixture.h"

#include "game/LabelPool.h"
#include "game/SystemFont.h"
#include "java/IndexOutOfBounds.h"
#include "java/JavaException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using game::Anchor;
using game::LabelPool;
using game::SystemFont;
using testgl::Rgba;

const char* const kRenderer = "com/zelvor/morvane/SystemFontRenderer";

// Opaque (200, 100, 50).
const gr::Color kColour(0xFFC86432u);

class SystemFontTest : public restest::ResourceTest
{
protected:
    // A test's local pointers are gone by the time this runs, so a label still counted here has
    // outlived its fonts and would spoil the counts of the next test.
    void TearDown() override
    {
        // Every test lets go of its fonts, and with the last one the labels go.
        EXPECT_EQ(0, LabelPool::get().getLabelCount());
        EXPECT_EQ(0, LabelPool::get().getBytesUsed());
        restest::ResourceTest::TearDown();
    }

    // Later fonts measure advance pixels per code point by ascender + descender, the
    // image at (left, top) from the pen on the baseline.
    static void fixedMetrics(int ascender, int descender, int leading, int advance, int left, int top)
    {
        restest::callStatic<void>(kRenderer, "setFixedMetrics", "(IIIIII)V", ascender, descender, leading, advance,
                                  left, top);
    }

    // Construction itself calls Java, so the record is emptied before the font is handed out.
    // Calls recorded earlier are lost too; a test must read those before it makes another font.
    lang::Ptr<SystemFont> font(const std::string& name = "Sans_Serif", int size = 20, const gr::Color& colour = kColour,
                               int style = 0)
    {
        lang::Ptr<SystemFont> f = new SystemFont(context.ptr(), name, size, colour, style);
        takeCalls();
        return f;
    }

    int imagesCreated() const { return context->statistics.imagesCreated; }
};

// One step of tolerance per channel for rounding in the blend. Alpha is not compared, so the
// probes can leave it at 0.
bool near(const Rgba& a, const Rgba& b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

TEST_F(SystemFontTest, Java2DLabelIsPremultipliedWhereTheTextIs)
{
    // Half-transparent white: drawn with alpha blending over black, premultiplied
    // texels give a quarter of full intensity, straight ones a half.
    lang::Ptr<SystemFont> f = font("Sans_Serif", 24, gr::Color(1.f, 1.f, 1.f, 0.5f));
    EXPECT_GT(f->getMaxAscending(), 10);
    EXPECT_GT(f->getMaxDescending(), 0);
    clear();
    f->drawString(context.ptr(), "H", 8.f, 8.f, Anchor(Anchor::TOP, Anchor::LEFT));
    const gr::Rect bounds = f->getBounds("H", Anchor(Anchor::TOP, Anchor::LEFT), 0, 1);
    const gr::Rect lit = litArea();
    ASSERT_NE(gr::Rect(), lit) << "nothing drawn";
    EXPECT_LE(bounds.left() + 8, lit.left());
    EXPECT_LE(bounds.top() + 8, lit.top());
    EXPECT_GE(bounds.right() + 8, lit.right());
    EXPECT_GE(bounds.bottom() + 8, lit.bottom());
    // An H of 24 pixels has strokes wider than a pixel.
    EXPECT_GT(lit.right() - lit.left(), 8);
    EXPECT_GT(lit.bottom() - lit.top(), 12);
    // The brightest pixel stands for one that a stroke covers fully, since edge pixels are dimmer.
    // Half-transparent white then gives 255 x 0.5 x 0.5, about 63, against about 127 for straight
    // texels.
    int brightest = 0;
    for (int y = lit.top(); y < lit.bottom(); ++y)
        for (int x = lit.left(); x < lit.right(); ++x)
            brightest = std::max(brightest, int(pixel(x, y).r));
    EXPECT_NEAR(brightest, 63, 2);
    // The first five calls come from drawString, which finds no label and has to render; the last
    // four come from getBounds, which measures again although the label now exists.
    EXPECT_EQ("SystemFontRenderer.getLeft(H)\nSystemFontRenderer.getWidth(H)\nSystemFontRenderer.getHeight(H)\n"
              "SystemFontRenderer.getTop(H)\nSystemFontRenderer.drawString(H)\n"
              "SystemFontRenderer.getWidth(H)\nSystemFontRenderer.getHeight(H)\n"
              "SystemFontRenderer.getLeft(H)\nSystemFontRenderer.getTop(H)",
              takeCalls());
}

TEST_F(SystemFontTest, TheThreeNamesAreJavasLogicalFonts)
{
    const std::vector<std::string>& names = SystemFont::getAvailableFontNames();
    EXPECT_EQ((std::vector<std::string>{"Monospace", "Sans_Serif", "Serif"}), names);
    EXPECT_EQ(&names, &SystemFont::getAvailableFontNames());

    lang::Ptr<SystemFont> mono = font("Monospace");
    lang::Ptr<SystemFont> sans = font("Sans_Serif");
    lang::Ptr<SystemFont> bold = font("Sans_Serif", 20, kColour, 1);
    // Narrow and wide letters advance alike in the monospaced font; in the proportional one they
    // differ, and style 1 widens the same text further.
    EXPECT_EQ(mono->getStringWidth("iiii", 0, 4), mono->getStringWidth("WWWW", 0, 4));
    EXPECT_LT(sans->getStringWidth("iiii", 0, 4), sans->getStringWidth("WWWW", 0, 4));
    EXPECT_LT(sans->getStringWidth("WWWW", 0, 4), bold->getStringWidth("WWWW", 0, 4));
    EXPECT_EQ(sans->getHeight(), sans->getStringHeight("Hg", 0, 2));
    takeCalls();
    // Made without font(), which would throw away the very calls compared here.
    lang::Ptr<SystemFont> serif = new SystemFont(context.ptr(), "Serif", 12, kColour, 2);
    EXPECT_EQ("SystemFontRenderer.new(Serif, 12, 0xffc86432, 2)\nSystemFontRenderer.getAscender()\n"
              "SystemFontRenderer.getDescender()\nSystemFontRenderer.getLeading()",
              takeCalls());
}

TEST_F(SystemFontTest, ExactMetricsAndBounds)
{
    fixedMetrics(4, 3, 2, 5, -1, -5);
    lang::Ptr<SystemFont> f = font();
    EXPECT_EQ(7, f->getHeight());
    EXPECT_EQ(4, f->getMaxAscending());
    EXPECT_EQ(3, f->getMaxDescending());
    EXPECT_EQ(2, f->getLeading());
    EXPECT_EQ(0, f->getTracking());
    EXPECT_TRUE(f->isCharacterSupported(0x1F600));
    EXPECT_EQ("a\xC3\xA9?", f->filter("a\xC3\xA9?"));
    EXPECT_EQ("", takeCalls()) << "metrics are read once, at construction";

    // Characters are code points: "h\u00e9llo" from 1 for 2 is "\u00e9l".
    const std::string hello = "h\xC3\xA9llo";
    struct Width
    {
        std::string text;
        int start, count;
        int width;
        // The part that should reach Java. The cut counts code points and stops at the text's end:
        // start 3 of hello gives "lo", where byte 3 would give "llo", and start 9 gives an empty
        // part.
        const char* javaText;
    } widths[] = {
        {hello, 1, 2, 10, "\xC3\xA9l"},
        {hello, 3, 100, 10, "lo"},
        {hello, 9, 2, 0, ""},
        {hello, 0, 2147483647, 25, "h\xC3\xA9llo"},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(testing::Message() << w.start << "," << w.count);
        EXPECT_EQ(w.width, f->getStringWidth(w.text, w.start, w.count));
        // Even the empty part from start 9 is sent to Java and is a full line high, whereas an
        // empty text, tested further down, is 0 high without a call.
        EXPECT_EQ(7, f->getStringHeight(w.text, w.start, w.count));
        EXPECT_EQ(std::string("SystemFontRenderer.getWidth(") + w.javaText + ")\nSystemFontRenderer.getHeight(" +
                      w.javaText + ")",
                  takeCalls());
    }

    // "abc" is 15 x 7, its image one pixel left of the pen and its top one pixel
    // above the line's top; VCENTER rounds the half of 4 + 3 down.
    struct Bounds
    {
        // The anchor point is the origin. For TOP, LEFT the baseline lies at 4, so the image spans
        // -1 to 14 across and 4 - 5 = -1 to 6 down; BOTTOM moves that up by 7 and RIGHT moves it
        // left by 15. HCENTER moves it by 7.5, to -8.5 and 6.5, and both edges lose their half,
        // which leaves the rectangle 14 wide.
        Anchor anchor;
        gr::Rect rect;
    } bounds[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), gr::Rect(-1, -1, 14, 6)},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), gr::Rect(-1, -1, 14, 6)},
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), gr::Rect(-8, -4, 6, 3)},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), gr::Rect(-16, -8, -1, -1)},
        {Anchor(Anchor::BASELINE, Anchor::LEFT), gr::Rect(-1, -5, 14, 2)},
    };
    for (const Bounds& b : bounds) {
        SCOPED_TRACE(testing::Message() << b.anchor.v << "," << b.anchor.h);
        EXPECT_EQ(b.rect, f->getBounds("abc", b.anchor, 0, 3));
    }
    takeCalls();

    // An empty text asks Java nothing.
    EXPECT_EQ(0, f->getStringWidth("", 0, 5));
    EXPECT_EQ(0, f->getStringHeight("", 0, 5));
    EXPECT_EQ(gr::Rect(), f->getBounds("", Anchor(Anchor::BOTTOM, Anchor::RIGHT), 0, 5));
    const int images = imagesCreated();
    f->drawString(context.ptr(), "", 10.f, 10.f, Anchor());
    f->drawString(context.ptr(), "", 0, 3, 10.f, 10.f, Anchor());
    EXPECT_EQ(images, imagesCreated());
    EXPECT_EQ("", takeCalls());
}

TEST_F(SystemFontTest, LabelsLandOnWholePixelsByTheirAnchor)
{
    // "abc": 15 x 7, offsets (1, 1) from the pen; pattern: top row faint, then
    // opaque even and half-transparent odd columns.
    fixedMetrics(4, 3, 2, 5, -1, -5);
    lang::Ptr<SystemFont> f = font();
    struct Case
    {
        // The position loses its fraction first, then anchor and image offset are applied: 20.9
        // becomes 20, the left edge is 20 - 1 = 19 and the right one, which is exclusive, 19 + 15
        // = 34. VCENTER starts at 20 - 3 - 1 = 16.
        float x, y;
        Anchor anchor;
        gr::Rect lit;
    } cases[] = {
        {20.f, 20.f, Anchor(Anchor::TOP, Anchor::LEFT), gr::Rect(19, 19, 34, 26)},
        {20.9f, 20.9f, Anchor(Anchor::TOP, Anchor::LEFT), gr::Rect(19, 19, 34, 26)},
        {20.f, 20.f, Anchor(Anchor::VCENTER, Anchor::LEFT), gr::Rect(19, 16, 34, 23)},
        {20.f, 20.f, Anchor(Anchor::BASELINE, Anchor::HCENTER), gr::Rect(12, 15, 27, 22)},
        {40.f, 40.f, Anchor(Anchor::BOTTOM, Anchor::RIGHT), gr::Rect(25, 32, 40, 39)},
        // -2.7 goes to -2 before the offset: the label starts at -3, not -4.
        {-2.7f, -2.7f, Anchor(Anchor::TOP, Anchor::LEFT), gr::Rect(0, 0, 12, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.anchor.v << "," << c.anchor.h);
        clear();
        f->drawString(context.ptr(), "abc", c.x, c.y, c.anchor);
        EXPECT_EQ(c.lit, litArea());
    }
    // Premultiplied texels blended by their alpha over black.
    clear();
    f->drawString(context.ptr(), "abc", 20.f, 20.f, Anchor());
    const struct
    {
        // Coverage counts twice, in the premultiplied texel and in the blend, so a
        // half-transparent column shows 200 x 0.5 x 0.5 = 50. Image column 0 lies at x = 19, so
        // the opaque columns are at odd x; (33, 25) is the label's last pixel.
        int x, y;
        Rgba colour;
    } probes[] = {
        {19, 19, {13, 6, 3, 0}}, {20, 19, {13, 6, 3, 0}}, {19, 20, {200, 100, 50, 0}},
        {20, 20, {50, 25, 12, 0}}, {33, 25, {200, 100, 50, 0}}, {32, 25, {50, 25, 12, 0}},
    };
    for (const auto& p : probes)
        EXPECT_PRED2(near, pixel(p.x, p.y), p.colour) << p.x << "," << p.y << ": " << pixel(p.x, p.y);
}

TEST_F(SystemFontTest, ATextIsRenderedOnceAndItsKeyIsWhole)
{
    fixedMetrics(4, 3, 2, 5, -1, -5);
    lang::Ptr<SystemFont> f = font();
    const int images = imagesCreated();
    f->drawString(context.ptr(), "ab", 10.f, 10.f, Anchor());
    EXPECT_EQ("SystemFontRenderer.getLeft(ab)\nSystemFontRenderer.getWidth(ab)\nSystemFontRenderer.getHeight(ab)\n"
              "SystemFontRenderer.getTop(ab)\nSystemFontRenderer.drawString(ab)",
              takeCalls());
    // A pooled label saves the rendering but not every question: these draws still ask for the
    // left offset, and for the width again when the anchor is not at the left.
    f->drawString(context.ptr(), "ab", 30.f, 30.f, Anchor());
    EXPECT_EQ("SystemFontRenderer.getLeft(ab)", takeCalls());
    // The cut part "ab" is what the label is found by, not the string it was cut from.
    f->drawString(context.ptr(), "xaby", 1, 2, 30.f, 30.f, Anchor(Anchor::TOP, Anchor::HCENTER));
    EXPECT_EQ("SystemFontRenderer.getLeft(ab)\nSystemFontRenderer.getWidth(ab)", takeCalls());
    f->drawString(context.ptr(), "ab", 30.f, 30.f, Anchor(Anchor::BOTTOM, Anchor::RIGHT));
    EXPECT_EQ("SystemFontRenderer.getLeft(ab)\nSystemFontRenderer.getWidth(ab)", takeCalls());
    EXPECT_EQ(images + 1, imagesCreated());
    EXPECT_EQ(1, LabelPool::get().getLabelCount());
    EXPECT_EQ(10 * 7 * 4, LabelPool::get().getBytesUsed());

    // A font of the same name, size, colour and style finds the label; any other
    // part of the key, and a text whose hash is the same ("aB" and "b!"), does not.
    struct Case
    {
        std::string name;
        int size;
        gr::Color colour;
        int style;
        std::string text;
        // Whether Java has to draw the text. The cases build on each other: the last two find the
        // labels that "aB" and "b!" left in the pool when first drawn.
        bool rendered;
    } cases[] = {
        {"Sans_Serif", 20, kColour, 0, "ab", false},  {"Serif", 20, kColour, 0, "ab", true},
        {"Sans_Serif", 21, kColour, 0, "ab", true},   {"Sans_Serif", 20, gr::Color(0xFFC86433u), 0, "ab", true},
        {"Sans_Serif", 20, kColour, 1, "ab", true},   {"Sans_Serif", 20, kColour, 0, "aB", true},
        {"Sans_Serif", 20, kColour, 0, "b!", true},   {"Sans_Serif", 20, kColour, 0, "aB", false},
        {"Sans_Serif", 20, kColour, 0, "b!", false},
    };
    // Without equal hashes the cases would not show that the text itself is compared, so the test
    // stops here if they differ.
    ASSERT_EQ(LabelPool::key("Sans_Serif", 20, 0, "aB", 0), LabelPool::key("Sans_Serif", 20, 0, "b!", 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.size << " " << c.style << " " << c.text);
        // This font goes at the end of each pass. f has to stay alive meanwhile, or the pool would
        // empty with the last font and the repeated texts would be rendered again.
        lang::Ptr<SystemFont> other = font(c.name, c.size, c.colour, c.style);
        other->drawString(context.ptr(), c.text, 10.f, 10.f, Anchor());
        EXPECT_EQ(c.rendered, takeCalls().find("drawString(" + c.text + ")") != std::string::npos);
    }
    // The first "ab" and the six cases marked as rendered.
    EXPECT_EQ(7, LabelPool::get().getLabelCount());
}

TEST_F(SystemFontTest, TheOldestLabelsGoFirstWhateverWasDrawnLast)
{
    // Each one-letter label is 512 x 512 pixels, 1 MiB: five fill the pool.
    fixedMetrics(256, 256, 0, 512, 0, -256);
    lang::Ptr<SystemFont> f = font();
    // True when Java had to render the text, false when the label came from the pool.
    auto draw = [&](const std::string& text) {
        f->drawString(context.ptr(), text, 0.f, 0.f, Anchor());
        return takeCalls().find("drawString") != std::string::npos;
    };
    for (const char* text : {"a", "b", "c", "d", "e"})
        EXPECT_TRUE(draw(text)) << text;
    // Reaching the budget exactly is allowed; it takes a sixth label to force one out.
    EXPECT_EQ(LabelPool::BUDGET, LabelPool::get().getBytesUsed());
    // A draw from the pool does not renew a label's place: "a" was drawn last but is still the
    // oldest, so "f" pushes it out.
    EXPECT_FALSE(draw("a"));
    EXPECT_TRUE(draw("f"));
    EXPECT_EQ(5, LabelPool::get().getLabelCount());
    EXPECT_EQ(LabelPool::BUDGET, LabelPool::get().getBytesUsed());
    for (const char* text : {"b", "c", "d", "e", "f"})
        EXPECT_FALSE(draw(text)) << text;
    EXPECT_TRUE(draw("a"));
    EXPECT_TRUE(draw("b"));
}

TEST_F(SystemFontTest, ALabelBiggerThanThePoolIsDrawnUncached)
{
    fixedMetrics(4, 3, 0, 5, 0, -4);
    lang::Ptr<SystemFont> small = font();
    // This label must survive the big draws: nothing is pushed out for a label that could not fit
    // anyway.
    small->drawString(context.ptr(), "ab", 0.f, 0.f, Anchor());
    // 1281 x 1024 pixels: 4096 bytes over the budget.
    fixedMetrics(512, 512, 0, 1281, 0, -512);
    lang::Ptr<SystemFont> huge = font("Serif");
    takeCalls();
    for (int i = 0; i < 2; ++i) {
        clear();
        huge->drawString(context.ptr(), "a", 0.f, 0.f, Anchor());
        EXPECT_EQ(Rgba({200, 100, 50, 255}), pixel(0, 1));
        EXPECT_NE(std::string::npos, takeCalls().find("drawString(a)"));
    }
    EXPECT_EQ(1, LabelPool::get().getLabelCount());
    EXPECT_EQ(5 * 2 * 7 * 4, LabelPool::get().getBytesUsed());
}

TEST_F(SystemFontTest, FailuresLeaveThePoolAsItWas)
{
    fixedMetrics(4, 3, 0, 5, 0, -4);
    lang::Ptr<SystemFont> f = font();
    f->drawString(context.ptr(), "ok", 0.f, 0.f, Anchor());
    takeCalls();
    const int images = imagesCreated();

    // A pixel array one short of width x height is refused before it is read.
    restest::callStatic<void>(kRenderer, "setShortfall", "(I)V", jint(1));
    try {
        f->drawString(context.ptr(), "abc", 0.f, 0.f, Anchor());
        ADD_FAILURE() << "no exception";
    } catch (const java::IndexOutOfBounds& e) {
        EXPECT_STREQ("GetArrayRegion: range [0,105) is out of bounds", e.what());
    }
    restest::callStatic<void>(kRenderer, "setShortfall", "(I)V", jint(0));
    EXPECT_EQ(1, LabelPool::get().getLabelCount());

    for (const char* method : {"SystemFontRenderer.getLeft", "SystemFontRenderer.drawString"}) {
        SCOPED_TRACE(method);
        setFailing(method);
        try {
            f->drawString(context.ptr(), "abc", 0.f, 0.f, Anchor());
            ADD_FAILURE() << "no exception";
        } catch (const java::JavaException& e) {
            EXPECT_EQ(std::string("java.lang.IllegalStateException: ") + method + " refused", e.what());
        }
        setFailing(method, false);
        EXPECT_EQ(1, LabelPool::get().getLabelCount());
    }
    setFailing("SystemFontRenderer.getWidth");
    EXPECT_THROW(f->getStringWidth("abc", 0, 3), java::JavaException);
    setFailing("SystemFontRenderer.getWidth", false);

    // Nothing of the failed draws stayed: the text is rendered anew.
    takeCalls();
    f->drawString(context.ptr(), "abc", 0.f, 0.f, Anchor());
    EXPECT_NE(std::string::npos, takeCalls().find("drawString(abc)"));
    EXPECT_EQ(2, LabelPool::get().getLabelCount());
    // The short array, the refused drawString and the final success each made an image; getLeft
    // failed before one was made.
    EXPECT_EQ(images + 3, imagesCreated()) << "one image per attempt that got as far as the pixels";

    // A text without pixels makes no image and asks for none.
    fixedMetrics(4, 3, 0, 0, 0, -4);
    lang::Ptr<SystemFont> empty = font();
    empty->drawString(context.ptr(), "xyz", 0.f, 0.f, Anchor());
    // An advance of 0 makes the text 0 x 7, so drawing stops once the size is known: neither
    // getTop nor drawString follows.
    EXPECT_EQ("SystemFontRenderer.getLeft(xyz)\nSystemFontRenderer.getWidth(xyz)\nSystemFontRenderer.getHeight(xyz)",
              takeCalls());
    EXPECT_EQ(images + 3, imagesCreated());
    EXPECT_EQ(2, LabelPool::get().getLabelCount());
}

TEST_F(SystemFontTest, ThePoolEmptiesWithTheLastFont)
{
    fixedMetrics(4, 3, 0, 5, 0, -4);
    lang::Ptr<SystemFont> first = font();
    lang::Ptr<SystemFont> second = font("Serif");
    first->drawString(context.ptr(), "ab", 0.f, 0.f, Anchor());
    second->drawString(context.ptr(), "ab", 0.f, 0.f, Anchor());
    EXPECT_EQ(2, LabelPool::get().getLabelCount());

    // A font whose construction fails counts for nothing.
    setFailing("SystemFontRenderer.getLeading");
    // getLeading is the last call of construction, so the failure comes late. Were the failed font
    // counted, the pool would not empty when second goes.
    EXPECT_THROW(font("Monospace"), java::JavaException);
    setFailing("SystemFontRenderer.getLeading", false);

    first = nullptr;
    EXPECT_EQ(2, LabelPool::get().getLabelCount());
    second = nullptr;
    EXPECT_EQ(0, LabelPool::get().getLabelCount());
    EXPECT_EQ(0, LabelPool::get().getBytesUsed());

    lang::Ptr<SystemFont> later = font();
    later->drawString(context.ptr(), "ab", 0.f, 0.f, Anchor());
    EXPECT_NE(std::string::npos, takeCalls().find("drawString(ab)"));
}

} // namespace
