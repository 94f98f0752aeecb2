// The demo bundle's own assets, made at build time, through the resource registry: the
// sheet's sprites, the pixel font and both locales of the texts, drawn on Mesa.

#include "game/BitmapFont.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/TextGroup.h"
#include "game/TextGroupSet.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace {

// The test binary's GL surface is 64 x 64.
constexpr int kW = 64, kH = 64;

// Gives each test a fresh GL context of the surface's size, reading from the demo bundle, and a
// resource registry built on that context. Tests load through the registry, draw through the
// context and then check single pixels.
class DemoBundleTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        testgl::restoreDefaults();
        // GL_State and the current platform shader are static, so whatever an earlier test left
        // there has to be cleared before the new context is made.
        gr::gles2::GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        testjvm::setBundleFolder(CATAPAX_DEMO_BUNDLE);
        context = gr::gles2::GL_createContext(kW, kH, gr::Context::ORIENTATION_0);
        context->setShaderPath("data/shaders/gles2");
        resources = new game::Resources(context.ptr());
    }

    void TearDown() override
    {
        // The registry was built on the bare context pointer, so it is released before the
        // context.
        resources = nullptr;
        context = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        JvmTest::TearDown();
    }

    testgl::Rgba pixel(int x, int y)
    {
        // GL counts rows from the bottom while the probes count from the top: y = 0 reads GL row
        // 63 and y = 62 reads row 1.
        const std::vector<uint8_t> px = testgl::readPixels(x, kH - 1 - y, 1, 1);
        return testgl::Rgba{px[0], px[1], px[2], px[3]};
    }

    lang::Ptr<gr::Context> context;
    lang::Ptr<game::Resources> resources;
};

TEST_F(DemoBundleTest, SheetFontAndTextsLoadAndDraw)
{
    game::SpriteSheet* sheet = resources->createSpriteSheet("data/images/normal/demo.dat", false, true);
    ASSERT_TRUE(sheet);
    const char* names[] = {"SKY",         "GROUND", "SLING",         "CHARACTER",     "BLOCK_WOOD",    "BLOCK_STONE",
                           "BLOCK_GLASS", "STAR",   "TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "ZAZU_SPECIAL"};
    // A missing sprite does not stop the loop, so one run reports each absent name. The sheet
    // itself is asserted, since nothing below can work without it.
    for (const char* name : names)
        EXPECT_TRUE(resources->getSprite(name)) << name;
    EXPECT_EQ(resources->getSprite("CHARACTER")->getWidth(), 32);

    game::IFont* font = resources->createBitmapFont("data/fonts/pixel.dat", false);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getHeight(), 14);
    // Ten pixels a glyph and two of tracking between glyphs.
    EXPECT_EQ(font->getStringWidth("SCORE", 0, 5), 5 * 10 + 4 * 2);
    // Characters without a glyph are dropped, not replaced: "core" goes, while S, the space and 12
    // stay.
    EXPECT_EQ(font->filter("Score 12"), "S 12") << "the font has capitals only";

    game::TextGroupSet* texts = resources->createTextGroupSet("data/localization/texts.dat", false);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->getLocales(), (std::vector<std::string>{"en", "de"}));
    EXPECT_EQ(texts->loadTextGroup("en")->get("HINT"), "DRAG AND RELEASE!");
    EXPECT_EQ(texts->loadTextGroup("de")->get("SCORE"), "PUNKTE");

    context->clear(0xff000000u, true, false, false);
    // Drawn back to front. The sky covers the whole surface and the later sprites paint over it.
    resources->getSprite("SKY")->draw(context.ptr(), 0, 0, float(kW), float(kH), game::Anchor());
    // The top edge is at 64 - 12 = 52, so the ground fills rows 52 to 63 and the soil probe at row
    // 62 falls inside it.
    resources->getSprite("GROUND")->draw(context.ptr(), 0, float(kH - 12), float(kW), 12, game::Anchor());
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    resources->getSprite("CHARACTER")->draw(context.ptr(), 16, 36, pivot);
    // The star stands on the ground: its bottom edge is at row 52, and the probe at row 44 hits
    // its centre 8 pixels higher.
    resources->getSprite("STAR")->draw(context.ptr(), 52, float(kH - 12),
                                      game::Anchor(game::Anchor::BOTTOM, game::Anchor::HCENTER));
    font->drawString(context.ptr(), "12", 2, 2, game::Anchor());
    // Both the capture and the pixel reads come after this flush, which follows the last draw.
    context->flush();
    context->capture(std::string(CATAPAX_DEMO_CAPTURE));

    struct Probe
    {
        int x, y;
        testgl::Rgba colour;
    };
    const Probe probes[] = {
        {40, 10, {71, 131, 206, 255}},      // sky, darker towards its top
        {30, kH - 2, {120, 84, 52, 255}},   // soil
        {6, 36, {130, 220, 60, 255}},       // character, left of its eye
        {52, kH - 20, {250, 210, 40, 255}},  // the star's centre
        {6, 3, {255, 255, 255, 255}},       // the top of the 1
    };
    // Colours are compared exactly, without a tolerance, so a change to the assets or to the
    // blending shows up here.
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
}

} // namespace
