// The host's framed boxes and text fitting on Mesa, the visibility test of interface
// text, time tables, the interface language, device facts, exact sums and the
// asset-group handler, all on a real host over the Java stand-ins.
#include "files/DynamicHandler.h"
#include "core/GameLua.h"
#include "HostFixture.h"

#include "game/Anchor.h"
#include "game/CompoSpriteSet.h"
#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lua/LuaState.h"
#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"
#include "support/gl/GlCalls.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using hosttest::callStatic;

// Changes a static field of the running JVM, not of one host, and keeps no copy of the old value.
// A caller has to write the former text back itself, as the test of locale and device facts does
// near its end.
void setStaticString(const char* cls, const char* field, const char* value)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    java::LocalRef text(java::jni::NewStringUTF(value));
    env->SetStaticObjectField(c.get(), env->GetStaticFieldID(c.get(), field, "Ljava/lang/String;"), text.get());
}

// Hands Launcher an array with exactly one name. An empty string therefore gives a list holding
// one empty name, not an empty list.
void setInstalled(const char* program)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::LocalRef text(java::jni::NewStringUTF(program));
    java::LocalRef stringClass(java::jni::FindClass("java/lang/String"));
    // The last argument of NewObjectArray is the initial value of each slot, so this array of one
    // is complete without a separate store.
    java::LocalRef list(env->NewObjectArray(1, static_cast<jclass>(stringClass.get()), text.get()));
    callStatic<void>("com/zelvor/morvane/Launcher", "setInstalled", "([Ljava/lang/String;)V", list.get());
}

// Java's default locale for the life of the object; the old one comes back after.
class DefaultLocale
{
public:
    // Builds a java.util.Locale from the two codes and installs it. Scripts that should see the
    // locale have to run while the object is alive.
    DefaultLocale(const char* language, const char* country)
    {
        JNIEnv* env = java::jni::getJNIEnv();
        const jclass cls = localeClass.get();
        // Must be read before set() below replaces the default; otherwise the destructor would
        // restore the test's own locale.
        saved = java::jni::CallStaticMethod<jobject>(
            cls, java::jni::GetStaticMethodID(cls, "getDefault", "()Ljava/util/Locale;"));
        java::LocalRef l(java::jni::NewStringUTF(language));
        java::LocalRef c(java::jni::NewStringUTF(country));
        const jmethodID make = java::jni::GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
        java::LocalRef locale(env->NewObject(cls, make, l.get(), c.get()));
        set(locale.get());
    }
    // A destructor body runs before the members are destroyed, so both the class and the saved
    // locale can still be used here.
    ~DefaultLocale() { set(saved.get()); }

private:
    // Shared by the constructor and the destructor, so installing and restoring go through the
    // same Java call.
    void set(jobject locale)
    {
        const jclass cls = localeClass.get();
        java::jni::CallStaticMethod<void>(
            cls, java::jni::GetStaticMethodID(cls, "setDefault", "(Ljava/util/Locale;)V"), locale);
    }
    // Declared before saved, so it is already initialised when the constructor body looks up
    // methods on it, and it is destroyed after saved.
    java::ClassRef<java::LocalRef> localeClass{std::string("java/util/Locale")};
    java::LocalRef saved;
};

// The time zone for the life of the object.
class TimeZone
{
public:
    // Changes the environment of the whole process, so two of these objects have to end in the
    // reverse order of their creation for the first zone to return.
    explicit TimeZone(const char* zone)
    {
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (const char* old = std::getenv("TZ"))
            saved = old, hadOne = true;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; setting the variable alone need not change the zone
        // that later time calls use.
        tzset();
    }
    // Puts back either the old text or the absence of the variable, then has the library read it
    // again so that later tests run in the former zone.
    ~TimeZone()
    {
        if (hadOne)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved;
    // Tells an unset TZ from an empty one: the first is restored by unsetenv, the second by
    // setting an empty string, and the two can mean different zones.
    bool hadOne = false;
};

// Channels run from 0 to 255 and are held as int, so subtracting two of them in difference() gives
// a signed result that std::abs can measure.
struct Rgb
{
    int r, g, b;
};

// A text fitted into lines no wider than maxWidth.
struct Clip
{
    const char* group;
    const char* id;
    // An exclusive limit in pixels: with characters of 10, the 11 of "Hello world" measure 110,
    // which needs a limit above 110 to stay on one line.
    float maxWidth;
    std::vector<std::string> lines;
    // Width in pixels of the widest expected line; 0 when the result is a single empty line.
    int widest;
};

class InterfaceTest : public hosttest::HostFixture
{
protected:
    // Takes the size from the test surface, the same size that image() and Picture use, so that
    // expected boxes can be written directly in surface pixels.
    InterfaceTest()
    {
        options.bundleFolder = CATAPAX_GAME_BUNDLE;
        options.width = testgl::width();
        options.height = testgl::height();
    }

    // Each host with resources of its own.
    void makeHost() { HostFixture::makeHost(context.ptr()); }

    // The order matters: the text set has to exist before a locale is loaded into it, and en_EN is
    // loaded before it is made current.
    void loadTexts()
    {
        resources().createTextGroupSet("iface/TEXTS_BASIC.dat", false);
        resources().loadLocale("TEXTS_BASIC", "en_EN");
        resources().useLocale("en_EN");
    }

    // clipText of a case: its lines, and nothing but them, and the widest.
    void expectClipped(const Clip& c)
    {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.maxWidth));
        // The id is pasted into a quoted Lua literal, so an escape such as \\226 in a case is
        // decoded by Lua into one byte, and a quote in an id would end the literal. A failed
        // ASSERT leaves this helper alone; the caller goes on with its next case.
        ASSERT_EQ("", run(std::string("clipText('") + c.group + "', '" + c.id + "', " + std::to_string(c.maxWidth) +
                          ")"));
        // clipText leaves its result in the global clippedText: an array called lines and the
        // number widestLine.
        const lua::LuaTable result = host->getTable("clippedText");
        const lua::LuaTable lines = result.getTable("lines");
        std::vector<std::string> got;
        // Lua arrays start at 1, and reading stops at the first entry that is not a string. The
        // comparison with size() below then shows up entries that lie beyond that point.
        for (int i = 1; lines.isString(i); ++i)
            got.push_back(lines.getString(i));
        EXPECT_EQ(c.lines, got);
        EXPECT_EQ(static_cast<int>(got.size()), lines.size()) << "nothing but the lines";
        EXPECT_EQ(static_cast<float>(c.widest), result.getNumber("widestLine"));
    }

    void clear()
    {
        // Pending draws are carried out first, so that they land before the clear and not on top
        // of the empty surface.
        context->flush();
        context->clear(0x00000000, true, false, false);
    }

    // The surface from the top-left, row by row.
    std::vector<Rgb> image()
    {
        // Draws may still be waiting in the context, and pixels read before a flush would lack
        // them.
        context->flush();
        const int w = testgl::width(), h = testgl::height();
        const std::vector<uint8_t> rgba = testgl::readPixels(0, 0, w, h);
        std::vector<Rgb> out(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // OpenGL returns the bottom row first, so the rows are turned over here: y = 0
                // reads row h - 1. Each pixel takes four bytes, of which the alpha is left out.
                const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                out[static_cast<size_t>(y) * w + x] = {p[0], p[1], p[2]};
            }
        return out;
    }

};

// The colours of make_interface_images.py.
const Rgb TOP_LEFT{255, 0, 0}, TOP_RIGHT{0, 255, 0}, BOTTOM_LEFT{0, 0, 255}, BOTTOM_RIGHT{255, 255, 0},
    TOP{255, 0, 255}, BOTTOM{0, 255, 255}, LEFT{255, 128, 0}, RIGHT{128, 0, 255}, CENTER{0, 128, 0},
    BLACK{0, 0, 0};

// Defines the global P that the drawBoxNative calls pass as their first argument. It has to be run
// once on a host before the first of those calls.
const char* const PARTS = "P = {topLeft = 'box_tl', topRight = 'box_tr', bottomLeft = 'box_bl', "
                          "bottomRight = 'box_br', topMiddle = 'box_top', bottomMiddle = 'box_bottom', "
                          "left = 'box_left', right = 'box_right', center = 'box_center'} ";

// Sizes of the parts in interface.json: corners 4x3, 6x3, 4x5, 6x5; edges tH 3, bH 5,
// lW 4, rW 6.
struct Picture
{
    int width, height;
    std::vector<Rgb> pixels;
    // Starts all black, matching the surface after clear(), so pixels that no box covers are
    // compared as well.
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, BLACK) {}
    // Covers x0 to x1 - 1 and y0 to y1 - 1, cut to the picture, so a box partly or wholly outside
    // needs no special care. A later fill overwrites an earlier one.
    void fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                pixels[static_cast<size_t>(y) * width + x] = c;
    }
    // The interior from (l, t) to (r, b), exclusive; its fill, if any, one pixel short.
    void box(int l, int t, int r, int b, const Rgb* fillColour)
    {
        // The frame lies outside the interior. For an interior from (20, 20) to (32, 30) this
        // corner covers x 16 to 19 and y 17 to 19, and the whole frame reaches from x 16 to 37 and
        // from y 17 to 34.
        fill(l - 4, t - 3, l, t, TOP_LEFT);
        fill(r, t - 3, r + 6, t, TOP_RIGHT);
        fill(l - 4, b, l, b + 5, BOTTOM_LEFT);
        fill(r, b, r + 6, b + 5, BOTTOM_RIGHT);
        fill(l, t - 3, r, t, TOP);
        fill(l, b, r, b + 5, BOTTOM);
        fill(l - 4, t, l, b, LEFT);
        fill(r, t, r + 6, b, RIGHT);
        // A colour takes the place of the centre sprite and leaves the last column and row black:
        // for an interior from (20, 20) to (32, 30) it covers x 20 to 30 and y 20 to 28.
        if (fillColour)
            fill(l, t, r - 1, b - 1, *fillColour);
        else
            fill(l, t, r, b, CENTER);
    }
};

// The first pixel that differs by more than 2 in a channel, as text; "" when none does.
std::string difference(const std::vector<Rgb>& got, const Picture& want)
{
    // Goes row by row from the top, so the reported pixel is the leftmost one of the topmost row
    // that differs. Both images must have the size of the picture, since got is indexed with the
    // picture's width.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const Rgb& g = got[static_cast<size_t>(y) * want.width + x];
            const Rgb& w = want.pixels[static_cast<size_t>(y) * want.width + x];
            // The tolerance absorbs rounding in colour conversion: a red of 0.5 may come out as
            // 127 or 128, and either passes against an expected 127.
            if (std::abs(g.r - w.r) > 2 || std::abs(g.g - w.g) > 2 || std::abs(g.b - w.b) > 2)
                return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") got " + std::to_string(g.r) + "," +
                       std::to_string(g.g) + "," + std::to_string(g.b) + " want " + std::to_string(w.r) + "," +
                       std::to_string(w.g) + "," + std::to_string(w.b);
        }
    return "";
}

// Each case compares the entire surface with a drawn-up picture, so a stray pixel far from the box
// fails the test just as a misplaced border does.
TEST_F(InterfaceTest, BoxesArePlacedByTheirAnchors)
{
    resources().createSpriteSheet("iface/ui.dat", false, true);
    ASSERT_EQ("", run(PARTS));
    // In half, red 0.5 gives 127, while a missing green or blue, or one that is not a number,
    // counts as 1 and gives 255. In clamped, red 2 is held at 255, green -1 at 0, and blue 0.5
    // gives 127.
    const Rgb half{127, 255, 255}, clamped{255, 0, 127};
    // The anchor applies to the interior, without the frame. RIGHT at x = 40 with a width of 12
    // gives an interior from 28 to 40, and the right border is drawn from 40 onwards.
    struct Case
    {
        const char* call;
        // The interior, right and bottom exclusive.
        int l, t, r, b;
        // Null expects the centre sprite; otherwise the interior is expected in this colour.
        const Rgb* fill;
    } cases[] = {
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'TOP')", 20, 20, 32, 30, nullptr},
        // Half of 13 is floored: the left edge at 25, the right one at floor(38.5).
        {"drawBoxNative(P, 32, 32, 13, 10, 'HCENTER', 'VCENTER')", 25, 27, 38, 37, nullptr},
        {"drawBoxNative(P, 40, 40, 12, 10, 'RIGHT', 'BOTTOM')", 28, 30, 40, 40, nullptr},
        {"drawBoxNative(P, 40, 20, 12, 10, 'RIGHT', 'TOP')", 28, 20, 40, 30, nullptr},
        {"drawBoxNative(P, 20, 40, 12, 10, 'HCENTER', 'BOTTOM')", 14, 30, 26, 40, nullptr},
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'VCENTER')", 20, 15, 32, 25, nullptr},
        // Other anchor texts, a lower-case name among them, place the box at offset 0.
        {"drawBoxNative(P, 20, 20, 12, 10, 'MIDDLE', 'center')", 20, 20, 32, 30, nullptr},
        {"drawBoxNative(P, 20, 20, 12, 10, 'hcenter', 'BASELINE')", 20, 20, 32, 30, nullptr},
        {"drawBoxNative(P, 20.7, 20.2, 12, 10, 'LEFT', 'TOP')", 20, 20, 32, 30, nullptr},
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'TOP', {red = 0.5})", 20, 20, 32, 30, &half},
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'TOP', {red = 0.5, green = 'x', blue = 1, alpha = 1})", 20,
         20, 32, 30, &half},
        // Components outside 0..1 stay in their own channel.
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'TOP', {red = 2, green = -1, blue = 0.5})", 20, 20, 32, 30,
         &clamped},
        // A colour that is not a table leaves the centre sprite in place.
        {"drawBoxNative(P, 20, 20, 12, 10, 'LEFT', 'TOP', 'red')", 20, 20, 32, 30, nullptr},
    };
    // A reference to the context's own state, so the values set below are what the next draw would
    // start from.
    gr::RenderState2D& rs = context->getRenderState2D();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        clear();
        // A transform the script left behind is not applied to the box.
        rs.translation = math::float2(7.f, 3.f);
        rs.scale = math::float2(2.f, 2.f);
        rs.rotationAngle = 1.f;
        ASSERT_EQ("", run(c.call));
        Picture want(testgl::width(), testgl::height());
        want.box(c.l, c.t, c.r, c.b, c.fill);
        EXPECT_EQ("", difference(image(), want));
        // The state is back at its defaults after the call, with or without a colour: translation
        // 7 has become 0, scale 2 has become 1 and rotation 1 has become 0.
        EXPECT_EQ(0.f, rs.translation.x);
        EXPECT_EQ(1.f, rs.scale.y);
        EXPECT_EQ(0.f, rs.rotationAngle);
        rs = gr::RenderState2D();
    }
}

// Two effects tell whether a box was drawn: the fading factor, which a drawn coloured box resets,
// and the number of GL draw calls.
TEST_F(InterfaceTest, BoxesOffTheScreenAreNotDrawnAndAFillResetsTheState)
{
    resources().createSpriteSheet("iface/ui.dat", false, true);
    ASSERT_EQ("", run(PARTS));
    const int h = testgl::height();
    // Top border at floor(y - 3), bottom border ending at floor(y + 10 + 5).
    struct Case
    {
        // Borders that just touch the screen's edge still count as drawn. At h + 3 the top border
        // starts at h and the box is drawn; at h + 4 it starts at h + 1 and is not. At -15 the
        // bottom ends at 0, at -15.5 it ends at floor(-0.5) = -1, which is outside.
        float y;
        bool drawn;
    } cases[] = {
        {static_cast<float>(h + 3), true},
        {static_cast<float>(h + 4), false},
        {-15.f, true},
        {-15.5f, false},
        {-16.f, false},
    };
    gr::RenderState2D& rs = context->getRenderState2D();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        clear();
        // A drawn coloured box leaves the default state, which has no fading.
        rs.alphaFactor = 0.5f;
        // Created after clear(), so that it records the box alone, and still alive at the flush,
        // which may be the moment at which the draws are issued.
        testgl::CallRecorder calls;
        ASSERT_EQ("", run("drawBoxNative(P, 10, " + std::to_string(c.y) + ", 12, 10, 'LEFT', 'TOP', {})"));
        context->flush();
        // The empty table passed as colour still counts as one. A drawn box therefore turns 0.5
        // into the default 1, and a skipped box leaves 0.5 alone.
        EXPECT_EQ(c.drawn ? 1.f : 0.5f, rs.alphaFactor);
        // The count is checked for skipped boxes alone, because a drawn one may use either of the
        // two GL calls.
        if (!c.drawn) {
            EXPECT_EQ(0u, calls.count("glDrawElements") + calls.count("glDrawArrays"));
        }
        rs = gr::RenderState2D();
    }
    // Parts that are absent or name no sprite draw nothing and measure 0.
    clear();
    // The string 'nothing' names no sprite and 7 is no name at all. Both are passed over without
    // an error, and the centre still fills its 4 by 4 interior from (5, 5).
    ASSERT_EQ("", run("drawBoxNative({topMiddle = 'nothing', left = 7, center = 'box_center'}, 5, 5, 4, 4, "
                      "'LEFT', 'TOP')"));
    Picture want(testgl::width(), h);
    want.fill(5, 5, 9, 9, CENTER);
    EXPECT_EQ("", difference(image(), want));
    // rfind with position 0 looks at the start of the text only, so the result is 0 exactly when
    // the message begins with the given words. The tests below use the same form where the rest of
    // the message does not matter.
    EXPECT_EQ(0u, run("drawBoxNative(1, 2, 3, 4, 5, 'LEFT', 'TOP')").rfind("Excepted type TABLE at stack position 1",
                                                                          0));
}

// Lines break at spaces, after hyphens and at line feeds, and inside a word when the word alone is
// too wide.
TEST_F(InterfaceTest, ClipTextBreaksIntoLines)
{
    loadTexts();
    resources().createBitmapFont("iface/mono.fnt", false);
    ASSERT_EQ("", run("_G.res.useFont('mono')"));
    // Every character of the font is 10 pixels wide.
    ASSERT_EQ(30, resources().getStringWidth("a b", 0, 3));
    // With a limit of 35, three characters measure 30 and fit while four would measure 40, so
    // "abcdefghij" becomes three lines of three and a last "j". At a limit of 10 a single
    // character is already too wide, yet one is placed on each line so that the fitting moves on.
    const Clip cases[] = {
        {"TEXTS_BASIC", "two", 0.f, {""}, 0},
        {"TEXTS_BASIC", "two", -5.f, {""}, 0},
        {"TEXTS_BASIC", "two", 60.f, {"Hello", "world"}, 50},
        // Only a line strictly narrower than the width fits.
        {"TEXTS_BASIC", "two", 110.f, {"Hello", "world"}, 50},
        {"TEXTS_BASIC", "two", 111.f, {"Hello world"}, 110},
        {"TEXTS_BASIC", "words", 80.f, {"one two", "three"}, 70},
        {"TEXTS_BASIC", "hyphen", 60.f, {"well-", "known"}, 50},
        {"TEXTS_BASIC", "lf", 100.f, {"ab", "cd"}, 20},
        {"TEXTS_BASIC", "lflf", 100.f, {"ab", "", "cd"}, 20},
        {"TEXTS_BASIC", "long", 35.f, {"abc", "def", "ghi", "j"}, 30},
        {"TEXTS_BASIC", "trail", 100.f, {"ab cd"}, 50},
        {"TEXTS_BASIC", "spaced", 100.f, {"ab  ", "cd"}, 40},
        // Narrower than any character: one character a line, and it ends.
        {"TEXTS_BASIC", "long", 5.f, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, 10},
        {"TEXTS_BASIC", "lf", 10.f, {"a", "b", "c", "d"}, 10},
        // Without the set the id itself is the text. A zero-width space breaks like a space
        // and stays inside a line that fits.
        {"NO_SUCH_SET", "x y", 25.f, {"x", "y"}, 10},
        {"NO_SUCH_SET", "ab\\226\\128\\139cd", 30.f, {"ab", "cd"}, 20},
        {"NO_SUCH_SET", "ab\\226\\128\\139cd", 100.f, {"ab\xE2\x80\x8B" "cd"}, 40},
    };
    for (const Clip& c : cases)
        expectClipped(c);

    // Each call makes a new array; one the script kept stays as it was.
    ASSERT_EQ("", run("clipText('TEXTS_BASIC', 'lf', 100) kept = clippedText.lines "
                      "clipText('TEXTS_BASIC', 'two', 100) same = kept == clippedText.lines first = kept[1]"));
    // The kept table and the new one must be different objects, and the kept one must still hold
    // the first call's "ab" after the second call has stored "Hello world".
    EXPECT_FALSE(host->getBoolean("same"));
    EXPECT_EQ("ab", host->getString("first"));
    EXPECT_EQ(0u, run("clipText('TEXTS_BASIC', 'two')").rfind("Excepted type NUMBER at stack position 3", 0));
}

// Lines fitted with a font of different widths and a tracking of 2: a run of n characters
// is their glyphs' widths and 2 (n - 1) wide, characters without a glyph counting for the
// tracking alone.
TEST_F(InterfaceTest, ClipTextCountsTheTrackingBetweenCharacters)
{
    resources().createBitmapFont("iface/varied.fnt", false);
    ASSERT_EQ("", run("_G.res.useFont('varied')"));
    // space 4, '-' 5, a 6, b 9, i 3, m 13; no z.
    ASSERT_EQ(6 + 9 + 4 + 2 * 2, resources().getStringWidth("ab ", 0, 3));
    // "mi ab" measures 13 + 3 + 4 + 6 + 9 and four gaps of 2, which is 43, so it breaks at a limit
    // of 43 and stays whole at 44. Characters without a glyph still have gaps: "zzz" measures 4
    // and fits below 5, while a fourth z would make it 6.
    const Clip cases[] = {
        {"NO_SUCH_SET", "ab ab ab", 45.f, {"ab ab", "ab"}, 42},
        {"NO_SUCH_SET", "mi ab", 43.f, {"mi", "ab"}, 18},
        {"NO_SUCH_SET", "mi ab", 44.f, {"mi ab"}, 43},
        {"NO_SUCH_SET", "zzzz", 5.f, {"zzz", "z"}, 4},
        {"NO_SUCH_SET", "mmmm", 30.f, {"mm", "mm"}, 28},
        {"NO_SUCH_SET", "ab-mi", 25.f, {"ab-", "mi"}, 24},
        {"NO_SUCH_SET", "i  i", 100.f, {"i  i"}, 20},
        {"NO_SUCH_SET", "ab\\n\\nmi", 100.f, {"ab", "", "mi"}, 18},
        {"NO_SUCH_SET", "ab  ", 100.f, {"ab"}, 17},
        {"NO_SUCH_SET", "ab", 1.f, {"a", "b"}, 9},
    };
    for (const Clip& c : cases)
        expectClipped(c);
}

// Fitting costs time in proportion to the text: a long word cut a character a line, and
// many words on one wide line (each took the square of its length, tens of seconds).
TEST_F(InterfaceTest, ClipTextOfALongTextEndsInTime)
{
    resources().createBitmapFont("iface/mono.fnt", false);
    ASSERT_EQ("", run("_G.res.useFont('mono')"));
    // The results are checked inside the timed function, so a quick but wrong fitting fails as
    // well. A limit of 1 puts each of the 10,000 characters on its own line. The 5,000 words are
    // 15,000 characters; without the dropped last space, 14,999 times 10 gives 149,990.
    EXPECT_TRUE(hosttest::finishesWithin(20, [&] {
        return run("clipText('NO_SUCH_SET', _G.string.rep('a', 10000), 1) cut = #clippedText.lines\n"
                   "clipText('NO_SUCH_SET', _G.string.rep('ab ', 5000), 1e9) wide = #clippedText.lines\n"
                   "widest = clippedText.widestLine") == "" &&
               host->getNumber("cut") == 10000.f && host->getNumber("wide") == 1.f &&
               host->getNumber("widest") == 149990.f;
    })) << "the lines were not fitted in time";
}

// Widths past the int range saturate, so a run of glyphs wider than any line is cut
// into lines, and one that narrows as it grows stays on one.
TEST_F(InterfaceTest, ClipTextWidthsSaturate)
{
    struct Case
    {
        const char* font;
        // These are floats because getNumber returns one. 30,517 is the count of 15,259 glyphs and
        // the 15,258 gaps between them, and the product 999,950,539 is rounded to the nearest
        // float. A further glyph and gap would pass 1e9, so 100,000 glyphs need seven lines.
        float lines, widest;
        // The width of all 100,000 characters measured in one piece. For "vast" the true sum is
        // about 6.5 billion and stops at INT_MAX; for "tight" the negative tracking outweighs the
        // glyphs and the width falls below zero.
        int stringWidth;
    };
    // 15,259 glyphs of 32,767 and the tracking between them fit below 1e9.
    const Case cases[] = {
        {"vast", 7.f, 30517.f * 32767.f, INT_MAX},
        {"tight", 1.f, 0.f, -67232}, // 100,000 x 32,767 - 99,999 x 32,768
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        resources().createBitmapFont(std::string("iface/") + c.font + ".fnt", false);
        ASSERT_EQ("", run(std::string("_G.res.useFont('") + c.font + "')"));
        ASSERT_EQ("", run("clipText('NO_SUCH_SET', _G.string.rep('a', 100000), 1e9) lines = #clippedText.lines"
                          " widest = clippedText.widestLine"));
        EXPECT_EQ(host->getNumber("lines"), c.lines);
        // For "tight" the only line has a negative width, and the widest line is still reported as
        // 0.
        EXPECT_EQ(host->getNumber("widest"), c.widest);
        // Measures the string without fitting it, so the limit of int is reached in the measuring
        // itself and not in the breaking into lines.
        EXPECT_EQ(resources().getStringWidth(std::string(100000, 'a'), 0, 100000), c.stringWidth);
    }
}

// A system font's runs are measured in Java: fitting measures about the text's length
// in all, not a run per word from the line's start.
TEST_F(InterfaceTest, ClipTextWithASystemFontMeasuresAboutTheTextsLength)
{
    // Measured as 7 pixels a character, without Java2D.
    const char* const renderer = "com/zelvor/morvane/SystemFontRenderer";
    // With fixed metrics the expected line counts do not depend on the fonts installed on the
    // machine.
    callStatic<void>(renderer, "setFixedMetrics", "(IIIIII)V", 10, 3, 2, 7, 0, -10);
    ASSERT_EQ("", run("_G.res.createSystemFont('sys', 'Sans_Serif', 12, 255, 255, 255, 255, 0)"
                      " _G.res.useFont('sys')"));
    callStatic<void>(renderer, "reset", "()V");
    // 2,000 words of two letters and a space, 6,000 characters in all; the other text is a single
    // word of 3,000 characters with nowhere to break.
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += "ab ";
    const std::string word(3000, 'a');
    struct Case
    {
        // A reference to one of the two strings above, which therefore have to outlive the array
        // of cases.
        const std::string& text;
        float maxWidth;
        // A limit of 200 takes 28 characters, 196 pixels, so 3,000 characters make 107 full lines
        // and one of 4. A limit of 300 takes 14 words with their spaces, 41 characters or 287
        // pixels, so 2,000 words make 142 full lines and one of 12 words.
        float lines;
    };
    // 28 characters of 7 pixels fit below 200, 14 words below 300.
    const Case cases[] = {{words, 1e9f, 1.f}, {word, 1.f, 3000.f}, {word, 200.f, 108.f}, {words, 300.f, 143.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 3) + " " + std::to_string(c.maxWidth));
        // Passed as a global, so the script text stays short and the string needs no quoting.
        host->setString("TEXT", c.text);
        // The result is dropped on purpose: it empties the record, so that calls made during setup
        // or by the case before are not counted here.
        testwebview::takeServiceCalls();
        ASSERT_EQ("", run("clipText('NO_SUCH_SET', TEXT, " + std::to_string(c.maxWidth)
                          + ") lines = #clippedText.lines joined = _G.table.concat(clippedText.lines)"));
        size_t measured = 0;
        const std::string calls = testwebview::takeServiceCalls();
        const std::string width = "SystemFontRenderer.getWidth(";
        // Walks through the recorded text from one getWidth call to the next and adds up how many
        // characters each was given.
        for (size_t at = calls.find(width); at != std::string::npos; at = calls.find(width, at + 1)) {
            const size_t end = calls.find(")\n", at);
            // The length of what stands between the parentheses. For a last entry with no line
            // break after it, size() - 1 leaves out the closing parenthesis.
            measured += (end == std::string::npos ? calls.size() - 1 : end) - at - width.size();
        }
        EXPECT_EQ(host->getNumber("lines"), c.lines);
        // The factor 8 allows some repeated measuring but no quadratic growth. For the 2,000 words
        // on one line the limit is 48,000 characters, whereas measuring from the line's start at
        // each word would add up to about 6 million.
        EXPECT_LE(measured, 8 * c.text.size()) << "characters measured";
        // Spaces at breaks are dropped from the lines, so they are removed from both texts before
        // comparing. What remains must match in content and in order.
        std::string kept = c.text;
        std::erase(kept, ' ');
        std::string joined = host->getString("joined");
        std::erase(joined, ' ');
        EXPECT_EQ(joined, kept) << "every character is on a line";
    }
    // Java2D's own font code makes -Xcheck:jni warn; nothing else may.
    const std::string out = testjvm::takeOutput();
    // For each warning in the output, the first stack entry that follows it must begin with "at
    // sun.font."; the 13 characters compared are the tab and that text.
    for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1))
        EXPECT_EQ(out.compare(out.find("\tat ", at), 13, "\tat sun.font."), 0) << out.substr(at, 300);
}

TEST_F(InterfaceTest, TextNeedsAFont)
{
    loadTexts();
    EXPECT_EQ("No font is set while trying to get string width", run("clipText('TEXTS_BASIC', 'two', 100)"));
    // Called directly from C++, the missing font arrives as an exception; through a script, as
    // above, it arrives as an error text.
    EXPECT_THROW(host->isStringOnScreen("ab", 0.f, 0.f, 1.f, 1.f, game::Anchor()), std::exception);
}

TEST_F(InterfaceTest, StringOnScreenByTheVerticalAnchor)
{
    resources().createBitmapFont("iface/mono.fnt", false);
    resources().useFont("mono");
    // Together these give a text height of 8, from which the vertical limits below are worked out.
    ASSERT_EQ(6, resources().getFontMaxAscending());
    ASSERT_EQ(2, resources().getFontMaxDescending());
    const float w = static_cast<float>(testgl::width()), h = static_cast<float>(testgl::height());
    using game::Anchor;
    // The two edges are treated differently. A text whose far side just touches 0 is still on
    // screen, while one that starts exactly at the width or height is off it.
    struct Case
    {
        // The scale stretches the text's extent but not its position: with sy = 2 the height is
        // 16, so a TOP text at y = -16 still touches the screen and one at -16.5 does not.
        float x, y, sx, sy;
        Anchor::VAnchor v;
        bool on;
    } cases[] = {
        // TOP reaches from y to y + 8, BOTTOM from y - 8 to y.
        {0, -8, 1, 1, Anchor::TOP, true},
        {0, -8.5f, 1, 1, Anchor::TOP, false},
        {0, h - 0.5f, 1, 1, Anchor::TOP, true},
        {0, h, 1, 1, Anchor::TOP, false},
        {0, -16, 1, 2, Anchor::TOP, true},
        {0, -16.5f, 1, 2, Anchor::TOP, false},
        {0, 0, 1, 1, Anchor::BOTTOM, true},
        {0, -0.5f, 1, 1, Anchor::BOTTOM, false},
        {0, h + 7.5f, 1, 1, Anchor::BOTTOM, true},
        {0, h + 8, 1, 1, Anchor::BOTTOM, false},
        // VCENTER takes y as the baseline: from y - 6 to y + 2, not centred on y.
        {0, -2, 1, 1, Anchor::VCENTER, true},
        {0, -2.5f, 1, 1, Anchor::VCENTER, false},
        {0, h + 5.5f, 1, 1, Anchor::VCENTER, true},
        {0, h + 6, 1, 1, Anchor::VCENTER, false},
        // Any other vertical part counts as TOP.
        {0, -8.5f, 1, 1, Anchor::BASELINE, false},
        {0, h - 0.5f, 1, 1, Anchor::VPIVOT, true},
        // Horizontally from x to x + 20 × scaleX, whatever the anchor.
        {-20, 10, 1, 1, Anchor::TOP, true},
        {-20.5f, 10, 1, 1, Anchor::TOP, false},
        {-40, 10, 2, 1, Anchor::TOP, true},
        {-40.5f, 10, 2, 1, Anchor::TOP, false},
        {w - 0.5f, 10, 1, 1, Anchor::TOP, true},
        {w, 10, 1, 1, Anchor::TOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " scale " << c.sx << ", " << c.sy << " v " << c.v);
        // RIGHT is passed in each case although the expected ranges start at x. If it were
        // applied, the text at x = -20 would cover -40 to -20 and be off the screen, and the one
        // at x = w would be on it.
        EXPECT_EQ(c.on, host->isStringOnScreen("ab", c.x, c.y, c.sx, c.sy, Anchor(c.v, Anchor::RIGHT)));
    }
}

// The script runs once in each zone and leaves its results in globals, which are then compared
// with the same numbers.
TEST_F(InterfaceTest, TimeTablesAndDifferences)
{
    // Calls to t() with three arguments leave the time fields nil, which counts as midnight, as do
    // words in their place. The difference is the first time minus the second, so "back" is
    // negative. Month 13 of 2013 runs over into January 2014.
    const char* script = R"(
        function t(y, m, d, h, mi, s) return {year = y, month = m, day = d, hour = h, minutes = mi, seconds = s} end
        same = getTimeDifferenceInSeconds(t(2013, 1, 2), t(2013, 1, 2))
        day = getTimeDifferenceInSeconds(t(2013, 1, 2), t(2013, 1, 1))
        back = getTimeDifferenceInSeconds(t(2013, 1, 1), t(2013, 1, 2))
        spring = getTimeDifferenceInSeconds(t(2013, 3, 31, 12), t(2013, 3, 30, 12))
        autumn = getTimeDifferenceInSeconds(t(2013, 10, 27, 12), t(2013, 10, 26, 12))
        month13 = getTimeDifferenceInSeconds(t(2013, 13, 1), t(2014, 1, 1))
        midnight = getTimeDifferenceInSeconds(t(2013, 5, 6), t(2013, 5, 6, 0, 0, 0))
        words = getTimeDifferenceInSeconds(t(2013, 5, 6, 'x', 'y', 'z'), t(2013, 5, 6))
        noon = getTimeDifferenceInSeconds(t(2013, 5, 6, 12), t(2013, 5, 6))
        apart = getTimeDifference(t(2013, 3, 4, 5, 6, 7), t(2013, 3, 3, 3, 3, 3))
        swapped = getTimeDifference(t(2013, 3, 3, 3, 3, 3), t(2013, 3, 4, 5, 6, 7))
        centuries = getTimeDifference(t(2213, 1, 1), t(2013, 1, 1))
        centurySeconds = getTimeDifferenceInSeconds(t(2213, 1, 1), t(2013, 1, 1))
    )";
    // Differences follow the calendar, as python3's naive datetime does, in any zone.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        // Berlin's clocks change between both pairs of noons, on 31 March and 27 October 2013. The
        // time that really passes is 23 and 25 hours, yet the expected difference stays at 86,400
        // seconds.
        TimeZone tz(zone);
        ASSERT_EQ("", run(script));
        const std::map<std::string, float> seconds = {
            {"same", 0.f},      {"day", 86400.f}, {"back", -86400.f}, {"spring", 86400.f}, {"autumn", 86400.f},
            {"month13", 0.f},   {"midnight", 0.f}, {"words", 0.f},     {"noon", 43200.f},
            {"centurySeconds", 6311347200.f},
        };
        for (const auto& [name, value] : seconds)
            EXPECT_EQ(value, host->getNumber(name.c_str())) << name;
        // Both orders of the arguments give the same table, so getTimeDifference reports a size
        // without a sign, unlike getTimeDifferenceInSeconds. From 3 March 03:03:03 to 4 March
        // 05:06:07 is 1 day, 2 hours, 3 minutes and 4 seconds.
        for (const char* name : {"apart", "swapped"}) {
            const lua::LuaTable d = host->getTable(name);
            EXPECT_EQ(1.f, d.getNumber("days")) << name;
            EXPECT_EQ(2.f, d.getNumber("hours")) << name;
            EXPECT_EQ(3.f, d.getNumber("minutes")) << name;
            EXPECT_EQ(4.f, d.getNumber("seconds")) << name;
        }
        // 6311347200 seconds: beyond 32 bits.
        const lua::LuaTable c = host->getTable("centuries");
        // 200 years of 365 days are 73,000 days. Leap days add 48: 50 years divisible by 4, less
        // 2100 and 2200.
        EXPECT_EQ(73048.f, c.getNumber("days"));
        EXPECT_EQ(0.f, c.getNumber("hours") + c.getNumber("minutes") + c.getNumber("seconds"));
    }
    // Fields far out of range saturate; the calendar gives what it gives, in whole units.
    ASSERT_EQ("", run("huge = getTimeDifference({year = 1e30, month = -1e30, day = 0/0, hour = 1/0}, {year = -1e30}) "
                      "hugeSeconds = getTimeDifferenceInSeconds({year = 1e30, month = 1e30, day = 1e30}, "
                      "                                         {year = -1e30, month = -1e30})"));
    // The inputs include infinity and a value that is not a number, and none of that may come
    // through into the result.
    EXPECT_TRUE(std::isfinite(host->getNumber("hugeSeconds")));
    const lua::LuaTable huge = host->getTable("huge");
    // Each unit has to stay below the next larger one and be whole and not negative, whatever the
    // number of days turns out to be.
    for (const auto& [field, below] : std::map<std::string, float>{
             {"days", 1e30f}, {"hours", 24.f}, {"minutes", 60.f}, {"seconds", 60.f}}) {
        const float v = huge.getNumber(field.c_str());
        EXPECT_TRUE(v >= 0.f && v < below && v == std::floor(v)) << field << " " << v;
    }
    EXPECT_EQ(0u, run("getTimeDifference(1, {})").rfind("Excepted type TABLE at stack position 1 but found NUMBER", 0));
    // Only one table is passed, so the complaint is about the second position.
    EXPECT_EQ(0u, run("getTimeDifferenceInSeconds({})").rfind("Excepted type TABLE at stack position 2", 0));

    // The local time now: read back through the calendar it lies between two clock reads.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ("", run("now = getCurrentTime()"));
    const std::time_t after = std::time(nullptr);
    const lua::LuaTable now = host->getTable("now");
    // Zeroed first, because mktime also reads fields that are not assigned below.
    std::tm fields{};
    // struct tm counts years from 1900 and months from 0, whereas the script's table holds the
    // full year and months from 1.
    fields.tm_year = static_cast<int>(now.getNumber("year")) - 1900;
    fields.tm_mon = static_cast<int>(now.getNumber("month")) - 1;
    fields.tm_mday = static_cast<int>(now.getNumber("day"));
    fields.tm_hour = static_cast<int>(now.getNumber("hour"));
    fields.tm_min = static_cast<int>(now.getNumber("minutes"));
    fields.tm_sec = static_cast<int>(now.getNumber("seconds"));
    // A negative value lets mktime work out whether summer time applies; a fixed 0 would be an
    // hour off during summer time.
    fields.tm_isdst = -1;
    const std::time_t read = std::mktime(&fields);
    // Both limits are inclusive, since all three times are whole seconds and often fall in the
    // same one.
    EXPECT_LE(before, read);
    EXPECT_GE(after, read);
}

// The sum comes back as text because a float cannot hold each whole number above 16,777,216;
// 33554433 would already be rounded.
TEST_F(InterfaceTest, ExactSums)
{
    struct Case
    {
        // Each entry is floored before it is added, so -1.5 counts as -2. A numeric string such as
        // '2' is added, while nil or 'x' ends the sum: {1, '2', 'x', 4} gives 3 and not 7. The
        // limit applies at each addition, so the two -9e18 stop at -9223372036854775808 and the 1
        // that follows raises the sum by one.
        const char* table;
        const char* text;
    } cases[] = {
        {"{}", "0"},
        {"{1.7, 2.2}", "3"},
        {"{-1.5}", "-2"},
        {"{1, 2, nil, 4}", "3"},
        {"{1, '2', 'x', 4}", "3"},
        {"{16777216, 16777216, 1}", "33554433"},
        {"{16777217}", "16777217"},
        {"{9007199254740992, 9007199254740992}", "18014398509481984"},
        // Past the 64-bit range the sum stays at its end.
        {"{9e18, 9e18}", "9223372036854775807"},
        {"{-9e18, -9e18, 1}", "-9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ("", run(std::string("s = native_sumLuaIntegerTableToString(") + c.table + ")"));
        EXPECT_EQ(c.text, host->getString("s"));
    }
    EXPECT_EQ(0u, run("native_sumLuaIntegerTableToString(3)").rfind("Excepted type TABLE at stack position 1", 0));
}

TEST_F(InterfaceTest, LocaleDeviceFactsAndPrograms)
{
    // Without the text set only the fallback is asked for.
    resources().useLocale("de_DE");
    {
        // de_DE was made current just before, so the en_EN found afterwards must come from the
        // call. Java asks for French here, but without the text set fr_FR is not chosen.
        DefaultLocale fr("fr", "FR");
        ASSERT_EQ("", run("getCurrentLocale()"));
        EXPECT_EQ("en_EN", resources().getLocale());
    }
    // Comes after the first check, which needs the text set to be absent.
    loadTexts();
    struct Case
    {
        // Language and country have to match together: French from Canada falls back to en_EN and
        // not to fr_FR.
        const char* language;
        const char* country;
        const char* chosen;
        const char* text;
    } cases[] = {
        {"fr", "FR", "fr_FR", "Bonjour monde"},
        {"fr", "CA", "en_EN", "Hello world"},
        {"en", "GB", "en_EN", "Hello world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        DefaultLocale locale(c.language, c.country);
        // loadTexts() loaded en_EN alone, so the French text also shows that the texts of the
        // chosen locale become available.
        ASSERT_EQ("", run("getCurrentLocale() text = _G.res.getString('TEXTS_BASIC', 'two')"));
        EXPECT_EQ(c.chosen, resources().getLocale());
        EXPECT_EQ(c.text, host->getString("text"));
    }

    setStaticString("android/os/Build", "MANUFACTURER", "Zelvor");
    setStaticString("android/os/Build", "MODEL", "Tab 7");
    setStaticString("android/os/Build$VERSION", "RELEASE", "4.1.2");
    // Makes one program known, so that canOpenProgram can be asked about a name on the list and
    // one that is not.
    setInstalled("com.example.game");
    ASSERT_EQ("", run("maker, model, version, system = getManufacturer(), getModel(), getOSVersion(), getOSName() "
                      "can, cannot = canOpenProgram('com.example.game'), canOpenProgram('com.example.other') "
                      "opened = openProgram('com.example.game')"));
    EXPECT_EQ("Zelvor", host->getString("maker"));
    EXPECT_EQ("Tab 7", host->getString("model"));
    EXPECT_EQ("4.1.2", host->getString("version"));
    EXPECT_EQ("Android", host->getString("system"));
    EXPECT_TRUE(host->getBoolean("can"));
    // The type is checked before the value, so that a nil result cannot pass for false. The same
    // goes for "opened" below.
    ASSERT_TRUE(host->isBoolean("cannot"));
    EXPECT_FALSE(host->getBoolean("cannot"));
    ASSERT_TRUE(host->isBoolean("opened"));
    // The answer is false although canOpenProgram said true for the same name.
    EXPECT_FALSE(host->getBoolean("opened"));
    // These fields belong to the JVM and outlast this host, so they are given ordinary values
    // again before the next test.
    setStaticString("android/os/Build", "MANUFACTURER", "Catapax");
    setStaticString("android/os/Build", "MODEL", "Desktop stand-in");
    setStaticString("android/os/Build$VERSION", "RELEASE", "4.4.2");
    setInstalled("");
    EXPECT_EQ(0u, run("canOpenProgram()").rfind("Excepted type STRING at stack position 1", 0));
}

// The script side of the asset groups: profile "hd" unless profiles[group] says
// otherwise, and the load list of the asked profile only.
const char* const ASSET_SCRIPT = R"(
    imagePath = 'iface/images'
    profiles = {}
    lookups = 0
    function selectAssetProfile(group)
        if during then local f = during during = nil f() end
        return profiles[group] or 'hd'
    end
    function loadLoadList(profile) lookups = lookups + 1 loadlist = {[profile] = LISTS[profile]} end
    LISTS = {
        hd = {
            groupA = {{'hd_a.dat', 0}, {'hd_shared.dat'}},
            groupB = {{'hd_b.dat', 0}, {'hd_shared.dat', 0}},
            twice = {{'hd_c.dat'}, {'hd_c.dat'}},
            frames = {{'hd_a.dat'}, {'hd_frames.dat', 1.9}},
            counted = {{'hd_c.dat', 2}},
            five = {{'hd_a.dat'}, {'hd_b.dat'}, {'hd_shared.dat'}, {'hd_c.dat'}, {'hd_frames.dat', 1}},
            bad = {{'hd_c.dat', 0}, {'hd_b.dat', 3}},
            negative = {{'hd_c.dat', -1}},
        },
        sd = {groupA = {{'sd_a.dat'}}},
    }
    createDynamicHandler('assets')
    assets.addreq({A = {'groupA'}, B = {'groupB'}, T = {'twice'}, F = {'frames'}, C = {'counted'},
                   V = {'five'}, X = {'bad'}, N = {'negative'}, E = {}, M = {'missing'}, S = {'groupA'}})
)";

// The sheets whose presence is checked after each step. hd_frames is missing here because it is a
// composite set and is looked up by another call.
const char* const SHEETS[] = {"hd_a", "hd_b", "hd_shared", "hd_c", "sd_a"};

// One script call and the state expected after it. The steps of a sequence build on each other, so
// their order is part of the test.
struct Step
{
    const char* code;
    // Sheets and composite sets registered after the step, and the queue's size.
    std::set<std::string> loaded;
    int queued;
    // A further check that runs after the sheets and the queue were compared; null when those two
    // are enough.
    std::function<void(const DynamicHandler&)> check = nullptr;
};

struct Sequence
{
    // Also the key into the table of results below. A name that does not match there means that
    // the sequence is expected to return no numbers.
    const char* name;
    std::vector<Step> steps;
};

TEST_F(InterfaceTest, AssetGroupsLoadAndRelease)
{
    // Makes a function that reads the use count of a file, given as profile folder and name. A
    // file without an entry gives -100, which cannot be mistaken for the counts of 0 and -1 that
    // do occur.
    auto count = [](const char* path) {
        return [path](const DynamicHandler& h) {
            const auto it = h.getAssets().find(std::string("iface/images/") + path);
            return it == h.getAssets().end() ? -100 : it->second.count;
        };
    };
    // Owns a reference to the first hd_shared sheet. The object stays alive even when the
    // resources drop it, so its address cannot be reused and comparing pointers tells reliably
    // whether the sheet was created anew.
    lang::Ptr<game::SpriteSheet> kept;
    auto keep = [&](const DynamicHandler&) { kept = resources().getSpriteSheet("hd_shared"); };
    // The same object means that the shared sheet was kept or taken up again, not built a second
    // time.
    auto sameShared = [&](const DynamicHandler&) { EXPECT_EQ(kept.ptr(), resources().getSpriteSheet("hd_shared")); };
    auto newShared = [&](const DynamicHandler&) {
        ASSERT_NE(nullptr, resources().getSpriteSheet("hd_shared"));
        EXPECT_NE(kept.ptr(), resources().getSpriteSheet("hd_shared"));
    };
    // A file is created or queued when its count rises from 0 to 1. An entry without a type is a
    // sprite sheet, type 1.9 counts as 1 and makes a composite set, and type 2 is counted but
    // creates nothing. After delayrelease and delayclear the files stay registered until the next
    // load or queueload, which drops those it does not need.
    const std::vector<Sequence> sequences = {
        {"two ids share a file",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0,
           [&](const DynamicHandler& h) {
               EXPECT_TRUE(h.isLoaded("A"));
               // A's single use gives 1. The next step asks for B and A together and expects 2,
               // not 3, because an id that is loaded already is not counted again.
               EXPECT_EQ(1, count("hd/hd_shared.dat")(h));
           }},
          {"assets.load({'B', 'A'})", {"hd_a", "hd_b", "hd_shared"}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(2, count("hd/hd_shared.dat")(h)) << "A was loaded already"; }},
          {"assets.release('A')", {"hd_b", "hd_shared"}, 0, nullptr},
          {"assets.release('A')", {"hd_b", "hd_shared"}, 0, nullptr},
          {"assets.release('B')", {}, 0,
           [&](const DynamicHandler& h) {
               // The count is back at 0, but the entry remains in the map and can be looked up.
               EXPECT_EQ(0, count("hd/hd_a.dat")(h));
               EXPECT_EQ(0, h.getAssets().at("iface/images/hd/hd_a.dat").type) << "entries stay with their type";
           }}}},
        {"a file listed twice is counted twice and queued once",
         {{"assets.queueload('T')", {}, 1, [&](const DynamicHandler& h) { EXPECT_EQ(2, count("hd/hd_c.dat")(h)); }},
          {"r = assets.loadqueued()", {"hd_c"}, 0, nullptr},
          {"assets.release('T')", {}, 0, nullptr}}},
        {"delayrelease keeps what the next load shares",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, keep},
          {"assets.delayrelease('A')", {"hd_a", "hd_shared"}, 0,
           [&](const DynamicHandler& h) { EXPECT_FALSE(h.isLoaded("A")); }},
          {"assets.load('B')", {"hd_b", "hd_shared"}, 0, sameShared}}},
        {"delayrelease then queueload and steps of loadqueued",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, keep},
          // The shared file is queued again, and its creation keeps the sheet in memory.
          {"assets.delayrelease('A') assets.queueload('B')", {"hd_shared"}, 2, sameShared},
          {"r = assets.loadqueued(1)", {"hd_b", "hd_shared"}, 1, sameShared},
          {"r = assets.loadqueued(1)", {"hd_b", "hd_shared"}, 0, sameShared}}},
        {"release then load reloads the shared file",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, keep},
          {"assets.release('A')", {}, 0, nullptr},
          {"assets.load('B')", {"hd_b", "hd_shared"}, 0, newShared}}},
        {"delayclear then load of nothing releases all",
         {{"assets.load({'A', 'B', 'F'})", {"hd_a", "hd_b", "hd_shared", "hd_frames"}, 0, nullptr},
          {"assets.delayclear()", {"hd_a", "hd_b", "hd_shared", "hd_frames"}, 0,
           [&](const DynamicHandler& h) { EXPECT_FALSE(h.isLoaded("A")); }},
          {"assets.load({})", {}, 0, nullptr}}},
        {"clear releases at once",
         {{"assets.load({'A', 'F'})", {"hd_a", "hd_shared", "hd_frames"}, 0, nullptr},
          {"assets.clear()", {}, 0, [&](const DynamicHandler& h) { EXPECT_EQ(0, count("hd/hd_a.dat")(h)); }},
          {"assets.load('A')", {"hd_a", "hd_shared"}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(1, count("hd/hd_a.dat")(h)); }}}},
        {"reload brings back released files until the next load",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, keep},
          {"assets.reload()", {"hd_a", "hd_shared"}, 0, newShared},
          {"assets.release('A')", {}, 0, nullptr},
          {"assets.reload()", {"hd_a", "hd_shared"}, 0, nullptr},
          {"assets.queueload({})", {}, 0, nullptr}}},
        {"groups added after a load drive counts below 0",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, nullptr},
          {"assets.addreq({A = {'groupB'}})", {"hd_a", "hd_shared"}, 0, nullptr},
          {"assets.release('A')", {}, 0,
           [&](const DynamicHandler& h) {
               // A's load counted hd_shared once. The release walks both groups, as the id now has
               // two, and takes hd_shared down twice, from 1 to -1, and hd_b once, from 0 to -1.
               EXPECT_EQ(-1, count("hd/hd_shared.dat")(h));
               EXPECT_EQ(-1, count("hd/hd_b.dat")(h));
           }},
          // From -1 up to 0 queues nothing; hd_shared is queued on its second step, 0 to 1.
          {"assets.queueload('A')", {}, 2,
           [&](const DynamicHandler& h) { EXPECT_EQ(0, count("hd/hd_b.dat")(h)); }}}},
        {"the profile function may load or release the id itself",
         {{"assets.load('A')", {"hd_a", "hd_shared"}, 0, nullptr},
          {"during = function() assets.release('A') end assets.release('A')", {}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(0, count("hd/hd_a.dat")(h)); }},
          {"during = function() assets.load('A') end assets.load('A')", {"hd_a", "hd_shared"}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(1, count("hd/hd_a.dat")(h)); }},
          {"assets.release('A')", {}, 0, nullptr}}},
        {"composite sets and counted-only files",
         {{"assets.load({'F', 'C'})", {"hd_a", "hd_frames"}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(1, count("hd/hd_c.dat")(h)); }},
          {"assets.release({'F', 'C'})", {}, 0, nullptr}}},
        {"profiles pick the files",
         {{"profiles.groupA = 'sd' assets.load('S')", {"sd_a"}, 0, nullptr},
          // The answer changed: the release walks the other profile's files.
          {"profiles.groupA = nil assets.release('S')", {"sd_a"}, 0,
           [&](const DynamicHandler& h) { EXPECT_EQ(-1, count("hd/hd_a.dat")(h)); }}}},
        {"loadqueued counts",
         {{"assets.queueload('V')", {}, 5, nullptr},
          {"r = assets.loadqueued(0)", {}, 5, nullptr},
          {"r = assets.loadqueued(-2)", {}, 5, nullptr},
          {"r = assets.loadqueued(3.9)", {"hd_a", "hd_b", "hd_shared"}, 2, nullptr},
          {"r = assets.loadqueued(3)", {"hd_a", "hd_b", "hd_shared", "hd_c", "hd_frames"}, 0, nullptr},
          {"r = assets.loadqueued()", {"hd_a", "hd_b", "hd_shared", "hd_c", "hd_frames"}, 0, nullptr}}},
        {"an id without groups loads nothing",
         {{"assets.load('E') loaded = true", {}, 0,
           [&](const DynamicHandler& h) { EXPECT_TRUE(h.isLoaded("E")); }}}},
    };
    // The values returned by loadqueued in order, for the sequences that store them in r. With
    // five files queued, 0 loads nothing, -2 is returned as it is with the queue unchanged, 3.9
    // loads 3, a request for 3 finds the last 2, and an empty queue gives 0.
    const std::map<std::string, std::vector<float>> results = {
        {"a file listed twice is counted twice and queued once", {1.f}},
        {"delayrelease then queueload and steps of loadqueued", {1.f, 1.f}},
        {"loadqueued counts", {0.f, -2.f, 3.f, 2.f, 0.f}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // A new host for each sequence, so that counts, sheets and profiles of the one before do
        // not carry over.
        makeHost();
        ASSERT_EQ("", run(ASSET_SCRIPT));
        DynamicHandler* handler = host->getDynamicHandler();
        ASSERT_NE(nullptr, handler);
        std::vector<float> got;
        for (const Step& step : s.steps) {
            SCOPED_TRACE(step.code);
            // Removed before each step; a number left from an earlier step would otherwise be
            // collected again after a step that sets none.
            host->remove("r");
            ASSERT_EQ("", run(step.code));
            if (host->isNumber("r"))
                got.push_back(host->getNumber("r"));
            std::set<std::string> loaded;
            // Rebuilds the set of what is registered at this moment, so a sheet that should have
            // gone fails the comparison as well as one that is missing.
            for (const char* sheet : SHEETS)
                if (resources().getSpriteSheet(sheet))
                    loaded.insert(sheet);
            if (resources().getCompoSpriteSet("hd_frames"))
                loaded.insert("hd_frames");
            EXPECT_EQ(step.loaded, loaded);
            EXPECT_EQ(step.queued, resources().queueSize());
            if (step.check)
                step.check(*handler);
        }
        const auto expected = results.find(s.name);
        EXPECT_EQ(expected == results.end() ? std::vector<float>() : expected->second, got);
        // Lets go of the sheet before the next host is made, so that no sequence starts with a
        // reference into the previous one.
        kept = nullptr;
    }

    // Destroying the host releases every asset, whatever its count.
    makeHost();
    ASSERT_EQ("", run(ASSET_SCRIPT));
    // Sets up uneven counts on purpose: hd_shared is used by two ids, and B is released with a
    // delay, so its files are registered without a use. The next check confirms that hd_b is still
    // there.
    ASSERT_EQ("", run("assets.load({'A', 'B', 'F'}) assets.addreq({Z = {'groupA'}}) assets.delayrelease('B')"));
    ASSERT_NE(nullptr, resources().getSpriteSheet("hd_b"));
    // The resources are still asked after this, so what is tested is that the host's end itself
    // releases the sheets.
    host.reset();
    for (const char* sheet : SHEETS)
        EXPECT_EQ(nullptr, resources().getSpriteSheet(sheet)) << sheet;
    EXPECT_EQ(nullptr, resources().getCompoSpriteSet("hd_frames"));
}

TEST_F(InterfaceTest, AssetGroupFailuresAndWarnings)
{
    ASSERT_EQ("", run(ASSET_SCRIPT));
    // Valid as long as the host lives; this test makes no second one.
    DynamicHandler& handler = *host->getDynamicHandler();

    // The first handler stays.
    ASSERT_EQ("", run("first = assets"));
    EXPECT_EQ("Dynamic asset handler already initialized", run("createDynamicHandler('other')"));
    ASSERT_EQ("", run("same = assets == first and other == nil"));
    EXPECT_TRUE(host->getBoolean("same"));

    {
        // Lives for one script only, so the warnings listed below are all that the script may log,
        // in the order of its calls.
        testsupport::LogCapture log;
        ASSERT_EQ("", run("assets.load('nope') assets.release({'nope', 'A'}) assets.load('M') "
                          "assets.addreq({{'groupA'}, Q = 'x', R = {'groupA', nil, 'groupB'}, "
                          "W = {'groupA', {'groupB'}, 'groupB'}, deep = {inner = {'groupA'}}})"));
        struct Warning
        {
            const char* function;
            const char* message;
        } warnings[] = {
            {"addToCurrent", "Asset requirements missing for nope"},
            {"removeFromCurrent", "Asset requirements missing for nope"},
            {"getSheets", "Load group missing is empty for profile hd"},
            {"openTable", "Invalid requirement id in dynamic asset profile, should be a string"},
        };
        const std::vector<testsupport::LogCapture::Line> lines = log.lines();
        // A fatal check, because the loop below indexes the list of warnings by the number of
        // captured lines.
        ASSERT_EQ(std::size(warnings), lines.size()) << log.dump();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(warnings[i].function, lines[i].function);
            EXPECT_EQ(warnings[i].message, lines[i].message);
            EXPECT_EQ(2, lines[i].priority);
            EXPECT_EQ("", lines[i].tag);
        }
    }
    EXPECT_TRUE(handler.isLoaded("M")) << "a missing group loads nothing";
    EXPECT_FALSE(handler.isLoaded("A")) << "releasing an id that is not loaded does nothing";
    const auto& req = handler.getRequirements();
    // A requirement that is not a table is left out and gets no entry.
    EXPECT_EQ(0u, req.count("Q"));
    // The list of groups ends at the first entry that is not a string: the nil in R and the nested
    // table in W both cut off the groupB behind them.
    EXPECT_EQ(std::vector<std::string>{"groupA"}, req.at("R"));
    EXPECT_EQ(std::vector<std::string>{"groupA"}, req.at("W"));
    // The outer id is recorded, but the name inside its table does not become an id of its own.
    EXPECT_EQ(1u, req.count("deep"));
    EXPECT_EQ(0u, req.count("inner"));
    ASSERT_EQ("", run("assets.addreq({R = {'groupB'}})"));
    // A second addreq for a known id adds to its groups and does not replace them.
    EXPECT_EQ((std::vector<std::string>{"groupA", "groupB"}), req.at("R"));

    // A bad type stops the load before anything is counted; once mended it loads once.
    ASSERT_EQ("", run("lookups = 0"));
    // The first file of the group has a valid type and only the second is wrong. The checks below
    // find no entry for either, so the whole list is examined before the first count changes.
    EXPECT_EQ("Unrecognized file type in load group bad in hd loadlist: [ hd_b.dat, 3 ]", run("assets.load('X')"));
    EXPECT_EQ(1.f, host->getNumber("lookups"));
    EXPECT_FALSE(handler.isLoaded("X"));
    EXPECT_TRUE(handler.getAssets().empty());
    EXPECT_EQ(0, resources().queueSize());
    EXPECT_EQ("Unrecognized file type in load group negative in hd loadlist: [ hd_c.dat, -1 ]",
              run("assets.queueload({'N'})"));
    // Each lookup hands out the tables of LISTS themselves, so this change takes effect at the
    // next load. Counts of 1 afterwards show that the failed attempt left nothing behind.
    ASSERT_EQ("", run("LISTS.hd.bad[2][2] = 0 assets.load('X')"));
    EXPECT_TRUE(handler.isLoaded("X"));
    EXPECT_EQ(1, handler.getAssets().at("iface/images/hd/hd_b.dat").count);
    EXPECT_EQ(1, handler.getAssets().at("iface/images/hd/hd_c.dat").count);
    ASSERT_EQ("", run("assets.release('X')"));
    EXPECT_EQ(nullptr, resources().getSpriteSheet("hd_b"));
    EXPECT_EQ(nullptr, resources().getSpriteSheet("hd_c"));

    // Script faults reach the caller as Lua errors.
    struct Fault
    {
        // The cases share one script state and have to run in this order: one stores
        // selectAssetProfile in saved before breaking it, a later one restores it and stores
        // loadLoadList in savedList, and the last puts that back so that its own error is the one
        // reached.
        const char* code;
        const char* error;
    } faults[] = {
        {"assets.load(true)", "Excepted type TABLE at stack position 1 but found BOOLEAN"},
        {"assets.loadqueued('x')", "Excepted type NUMBER at stack position 1 but found STRING"},
        {"assets.loadqueued(nil)", "Excepted type NUMBER at stack position 1 but found NIL"},
        {"assets.addreq('A')", "Excepted type TABLE at stack position 1 but found STRING"},
        {"saved = selectAssetProfile selectAssetProfile = 5 assets.load('A')", "Excepted type FUNCTION"},
        {"selectAssetProfile = function() return {} end assets.load('A')", "Excepted type STRING"},
        {"selectAssetProfile = saved savedList = loadLoadList loadLoadList = nil assets.load('A')",
         "Excepted type FUNCTION"},
        {"loadLoadList = function() loadlist = 7 end assets.load('A')", "Excepted type TABLE"},
        {"loadLoadList = function() loadlist = {hd = 'x'} end assets.load('A')", "Excepted type TABLE"},
        {"loadLoadList = savedList selectAssetProfile = function() _G.error('no profile') end assets.load('A')",
         "no profile"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.code);
        const std::string got = run(f.code);
        // Searched for anywhere in the message, because Lua's error function puts the position in
        // the script before the text.
        EXPECT_NE(std::string::npos, got.find(f.error)) << got;
    }
    // A was asked for again and again above; each failure has to leave it unloaded and the queue
    // empty.
    EXPECT_FALSE(handler.isLoaded("A"));
    EXPECT_EQ(0, resources().queueSize());
}

} // namespace
