// The game scene as the script draws it, read back from Mesa: objects by z key, masked
// textured blocks, the collider types' special looks, the flight trails and their
// recording, sprites made from image data, the glyph tint, and the drawing state rows.
#include "drawing/DrawUtils.h"
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "HostFixture.h"
#include "drawing/Particles.h"

#include "game/Resources.h"
#include "game/Sprite.h"
#include "gr/Rect.h"
#include "lang/Math.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/gr/StubContext.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Channels from 0 to 255, held as int so that the differences taken in near can go negative.
struct Rgb
{
    int r, g, b;
};

// Records the rectangle calls that the scene rows make.
class RectContext : public testgr::StubContext
{
public:
    using testgr::StubContext::StubContext;
    // Keeps the arguments as they came, negative sizes included, so a row can check the exact
    // integers that the host worked out.
    void fillRect2D(unsigned int colour, int x, int y, int w, int h) override
    {
        fills.push_back({colour, x, y, w, h});
    }
    // Only the latest viewport is kept, so a test reads it before the next call.
    void setViewport(const gr::Rect& r) override { viewport = r; }
    struct Fill
    {
        unsigned colour;
        int x, y, w, h;
    };
    std::vector<Fill> fills;
    gr::Rect viewport;
};

// A context whose image creation fails as the GL back end does.
class ThrowingContext : public testgr::StubContext
{
public:
    using testgr::StubContext::StubContext;
    // Stands for a back end that reports failure by exception; the host is expected to turn it
    // into a plain false.
    gr::Image* createImage(int, int, int, const img::SurfaceFormat&, UsageFlags) override
    {
        throw std::runtime_error("no texture");
    }
};

// Tests share one pattern: makeHost, build objects by script with run, draw, then read pixels
// back. run gives the script's error text, so comparing it with an empty string asserts that the
// script went through.
class SceneTest : public hosttest::HostFixture
{
protected:
    SceneTest()
    {
        // The masked image and the tint shaders are effect files of the bundle.
        options.bundleFolder = CATAPAX_GAME_BUNDLE;
        // The host's screen has the size of the GL test surface, so script pixels and the pixels
        // read back agree one to one.
        options.width = testgl::width();
        options.height = testgl::height();
        options.host = false;
        // The script functions that create objects or set their looks work with entries of this
        // table, so it has to exist before the first of them runs.
        options.script = "objects.world = {}";
    }

    // Without an argument the host draws on the GL context, which is cleared to black at once.
    // With a stub there is no picture to clear, and pixel is of no use.
    void makeHost(gr::Context* on = nullptr)
    {
        HostFixture::makeHost(on);
        if (!on)
            clear();
    }

    // The colour is ARGB, unlike sprite data: 0xFF0000FF is blue here but is RED as a texel.
    void clear(unsigned colour = 0xFF000000u)
    {
        // Draws still queued must land before the clear, or they would appear on top of the fresh
        // background.
        context->flush();
        context->clear(colour, true, false, false);
    }

    // The pixel from the top-left.
    Rgb pixel(int x, int y)
    {
        // Draws may still be queued; without the flush the read would miss them.
        context->flush();
        // GL counts rows from the bottom, so row 0 from the top is read as height - 1.
        const testgl::Rgba c = testgl::readPixel(x, testgl::height() - 1 - y);
        return {c.r, c.g, c.b};
    }

    // A one-sprite sheet of one colour; the sheet is named after the sprite.
    void solid(const std::string& name, int w, int h, uint32_t abgr, float pivot = 0.5f)
    {
        // The size is w * h texels, all alike. The assertion below returns only from this helper,
        // so the test goes on after a failure.
        const std::vector<uint32_t> pixels(static_cast<size_t>(w * h), abgr);
        ASSERT_TRUE(host->createSpriteFromData(pixels.data(), w, h, name, name, pivot, pivot)) << name;
    }
};

// Bytes R, G, B, A in memory.
constexpr uint32_t RED = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLUE = 0xFFFF0000u, WHITE = 0xFFFFFFFFu,
                   YELLOW = 0xFF00FFFFu;

::testing::AssertionResult near(Rgb want, Rgb got, int tolerance = 3)
{
    // Each channel is judged by itself, which leaves room for rounding in blending and filtering
    // but not for a wrong colour.
    if (std::abs(want.r - got.r) <= tolerance && std::abs(want.g - got.g) <= tolerance &&
        std::abs(want.b - got.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "want " << want.r << "," << want.g << "," << want.b << " got " << got.r
                                         << "," << got.g << "," << got.b;
}

// Checks that a pivot given as a fraction becomes a texel, that this texel lands on the drawing
// position, and that sheets are replaced by name.
TEST_F(SceneTest, SpritesFromDataPutTheirPivotWhereTheyAreDrawn)
{
    makeHost();
    // Odd sizes give the image a true middle texel: 101 * 0.5 = 50.5 and 51 * 0.5 = 25.5 truncate
    // to (50, 25), the one red texel, at index 25 * 101 + 50.
    std::vector<uint32_t> pixels(101 * 51, GREEN);
    pixels[25 * 101 + 50] = RED;
    ASSERT_TRUE(host->createSpriteFromData(pixels.data(), 101, 51, "IMG", "sheetA", 0.5f, 0.5f));
    const game::Sprite* sprite = resources().getSprite("IMG");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(50, sprite->getPivotX());
    EXPECT_EQ(25, sprite->getPivotY());
    EXPECT_TRUE(host->hasSpriteImage("IMG", "sheetA"));
    EXPECT_FALSE(host->hasSpriteImage("IMG", "other"));

    // The unknown sprite must raise no script error, since run has to return an empty string.
    ASSERT_EQ("", run("_G.drawUtils.customDrawSprite('IMG', 20, 30) _G.drawUtils.customDrawSprite('nosuch', 5, 5)"));
    EXPECT_TRUE(near({255, 0, 0}, pixel(20, 30))) << "the pivot texel";
    // The four neighbours must be green, so a shift by even one pixel in any direction shows.
    for (auto [x, y] : {std::pair{19, 30}, {21, 30}, {20, 29}, {20, 31}})
        EXPECT_TRUE(near({0, 255, 0}, pixel(x, y))) << x << "," << y;

    // A second sheet under the name replaces the first and its sprite.
    const uint32_t one = BLUE;
    ASSERT_TRUE(host->createSpriteFromData(&one, 1, 1, "DOT", "sheetA", 0.f, 0.f));
    EXPECT_FALSE(host->hasSpriteImage("IMG", "sheetA"));
    EXPECT_TRUE(host->hasSpriteImage("DOT", "sheetA"));
    EXPECT_FALSE(resources().getSprite("IMG"));

    // Capturing starts here so that the final check covers just the refused calls: zero width,
    // zero height and null data give false without a log line.
    testsupport::LogCapture log;
    EXPECT_FALSE(host->createSpriteFromData(&one, 0, 1, "Z", "z", 0.f, 0.f));
    EXPECT_FALSE(host->createSpriteFromData(&one, 1, 0, "Z", "z", 0.f, 0.f));
    EXPECT_FALSE(host->createSpriteFromData(nullptr, 1, 1, "Z", "z", 0.f, 0.f));
    EXPECT_FALSE(host->hasSpriteImage("Z", "z"));
    EXPECT_EQ(0u, log.size()) << log.dump();
}

// Covers both ways in which a context can fail to make an image, returning none and throwing; the
// caller sees false either way.
TEST_F(SceneTest, FailedImageCreationGivesFalse)
{
    const uint32_t one = RED;
    testgr::StubContext none(64, 64);
    makeHost(&none);
    EXPECT_FALSE(host->createSpriteFromData(&one, 1, 1, "A", "a", 0.f, 0.f)) << "a context that gives no image";
    // The first host and the resource pointer are let go before a second host is made on another
    // context.
    host.reset();
    res = nullptr;
    ThrowingContext throwing(64, 64);
    makeHost(&throwing);
    EXPECT_FALSE(host->createSpriteFromData(&one, 1, 1, "A", "a", 0.f, 0.f)) << "a context that throws";
    EXPECT_FALSE(host->hasSpriteImage("A", "a"));
}

// A JPEG must decode to its colour and size, another declared format is refused without a word,
// and bad JPEG data is refused with an error line.
TEST_F(SceneTest, JpegImagesDecodeAndOtherDataIsRefused)
{
    makeHost();
    testsupport::TempDir files;
    const std::string jpg = files.file("solid.jpg"), png = files.file("solid.png");
    // The images are made on the spot, so the test needs python3 with PIL. One flat colour at high
    // quality comes through JPEG compression nearly unchanged, hence the tolerance of 2 below.
    ASSERT_EQ(0, testsupport::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                         "im = Image.new('RGB', (16, 16), (200, 100, 50)); "
                                         "im.save('" + jpg + "', quality=95); im.save('" + png + "')\""));
    const std::vector<uint8_t> jpeg = testsupport::readBytes(jpg), pngBytes = testsupport::readBytes(png);
    // The truncated case passes 100 bytes, so the file has to be clearly longer for that to be a
    // real cut.
    ASSERT_GT(jpeg.size(), 200u);

    ASSERT_TRUE(host->createSpriteImage(jpeg.data(), static_cast<int>(jpeg.size()), io::FILEFORMAT_JPG, "PHOTO",
                                        "photos", 0.5f, 0.5f));
    resources().drawSprite("PHOTO", 20.f, 20.f, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
    EXPECT_TRUE(near({200, 100, 50}, pixel(20, 20), 2));
    // With the pivot at the middle, 16 pixels about 20 cover 12 to 27: 13 is inside and 11 is
    // outside.
    EXPECT_TRUE(near({200, 100, 50}, pixel(13, 13), 2));
    EXPECT_TRUE(near({0, 0, 0}, pixel(11, 11), 0)) << "16 pixels about the pivot, no more";

    testsupport::LogCapture log;
    EXPECT_FALSE(host->createSpriteImage(pngBytes.data(), static_cast<int>(pngBytes.size()), io::FILEFORMAT_PNG, "P",
                                         "p", 0.5f, 0.5f));
    EXPECT_FALSE(host->hasSpriteImage("P", "p"));
    EXPECT_EQ(0u, log.size()) << "another format is refused silently: " << log.dump();

    // All three are passed as JPEG, so they get past the format check and fail in decoding. The
    // last has a valid pointer and a size of 0.
    struct Bad
    {
        const char* what;
        const uint8_t* data;
        int size;
    } bad[] = {
        {"a truncated JPEG", jpeg.data(), 100},
        {"PNG bytes called JPEG", pngBytes.data(), static_cast<int>(pngBytes.size())},
        {"no bytes", jpeg.data(), 0},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // Cleared for each case, or the message of an earlier case would satisfy the check below.
        log.clear();
        EXPECT_FALSE(host->createSpriteImage(b.data, b.size, io::FILEFORMAT_JPG, "TRUNC", "bad", 0.5f, 0.5f));
        EXPECT_TRUE(log.contains(1, "Failed to create image TRUNC for sheet bad!")) << log.dump();
        EXPECT_FALSE(host->hasSpriteImage("TRUNC", "bad"));
    }
}

// Tells the shaders apart by drawing white and grey glyphs with the same red tint over blue, then
// checks what the glyph renderer takes from the render state.
TEST_F(SceneTest, GlyphRendererTintsThroughEachShader)
{
    makeHost();
    DrawUtils* utils = host->getDrawUtils();
    ASSERT_TRUE(utils);
    // A missing shader would make the colour checks below meaningless, so the test stops here.
    ASSERT_TRUE(utils->getMultiplyTextureShader() && utils->getInvertedMultiplyTextureShader() &&
                utils->getFillTextureShader());
    // 8 x 8 glyphs: a clear border round an opaque 4 x 4 middle, white or grey.
    for (auto [name, colour] : {std::pair{"WHITE_GLYPH", 0xFFFFFFFFu}, {"GREY_GLYPH", 0xFF808080u}}) {
        // Texels start fully transparent; the loops fill only columns and rows 2 to 5.
        std::vector<uint32_t> pixels(64, 0u);
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x)
                pixels[static_cast<size_t>(y * 8 + x)] = colour;
        // With the pivot at 0 the glyph's top-left corner is the drawing position.
        ASSERT_TRUE(host->createSpriteFromData(pixels.data(), 8, 8, name, name, 0.f, 0.f));
    }
    // Corner colours are bytes as floats, as the batcher takes them.
    const math::float4 red(255.f, 0.f, 0.f, 255.f);
    // Multiplying takes the texel's brightness along: grey 0x80 times red 255 gives 128. Filling
    // uses only the texel's coverage, so grey comes out as full red. Inverted multiplying turns
    // white to 0, which leaves black.
    struct Case
    {
        const char* glyph;
        gr::Shader* shader;
        Rgb inside;
    } cases[] = {
        {"WHITE_GLYPH", utils->getMultiplyTextureShader(), {255, 0, 0}},
        {"WHITE_GLYPH", utils->getInvertedMultiplyTextureShader(), {0, 0, 0}},
        {"WHITE_GLYPH", utils->getFillTextureShader(), {255, 0, 0}},
        {"GREY_GLYPH", utils->getMultiplyTextureShader(), {128, 0, 0}},
        {"GREY_GLYPH", utils->getFillTextureShader(), {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyph);
        clear(0xFF0000FFu);
        utils->customGlyphRenderer(context.ptr(), resources().getSprite(c.glyph), 10.f, 10.f, red, c.shader);
        // Drawn at (10, 10), the 8 x 8 glyph covers 10 to 17 and its opaque middle 12 to 15. So 13
        // is tinted, while 11 and 16 fall on the clear border.
        EXPECT_TRUE(near(c.inside, pixel(13, 13)));
        EXPECT_TRUE(near({0, 0, 255}, pixel(11, 11))) << "the clear border keeps the background";
        EXPECT_TRUE(near({0, 0, 255}, pixel(16, 16)));
    }

    // The render state's scale scales the glyph and its position, nothing else of the state.
    clear(0xFF0000FFu);
    gr::RenderState2D& rs = context->getRenderState2D();
    rs.scale = math::float2(2.f, 2.f);
    // Set to show that the translation is ignored: position 5 times scale 2 gives 10, and with the
    // translation added the glyph would miss all the pixels probed below.
    rs.translation = math::float2(30.f, 30.f);
    utils->customGlyphRenderer(context.ptr(), resources().getSprite("WHITE_GLYPH"), 5.f, 5.f, red,
                               utils->getMultiplyTextureShader());
    // rs refers to the context's own state, so this assignment takes the scale and translation
    // away again.
    rs = gr::RenderState2D{};
    // The glyph covers 10..25, its middle 14..21; filtering softens the edges between.
    EXPECT_TRUE(near({255, 0, 0}, pixel(16, 16)));
    EXPECT_TRUE(near({255, 0, 0}, pixel(19, 19)));
    EXPECT_TRUE(near({0, 0, 255}, pixel(11, 11)));
    EXPECT_TRUE(near({0, 0, 255}, pixel(24, 24)));
}

// Trails lie in two groups of three. A number from 1 to 3 picks a trail of the current group, and
// startNewTrajectory switches to the other group and empties it, so the previous flight stays.
TEST_F(SceneTest, TrailStoreCountsWithinTheCurrentGroup)
{
    makeHost();
    testsupport::LogCapture log;
    // The sizes of all six trails are compared together, so a dot in a wrong trail shows as well
    // as a missing one.
    const auto sizes = [&] {
        std::vector<size_t> s;
        for (int t = 0; t < GameLua::TRAILS; ++t)
            s.push_back(host->getTrailDots(t).size());
        return s;
    };
    using V = std::vector<size_t>;
    // The steps build on each other. In the second the base becomes 3, so 2.7 truncates to 2 and
    // goes to index 3 + 1 = 4, and 1 goes to index 3. The third returns to base 0 and empties 0 to
    // 2, leaving 3 and 4 alone.
    struct Step
    {
        const char* code;
        int base;
        V dots;
    } steps[] = {
        {"addToTrajectory(1, 5, 6)", 0, V{1, 0, 0, 0, 0, 0}},
        {"startNewTrajectory() addToTrajectory(2.7, 1, 1) addToTrajectory(1, 7, 7)", 3, V{1, 0, 0, 1, 1, 0}},
        {"startNewTrajectory()", 0, V{0, 0, 0, 1, 1, 0}},
        {"addToTrajectory(3, 2, 2) addToTrajectory(0, 1, 1) addToTrajectory(4, 1, 1) addToTrajectory(-1, 1, 1)", 0,
         V{0, 0, 1, 1, 1, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        ASSERT_EQ("", run(s.code));
        EXPECT_EQ(s.base, host->getTrailGroupBase());
        EXPECT_EQ(s.dots, sizes());
    }
    // The three refusals are the numbers 0, 4 and -1 of the last step.
    EXPECT_EQ(3u, log.count(2, "is not 1, 2 or 3; ignored")) << log.dump();
    EXPECT_EQ(math::float2(7.f, 7.f), host->getTrailDots(3).front());
    EXPECT_EQ(math::float2(1.f, 1.f), host->getTrailDots(4).front());
    const std::vector<std::string> names = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "ZAZU_SPECIAL"};
    EXPECT_EQ(names, host->getTrailSpriteNames(0));
    EXPECT_EQ(names, host->getTrailSpriteNames(1));

    // Puffs follow the same numbering: with base 0, number 2 is index 1, and 5 adds the fourth
    // warning.
    ASSERT_EQ("", run("addPuffToTrajectory(2, 9, 9) addPuffToTrajectory(5, 9, 9)"));
    EXPECT_EQ(1u, host->getTrailPuffs(1).size());
    EXPECT_EQ(4u, log.count(2, "is not 1, 2 or 3; ignored"));
}

// Dots take the first three sprite names of their trail in turn, and puffs take the fourth.
TEST_F(SceneTest, TrailDotsAlternateThreeSpritesThenThePuffs)
{
    makeHost();
    solid("TRAIL_WHITE_1", 2, 2, RED);
    solid("TRAIL_WHITE_2", 2, 2, GREEN);
    solid("TRAIL_WHITE_3", 2, 2, BLUE);
    solid("ZAZU_SPECIAL", 2, 2, WHITE);
    // Seven dots, 8 pixels apart from x = 4 to x = 52, go twice through the three sprites and
    // begin a third round, so the wrap is tested twice.
    for (int k = 0; k < 7; ++k)
        host->addToTrajectory(2.f, 4.f + 8.f * static_cast<float>(k), 10.f);
    host->addPuffToTrajectory(2.f, 30.f, 30.f);
    host->drawTrajectories();
    const Rgb order[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(near(order[k % 3], pixel(4 + 8 * k, 10))) << "dot " << k;
    EXPECT_TRUE(near({255, 255, 255}, pixel(30, 30))) << "the puff";
}

// The stand-in game script's members that the frame calls.
const char* FRAME_SCRIPT = "function update() end function applyForcesAtPhysicsStep() end "
                           "function updatePhysicsStep() end function removeBlocks() end "
                           "function clearLuaForceFunctions() end function updateObjectProperties() end";

// Checks the spacing of dots in real flight first, then the exact limit with the body placed by
// hand.
TEST_F(SceneTest, AFlyingCharacterLaysADotEveryThirtyTwoUnits)
{
    makeHost();
    ASSERT_EQ("", run(FRAME_SCRIPT));
    // Without gravity the speed stays at 24 metres a second: a frame of 1/30 second moves 0.8
    // metres, or 16 pixels at 20 pixels to the metre.
    ASSERT_EQ("", run("setWorldGravity(0, 0) createCircle('zazu', '', 0, 0, 0.5, 1, 0, 0, false, 3) "
                      "setColliderType('zazu', 3) flyingZazu = objects.world.zazu setPhysicsEnabled(true) "
                      "setVelocity('zazu', 24, 0)"));
    for (int frame = 0; frame < 30; ++frame)
        host->update(1.f / 30.f);
    // A reference to the live trail, so the sizes and the last dot read further down include dots
    // laid later.
    const std::vector<math::float2>& dots = host->getTrailDots(0);
    // In 30 frames the circle covers about 480 units, enough for some 15 dots at 32 apart; the
    // lower bound leaves room.
    ASSERT_GE(dots.size(), 10u);
    // Distances are measured from the origin, where the circle starts, so the first dot too must
    // lie past the limit.
    math::float2 last(0.f, 0.f);
    for (const math::float2& dot : dots) {
        const float d2 = (dot - last).lengthSquared();
        EXPECT_GT(d2, 1000.f) << dot.x;
        // The character moves 16 units a step: a dot comes at the first step past the limit.
        EXPECT_LE(std::sqrt(d2), std::sqrt(1000.f) + 16.5f) << dot.x;
        EXPECT_NEAR(0.f, dot.y, 1e-3f);
        last = dot;
    }
    const lua::LuaTable entry = host->getTable("objects").getTable("world").getTable("zazu");
    // The position of the last dot is kept in the object's script entry, which is what the next
    // distance is measured from.
    EXPECT_EQ(last.x, entry.getNumber("lastTrajectoryX"));

    // Still: 30 units from the last dot lays none, 32 units one.
    ASSERT_EQ("", run("setPhysicsEnabled(false) setPosition('zazu', 0, 0) "
                      "objects.world.zazu.lastTrajectoryX = 0 objects.world.zazu.lastTrajectoryY = 0"));
    const size_t before = dots.size();
    const lang::FastDelegate1<GameObject*, b2Vec2> bodyPosition(host.get(), &GameLua::getBodyPosition);
    // 1.5 metres are 30 units, and 30 squared is 900, under the limit of 1000.
    ASSERT_EQ("", run("setPosition('zazu', 1.5, 0)"));
    host->addTrajectoryPositionsForZazuv(bodyPosition);
    EXPECT_EQ(before, dots.size());
    // 1.6 metres are 32 units, and 32 squared is 1024, just past the limit. The dot also becomes
    // the new last position.
    ASSERT_EQ("", run("setPosition('zazu', 1.6, 0)"));
    host->addTrajectoryPositionsForZazuv(bodyPosition);
    ASSERT_EQ(before + 1, dots.size());
    EXPECT_NEAR(32.f, dots.back().x, 1e-4f);
    EXPECT_NEAR(32.f, entry.getNumber("lastTrajectoryX"), 1e-4f);
}

// The flying character takes the first trail and those in otherZazuv take the following ones; the
// cases show who uses up a number and who does not.
TEST_F(SceneTest, CharactersRecordIntoTheirOwnTrails)
{
    makeHost();
    // All four stand at x = 5 metres, 100 units from the origin and so well past the distance for
    // a dot.
    ASSERT_EQ("", run("for _, n in _G.ipairs({'a', 'b', 'c', 'd'}) do createCircle(n, '', 5, 0, 0.5, 1, 0, 0, "
                      "false, 3) end"));
    const lang::FastDelegate1<GameObject*, b2Vec2> bodyPosition(host.get(), &GameLua::getBodyPosition);
    // In the first case d would be the fourth, for which no trail is left. In the last, the name
    // nosuch has no object and uses up no number, so b still gets the second trail.
    struct Case
    {
        const char* setup;
        std::vector<size_t> dots;
    } cases[] = {
        // The skipped flying character keeps its number: the others record into trails 2 and 3.
        {"flyingZazu = objects.world.a objects.world.a.recordTrajectory = false otherZazuv = {'b', 'c', 'd'}",
         {0, 1, 1}},
        {"flyingZazu = nil otherZazuv = {'b', 'c'}", {1, 1, 0}},
        {"flyingZazu = objects.world.a objects.world.a.recordTrajectory = true otherZazuv = {'nosuch', 'b'}",
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // Two calls empty both groups and return to base 0, where the counts are read. Forgetting
        // lastTrajectoryX is needed because the circles do not move: measured from their last dot,
        // they would lay no new one.
        ASSERT_EQ("", run(std::string(c.setup) + " startNewTrajectory() startNewTrajectory() "
                                                 "for _, n in _G.ipairs({'a', 'b', 'c', 'd'}) do "
                                                 "objects.world[n].lastTrajectoryX = nil end"));
        host->addTrajectoryPositionsForZazuv(bodyPosition);
        EXPECT_EQ(c.dots, (std::vector<size_t>{host->getTrailDots(0).size(), host->getTrailDots(1).size(),
                                               host->getTrailDots(2).size()}));
    }
}

// Objects are placed in world pixels (metres times 20) with the camera at (0, 0).
struct Probe
{
    int x, y;
    Rgb colour;
};

// Each case builds a small scene, draws it once and probes single pixels. Later objects cover
// earlier ones, so the colour on top tells the drawing order.
TEST_F(SceneTest, ObjectsDrawByZKeyAndColliderType)
{
    makeHost();
    solid("R4", 4, 4, RED);
    solid("G4", 4, 4, GREEN);
    solid("B4", 4, 4, BLUE);
    solid("MASK", 4, 4, WHITE);
    solid("TEX", 8, 8, YELLOW);
    const Rgb red{255, 0, 0}, green{0, 255, 0}, yellow{255, 255, 0}, black{0, 0, 0};
    // A box: name, sprite, x and y in world pixels, density (0 makes it static), z order.
    ASSERT_EQ("", run("function box(n, s, x, y, d, z) createBox(n, s, x / 20, y / 20, 0.2, 0.2, d, 0, 0, false, "
                      "false, z) end"));
    // In the scaled cases the probes sit on both sides of an edge: twice 4 pixels about 20 cover
    // 16 to 23, so 15 and 24 must stay black.
    struct Case
    {
        const char* what;
        const char* setup;
        std::vector<Probe> probes;
    } cases[] = {
        {"z 1.9 and 1.2 share key 1 in creation order, -0.5 is key 0",
         "box('a', 'R4', 10, 10, 1, 1.9) box('b', 'G4', 10, 10, 1, 1.2) box('c', 'B4', 10, 10, 1, -0.5)",
         {{10, 10, green}}},
        {"a static textured block follows the plain blocks of its key, under a higher key",
         "box('t', 'MASK', 20, 20, 0, 2) setTexture('t', 'TEX') box('p', 'R4', 20, 20, 1, 2) "
         "box('t2', 'MASK', 40, 20, 0, 2) setTexture('t2', 'TEX') box('q', 'G4', 40, 20, 1, 3)",
         {{20, 20, yellow}, {40, 20, green}}},
        {"type 1 at scale (1, 1) draws twice its size about the pivot", "box('one', 'R4', 20, 20, 1, 0) "
                                                                        "setColliderType('one', 1)",
         {{16, 16, red}, {23, 23, red}, {15, 15, black}, {24, 24, black}}},
        {"type 1 at scale (1, 1.0001) draws at its size",
         "box('one', 'R4', 20, 20, 1, 0) setColliderType('one', 1) setScale('one', 1, 1.0001)",
         {{18, 18, red}, {21, 21, red}, {16, 16, black}, {23, 23, black}}},
        {"type 3 drawn scaled grows about its pivot",
         "box('z', 'R4', 30, 30, 1, 0) setColliderType('z', 3) setObjectParameter('z', 5, 2) "
         "setObjectParameter('z', 6, 1)",
         {{26, 26, red}, {33, 33, red}, {25, 25, black}, {34, 34, black}}},
        {"a divisor scale of 0 draws nothing",
         "box('z', 'R4', 30, 30, 1, 0) setColliderType('z', 3) setObjectParameter('z', 5, 0) "
         "setObjectParameter('z', 6, 1) box('s', 'G4', 10, 10, 1, 0) setScale('s', 0, 1)",
         {{30, 30, black}, {10, 10, black}}},
        {"type 7 stays hidden unless editing", "box('e', 'R4', 10, 40, 1, 0) setColliderType('e', 7)",
         {{10, 40, black}}},
        {"type 7 shows while editing", "box('e', 'R4', 10, 40, 1, 0) setColliderType('e', 7) setEditing(true)",
         {{10, 40, red}}},
        {"an invisible object is not drawn", "box('i', 'R4', 10, 40, 1, 0) setVisible('i', false)",
         {{10, 40, black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run(c.setup));
        // Cleared after the setup and before the draw, so only this one frame is probed.
        clear();
        ASSERT_EQ("", run("drawGameNative()"));
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(p.colour, pixel(p.x, p.y))) << p.x << "," << p.y;
        // Every case reuses the same names and places, so all objects go. Editing is switched off
        // again because one case leaves it on and hidden objects would then show.
        ASSERT_EQ("", run("setEditing(false) for n in _G.pairs(objects.world) do removeObject(n) end "
                          "objects.world = {}"));
    }
    // at throws for a key that does not exist, so this needs the list of key 1 to be still there,
    // but empty.
    EXPECT_TRUE(host->getZOrderLists().at(1).empty()) << "removed objects leave their key";

    // Type 5 draws twice, 5 pixels either way along its angle.
    ASSERT_EQ("", run("box('p5', 'R4', 32, 40, 1, 0) setColliderType('p5', 5) setObjectParameter('p5', 7, 0)"));
    // At angle 0 the copies are centred on 32 - 5 = 27 and 32 + 5 = 37. Each is 4 pixels wide, so
    // the object's own place at 32 stays empty.
    host->getGameObject("p5")->passThroughAngle = 0.f;
    clear();
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near(red, pixel(27, 40)));
    EXPECT_TRUE(near(red, pixel(37, 40)));
    EXPECT_TRUE(near(black, pixel(32, 40)));
    // A quarter turn moves the offset to the y axis, giving 40 - 5 = 35 and 40 + 5 = 45.
    host->getGameObject("p5")->passThroughAngle = lang::Math::PI / 2.f;
    clear();
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near(red, pixel(32, 35)));
    EXPECT_TRUE(near(red, pixel(32, 45)));
    EXPECT_TRUE(near(black, pixel(27, 40)));
}

// Trails are drawn within the pass over the objects, just before the first visible one of type 3
// or 4, so they lie over blocks of lower keys. With no such character they are not drawn at all.
TEST_F(SceneTest, TrailsDrawOnceBeforeTheFirstVisibleCharacter)
{
    makeHost();
    solid("R4", 4, 4, RED);
    solid("G4", 4, 4, GREEN);
    // A half-clear dot: drawn twice it would be lighter than drawn once.
    solid("TRAIL_WHITE_1", 4, 4, 0x80FFFFFFu);
    // In pixels the plain block is at (20, 20) with key 1, c3 at (40, 40) with key 2 and c4 at
    // (50, 50) with key 3. One dot lies on the plain block.
    ASSERT_EQ("", run("createBox('plain', 'R4', 1, 1, 0.2, 0.2, 1, 0, 0, false, false, 1) "
                      "createBox('c3', 'G4', 2, 2, 0.2, 0.2, 1, 0, 0, false, false, 2) setColliderType('c3', 3) "
                      "createBox('c4', 'G4', 2.5, 2.5, 0.2, 0.2, 1, 0, 0, false, false, 3) setColliderType('c4', 4) "
                      "addToTrajectory(1, 20, 20) addToTrajectory(1, 50, 50)"));
    // Half-clear white over red gives (255, 128, 128) when drawn once; a second time would lift
    // green and blue to about 191. Visibility carries over from case to case, since the objects
    // are not made anew.
    struct Case
    {
        const char* setup;
        Rgb onPlain;  // the dot over the plain block of a lower key
        Rgb onFirst;  // the dot under the first character
    } cases[] = {
        {"", {255, 128, 128}, {0, 255, 0}},
        {"setVisible('c3', false) setVisible('c4', false)", {255, 0, 0}, {0, 0, 0}},
        {"setVisible('c3', false) setVisible('c4', true)", {255, 128, 128}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        ASSERT_EQ("", run(c.setup));
        clear();
        ASSERT_EQ("", run("drawGameNative()"));
        EXPECT_TRUE(near(c.onPlain, pixel(20, 20), 4));
        // This is the middle of c3, so it is green while c3 is visible and background otherwise.
        EXPECT_TRUE(near(c.onFirst, pixel(40, 40), 4));
    }
}

// The particle and a block of a high key share one place, so the colour there tells which was
// drawn last, and whether the particle is gone after the reload.
TEST_F(SceneTest, ParticlesDrawAfterEveryObjectAndGoAtASpriteReload)
{
    makeHost();
    solid("R4", 4, 4, RED);
    solid("G4", 4, 4, GREEN);
    // Equal scales, a long life and no random birth position keep the one particle at full size on
    // the probed pixel.
    ASSERT_EQ("", run("particleTable = { particles = { dot = { lifeTime = 100, randomizeBirthPosition = false, "
                      "minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1, emitter_box = {}, "
                      "sprites = { 'R4' } } } } "
                      "createBox('top', 'G4', 1, 1, 0.2, 0.2, 1, 0, 0, false, false, 9) "
                      "_G.particles.addParticles('dot', 1, 20, 20, 0, 0, 0, true, false)"));
    ASSERT_EQ(1u, host->getParticles()->getIngameParticles().size());
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near({255, 0, 0}, pixel(20, 20))) << "the particle over the highest key";
    ASSERT_EQ("", run("native_reloadIngameSprites()"));
    EXPECT_TRUE(host->getParticles()->getIngameParticles().empty());
    // Without the clear, red from the first frame could pass for a particle that is still drawn.
    clear();
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near({0, 255, 0}, pixel(20, 20)));
}

// Objects hold pointers to sprites and textures of the registry. After a release, the reload has
// to look each name up again and null what is no longer found.
TEST_F(SceneTest, ReloadLeavesNoObjectWithAReleasedSprite)
{
    makeHost();
    solid("GONE", 4, 4, RED);
    solid("TEX", 4, 4, YELLOW);
    // The first box has density 0, so it is static and can show its texture; the second has a
    // sprite alone.
    ASSERT_EQ("", run("createBox('a', 'GONE', 1, 1, 0.2, 0.2, 0, 0, 0, false, false, 0) setTexture('a', 'TEX') "
                      "createBox('b', 'GONE', 2, 1, 0.2, 0.2, 1, 0, 0, false, false, 0)"));
    GameObject* a = host->getGameObject("a");
    // Both must be set beforehand, or the null checks after the reload would prove nothing.
    ASSERT_TRUE(a->sprite && a->textureImage);
    resources().releaseSpriteSheet("GONE", false);
    resources().releaseSpriteSheet("TEX", false);
    ASSERT_EQ("", run("native_reloadIngameSprites()"));
    for (const char* name : {"a", "b"}) {
        const GameObject* o = host->getGameObject(name);
        EXPECT_FALSE(o->sprite) << name;
        EXPECT_FALSE(o->compoSprite) << name;
    }
    EXPECT_FALSE(a->textureImage);
    // Only the image is dropped; the name stays, so it can still be looked up.
    EXPECT_EQ("TEX", a->textureName);
    clear();
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near({0, 0, 0}, pixel(20, 20)));
    EXPECT_TRUE(near({0, 0, 0}, pixel(40, 20)));

    // Loaded again under the names, the sprite comes back to the object made with it.
    solid("GONE", 4, 4, GREEN);
    ASSERT_EQ("", run("native_reloadIngameSprites()"));
    EXPECT_EQ(resources().getSprite("GONE"), host->getGameObject("b")->sprite);

    // A composite sprite of a released set goes too.
    ASSERT_TRUE(resources().createSpriteSheet("a/ui.dat", false, true));
    ASSERT_TRUE(resources().createSpriteSheet("stars/other.dat", false, true));
    resources().createCompoSpriteSet("comp/pair.dat", false);
    // The name duo belongs to a composite sprite, so the object gets compoSprite where the others
    // got sprite.
    ASSERT_EQ("", run("createBox('c', 'duo', 3, 1, 0.2, 0.2, 1, 0, 0, false, false, 0)"));
    GameObject* c = host->getGameObject("c");
    ASSERT_TRUE(c->compoSprite);
    ASSERT_EQ("", run("native_reloadIngameSprites()"));
    EXPECT_EQ(resources().getCompoSprite("duo"), c->compoSprite) << "a set still held stays";
    // Releasing the set alone is what takes duo away; the two sheets loaded before it are still
    // held.
    resources().releaseCompoSpriteSet("comp/pair.dat");
    ASSERT_EQ("", run("native_reloadIngameSprites()"));
    EXPECT_FALSE(c->compoSprite);
    // The object must not fall back to a plain sprite either.
    EXPECT_FALSE(c->sprite);
}

// An object's sprite and texture are the registry's by name at each draw: a released
// sheet leaves the object undrawn, a sheet loaded again under the name draws again.
TEST_F(SceneTest, ObjectsNeverDrawFromAReleasedSheet)
{
    const Rgb red{255, 0, 0}, green{0, 255, 0}, yellow{255, 255, 0}, white{255, 255, 255}, black{0, 0, 0};
    // Sprite and sheet have different names here, because scripts release by sheet while objects
    // look up by sprite.
    const auto ball = [&](uint32_t abgr) {
        const std::vector<uint32_t> pixels(16, abgr);
        ASSERT_TRUE(host->createSpriteFromData(pixels.data(), 4, 4, "BALL", "BALL_sheet", 0.5f, 0.5f));
    };
    // Each case takes the sheet away in another way, and the outcome must be the same whether or
    // not a reload follows before the draw.
    struct Case
    {
        const char* what;
        const char* release;
    } cases[] = {
        {"reloaded after the release", "_G.res.releaseSpriteSheet('BALL_sheet') native_reloadIngameSprites()"},
        {"not reloaded", "_G.res.releaseSpriteSheet('BALL_sheet')"},
        {"unloaded only", "_G.res.releaseSpriteSheet('BALL_sheet', true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, so no sheet or object is left from the one before.
        makeHost();
        ball(RED);
        solid("MASK", 4, 4, WHITE);
        solid("TEX", 4, 4, YELLOW);
        // The object is created with no sprite and gets its name only from setSprite, so what is
        // found again later cannot come from a creation name.
        ASSERT_EQ("", run("createBox('zazu', '', 1, 1, 0.2, 0.2, 1, 0, 0, false, false, 0) "
                          "createBox('block', 'MASK', 2, 1, 0.2, 0.2, 0, 0, 0, false, false, 0) "
                          "setTexture('block', 'TEX') "
                          "objects.world.zazu = {} setSprite('zazu', 'BALL') drawGameNative()"));
        EXPECT_TRUE(near(red, pixel(20, 20)));
        EXPECT_TRUE(near(yellow, pixel(40, 20)));
        clear();
        ASSERT_EQ("", run(c.release));
        // The texture goes in each case without a reload after it, so the draw itself must notice
        // that it is missing.
        ASSERT_EQ("", run("_G.res.releaseSpriteSheet('TEX') drawGameNative()"));
        EXPECT_TRUE(near(black, pixel(20, 20)));
        EXPECT_TRUE(near(white, pixel(40, 20))) << "the block's own sprite, without its texture";
        // The draw has also nulled the stored pointers; it did not just skip the objects.
        EXPECT_FALSE(host->getGameObject("zazu")->sprite);
        EXPECT_FALSE(host->getGameObject("block")->textureImage);

        // The name setSprite gave is the one a reload looks up.
        ball(GREEN);
        clear();
        ASSERT_EQ("", run("native_reloadIngameSprites() drawGameNative()"));
        EXPECT_TRUE(near(green, pixel(20, 20)));
        EXPECT_EQ(resources().getSprite("BALL"), host->getGameObject("zazu")->sprite);
    }

    // Without a reload a sheet loaded again under the name draws at once; an object
    // left without a sprite stays so.
    ball(RED);
    // LATER is not loaded yet, so setSprite leaves this object with no sprite.
    ASSERT_EQ("", run("createBox('bare', '', 3, 1, 0.2, 0.2, 1, 0, 0, false, false, 0) "
                      "setSprite('bare', 'LATER') _G.res.releaseSpriteSheet('BALL_sheet')"));
    ball(GREEN);
    const std::vector<uint32_t> blue(16, BLUE);
    ASSERT_TRUE(host->createSpriteFromData(blue.data(), 4, 4, "LATER", "LATER_sheet", 0.5f, 0.5f));
    clear();
    // The ball had a sprite when its sheet went, and the draw finds the new one by name. The bare
    // object never had one, so loading LATER does not make it appear.
    ASSERT_EQ("", run("drawGameNative()"));
    EXPECT_TRUE(near(green, pixel(20, 20)));
    EXPECT_TRUE(near(black, pixel(60, 20)));
}

// Covers what the look setters store, log and raise for names that are unknown, empty or without
// an object.
TEST_F(SceneTest, SetSpriteAndTheOtherLookSetters)
{
    makeHost();
    solid("R4", 4, 4, RED);
    testsupport::LogCapture log;
    ASSERT_EQ("", run("createBox('a', 'R4', 1, 1, 0.2, 0.2, 1, 0, 0, false, false, 0)"));
    GameObject* a = host->getGameObject("a");
    ASSERT_EQ("", run("setSprite('a', 'nosuch')"));
    EXPECT_TRUE(log.contains(2, "Sprite nosuch not found for game object a")) << log.dump();
    // An unknown name takes the present sprite away, so the object does not keep its old look.
    EXPECT_FALSE(a->sprite);
    EXPECT_EQ("R4", a->spriteName) << "the creation name stays";
    ASSERT_EQ("", run("setSprite('a', 'R4') s1 = objects.world.a.sprite"));
    EXPECT_EQ(resources().getSprite("R4"), a->sprite);
    EXPECT_EQ("R4", host->getString("s1"));
    // An empty name removes the sprite, and the script's entry follows with an empty string.
    ASSERT_EQ("", run("setSprite('a', '') s2 = objects.world.a.sprite"));
    EXPECT_FALSE(a->sprite);
    EXPECT_EQ("", host->getString("s2"));
    EXPECT_NE(std::string::npos, run("setSprite('none', 'R4')").find("Tried to get value none from table"))
        << "the script's entry must be a table";
    // An unknown texture is stored by name with no image. Unlike setSprite, setTexture for an
    // object that does not exist raises no script error.
    ASSERT_EQ("", run("setTexture('a', 'nosheet') setRollingSound('a', 'ROLL') setTexture('none', 'x')"));
    EXPECT_FALSE(a->textureImage);
    EXPECT_EQ("nosheet", a->textureName);
    EXPECT_EQ("ROLL", a->rollingSound);
}

// A force adder's pulse shows its own sprite until 0.2 of the interval has passed.
TEST_F(SceneTest, AForcePulseSwapsTheSpriteForAWhile)
{
    makeHost();
    solid("R4", 4, 4, RED);
    solid("G4", 4, 4, GREEN);
    // An interval of 1 second makes the step times below fractions of the interval.
    ASSERT_EQ("", run("createBox('a', 'R4', 1, 1, 0.2, 0.2, 1, 0, 0, false, false, 0) "
                      "objects.world.a.sprite = 'R4' objects.world.a.applyForceInterval = 1 "
                      "objects.world.a.spriteWhenForceApplied = 'G4' objects.world.a.mass = 1 "
                      "objects.world.a.forceX = 1"));
    GameObject* a = host->getGameObject("a");
    const game::Sprite* red = resources().getSprite("R4");
    const game::Sprite* green = resources().getSprite("G4");
    // The first pulse comes when 0.5 + 0.5 reaches 1. It still shows 0.1 later and is over at
    // 0.25, past 0.2. At 0.95 no new pulse is due, and at 1.05 the second one starts.
    struct Step
    {
        float dt;
        const game::Sprite* sprite;
    } steps[] = {{0.5f, red}, {0.5f, green}, {0.1f, green}, {0.15f, red}, {0.7f, red}, {0.1f, green}};
    for (const Step& s : steps) {
        host->updateForceAdder(*a, s.dt);
        EXPECT_EQ(s.sprite, a->sprite) << a->luaEntry.getNumber("applyForceTimer");
    }
    // The name to go back to is kept apart, since the entry's sprite changes during a pulse. The
    // last step ends within one, so sprite still names the pulse's look.
    EXPECT_EQ("R4", a->luaEntry.getString("originalSprite"));
    EXPECT_EQ("G4", a->luaEntry.getString("sprite"));
}

// Offsets truncate, and are held to 2^30 either way so that no edge sum overflows, in
// the host or in the GL back end.
TEST_F(SceneTest, OffsetedViewportsStayInTheIntRange)
{
    // Adding the 64 x 48 screen to 2^30 stays well below 2^31 - 1, the largest int.
    constexpr int L = 1 << 30;
    // 3.7 and -2.2 truncate toward zero. Infinity is held at the limit like any other large
    // number, and 0/0, which is not a number, becomes 0.
    struct Case
    {
        const char* code;
        int left, top;
    } cases[] = {
        {"setOffsetedViewport(3.7, -2.2)", 3, -2},
        {"setOffsetedViewport(1e30, -1e30)", L, -L},
        {"setOffsetedViewport(-1/0, 0/0)", -L, 0},
        {"setOffsetedViewport(2^31, -2^31 - 1)", L, -L},
    };
    RectContext rects(64, 48);
    makeHost(&rects);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(gr::Rect(c.left, c.top, c.left + 64, c.top + 48), rects.viewport);
    }
    // The host on the recording context goes before the next one is made on GL.
    host.reset();

    makeHost();
    // The same offsets run on the GL back end. No viewport can be read back there, so the test is
    // that a rectangle still draws in its place once the offset is 0 again.
    for (const Case& c : cases)
        ASSERT_EQ("", run(c.code));
    ASSERT_EQ("", run("setOffsetedViewport(0, 0) drawRect(0, 1, 0, 1, 10, 10, 20, 20, false)"));
    EXPECT_TRUE(near({0, 255, 0}, pixel(15, 15)));
}

// Reads the render state, rectangle calls, capture request and world scale as the host leaves
// them, on a context that records and draws nothing.
TEST_F(SceneTest, DrawingStateRows)
{
    RectContext rects(64, 48);
    makeHost(&rects);
    gr::RenderState2D& rs = rects.getRenderState2D();
    // Scale and pivot count only as complete pairs: with three arguments the lone 3 is dropped and
    // the scale stays 1. A single argument changes nothing, and text in place of a number counts
    // as 0.
    struct Case
    {
        const char* code;
        math::float2 translation, scale, pivot;
        float angle, alpha;
    } cases[] = {
        {"setRenderState(5)", {0, 0}, {1, 1}, {0, 0}, 0.f, 1.f},
        {"setRenderState(10, 20)", {10, 20}, {1, 1}, {0, 0}, 0.f, 1.f},
        {"setRenderState(10, 20, 3)", {10, 20}, {1, 1}, {0, 0}, 0.f, 1.f},
        {"setRenderState(10, 20, 2, 2, 0.5, 3)", {10, 20}, {2, 2}, {0, 0}, 0.5f, 1.f},
        {"setRenderState(1, 2, 3, 4, 0.25, 6, 7)", {1, 2}, {3, 4}, {6, 7}, 0.25f, 1.f},
        {"setRenderState(1, 2, 3, 4, 0, 6, 7, 0.5)", {1, 2}, {3, 4}, {6, 7}, 0.f, 0.5f},
        {"setRenderState('x', 2)", {0, 2}, {1, 1}, {0, 0}, 0.f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Back to the defaults, so a value left by the previous row cannot pass for one set by
        // this row.
        rs = gr::RenderState2D{};
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(c.translation, rs.translation);
        EXPECT_EQ(c.scale, rs.scale);
        EXPECT_EQ(c.pivot, rs.pivot);
        EXPECT_EQ(c.angle, rs.rotationAngle);
        // The rotation matrix is stored beside the angle and has to be updated with it, or the two
        // would disagree.
        EXPECT_FLOAT_EQ(std::cos(c.angle), rs.rotationMatrix.m00);
        EXPECT_FLOAT_EQ(std::sin(c.angle), rs.rotationMatrix.m01);
        EXPECT_FLOAT_EQ(-std::sin(c.angle), rs.rotationMatrix.m10);
        EXPECT_EQ(c.alpha, rs.alphaFactor);
    }

    // A translation that no call here sets serves as a mark: if it survives, the state was kept.
    rs.translation = math::float2(7.f, 7.f);
    ASSERT_EQ("", run("drawRect(1, 0, 0, 1, 10, 10, 5, 5, true)"));
    EXPECT_EQ(math::float2(7.f, 7.f), rs.translation) << "keepState keeps the state";
    ASSERT_EQ("", run("drawRect(0.5, 0.25, 1, 0.5, 1.9, 2.9, 11.5, 3, false)"));
    EXPECT_EQ(math::float2(0.f, 0.f), rs.translation) << "the state is reset first";
    ASSERT_EQ("", run("drawRect(2, -1, 0.5, 1, 0, 0, 1, 1, false)"));
    // The entries are read by index below, so a missing call must stop the test here.
    ASSERT_EQ(3u, rects.fills.size());
    EXPECT_EQ(0xFFFF0000u, rects.fills[0].colour);
    EXPECT_EQ(10, rects.fills[0].x);
    // The script gives edges and the context takes sizes: 5 - 10 = -5 is passed on, neither
    // swapped nor dropped.
    EXPECT_EQ(-5, rects.fills[0].w);
    EXPECT_EQ(-5, rects.fills[0].h);
    // The order is alpha, red, green, blue, and fractions truncate: 0.5 * 255 = 127.5 gives 0x7F
    // and 0.25 * 255 = 63.75 gives 0x3F.
    EXPECT_EQ(0x7F7F3FFFu, rects.fills[1].colour);
    EXPECT_EQ(1, rects.fills[1].x);
    EXPECT_EQ(2, rects.fills[1].y);
    // The difference is taken first and truncated after: 11.5 - 1.9 = 9.6 gives 9, where
    // truncating both edges first would give 10. Likewise 3 - 2.9 gives a height of 0.
    EXPECT_EQ(9, rects.fills[1].w);
    EXPECT_EQ(0, rects.fills[1].h);
    // Red 2 is held at 0xFF and green -1 at 0, so neither spills into the channel next to it.
    EXPECT_EQ(0xFFFF007Fu, rects.fills[2].colour) << "each byte held in its own channel";

    rs.translation = math::float2(7.f, 7.f);
    // The sheet does not exist, yet the call raises no error and still resets the state.
    ASSERT_EQ("", run("drawTexturedRect('nosuch', 0, 0, 5, 5, true)"));
    EXPECT_EQ(math::float2(0.f, 0.f), rs.translation) << "the state is reset whatever the flag";

    ASSERT_EQ("", run("setOffsetedViewport(3.7, -2.2)"));
    EXPECT_EQ(3, rects.viewport.left());
    EXPECT_EQ(-2, rects.viewport.top());
    EXPECT_EQ(3 + 64, rects.viewport.right());
    EXPECT_EQ(-2 + 48, rects.viewport.bottom());

    // There is room for one request: the second name replaces the first, and taking it empties the
    // slot.
    ASSERT_EQ("", run("captureScreen('first.png') captureScreen('second.png')"));
    std::string path;
    EXPECT_TRUE(host->takeCaptureRequest(path));
    EXPECT_EQ("second.png", path);
    EXPECT_FALSE(host->takeCaptureRequest(path)) << "one capture";

    ASSERT_EQ("", run("setWorldScale(0.5)"));
    EXPECT_EQ(0.5f, host->getWorldScale());
    // The scale may lie under the minimum; setting 0.5 is not raised to 1.
    EXPECT_EQ(1.f, host->getMinWorldScale());
    // The minimum comes from the script's global minWorldScale and is 1 before the script sets it.
    ASSERT_EQ("", run("minWorldScale = 0.25 setWorldScale(2)"));
    EXPECT_EQ(2.f, host->getWorldScale());
    EXPECT_EQ(0.25f, host->getMinWorldScale());
}

} // namespace
