// Themes: the records setTheme builds from the theme file, the theme sprites, the
// layers as drawn (where each tile and sprite lands on the screen), and the frame's
// drifting theme sprites.
#include "DrawHost.h"

#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

using drawhost::Event;
using Layer = GameLua::ThemeLayerData;

// The theme file the tests preset; sprite sizes are those of ThemeTest::SetUp.
const char* const THEMES = R"(
blockTable = { themes = {
  kinds = {
    color = { r = 10, g = 20, b = 30 }, groundColor = { r = 40, g = 50.5 },
    bgLayers = {
      { "particles" },
      { "sky", "SKY" },
      { "sun", "HILL", 0.5, 2, false, 9, v = 3, scaleWobbleY = 0.25 },
      { "seven", "SKY", "0.25", "3", 7, "x" },
      { rect = { r = 300, g = -1, b = 12.9, a = 128 } },
    },
    fgLayers = {
      { "particles" },
      { "ground", "GROUND", 0.8, 1.5, true, 11, water = 1, v = 2 },
      { "water", "WATER", water = true, scaleWobbleY = 0.5 },
    },
  },
  holes = {
    color = {}, groundColor = {},
    bgLayers = { { "a", "SKY" }, { "b", "SKY" }, [4] = { "d", "SKY" } },
    fgLayers = { { "ground", "GROUND" } },
  },
  three = {
    color = {}, groundColor = {},
    bgLayers = { { "a", "SKY" }, { "b", "SKY" }, { "c", "SKY" } },
    fgLayers = { { "f0", "GROUND" }, { "f1", "WATER" } },
  },
  noForeground = { color = { r = 1 }, groundColor = {}, bgLayers = { { "a", "SKY" } } },
} }
function update() end
function applyForcesAtPhysicsStep() end
function updatePhysicsStep() end
function removeBlocks() end
function clearLuaForceFunctions() end
)";

// Gives the drawing tests a fixed set of sprites and the theme table. The recording context keeps
// a list of draw events with the render state of each, and most tests compare those with positions
// worked out by hand.
class ThemeTest : public drawhost::DrawHostTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the sprites and the script below need what it
        // creates.
        DrawHostTest::SetUp();
        // The arguments are width, height, pivot x and pivot y. The expected positions further
        // down are computed from these numbers, so changing one changes many results.
        addSprite("SKY", 64, 32, 0, 32);
        addSprite("HILL", 100, 40, 10, 30);
        addSprite("GROUND", 64, 48, 0, 16);
        addSprite("WATER", 32, 16, 0, 0);
        addSprite("WIDE", 150, 20, 0, 0);
        addSprite("DECOR", 8, 8, 4, 2);
        ASSERT_EQ("", run(THEMES));
    }

    // A theme of its own, set at once.
    void theme(const std::string& bg, const std::string& fg = "")
    {
        // Overwrites theme "t" and sets it, so calling this again starts from fresh layers without
        // theme sprites. The colours 1, 2, 3 and 4, 5, 6 come back in the tests as 0x010203 and
        // 0x040506.
        ASSERT_EQ("", run("blockTable.themes.t = { color = { r = 1, g = 2, b = 3 }, groundColor = { r = 4, g = 5, "
                          "b = 6 }, bgLayers = {" +
                          bg + "}, fgLayers = {" + fg + "} }\nsetTheme('t')"));
        // Forgets what was drawn before, so a test sees only the events that follow this call.
        context->events.clear();
    }

    // Uses at(), so a missing layer throws instead of reading past the list. The reference points
    // into the host's list, which setTheme empties and refills, so it must not be kept across a
    // theme change.
    const Layer& bg(size_t i) { return host->getBackgroundLayers().at(i); }
    const Layer& fg(size_t i) { return host->getForegroundLayers().at(i); }

    // The screen x of each tile's pivot, for the tiles of one sprite.
    std::vector<float> tilePivots(const std::string& sprite, float pivotX)
    {
        std::vector<float> out;
        // The recorded position is still untransformed. The translation is in unscaled units and
        // is therefore added before the scale is applied.
        for (const Event& e : context->named(sprite))
            out.push_back(e.state.scale.x * (e.x + pivotX + e.state.translation.x));
        return out;
    }
};

TEST_F(ThemeTest, SetThemeBuildsTheLayerRecords)
{
    ASSERT_EQ("", run("setTheme('kinds')"));
    EXPECT_EQ(10.f, host->getThemeColor()[0]);
    EXPECT_EQ(30.f, host->getThemeColor()[2]);
    EXPECT_EQ(50.5f, host->getGroundColor()[1]);
    EXPECT_EQ(0.f, host->getGroundColor()[2]) << "a missing component reads 0";

    ASSERT_EQ(5u, host->getBackgroundLayers().size());
    ASSERT_EQ(2u, host->getForegroundLayers().size()) << "a particles entry adds no foreground layer";

    // One expected record per background layer. It refers to the layer in the host's list, so the
    // theme must not be set again while the rows are in use.
    struct Want
    {
        const Layer& layer;
        const char* name;
        const char* sprite;
        float width, pivotX, parallax, scale, positionX, velocity, wobble;
        bool repeat, isRect, isParticles;
    };
    // The positional values are name, sprite, parallax, scale, repeat and x. Left out, the last
    // four read 1, 1, true and 4. In "seven" the "x" at [6] is no number, so its position stays 4.
    // Rect and particles entries keep zeros.
    const Want wants[] = {
        {bg(0), "", "", 0, 0, 0, 0, 0, 0, 0, false, false, true},
        {bg(1), "sky", "SKY", 64, 0, 1, 1, 4, 0, 0, true, false, false},
        {bg(2), "sun", "HILL", 100, 10, 0.5f, 2, 9, 3, 0.25f, false, false, false},
        // Numeric strings are numbers; 7 at [5] is no boolean, so the layer repeats.
        {bg(3), "seven", "SKY", 64, 0, 0.25f, 3, 4, 0, 0, true, false, false},
        {bg(4), "", "", 0, 0, 0, 0, 0, 0, 0, false, true, false},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.name, w.layer.layerName);
        EXPECT_EQ(w.sprite, w.layer.layerSpriteName);
        EXPECT_EQ(w.width, w.layer.spriteWidth);
        EXPECT_EQ(w.pivotX, w.layer.spritePivotX);
        EXPECT_EQ(0.f, w.layer.spriteHeight) << "background layers keep no height";
        EXPECT_EQ(w.parallax, w.layer.parallax);
        EXPECT_EQ(w.scale, w.layer.layerScale);
        EXPECT_EQ(w.positionX, w.layer.positionX);
        EXPECT_EQ(w.velocity, w.layer.velocity);
        EXPECT_EQ(w.wobble, w.layer.scaleWobbleY);
        EXPECT_EQ(w.repeat, w.layer.repeat);
        EXPECT_EQ(w.isRect, w.layer.isRect);
        EXPECT_EQ(w.isParticles, w.layer.isParticles);
        EXPECT_EQ(0.f, w.layer.scrollOffset);
    }
    // Each component is cut to an integer and keeps its low 8 bits: 300 gives 44, -1 gives 255 and
    // 12.9 gives 12.
    const Layer::Colour rect = bg(4).color;
    EXPECT_EQ((std::vector<int>{44, 255, 12, 128}), (std::vector<int>{rect.r, rect.g, rect.b, rect.a}));
    EXPECT_EQ(255, bg(1).color.a) << "a sprite layer starts opaque";

    // Foreground: [5] and [6] are not read; "water" must be a boolean.
    EXPECT_EQ("GROUND", fg(0).layerSpriteName);
    // The leading particles entry was dropped, so foreground index 0 is the second entry of the
    // theme's list.
    EXPECT_EQ(48.f, fg(0).spriteHeight);
    EXPECT_EQ(16.f, fg(0).spritePivotY);
    EXPECT_EQ(0.8f, fg(0).parallax);
    EXPECT_EQ(1.5f, fg(0).layerScale);
    EXPECT_FALSE(fg(0).water);
    EXPECT_FALSE(fg(0).repeat);
    EXPECT_EQ(0.f, fg(0).positionX);
    EXPECT_EQ(2.f, fg(0).velocity);
    EXPECT_TRUE(fg(1).water);
    EXPECT_EQ(0.5f, fg(1).scaleWobbleY);
    EXPECT_EQ(1.f, fg(1).parallax);
}

TEST_F(ThemeTest, SetThemeReadsUpToTheFirstHoleAndStopsAtAMissingTable)
{
    ASSERT_EQ("", run("setTheme('holes')"));
    // The entry at [4] lies behind the missing [3] and is not read.
    EXPECT_EQ(2u, host->getBackgroundLayers().size());

    struct Case
    {
        const char* theme;
        const char* error;
        size_t background, foreground;
        float red;
    };
    // The rows run in order and build on the theme set above. "nosuch" fails before anything is
    // changed, so the 2 and 1 layers of "holes" remain. "noForeground" fails late, with its colour
    // and background layer already taken over and the foreground list empty.
    const Case cases[] = {
        {"nosuch", "Tried to get value nosuch from table, but type was NIL instead of TABLE", 2, 1, 0},
        // The lists are emptied before the layers are read.
        {"noForeground", "Tried to get value fgLayers from table", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        const std::string got = run(std::string("setTheme('") + c.theme + "')");
        EXPECT_NE(std::string::npos, got.find(c.error)) << got;
        EXPECT_EQ(c.background, host->getBackgroundLayers().size());
        EXPECT_EQ(c.foreground, host->getForegroundLayers().size());
        EXPECT_EQ(c.red, host->getThemeColor()[0]);
    }
    EXPECT_NE("", run("setTheme(3)")) << "the name must be a string";
}

TEST_F(ThemeTest, ThemeFileIsLoadedFromTheBundleOnceWhenNotPreset)
{
    // Writes Lua source, packs it with the pack tool and puts the result where the host looks for
    // the theme file. CATAPAX_PACK has to expand to a string literal, as it is joined to its
    // neighbours at compile time.
    const auto pack = [&](const std::string& text) {
        const std::string source = appdata.file("blocks-source.lua");
        testsupport::writeText(source, text);
        ASSERT_EQ(0, testsupport::runCommand("mkdir -p " + bundle.file("scripts") + " && " CATAPAX_PACK " " + source +
                                             " " + bundle.file("scripts/blocks.lua")));
    };
    pack("themes = { packed = { color = { r = 7 }, groundColor = {}, bgLayers = { { 'a', 'SKY' } }, "
         "fgLayers = {} } }\n");
    // SetUp has preset blockTable, so it must be cleared for setTheme to go to the file.
    ASSERT_EQ("", run("blockTable = nil\nsetTheme('packed')"));
    EXPECT_EQ(7.f, host->getThemeColor()[0]);
    ASSERT_EQ(1u, host->getBackgroundLayers().size());
    EXPECT_EQ(64.f, bg(0).spriteWidth);

    // The file on disk now says 8, but the table loaded before is still there, so the red
    // component stays 7.
    pack("themes = { packed = { color = { r = 8 }, groundColor = {}, bgLayers = {}, fgLayers = {} } }\n");
    ASSERT_EQ("", run("setTheme('packed')"));
    EXPECT_EQ(7.f, host->getThemeColor()[0]) << "the table is kept once loaded";
}

TEST_F(ThemeTest, ThemeSpritesAreAddressedOverBothLists)
{
    ASSERT_EQ("", run("setTheme('three')"));
    struct Case
    {
        float layer;
        // Background index, or 3 + foreground index; -1 when ignored.
        int lands;
    };
    // The number is cut towards zero before it is used, so 2.9 is layer 2 and -0.5 is layer 0.
    // With three background layers, 4.7 becomes 4 and lands on foreground layer 1. 5 is past both
    // lists and is ignored, as is -1.
    const Case cases[] = {{0.f, 0}, {2.9f, 2}, {-0.5f, 0}, {3.f, 3}, {4.7f, 4}, {5.f, -1}, {-1.f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // Setting the theme again removes the sprite of the previous row, so the search below can
        // find the new one alone.
        ASSERT_EQ("", run("setTheme('three')\ncreateThemeSprite('d', 'DECOR', 1, 2, 3, 4, 5, 6, " +
                          std::to_string(c.layer) + ")"));
        // Searches both lists, so a sprite added to the wrong layer, or to two, is noticed.
        int found = -1, count = 0;
        for (int i = 0; i < 3; ++i)
            if (!bg(size_t(i)).sprites.empty())
                found = i, ++count;
        for (int i = 0; i < 2; ++i)
            if (!fg(size_t(i)).sprites.empty())
                found = 3 + i, ++count;
        EXPECT_EQ(c.lands, found);
        EXPECT_LE(count, 1);
    }

    // Two sprites share the name "twin" with another between them, which shows that changing and
    // removing stop at the first match and leave the order of the rest alone.
    ASSERT_EQ("", run("setTheme('three')\n"
                      "createThemeSprite('twin', 'DECOR', 1, 2, 3, 1, 1, 0, 1)\n"
                      "createThemeSprite('other', 'NOSUCH', 0, 0, 0, 1, 1, 0, 1)\n"
                      "createThemeSprite('twin', 'DECOR', 5, 6, 7, 1, 1, 0, 1)\n"
                      "modifyThemeSprite('twin', 10, 20, 2, 3, 0.5, 1)"));
    // This refers to the live list, so it is read before the removals below. After those the list
    // is fetched again.
    const std::vector<GameLua::ThemeSpriteData>& sprites = bg(1).sprites;
    ASSERT_EQ(3u, sprites.size());
    EXPECT_EQ(10.f, sprites[0].x);
    EXPECT_EQ(20.f, sprites[0].y);
    EXPECT_EQ(3.f, sprites[0].z) << "z stays";
    EXPECT_EQ(2.f, sprites[0].scaleX);
    EXPECT_EQ(3.f, sprites[0].scaleY);
    EXPECT_EQ(0.5f, sprites[0].angle);
    EXPECT_EQ(5.f, sprites[2].x) << "only the first of the name changes";
    EXPECT_EQ(nullptr, sprites[1].sprite) << "a name that is no sprite keeps the entry without one";
    EXPECT_NE(nullptr, sprites[0].sprite);

    // The first call removes the twin at the front, moving "other" to 0 and the second twin to 1.
    // The unknown name and the layer outside both lists change nothing and raise no error.
    ASSERT_EQ("", run("removeThemeSprite('twin', 1)\nremoveThemeSprite('none', 1)\nremoveThemeSprite('twin', 9)"));
    ASSERT_EQ(2u, bg(1).sprites.size());
    EXPECT_EQ("other", bg(1).sprites[0].name);
    EXPECT_EQ(5.f, bg(1).sprites[1].x);
    ASSERT_EQ("", run("setTheme('three')"));
    EXPECT_TRUE(bg(1).sprites.empty()) << "setting the theme drops its sprites";
}

TEST_F(ThemeTest, RectColourAndForegroundOffsetIgnoreIndexesOutsideTheirList)
{
    // These indexes count within one list, unlike those of the theme sprites: 3 is no background
    // layer here and does not carry on into the foreground. The foreground offset counts from 0 in
    // its own list.
    ASSERT_EQ("", run("setTheme('three')\nsetThemeRectColour(1, 1, 2, 3, 260)\nsetThemeRectColour(3, 9, 9, 9, 9)\n"
                      "setThemeRectColour(-1, 9, 9, 9, 9)\nsetThemeForegroundOffsetY(1, 12.5)\n"
                      "setThemeForegroundOffsetY(2, 9)\nsetThemeForegroundOffsetY(-1, 9)"));
    const Layer::Colour c = bg(1).color;
    // The alpha of 260 keeps its low 8 bits, which gives 4.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{c.r, c.g, c.b, c.a})) << "bytes are the low 8 bits";
    EXPECT_EQ(255, bg(0).color.r);
    EXPECT_EQ(255, bg(2).color.r);
    EXPECT_EQ(12.5f, fg(1).offsetY);
    EXPECT_EQ(0.f, fg(0).offsetY);
}

// --- Drawing ---------------------------------------------------------------------

// Screen pivots of the tiles of one layer are the camera's shift modulo the period,
// and they cover the screen from one period left of it.
TEST_F(ThemeTest, TilesFollowTheCameraAtTheirParallax)
{
    // Covers whole and fractional camera positions, one left of zero, scaled tiles, and a parallax
    // of 0, where the camera must not move the layer at all.
    struct Case
    {
        float parallax, scale, tx;
    };
    const Case cases[] = {{1, 1, 0}, {1, 1, 10.5f}, {0.5f, 1, 10}, {0.5f, 2, 131}, {1, 2, -77.25f}, {0, 1, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parallax " << c.parallax << " scale " << c.scale << " x " << c.tx);
        theme("{ 'sky', 'SKY', " + std::to_string(c.parallax) + ", " + std::to_string(c.scale) + " }");
        ASSERT_EQ("", run("setTopLeft(" + std::to_string(c.tx) + ", 0)\ndrawBackgroundNative()"));
        // SKY is 64 wide, so neighbouring tiles are 64 times the scale apart on the screen.
        const float period = 64.f * c.scale;
        const std::vector<float> pivots = tilePivots("SKY", 0.f);
        ASSERT_FALSE(pivots.empty());
        for (size_t i = 0; i < pivots.size(); ++i) {
            // Adding the camera's shift back must leave a multiple of the period. With parallax
            // 0.5, scale 2 and x 131 the shift is 65.5 and the period 128, so a pivot at 62.5
            // gives 128 and a phase of 0.
            const double phase = std::fmod(double(pivots[i]) + double(c.parallax) * c.tx, double(period));
            // Rounding can leave the phase just below a whole period and not near 0, and fmod
            // keeps the sign of its first argument. The distance to the nearer end covers both.
            EXPECT_NEAR(0.0, std::min(std::fabs(phase), period - std::fabs(phase)), 1e-3) << pivots[i];
            if (i > 0) {
                EXPECT_NEAR(period, pivots[i] - pivots[i - 1], 1e-3);
            }
        }
        // From one or two periods left of the screen (a camera left of 0 keeps its sign).
        EXPECT_LE(pivots.front(), 0.f);
        EXPECT_GT(pivots.front(), -2 * period);
        // The last tile has to reach the right edge of the 480 wide screen, but must not begin a
        // whole period or more beyond it.
        EXPECT_GE(pivots.back() + period, 480.f);
        EXPECT_LT(pivots.back(), 480.f + period);
        for (const Event& e : context->named("SKY")) {
            EXPECT_EQ(c.scale, e.state.scale.x);
            // SKY's pivot y is 32, so its top is drawn at -32.
            EXPECT_EQ(-32.f, e.y) << "the pivot line lies on world y 0";
        }
    }

    // The pattern repeats every w * s / p of camera travel.
    theme("{ 'sky', 'SKY', 0.5, 2 }");
    // For this layer the repeat is 64 * 2 / 0.5 = 256. The shift goes from 3.5 to 131.5, exactly
    // one period of 128, so both frames must look the same.
    ASSERT_EQ("", run("setTopLeft(7, 0)\ndrawBackgroundNative()"));
    const std::vector<float> before = tilePivots("SKY", 0.f);
    // tilePivots reads all recorded events, so the first frame has to be dropped before the second
    // is drawn.
    context->events.clear();
    ASSERT_EQ("", run("setTopLeft(7 + 256, 0)\ndrawBackgroundNative()"));
    const std::vector<float> after = tilePivots("SKY", 0.f);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-3);
}

TEST_F(ThemeTest, SpeedTiltAndFixedLayersShiftTheTiles)
{
    // Two frames of 0.5 s: levelTime 1.
    ASSERT_EQ("", run("function update() end"));
    // The level time must be advanced before the drawing, because the shift of a layer with a
    // speed is that speed times the level time: 10 * 1 here.
    host->update(0.5f);
    host->update(0.5f);
    theme("{ 'slide', 'SKY', 1, 1, v = 10 }, { 'sun', 'HILL', 0, 1, false }");
    ASSERT_EQ("", run("setTopLeft(0, 0)\ndrawBackgroundNative()"));
    // 6400 is 100 periods of 64. It keeps the argument of fmod positive without changing the
    // remainder.
    for (float p : tilePivots("SKY", 0.f))
        EXPECT_NEAR(0.0, std::fmod(double(p) + 10.0 + 6400.0, 64.0), 1e-3) << "10 px left after 1 s";
    // The layer does not repeat, so there is one tile, with its pivot at the default x of 4.
    std::vector<float> sun = tilePivots("HILL", 10.f);
    ASSERT_EQ(1u, sun.size());
    EXPECT_FLOAT_EQ(4.f, sun[0]);
    // Neither a camera left of zero nor one far to the right may move a layer whose parallax is 0.
    for (const char* camera : {"setTopLeft(-300, 40)", "setTopLeft(1234.5, 0)"}) {
        context->events.clear();
        ASSERT_EQ("", run(std::string(camera) + "\ndrawBackgroundNative()"));
        sun = tilePivots("HILL", 10.f);
        ASSERT_EQ(1u, sun.size());
        EXPECT_FLOAT_EQ(4.f, sun[0]) << camera << ": a fixed layer stays put sideways";
    }

    // A tilt of 0.1 held until the filter settles.
    java::ClassRef<java::LocalRef> wrapper{std::string("com/zelvor/morvane/AccelerometerWrapper")};
    java::jni::CallStaticMethod<void>(wrapper.get(),
                                      java::jni::GetStaticMethodID(wrapper.get(), "setValues", "(FFFFFF)V"), 0.f,
                                      0.f, 0.f, 0.1f, 0.f, 0.f);
    ASSERT_EQ("", run("setAccelerometerActive(true)"));
    // The filter approaches the tilt frame by frame, hence the many updates. A frame time of 0
    // keeps the level time where it is.
    for (int i = 0; i < 200; ++i)
        host->update(0.f);
    // The tilt moves layers that do not follow the camera: parallax 1 stays in place, while
    // parallax 0 shifts by the full 50 pixels, both for a single sprite and for tiles.
    theme("{ 'near', 'SKY', 1, 1 }, { 'far', 'HILL', 0, 1, false }, { 'farTiles', 'WIDE', 0, 1 }");
    ASSERT_EQ("", run("setTopLeft(0, 0)\ndrawBackgroundNative()\nsetAccelerometerActive(false)"));
    // The values are set through a static Java method and could outlast this test, so they go back
    // to zero.
    java::jni::CallStaticMethod<void>(wrapper.get(),
                                      java::jni::GetStaticMethodID(wrapper.get(), "setValues", "(FFFFFF)V"), 0.f,
                                      0.f, 0.f, 0.f, 0.f, 0.f);
    for (float p : tilePivots("SKY", 0.f))
        EXPECT_NEAR(0.0, std::fmod(double(p) + 6400.0, 64.0), 1e-3) << "parallax 1 does not shift";
    sun = tilePivots("HILL", 10.f);
    ASSERT_EQ(1u, sun.size());
    // The pivot goes from the default x of 4 to -46.
    EXPECT_NEAR(4.f - 50.f, sun[0], 1e-3);
    // WIDE is 150 wide, so adding 15000, or 100 periods, keeps fmod's argument positive.
    for (float p : tilePivots("WIDE", 0.f))
        EXPECT_NEAR(0.0, std::fmod(double(p) + 50.0 + 15000.0, 150.0), 1e-3) << "50 px left";
}

TEST_F(ThemeTest, TranslucentLayersRectanglesAndThemeSprites)
{
    theme("{ 'a', 'SKY' }, { 'b', 'HILL' }, { rect = { r = 10, g = 20, b = 30, a = 200 } }, "
          "{ rect = { r = 255, g = 255, b = 255, a = 0 } }, { 'particles' }");
    // The rectangle colour is applied to layer 0, a sprite layer, where its alpha dims the tiles.
    // Layer 1 holds two theme sprites, one scaled and one turned.
    ASSERT_EQ("", run("setThemeRectColour(0, 255, 255, 255, 128)\n"
                      "createThemeSprite('d', 'DECOR', 100, 50, 0, 2, 3, 0, 1)\n"
                      "createThemeSprite('turned', 'DECOR', 0, 0, 0, 1, 1, 0.5, 1)\n"
                      "setPhysicsSimulationScale(1.5)\nsetTopLeft(40, 10)\ndrawBackgroundNative()"));
    for (const Event& e : context->named("SKY"))
        EXPECT_FLOAT_EQ(128.f / 255.f, e.state.alphaFactor);
    const std::vector<Event> decor = context->named("DECOR");
    ASSERT_EQ(2u, decor.size());
    // The half-transparent layer comes first, so a value of 1 here shows that its alpha does not
    // carry over to the next layer or its theme sprites.
    for (const Event& e : context->named("HILL"))
        EXPECT_EQ(1.f, e.state.alphaFactor);
    EXPECT_EQ(1.f, decor[0].state.alphaFactor);

    // The theme sprite's pivot moves with the layer's parallax (1 here).
    const Event& d = decor[0];
    EXPECT_FLOAT_EQ(2.f * 1.f, d.state.scale.x);
    EXPECT_FLOAT_EQ(3.f, d.state.scale.y);
    // The sprite's x is scaled by the physics scale and then shifted by the camera: 100 * 1.5 - 40
    // = 110. The y works the same way: 50 * 1.5 - 10 = 65. The 4 and 2 added to the recorded
    // position are DECOR's pivot.
    EXPECT_FLOAT_EQ(100.f * 1.5f - 40.f, d.state.scale.x * (d.x + 4.f + d.state.translation.x));
    EXPECT_FLOAT_EQ(50.f * 1.5f - 10.f, d.state.scale.y * (d.y + 2.f + d.state.translation.y));
    EXPECT_EQ(0.f, d.state.rotationAngle);
    const Event& t = decor[1];
    EXPECT_EQ(0.5f, t.state.rotationAngle);
    EXPECT_FLOAT_EQ(std::sin(0.5f), t.state.rotationMatrix.m01);
    EXPECT_FLOAT_EQ(-std::sin(0.5f), t.state.rotationMatrix.m10);
    // The rotation turns about the sprite's own pivot, not its corner.
    EXPECT_EQ(4.f, t.state.pivot.x);
    EXPECT_EQ(2.f, t.state.pivot.y);

    const std::vector<Event> fills = context->named("fill");
    ASSERT_EQ(1u, fills.size()) << "alpha 0 fills nothing";
    // The colour is packed as alpha, red, green, blue: 200, 10, 20, 30 are C8, 0A, 14, 1E.
    EXPECT_EQ(0xC80A141Eu, fills[0].colour);
    // The rectangle covers the whole 480 by 320 screen, although the camera stands at 40, 10.
    EXPECT_EQ((std::vector<float>{0, 0, 480, 320}),
              (std::vector<float>{fills[0].x, fills[0].y, fills[0].w, fills[0].h}));
    EXPECT_EQ(1.f, fills[0].state.scale.x) << "from the default render state";
    EXPECT_EQ(0.f, fills[0].state.translation.x);
    EXPECT_EQ(0x00010203u, host->getBGColor()) << "the theme's colour clears the next frames";
    // Drawing must hand the context back opaque, or whatever is drawn next would inherit a layer's
    // alpha.
    EXPECT_EQ(1.f, context->getRenderState2D().alphaFactor);
}

TEST_F(ThemeTest, GroundWaterAndTheTint)
{
    const std::string fgLayers = "{ 'ground', 'GROUND', 1, 2 }, { 'water', 'WATER', 1, 1, water = true }";
    struct Case
    {
        // Lua source that is pasted into an assignment, so it can stand for a number, nil or a
        // quoted string.
        const char* waterLevel;
        float offsetY;
        // Screen y of the water tile's pivot line; NAN when the layer is not drawn.
        float waterY;
    };
    // A water level of 2 puts the pivot line at -2, and the layer's offset is added to that: -2 +
    // 30 = 28. Without a numeric level the water layer is skipped.
    const Case cases[] = {{"2", 0, -2}, {"2", 30, 28}, {"nil", 0, NAN}, {"'high'", 0, NAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waterLevel);
        // Builds the theme anew for each row, which also clears the offset left by the row before.
        theme("", fgLayers);
        ASSERT_EQ("", run(std::string("objects.waterLevel = ") + c.waterLevel + "\nsetThemeForegroundOffsetY(1, " +
                          std::to_string(c.offsetY) + ")\nsetTopLeft(0, 0)\ndrawForegroundNative()"));
        // The ground line: (48 - 16) * 2.
        const std::vector<Event> fills = context->named("fill");
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ("fill", context->events.front().what) << "the ground comes first";
        EXPECT_EQ(0xFF040506u, fills[0].colour);
        // The ground colour starts where the ground sprite ends below its pivot, at 64, and runs
        // to 321, one pixel past the bottom of the 320 high screen.
        EXPECT_EQ(64.f, fills[0].y);
        EXPECT_EQ(321.f - 64.f, fills[0].h);
        EXPECT_EQ(480.f, fills[0].w);
        EXPECT_FALSE(context->named("GROUND").empty());
        const std::vector<Event> water = context->named("WATER");
        // NAN is unequal to itself, so it has to be recognised with isnan.
        if (std::isnan(c.waterY)) {
            EXPECT_TRUE(water.empty());
            EXPECT_EQ(1u, fills.size()) << "no tint without water";
            continue;
        }
        ASSERT_FALSE(water.empty());
        for (const Event& e : water)
            EXPECT_FLOAT_EQ(c.waterY, e.screenY());
        ASSERT_EQ(2u, fills.size());
        EXPECT_EQ("fill", context->events.back().what) << "the tint comes after the layers";
        EXPECT_EQ(0xFC6EA0ACu, fills[1].colour);
        // The tint begins at the ground line and ignores the water layer's offset: it stays at 64
        // in the row with 30 as well.
        EXPECT_EQ(64.f, fills[1].y);
    }
}

TEST_F(ThemeTest, DrawLayerWrapsTheScrollOffsetAndDrawsOneLayer)
{
    theme("{ 'wide', 'WIDE', 1, 2 }, { 'sky', 'SKY' }", "{ 'ground', 'GROUND', 0.5, 1 }");
    // Only drawing writes the offset; the test sets it as a level's script would find it.
    const_cast<Layer&>(bg(0)).scrollOffset = 1000.f;
    // The period is 150 * 2 = 300, so 1000 wraps to 100. The second frame starts from 100 and must
    // leave it there, which shows that wrapping does not add up over frames.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ("", run("setTopLeft(0, 0)\ndrawLayer(0)"));
        EXPECT_EQ(100.f, bg(0).scrollOffset);
    }
    EXPECT_TRUE(context->named("SKY").empty()) << "one layer only";
    for (const Event& e : context->named("WIDE")) {
        EXPECT_EQ(0.f, e.state.translation.x) << "whole positions";
        // The tiles are moved left by the wrapped offset of 100. The 3000 is ten periods and keeps
        // fmod's argument positive.
        EXPECT_NEAR(0.0, std::fmod(double(e.screenX()) + 100.0 + 3000.0, 300.0), 1e-3);
    }

    context->events.clear();
    // 2.5 is cut to 2, which after two background layers is foreground layer 0. 3 and -1 lie
    // outside both lists and draw nothing.
    ASSERT_EQ("", run("setTopLeft(0, 0)\ndrawLayer(2.5)\ndrawLayer(3)\ndrawLayer(-1)"));
    EXPECT_EQ(1u, context->named("fill").size()) << "the ground, then the foreground layer";
    EXPECT_FALSE(context->named("GROUND").empty());
    EXPECT_TRUE(context->named("WIDE").empty());
}

// -0.5 truncates to layer 0 of the background list, which need not exist.
TEST_F(ThemeTest, DrawLayerOutsideBothListsDrawsNothing)
{
    // setUp brings the host into the state to be tested, and code then asks for layers that do not
    // exist in it.
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        const char* code;
    } cases[] = {
        {"no theme yet", [] {}, "drawLayer(-0.5) drawLayer(0) drawLayer(-1)"},
        {"a theme without background layers after one with them",
         [&] {
             // The first theme leaves layers and a theme sprite behind. If any of them survived
             // the change to a theme without background layers, index 0 would still find something
             // to draw.
             theme("{ 'sky', 'SKY' }, { 'wide', 'WIDE' }");
             ASSERT_EQ("", run("createThemeSprite('d', 'DECOR', 10, 10, 0, 1, 1, 0, 0)"));
             ASSERT_EQ("", run("setTheme('noBackground')"));
             context->events.clear();
         },
         "drawLayer(-0.5) drawLayer(-0.99) drawLayer(1) drawLayer(1e30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a new host so that the first one really has no theme. The theme table is
        // then loaded again for it.
        makeHost();
        ASSERT_EQ("", run(THEMES));
        ASSERT_EQ("", run("blockTable.themes.noBackground = { color = {}, groundColor = {}, bgLayers = {}, "
                          "fgLayers = { { 'front', 'GROUND' } } }"));
        c.setUp();
        ASSERT_EQ("", run(c.code));
        // The message reads the first event, which is valid because gtest evaluates it only when
        // the check fails and the list is not empty.
        EXPECT_TRUE(context->events.empty()) << context->events.front().what;
    }
    // The host of the last row is still in use. It has no background layers, so the foreground
    // list starts at index 0.
    ASSERT_EQ("", run("drawLayer(0)"));
    EXPECT_FALSE(context->named("GROUND").empty()) << "index 0 is the foreground layer then";
}

// Loops that would never end, or would outnumber the screen's pixels, draw no tiles;
// the layer's theme sprites still draw.
TEST_F(ThemeTest, DegenerateLayersFinishWithoutTiles)
{
    // The widths come to almost nothing with the tiny scales, to nothing with scale 0, and are
    // missing for the unknown sprite. The last row has a parallax of 0, which the repeat length in
    // camera units is divided by.
    const char* const layers[] = {
        "{ 'tiny', 'WIDE', 1, 1e-6 }",
        "{ 'tinier', 'WIDE', 1, 1e-30 }",
        "{ 'unregistered', 'NOSUCH', 1, 1 }",
        "{ 'flat', 'WIDE', 1, 0 }",
        "{ 'still', 'WIDE', 0, 1, v = 5 }",
    };
    for (const char* layer : layers) {
        SCOPED_TRACE(layer);
        // The same layer goes into both lists, so the background and the foreground drawing are
        // both put to the test.
        theme(layer, layer);
        // Index 0 is the background layer and 1 the foreground one. Both are drawn twice, once
        // with their list and once by drawLayer, which makes the four DECOR events expected below.
        ASSERT_EQ("", run("createThemeSprite('d', 'DECOR', 10, 10, 0, 1, 1, 0, 0)\n"
                          "createThemeSprite('d', 'DECOR', 10, 10, 0, 1, 1, 0, 1)\n"
                          "objects.waterLevel = nil\ndrawBackgroundNative()\ndrawForegroundNative()\n"
                          "drawLayer(0)\ndrawLayer(1)"));
        // Allows 482 tiles for each of the four drawings, about one per pixel of the 480 wide
        // screen.
        EXPECT_LE(context->named("WIDE").size(), 4u * 482u);
        EXPECT_EQ(4u, context->named("DECOR").size());
    }
    // theme() clears the events at the start of a row, so these are the tiles of the last one. Its
    // division by a zero parallax must not leave an infinite or NaN position.
    for (const Event& e : context->named("WIDE"))
        EXPECT_TRUE(std::isfinite(e.x));
}

// A theme sprite outlives the release of its sheet; a rotated theme sprite does not turn
// the next foreground layer's tiles; ground colours out of range do not spill.
TEST_F(ThemeTest, ThemeSpritesAndGroundStaySound)
{
    // The turned sprite will sit on "front", and "back" is drawn right after it, so a rotation
    // left in the render state would show in the WIDE tiles.
    theme("{ 'sky', 'SKY' }", "{ 'front', 'WATER' }, { 'back', 'WIDE' }");
    ASSERT_EQ("", run("createThemeSprite('d', 'DECOR', 10, 10, 0, 1, 1, 0, 0)\n"
                      "createThemeSprite('t', 'DECOR', 10, 10, 0, 1, 1, 0.7, 1)"));
    // The sheet is released after the sprites were created and before they are drawn, so they have
    // to keep it alive themselves.
    resources().releaseSpriteSheet("DECOR_sheet", false);
    ASSERT_EQ("", run("drawBackgroundNative()\ndrawForegroundNative()"));
    EXPECT_EQ(2u, context->named("DECOR").size()) << "drawn through the sheet it was made with";
    const std::vector<Event> back = context->named("WIDE");
    ASSERT_FALSE(back.empty());
    for (const Event& e : back)
        EXPECT_EQ(0.f, e.state.rotationAngle);

    // The colours are read by setTheme, so changing the table is not enough and the theme is set
    // again.
    ASSERT_EQ("", run("blockTable.themes.t.groundColor = { r = 300, g = -5, b = 10 }\nsetTheme('t')"));
    context->events.clear();
    ASSERT_EQ("", run("drawForegroundNative()"));
    const std::vector<Event> fills = context->named("fill");
    ASSERT_EQ(1u, fills.size());
    // Ground colours stop at the ends of the range: 300 gives FF and -5 gives 00. Rectangle
    // colours differ, as they keep the low 8 bits and would turn 300 into 44.
    EXPECT_EQ(0xFFFF000Au, fills[0].colour);
}

// A particles entry draws the menu particles in its place among the layers, and the
// frame then leaves them alone.
TEST_F(ThemeTest, ParticlesLayerDrawsTheMenuParticlesInOrder)
{
    ASSERT_EQ("", run("g_menu_particle_scale = 1\n"
                      "particleTable = { particles = { dot = { lifeTime = 100, emitter_box = {}, minScaleBegin = 1, "
                      "maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1, sprites = { 'DECOR' }, "
                      "randomizeBirthPosition = false } } }\n"
                      "_G.particles.addParticles('dot', 1, 50, 60, 0, 0, 0, true, true)"));
    // Joins neighbouring events of the same sprite, since a layer draws many tiles. A second
    // drawing of the particles later in the frame would still appear as an entry of its own.
    const auto order = [&] {
        std::vector<std::string> out;
        for (const Event& e : context->events)
            if (out.empty() || out.back() != e.what)
                out.push_back(e.what);
        return out;
    };
    struct Case
    {
        const char* layers;
        std::vector<std::string> order;
    };
    // With a particles entry the dots come between the two layers. Without one the frame draws
    // them itself, after the script's update has finished.
    const Case cases[] = {
        {"{ 'a', 'SKY' }, { 'particles' }, { 'b', 'HILL' }", {"SKY", "DECOR", "HILL"}},
        {"{ 'a', 'SKY' }, { 'b', 'HILL' }", {"SKY", "HILL", "DECOR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        theme(c.layers);
        // The drawing is done from the script's update, so it happens within the frame and the
        // host can tell whether the particles were already drawn.
        ASSERT_EQ("", run("function update() drawBackgroundNative() end"));
        // A frame time of 0 keeps the particle from ageing between the two rows.
        host->update(0.f);
        EXPECT_EQ(c.order, order()) << "drawn once, in its place or after the script's drawing";
    }
}

// The frame moves background theme sprites by their speed and brings them back in on
// the other side of the layer.
TEST_F(ThemeTest, FrameDriftsThemeSpritesWithASpeed)
{
    theme("{ 'sky', 'SKY' }", "{ 'ground', 'GROUND' }");
    // The third number, z, acts as the speed: 100 moves a sprite by 10 in a frame of 0.1 s, and a
    // negative value moves it left. "front" has a speed too but sits on a foreground layer.
    ASSERT_EQ("", run("createThemeSprite('east', 'DECOR', 480, 0, 100, 1, 1, 0, 0)\n"
                      "createThemeSprite('west', 'DECOR', -30, 0, -100, 1, 1, 0, 0)\n"
                      "createThemeSprite('still', 'DECOR', 7, 0, 0, 1, 1, 0, 0)\n"
                      "createThemeSprite('front', 'DECOR', 7, 0, 100, 1, 1, 0, 1)"));
    const auto x = [&](size_t i) { return bg(0).sprites.at(i).x; };
    host->update(0.1f);
    EXPECT_EQ(480.f, x(0)) << "not while physics is off";

    ASSERT_EQ("", run("setPhysicsEnabled(true)"));
    // Layer x 4, width 64, scale 1, sprite 8 wide with pivot 4, screen 480: the span is
    // -36.8 to 484.
    const std::vector<std::vector<float>> frames = {{490.f, -40.f}, {-32.8f, 488.f}, {-22.8f, 478.f}};
    // "east" reaches 490, past 484, so the next frame puts it at -32.8 and the one after moves it
    // on to -22.8. "west" reaches -40, past -36.8, comes back at 488 and goes on to 478. 488 is
    // beyond the right edge, yet a sprite moving left is not sent back for that.
    for (const std::vector<float>& want : frames) {
        host->update(0.1f);
        EXPECT_NEAR(want[0], x(0), 1e-3);
        EXPECT_NEAR(want[1], x(1), 1e-3);
    }
    EXPECT_EQ(7.f, x(2));
    EXPECT_EQ(7.f, fg(0).sprites.at(0).x) << "foreground sprites stay";
}

// The GL back end draws the tiles where the camera and the parallax put them: a tile
// of red and green halves, parallax 0.5, the camera 8 px right, the pivot line at 32.
TEST_F(ThemeTest, TilesOnMesa)
{
    lang::Ptr<gr::Context> gl = makeMesaHost();
    // The left half, x below 8, is red. These colours have red in the lowest byte, so 0xff0000ff
    // is opaque red, unlike the fills of the other tests, which have blue there.
    addTwoColourSheet(gl.ptr(), "halves", "HALVES", 16, 16, 0, 16, 0xff0000ffu, 0xff00ff00u,
                      [](int x, int) { return x < 8; });

    // makeMesaHost sets up another host, so the theme table has to be loaded once more.
    ASSERT_EQ("", run(THEMES));
    ASSERT_EQ("", run("blockTable.themes.t = { color = {}, groundColor = {}, fgLayers = {}, "
                      "bgLayers = { { 'h', 'HALVES', 0.5, 1 } } }\n"
                      "setTheme('t')\nsetTopLeft(8, -32)"));
    // Clears to opaque black, so a pixel without a tile can be told from a drawn one.
    gl->clear(0xff000000u, true, false, false);
    ASSERT_EQ("", run("drawBackgroundNative()"));
    // The drawing must be flushed to GL before pixels are read back.
    gl->flush();
    // Tiles start at -20 + 16 i: red from 12 to 19, green from 20 to 27 and from 4 to 11.
    const testgl::Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // The pivot line at 32 with a pivot y of 16 puts the tiles on rows 16 to 31. Row 24 lies
    // inside them, and row 10 lies above and stays black.
    const struct
    {
        int x, y;
        testgl::Rgba colour;
    } spots[] = {{13, 24, red}, {18, 24, red}, {21, 24, green}, {5, 24, green}, {2, 24, red}, {13, 10, black}};
    for (const auto& s : spots)
        EXPECT_EQ(s.colour, testgl::readPixel(s.x, 63 - s.y)) << s.x << ", " << s.y;
    dropMesaHost();
}

} // namespace
