// The host's drawing, device and game-service functions, interface text on Mesa, the
// text fields and debug console fed through the key entry, and the toy recogniser.
#include "core/DebugConsole.h"
#include "core/GameLua.h"
#include "HostFixture.h"
#include "core/TextInput.h"
#include "services/Tovrin.h"

#include "framework/App.h"
#include "framework/android/JNIMain.h"
#include "game/Resources.h"
#include "java/Jni.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "support/gl/GlContext.h"
#include "support/gr/StubContext.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using testwebview::takeServiceCalls;

// One recorded drawLine2D call. The fields are whole numbers because that is what the context
// receives, so a comparison also shows how the script's fractions were cut.
struct Line
{
    unsigned colour;
    int x0, y0, x1, y1, width;
    // gtest compares whole vectors of lines with this. A field left out here would let a wrong
    // argument in that place pass unseen in every expected list.
    bool operator==(const Line& o) const
    {
        return colour == o.colour && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && width == o.width;
    }
};

// gtest finds this by argument-dependent lookup and prints mismatched lines with it. The colour is
// in hex so that its four bytes can be read off, and std::dec must follow, since std::hex stays in
// force on the stream and would change the coordinates too.
std::ostream& operator<<(std::ostream& out, const Line& l)
{
    return out << std::hex << l.colour << std::dec << " (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1
               << ") w" << l.width;
}

// Stands in for a drawing context and keeps the lines in the order they arrive, so a test can
// check the sequence as well as the values. Nothing reaches a surface.
class LineContext : public testgr::StubContext
{
public:
    using testgr::StubContext::StubContext;
    // The override must match the base's signature exactly. The arguments are stored untouched, so
    // any clamping or cutting seen in the list was done before this call.
    void drawLine2D(unsigned int colour, int x0, int y0, int x1, int y1, int width) override
    {
        lines.push_back({colour, x0, y0, x1, y1, width});
    }
    std::vector<Line> lines;
};

// Base of the tests here that need a host on the test's own GL surface. The options are set in the
// constructor, and each test or derived fixture then calls makeHost itself, with a context of its
// own where it needs one.
class DeviceTest : public hosttest::HostFixture
{
protected:
    DeviceTest()
    {
        options.bundleFolder = CATAPAX_GAME_BUNDLE;
        // The size comes from the real surface, so that coordinates drawn through the host agree
        // with the pixels read back by testgl.
        options.width = testgl::width();
        options.height = testgl::height();
        options.host = false;
    }
};

// One row of a script table: the code to run, the error it should give and an optional look at the
// host afterwards.
struct Case
{
    const char* code;
    // The start of the error text, or "" for success.
    const char* error;
    // Null when the error text alone decides the row. It runs after the code, so it sees the state
    // which that code left.
    std::function<void()> check;
};

// Runs the rows in order against one host, so what a row sets is still there for the rows after
// it. The runner is passed in as a function because this free function has no access to the
// fixture's own run.
void runCases(const std::function<std::string(const std::string&)>& run, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string got = run(c.code);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the error begins with the expected text. The rest of the message may vary. An empty
        // expectation demands that there be no error at all.
        if (*c.error)
            EXPECT_EQ(0u, got.rfind(c.error, 0)) << got;
        else
            EXPECT_EQ("", got);
        // Also reached when the expectation above failed, since EXPECT does not leave the
        // function. A check should therefore not rely on the code having succeeded.
        if (c.check)
            c.check();
    }
}

TEST_F(DeviceTest, ScriptRows)
{
    makeHost();
    auto r = [&](const std::string& code) { return run(code); };
    // A reference, not a copy, so that the setAlpha check reads the live factor after the script
    // has run.
    gr::RenderState2D& rs = context->getRenderState2D();
    // Colour parts are clamped to a byte and cut to whole numbers: 300 becomes 255 (FF), -5
    // becomes 0 and 127.9 becomes 127 (7F), which packs to 0x00FF007F with an empty top byte. The
    // failing rows name the stack position of the first bad argument, and a missing argument is
    // reported as INVALID.
    runCases(r, {
        {"setBGColor(300, -5, 127.9)", "", [&] { EXPECT_EQ(0x00FF007Fu, host->getBGColor()); }},
        {"setBGColor(1, 2, 3)", "", [&] { EXPECT_EQ(0x00010203u, host->getBGColor()); }},
        {"setBGColor('red', 0, 0)", "Excepted type NUMBER at stack position 1 but found STRING", nullptr},
        {"setTopLeft(3.5, -4)", "",
         [&] {
             // The position keeps its fraction, unlike the colour parts above.
             EXPECT_EQ(3.5f, host->getTopLeft()[0]);
             EXPECT_EQ(-4.f, host->getTopLeft()[1]);
         }},
        {"setTopLeft(1)", "Excepted type NUMBER at stack position 2 but found INVALID", nullptr},
        {"setAlpha(0.25)", "", [&] { EXPECT_EQ(0.25f, rs.alphaFactor); }},
        {"setAlpha(true)", "Excepted type NUMBER at stack position 1 but found BOOLEAN", nullptr},
        {"setParticleEditorActive(true)", "", [&] { EXPECT_TRUE(host->isParticleEditorActive()); }},
        {"setParticleEditorActive('on')", "Excepted type BOOLEAN at stack position 1 but found STRING", nullptr},
        {"w, h, clip, motion = getFullScreenWidth(), getFullScreenHeight(), getClipboardText(), isMotionEnabled()",
         "",
         [&] {
             // This host reports a full-screen size of 0 and an empty clipboard. The type checks
             // before the values tell a real empty string or false from a nil.
             EXPECT_EQ(0.f, host->getNumber("w"));
             EXPECT_EQ(0.f, host->getNumber("h"));
             ASSERT_TRUE(host->isString("clip"));
             EXPECT_EQ("", host->getString("clip"));
             ASSERT_TRUE(host->isBoolean("motion"));
             EXPECT_FALSE(host->getBoolean("motion"));
         }},
        {"setFullScreenMode(false) setResolution(320.7, 200) captureMouse(true) enableMotion(true) "
         "full, captured, moved = isInFullScreenMode(), isMouseCaptured(), setMousePosition(3, 4)",
         "",
         [&] {
             // The mode and mouse requests in this row are accepted without an error, yet change
             // nothing that can be read back: the game still counts as full screen after
             // setFullScreenMode(false), and the mouse is not captured after captureMouse(true).
             EXPECT_TRUE(host->getBoolean("full"));
             ASSERT_TRUE(host->isBoolean("captured"));
             EXPECT_FALSE(host->getBoolean("captured"));
             ASSERT_TRUE(host->isBoolean("moved"));
             EXPECT_FALSE(host->getBoolean("moved"));
         }},
        {"setMousePosition(1)", "Excepted type NUMBER at stack position 2 but found INVALID", nullptr},
        {"setFullScreenMode(1)", "Excepted type BOOLEAN at stack position 1 but found NUMBER", nullptr},
        {"setChannelCountLimit(0, 2)", "", nullptr},
        {"setChannelCountLimit('a', 2)", "Excepted type NUMBER at stack position 1 but found STRING", nullptr},
        {"checkForUpdates() callVersionUpdater() registerStoreStatusListener() initGameCenter() showLeaderboards() "
         "showAchievements() getLeaderboardScoresForPlayers() getLeaderboardScoresForRange('b', 1, 10) "
         "postHighscore('b', 12, true) unlockAchievement('a', 'done') setGCPopupAllowed(false)",
         "", nullptr},
        {"postHighscore('b', 12)", "Excepted type BOOLEAN at stack position 3 but found INVALID", nullptr},
        {"unlockAchievement('a', 1)", "Excepted type STRING at stack position 2 but found NUMBER", nullptr},
        {"getLeaderboardScoresForRange('b', 'x', 1)", "Excepted type NUMBER at stack position 2 but found STRING",
         nullptr},
        {"setAccelerometerActive()", "Excepted type BOOLEAN at stack position 1 but found INVALID", nullptr},
    });

    // Empties the record of service calls, so that the searches below see only what the
    // accelerometer lines cause.
    takeServiceCalls();
    ASSERT_EQ("", run("setAccelerometerActive(true)"));
    EXPECT_TRUE(host->isAccelerometerActive());
    // Switching off twice is deliberate. Each request must reach the service, even when the sensor
    // is already off.
    ASSERT_EQ("", run("setAccelerometerActive(false) setAccelerometerActive(false)"));
    EXPECT_FALSE(host->isAccelerometerActive());
    EXPECT_EQ(0.f, host->getFilteredTiltX());
    const std::string calls = takeServiceCalls();
    const size_t start = calls.find("AccelerometerWrapper.start");
    // The search starts at the position of the start call, so a stop that came before it would not
    // count. If start was not found, the assertions below end the test before the result is used.
    const size_t stop = calls.find("AccelerometerWrapper.stop", start);
    ASSERT_NE(std::string::npos, start) << calls;
    ASSERT_NE(std::string::npos, stop) << calls;
    // Beginning one character past the first stop makes this find a different call and not the
    // same one again.
    EXPECT_NE(std::string::npos, calls.find("AccelerometerWrapper.stop", stop + 1)) << "stopped twice: " << calls;

    // With an output the limit reaches its mixer, which refuses a track it lacks.
    ASSERT_EQ("", run("_G.res.createAudioOutput(2, 16, 8000)"));
    // The mixer has eight tracks, 0 to 7. Track 7 is the last one accepted and 8 the first one
    // refused, so the two calls pin both sides of the bound.
    EXPECT_EQ("", run("setChannelCountLimit(7, 1)"));
    EXPECT_NE(std::string::npos, run("setChannelCountLimit(8, 1)").find("Track 8 out of bounds! Range [0-7]"));

    const std::vector<std::string>& ids = GameLua::getStoreProductIds();
    ASSERT_EQ(22u, ids.size());
    EXPECT_EQ("com.catapax.store.item01", ids.front());
    EXPECT_EQ("com.catapax.store.item22", ids.back());
}

TEST_F(DeviceTest, LinesArePackedClampedAndOrdered)
{
    // The test holds the context in a Ptr of its own while the host is given the bare pointer, so
    // the recorded lines stay readable through the whole test.
    lang::Ptr<LineContext> lines = new LineContext(480, 320);
    makeHost(lines.ptr());
    // Coordinates and widths are cut towards zero: 1.9 gives 1, -4.7 gives -4 and a width of 2.5
    // gives 2. The colour is packed as alpha, red, green, blue, so parts 1, 2, 3 with alpha 255
    // give 0xFF010203. In the second row 300 and 256 clamp to FF, -1 to 00, and alpha 127.9
    // becomes 7F. A rectangle from (1, 2) to (10, 20) is sent as four lines: y = 2, x = 1, y = 20,
    // then x = 10.
    struct LineCase
    {
        const char* code;
        std::vector<Line> expected;
    } cases[] = {
        {"drawLine2D(1.9, 2, 3, -4.7, 2.5, 1, 2, 3, 255)", {{0xFF010203u, 1, 2, 3, -4, 2}}},
        // A component out of range stays in its own byte.
        {"drawLine2D(0, 0, 1, 1, 1, 300, -1, 256, 127.9)", {{0x7FFF00FFu, 0, 0, 1, 1, 1}}},
        {"drawRectLines(1, 2, 10, 20, 3, 4, 5, 6, 7)",
         {{0x07040506u, 1, 2, 10, 2, 3},
          {0x07040506u, 1, 2, 1, 20, 3},
          {0x07040506u, 1, 20, 10, 20, 3},
          {0x07040506u, 10, 2, 10, 20, 3}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.code);
        // All rows share one context, so the lines of the row before have to go first.
        lines->lines.clear();
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(c.expected, lines->lines);
    }
    // Both calls below have eight good arguments and a missing or wrong ninth. The empty list at
    // the end shows that all the arguments are read before the first line is drawn, so a bad call
    // leaves no partial rectangle.
    lines->lines.clear();
    EXPECT_EQ(0u, run("drawRectLines(1, 2, 3, 4, 5, 6, 7, 8)").rfind("Excepted type NUMBER at stack position 9", 0));
    EXPECT_EQ(0u, run("drawLine2D(1, 2, 3, 4, 5, 6, 7, 8, 'a')").rfind("Excepted type NUMBER at stack position 9", 0));
    EXPECT_TRUE(lines->lines.empty());
}

// Numbers far out of range saturate on their way through the host and the GL back end
// (the sanitizer build stops at any conversion that does not).
TEST_F(DeviceTest, ExtremeLinesAndRectangles)
{
    // Called without a context of the test's own, because the conversions in the GL back end are
    // part of what is exercised. The line recorder would hide them.
    makeHost();
    // In Lua -1/0 is minus infinity and 0/0 is NaN, so the last row covers the two kinds of value
    // that no comparison with a bound of 1e30 would.
    for (const char* code : {"drawLine2D(0, 24, 64, 24, 1e30, 0, 255, 0, 255)",
                             "drawLine2D(-1e30, -1e30, 1e30, 1e30, -1e30, 0, 0, 255, 255)",
                             "drawRectLines(-1e30, -1e30, 1e30, 1e30, 1e30, 0, 0, 255, 255)",
                             "drawRect(1, 0, 0, 1, -1e30, -1/0, 1e30, 0/0, false)"}) {
        EXPECT_EQ("", run(code)) << code;
        // Flushing inside the loop makes any queued drawing go through the back end while its own
        // row is still running.
        context->flush();
    }
}

// Interface text with the bitmap font whose every glyph is a red block 10 x 8.
class UITextTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base set-up comes first, the font needs the resources of a made
        // host, and the final clear gives every test a black surface to measure.
        DeviceTest::SetUp();
        makeHost();
        resources().createBitmapFont("fonts/big.fnt", false);
        clear();
    }

    void clear()
    {
        // Drawing that is still queued has to land before the clear. Otherwise it would appear
        // afterwards on the surface meant to be empty.
        context->flush();
        context->clear(0x00000000, true, false, false);
    }

    // The pixel from the top-left.
    testgl::Rgba pixel(int x, int y)
    {
        context->flush();
        // GL counts rows from the bottom, so y is turned round: y = 0 reads row height - 1.
        return testgl::readPixel(x, testgl::height() - 1 - y);
    }

    // Left, top, right and bottom (exclusive) of the lit pixels; all 0 when none is.
    std::vector<int> litArea()
    {
        context->flush();
        const int w = testgl::width(), h = testgl::height();
        const std::vector<uint8_t> rgba = testgl::readPixels(0, 0, w, h);
        // The left and top start at the far edges and the right and bottom at 0, so the first lit
        // pixel sets all four. A single lit pixel at (6, 6) gives 6, 6, 7, 7.
        int left = w, top = h, right = 0, bottom = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // Four bytes a pixel, with the rows from the bottom up. The row is widened to
                // size_t before the multiplication.
                const uint8_t* p = &rgba[(static_cast<size_t>(row) * w + x) * 4];
                // Alpha is ignored and black counts as unlit. Text that comes out black is
                // therefore invisible to this method and has to be checked with pixel() on another
                // background.
                if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                    continue;
                const int y = h - 1 - row;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        // Any lit pixel makes the right edge at least 1, so 0 can only mean that none was found.
        if (right == 0)
            return {0, 0, 0, 0};
        return {left, top, right, bottom};
    }

    // Where the registry itself draws the text "0" at (x, y) with the given scale.
    std::vector<int> reference(float x, float y, float sx, float sy)
    {
        resources().useFont("big");
        gr::RenderState2D& rs = context->getRenderState2D();
        // A copy by value, put back below. Without it the scale set here would leak into the call
        // under test and could hide a missing scale there.
        const gr::RenderState2D saved = rs;
        rs.scale = math::float2(sx, sy);
        resources().drawString("", "0", x, y, game::Anchor());
        std::vector<int> area = litArea();
        rs = saved;
        // The reference picture is wiped, so that the area measured next belongs to the script's
        // text alone. The font stays selected, though, so a test that expects no selected font
        // must not call this method first.
        clear();
        return area;
    }
};

TEST_F(UITextTest, PlacesScalesAndFloors)
{
    gr::RenderState2D& rs = context->getRenderState2D();
    // px and py are the position at which the registry must draw under the scale sx, sy to match
    // the script call. In the second row (1 + 2) / 2 and (2 + 1) / 2 both give 1.5, and with
    // floorCoordinates the result becomes 1. Flooring thus follows the division. In the last row
    // 20.7 / 2 = 10.35 goes down to 10 and -0.5 goes down to -1, not to 0.
    struct Place
    {
        const char* code;
        float px, py, sx, sy;
    } places[] = {
        // (-80 + 2 * 50) / 3 at a horizontal scale of 3 (2 * 1.5); the surface is 64 pixels wide.
        {"drawUITextNative({visible = true, font = 'big', text = '0', x = 50, y = 2, scaleX = 1.5, scaleY = 1}, "
         "-80, 10, 1, 1, 0, 2)",
         20.f / 3.f, 7.f, 3.f, 2.f},
        {"drawUITextNative({visible = true, font = 'big', text = '0', x = 2, y = 1, scaleX = 2, scaleY = 2}, 1, 2)",
         1.5f, 1.5f, 2.f, 2.f},
        {"drawUITextNative({visible = true, font = 'big', text = '0', x = 2, y = 1, scaleX = 2, scaleY = 2, "
         "floorCoordinates = true}, 1, 2)",
         1.f, 1.f, 2.f, 2.f},
        {"drawUITextNative({visible = true, font = 'big', text = '0', x = 0, y = 0, scaleX = 1, scaleY = 1, "
         "floorCoordinates = true}, 20.7, -0.5, 2, 1)",
         10.f, -1.f, 2.f, 1.f},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.code);
        const std::vector<int> expected = reference(p.px, p.py, p.sx, p.sy);
        // A right edge of 0 would mean an empty reference, and the comparison below would then
        // also pass for a call that draws nothing.
        ASSERT_NE(0, expected[2]) << "the reference text is on the surface";
        ASSERT_EQ("", run(p.code));
        // The call leaves its combined scale in the render state, which is why the state is set
        // back to its defaults at the end of each round.
        EXPECT_EQ(p.sx, rs.scale.x);
        EXPECT_EQ(p.sy, rs.scale.y);
        EXPECT_EQ(expected, litArea());
        clear();
        rs = gr::RenderState2D();
    }
}

TEST_F(UITextTest, AlphaIsForOneCallAndPutBackOnError)
{
    const char* text = "drawUITextNative({visible = true, font = 'big', text = '0', x = 0, y = 0, scaleX = 1, "
                       "scaleY = 1, alpha = 0.5}, 4, 4)";
    ASSERT_EQ("", run(text));
    // A point inside the glyph that starts at (4, 4). Red 255 at an alpha of 0.5 over black gives
    // about 127.5, and the tolerance of 2 takes up the rounding.
    const testgl::Rgba half = pixel(6, 6);
    EXPECT_NEAR(128, half.r, 2) << half;
    EXPECT_EQ(1.f, context->getRenderState2D().alphaFactor);
    clear();

    // The factor must differ from 1 here. At 1, a call that wrote its own alpha of 1 into the
    // state would look the same as one that left it alone.
    context->getRenderState2D().alphaFactor = 0.75f;
    ASSERT_EQ("", run("drawUITextNative({visible = true, font = 'big', text = '0', x = 0, y = 0, scaleX = 1, "
                      "scaleY = 1, alpha = 1}, 4, 4)"));
    EXPECT_EQ(0.75f, context->getRenderState2D().alphaFactor) << "an alpha of 1 leaves the factor alone";
    context->getRenderState2D().alphaFactor = 1.f;

    // A failing call leaves later text at full opacity.
    const std::string error = run("drawUITextNative({visible = true, font = 'big', text = '0', scaleX = 1, "
                                  "scaleY = 1, alpha = 0.5, hanchor = 'MIDDLE'}, 4, 4)");
    // The unknown anchor name makes the call fail. A factor left at 0.5 would fade all text drawn
    // after it, so the error path has to restore the state as the normal path does.
    EXPECT_NE(std::string::npos, error.find("Invalid anchor: MIDDLE")) << error;
    EXPECT_EQ(1.f, context->getRenderState2D().alphaFactor);
}

// The tint replaces the font's glyph drawing for one call: same place and size, the
// tint's colour through the chosen shader, and plain glyphs again afterwards.
TEST_F(UITextTest, TintColoursTheGlyphsForOneCall)
{
    // The table is left open at the end, so that each call below can add its own fields before
    // closing it.
    const std::string text = "drawUITextNative({visible = true, font = 'big', text = '0', x = 0, y = 0, scaleX = 2, "
                             "scaleY = 2";
    ASSERT_EQ("", run(text + "}, 4, 4)"));
    const std::vector<int> plain = litArea();
    ASSERT_NE(0, plain[2]);
    // The font's glyphs are red.
    const testgl::Rgba glyph = pixel(plain[0] + 2, plain[1] + 2);
    ASSERT_EQ((testgl::Rgba{255, 0, 0, 255}), glyph);
    // Two pixels inside the corner, clear of the glyph's edge. The same point is read for every
    // tint, which works because tinted text must cover the same area.
    const int x = plain[0] + 2, y = plain[1] + 2;
    // The expected colours fit a product of glyph and tint: red times green leaves black. With
    // invertedColors the red glyph counts as cyan, so a cyan tint comes out as cyan. The fill mode
    // gives the plain tint colour, with or without invertedColors.
    struct Case
    {
        const char* fields;
        testgl::Rgba colour;
    } cases[] = {
        {"color = {0, 255, 0, 255}", {0, 0, 0, 255}},
        {"color = {0, 255, 255, 255}, invertedColors = true", {0, 255, 255, 255}},
        {"color = {0, 255, 0, 255}, invertedColors = true, colorMode = 'fill'", {0, 255, 0, 255}},
        {"color = {0, 255, 0, 255}, colorMode = 'fill'", {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        clear();
        // The background must not be black here, or the black result of the first row could not be
        // told from a pixel that was never drawn.
        context->clear(0xFF0000FFu, true, false, false);
        ASSERT_EQ("", run(text + ", " + c.fields + "}, 4, 4)"));
        EXPECT_EQ(c.colour, pixel(x, y));
        clear();
        // A white tint keeps the glyph red, so litArea can measure it. The black product of the
        // green tint would count as unlit.
        ASSERT_EQ("", run(text + ", color = {255, 255, 255, 255}}, 4, 4)"));
        EXPECT_EQ(plain, litArea()) << "the tinted glyphs cover the plain ones' pixels";
        clear();
        // Drawn without any tint field. If the tint outlived its call, this pixel would take the
        // colour of the call before.
        ASSERT_EQ("", run(text + "}, 4, 4)"));
        EXPECT_EQ(glyph, pixel(x, y)) << "the next text is untinted";
        clear();
    }
    // A failing call takes its tint off too.
    const std::string error = run(text + ", color = {0, 255, 0, 255}, hanchor = 'MIDDLE'}, 4, 4)");
    EXPECT_NE(std::string::npos, error.find("Invalid anchor: MIDDLE")) << error;
    clear();
    // The failed call had set out to tint green, so a red glyph here shows that the tint was
    // removed on the way out of the error as well.
    ASSERT_EQ("", run(text + "}, 4, 4)"));
    EXPECT_EQ(glyph, pixel(x, y));
}

TEST_F(UITextTest, NothingIsDrawn)
{
    const std::vector<int> none = {0, 0, 0, 0};
    // The hidden rows stand first on purpose. They also check that no font was selected, which
    // holds only as long as no earlier row has drawn visible text with one.
    struct Quiet
    {
        const char* code;
        const char* why;
        bool hidden;
    } cases[] = {
        {"drawUITextNative({visible = false, font = 'big', text = '0', scaleX = 1, scaleY = 1}, 4, 4)", "hidden",
         true},
        {"drawUITextNative({font = 'big', text = '0', scaleX = 1, scaleY = 1}, 4, 4)", "visible missing", true},
        {"drawUITextNative({visible = true, font = 'big', text = '0', scaleX = 1}, 4, 4)", "no vertical scale",
         false},
        {"drawUITextNative({visible = true, font = 'big', text = '0', scaleX = 1, scaleY = 1}, 4, 4, 0, 1)",
         "a zero extra factor", false},
    };
    for (const Quiet& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ("", run(c.code));
        // Only the area is checked for visible rows with a zero or missing scale. Such a call
        // succeeds quietly and must not fail on its division by the scale.
        EXPECT_EQ(none, litArea());
        if (c.hidden) {
            EXPECT_EQ(nullptr, resources().getFont()) << "hidden text picks no font";
        }
    }

    // An empty table has no visible field and would draw nothing, yet the wrong arguments behind
    // it still raise errors. The types are therefore checked before the call decides that the text
    // is hidden.
    struct Bad
    {
        const char* code;
        const char* error;
    } bad[] = {
        {"drawUITextNative(1, 0, 0)", "Excepted type TABLE at stack position 1 but found NUMBER"},
        {"drawUITextNative({}, 'x', 0)", "Excepted type NUMBER at stack position 2 but found STRING"},
        {"drawUITextNative({}, 0)", "Excepted type NUMBER at stack position 3 but found INVALID"},
        {"drawUITextNative({}, 0, 0, 1, 'y')", "Excepted type NUMBER at stack position 5 but found STRING"},
        {"drawUITextNative({}, 0, 0, 1, 1, 0, false)", "Excepted type NUMBER at stack position 7 but found BOOLEAN"},
    };
    for (const Bad& c : bad)
        EXPECT_EQ(0u, run(c.code).rfind(c.error, 0)) << c.code << ": " << run(c.code);
}

TEST_F(UITextTest, LineListCallsDrawForVisibleLines)
{
    ASSERT_EQ("", run("calls = {} "
                      "local function draw(line, x, y, sx, sy, angle) "
                      "  calls[#calls + 1] = _G.table.concat({line.name, x, y, sx, sy, angle}, ' ') end "
                      "drawUITextNative({visible = true, clipped = true, font = 'big', x = 3, y = 1, scaleX = 1, "
                      "  scaleY = 1, lines = {"
                      "  {name = 'shown', text = '00', x = 0, y = 0, draw = draw},"
                      "  {name = 'right', text = '00', x = 40, y = 0, draw = draw},"
                      "  {name = 'below', text = '00', x = 0, y = 40, draw = draw},"
                      "  {name = 'above', text = '0', x = 0, y = -20, vanchor = 'BOTTOM', draw = draw},"
                      "  {name = 'left', text = '0', x = -20, y = 0, draw = draw},"
                      "  {name = 'edge', text = '0', x = -6, y = 0, draw = draw},"
                      "}}, 2, 4, 1, 1, 0.5, 2)"));
    // The callbacks get the text's own origin, not the line's: 2 + 2 * 3 = 8 and 4 + 2 * 1 = 6,
    // with the scale 1 * 2 = 2. Seen on the surface, 'right' starts at 8 + 2 * 40 = 88, past the
    // 64 pixels. 'left' covers -32 to -12 and is skipped, while 'edge' covers -4 to 16 and is
    // still partly visible.
    const lua::LuaTable calls = host->getTable("calls");
    std::vector<std::string> got;
    // The script appends from index 1 without gaps, so the first nil marks the end of the list.
    for (int i = 1; !calls.isNil(i); ++i)
        got.push_back(calls.getString(i));
    // Offset plus the interface scale times the description's position.
    EXPECT_EQ((std::vector<std::string>{"shown 8 6 2 2 0.5", "edge 8 6 2 2 0.5"}), got);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), litArea()) << "the line-list mode draws nothing itself";

    // Each entry of lines has to be a table. A plain string is refused with the binding's own
    // error and not skipped.
    EXPECT_NE(std::string::npos,
              run("drawUITextNative({visible = true, clipped = true, font = 'big', scaleX = 1, scaleY = 1, "
                  "lines = {'x'}}, 0, 0)")
                  .find("Tried to get value"));
}

// A line's draw callback may release the tinted font: the call ends as the registry
// says for text without a font, and nothing touches the font after it has gone.
TEST_F(UITextTest, ALineMayReleaseTheTintedFont)
{
    const std::string lines = "drawUITextNative({visible = true, clipped = true, font = 'big', scaleX = 1, "
                              "scaleY = 1, color = {0, 255, 0, 255}, lines = {";
    const std::string releasing = "{text = '0', x = 0, y = 0, draw = function() _G.res.releaseFont('big') end},";
    // One line only: the font goes away during its callback and no later line needs it, so the
    // call ends without an error.
    ASSERT_EQ("", run(lines + releasing + "}}, 2, 4)"));
    EXPECT_EQ(nullptr, resources().getFont());

    resources().createBitmapFont("fonts/big.fnt", false);
    // With two lines the first callback releases the font, and the second line then finds none to
    // measure with. The call must fail with a message and not read the released font.
    const std::string error = run(lines + releasing + releasing + "}}, 2, 4)");
    EXPECT_NE(std::string::npos, error.find("font")) << error;
    EXPECT_EQ(nullptr, resources().getFont());

    // The next font of the name draws untinted.
    resources().createBitmapFont("fonts/big.fnt", false);
    // The failed call was tinted green. A font made anew under the same name must not inherit
    // that, so red is expected below.
    ASSERT_EQ("", run("drawUITextNative({visible = true, font = 'big', text = '0', x = 0, y = 0, scaleX = 1, "
                      "scaleY = 1}, 4, 4)"));
    const std::vector<int> area = litArea();
    ASSERT_NE(0, area[2]);
    EXPECT_EQ((testgl::Rgba{255, 0, 0, 255}), pixel(area[0] + 1, area[1] + 1));
}

// Characters typed through the key entry, as the Java renderer delivers them.
void type(const std::u16string& keys)
{
    // Each UTF-16 unit is an event of its own, as a key code widened to jint. A character outside
    // the basic plane would arrive as two events.
    for (char16_t k : keys)
        framework::nativeKeyInput(java::jni::getJNIEnv(), nullptr, 0, 1, static_cast<jint>(k));
}

TEST_F(DeviceTest, TextFieldsMirrorTypedText)
{
    makeHost();
    // Both tables must exist before anything is typed, because the inputs write into members of
    // them. The end of this test shows what happens when one is replaced.
    ASSERT_EQ("", run("textInputFields = {} DebugConsole = {}"));
    const lua::LuaTable fields = host->getTable("textInputFields");
    // Two fields on one host show that only one input is active at a time.
    TextInput a("A", host.get()), b("B", host.get());

    // The given text becomes the starting content but is not yet in the script's table. The first
    // key writes the whole text, old and new together.
    a.activate("start");
    EXPECT_TRUE(fields.isNil("A")) << "activation writes nothing";
    type(u"hi");
    EXPECT_EQ("starthi", fields.getString("A"));
    type(u"\b");
    EXPECT_EQ("starth", fields.getString("A"));
    type(u"\r");
    type(u"x");
    EXPECT_EQ("starth", fields.getString("A")) << "Enter ends the entry and keeps the text";

    // Activating again with an empty text starts over, so A becomes "1" and not "starth1".
    a.activate("");
    type(u"1");
    // Taking over needs no deactivation of A first. A keeps what it had, and the next keys go to B
    // alone.
    b.activate("");
    // The key U+00E9 is stored as UTF-8, the two bytes C3 A9.
    type(u"z\u00e9");
    EXPECT_EQ("1", fields.getString("A"));
    EXPECT_EQ("z\xc3\xa9", fields.getString("B"));
    b.deactivate();
    type(u"q");
    EXPECT_EQ("z\xc3\xa9", fields.getString("B"));

    DebugConsole* console = host->getDebugConsole();
    ASSERT_NE(nullptr, console);
    EXPECT_EQ("", console->getInput());
    // The console differs from the text fields: activation itself writes the starting text into
    // its table.
    console->activate("run");
    EXPECT_EQ("run", host->getTable("DebugConsole").getString("g_debugconsole_text")) << "written at once";
    EXPECT_EQ("run", console->getInput());
    type(u"!");
    EXPECT_EQ("run!", host->getTable("DebugConsole").getString("g_debugconsole_text"));
    // The console and the text fields share the one active place, so activating a field ends the
    // console's entry, and its input then reads as empty.
    a.activate("");
    EXPECT_EQ("", console->getInput()) << "another input took over";

    // Without its table an edit fails with the binding's error.
    ASSERT_EQ("", run("DebugConsole = 5"));
    EXPECT_THROW(console->activate("x"), lua::LuaException);
}

TEST_F(DeviceTest, DestroyedInputsLeaveNoActiveInput)
{
    makeHost();
    ASSERT_EQ("", run("textInputFields = {} DebugConsole = {}"));
    {
        // The field is destroyed at the end of this block while it is still the active input,
        // without a deactivate.
        TextInput a("A", host.get());
        a.activate("");
    }
    // The key has no receiver left. Its destructor must have cleared the active place, or this
    // would call into a destroyed object.
    type(u"a");
    EXPECT_TRUE(host->getTable("textInputFields").isNil("A"));
    // The console belongs to the host, so the reset on the next line destroys it while it is
    // active.
    host->getDebugConsole()->activate("");
    host.reset();
    // Keys after the console is gone reach nothing freed.
    type(u"late");
    // The native key entry must also leave no Java exception pending in the JNI environment.
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
}

// The recogniser's events reach the script's notifyEventManager.
class TovrinTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        makeHost();
        // The script counts only events with this exact id and without data, so a call with the
        // wrong arguments shows up as a missing event.
        ASSERT_EQ("", run("events = 0 function notifyEventManager(id, data) "
                          "if id == 'EID_TOVRIN_TOY_ACTIVATED' and data == nil then events = events + 1 end end"));
    }

    int events() { return static_cast<int>(host->getNumber("events")); }

    using Touches = std::vector<framework::TouchEvent>;

    // Turns and scales about the origin, then moves by (dx, dy). Results are rounded to whole
    // pixels, as real touches are, so a turned triangle's edges can differ a little from the exact
    // lengths and rely on the recogniser's tolerance.
    static Touches transformed(const Touches& base, float angle, float scale, float dx, float dy)
    {
        Touches out;
        const float c = std::cos(angle), s = std::sin(angle);
        for (const auto& t : base)
            out.push_back({t.id, static_cast<int>(std::lround(dx + scale * (c * t.x - s * t.y))),
                           static_cast<int>(std::lround(dy + scale * (s * t.x + c * t.y)))});
        return out;
    }

    // The number of the update that sent the event within count updates, 0 for none.
    int firstEvent(Tovrin& toy, const Touches& touches, int count)
    {
        // Counting from the present value lets one test call this several times, also on the same
        // recogniser.
        const int before = events();
        int first = 0;
        for (int i = 1; i <= count; ++i) {
            toy.update(touches);
            // The loop goes on after the first event, so that a recogniser which keeps sending
            // while the toy rests on the screen fails the check below.
            if (!first && events() > before)
                first = i;
        }
        EXPECT_LE(events() - before, 1) << "at most one event per detection";
        return first;
    }
};

// The short edge is 175 - 100 = 75 long, 5625 squared. The other two are 33 * 33 + 110 * 110 =
// 13189 and 42 * 42 + 110 * 110 = 13864 squared, so all three edges differ and the triangle has no
// symmetry.
const std::vector<framework::TouchEvent> kToy = {{1, 100, 100}, {2, 175, 100}, {3, 133, 210}};

TEST_F(TovrinTest, MatchesTheTriangleAfterTheHoldTime)
{
    testgr::StubContext screen(1024, 768);
    // All six orders of the three corners, since fingers or feet of a toy may be reported in any
    // order.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        Tovrin toy(host.get(), &screen);
        // Ten matching updates only build up the hold time and the eleventh sends the event. The
        // remaining updates up to 30 must stay silent.
        EXPECT_EQ(11, firstEvent(toy, {kToy[o[0]], kToy[o[1]], kToy[o[2]]}, 30)) << o[0] << o[1] << o[2];
    }
    // The farthest corner lies about 249 from the origin, so the shift by 300 keeps every turned
    // coordinate positive.
    for (float angle : {0.3f, 1.7f, 3.1f, 4.4f, 5.9f}) {
        Tovrin toy(host.get(), &screen);
        EXPECT_EQ(11, firstEvent(toy, transformed(kToy, angle, 1.f, 300.f, 300.f), 11)) << angle;
    }
    // None of these may send anything within 20 updates, well past the eleven that a match needs.
    // At a scale of 1.5 the short edge is 112.5, and moving the apex to 250 stretches only the two
    // long edges.
    struct Miss
    {
        Touches touches;
        const char* why;
    } misses[] = {
        {transformed(kToy, 0.f, 1.5f, 0.f, 0.f), "scaled 1.5"},
        {{{1, 100, 100}, {2, 175, 100}, {3, 133, 250}}, "apex off"},
        // Squared edges 77 * 77 = 5929 and 72 * 72 = 5184 lie outside 5625 +- 300.
        {{{1, 0, 0}, {2, 77, 0}, {3, 33, 110}}, "edge too long"},
        {{{1, 0, 0}, {2, 72, 0}, {3, 33, 110}}, "edge too short"},
    };
    for (const Miss& m : misses) {
        Tovrin toy(host.get(), &screen);
        EXPECT_EQ(0, firstEvent(toy, m.touches, 20)) << m.why;
    }
    // The near side of the same tolerance: 73 * 73 = 5329 and 76 * 76 = 5776 are both within 300
    // of 5625.
    for (int edge : {73, 76}) {
        Tovrin toy(host.get(), &screen);
        EXPECT_EQ(11, firstEvent(toy, {{1, 0, 0}, {2, edge, 0}, {3, 33, 110}}, 11)) << "edge " << edge;
    }
}

TEST_F(TovrinTest, OtherTouchCountsStartAgain)
{
    testgr::StubContext screen(1024, 768);
    // One finger too few and one too many. The second set still contains the whole triangle, which
    // must not be enough.
    for (const Touches& other : {Touches{kToy[0], kToy[1]}, Touches{kToy[0], kToy[1], kToy[2], {4, 5, 5}}}) {
        Tovrin toy(host.get(), &screen);
        // Stops one update short of the event, so a count that survived the interruption would
        // fire on the very next update.
        EXPECT_EQ(0, firstEvent(toy, kToy, 10));
        toy.update(other);
        EXPECT_EQ(11, firstEvent(toy, kToy, 15)) << other.size() << " touches";
        // After an event the recogniser stays quiet until the number of touches changes. This
        // update re-arms it.
        toy.update(other);
        EXPECT_EQ(11, firstEvent(toy, kToy, 11)) << "a new detection sends again";
    }
}

TEST_F(TovrinTest, TouchesAreHalvedOnTheWidestScreen)
{
    // Twice the size, so the short edge measures 150. It matches only where the touches are halved
    // first.
    const Touches doubled = transformed(kToy, 0.f, 2.f, 0.f, 0.f);
    testgr::StubContext wide(2048, 1536), narrow(1024, 768);
    // Same touches, two screens: the width of 2048 makes the difference, and the one of 1024 takes
    // the coordinates as they are and finds no match.
    Tovrin onWide(host.get(), &wide), onNarrow(host.get(), &narrow);
    EXPECT_EQ(11, firstEvent(onWide, doubled, 12));
    EXPECT_EQ(0, firstEvent(onNarrow, doubled, 12));
}

} // namespace
