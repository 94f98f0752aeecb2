// The scripts' table res on a real Lua state over the game bundle: what a script
// loads, draws and asks for, and how the functions read their arguments.
#include "ResourceFixture.h"
#include "SpriteTestSupport.h"

#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/RenderState2D.h"
#include "lua/LuaState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testgl::Rgba;

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

class LuaResourcesTest : public restest::ResourceTest
{
protected:
    void SetUp() override
    {
        restest::ResourceTest::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
        state = new lua::LuaState();
        res = new game::LuaResources(state.ptr(), context.ptr());
    }

    void TearDown() override
    {
        res = nullptr;
        state = nullptr;
        restest::ResourceTest::TearDown();
    }

    // Runs the chunk; "" when it succeeded, else the error text.
    std::string run(const std::string& code)
    {
        try {
            state->compile(code.data(), static_cast<int>(code.size()), "test", nullptr);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // The global out after the chunk, as text; the error text when it failed.
    std::string result(const std::string& code)
    {
        const std::string error = run("out = nil\n" + code + "\nout = tostring(out)");
        return error.empty() ? state->globals().getString("out") : "error: " + error;
    }

    void black() { context->clear(0xff000000u, true, false, false); }

    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> res;
};

TEST_F(LuaResourcesTest, AScriptLoadsDrawsAndLocalizes)
{
    ASSERT_EQ("", run(R"(
        res.createSpriteSheet("a/ui.dat")
        res.createSpriteSheet("stars/other.dat")
        res.createCompoSpriteSet("comp/pair.dat")
        res.createBitmapFont("fonts/big.fnt")
        res.createTextGroupSet("text/menu.dat")
        res.createSystemFont("label", "Sans_Serif", 12, 255, 255, 255, 255, 0)
        res.loadLocale("menu", "de_DE")
        res.useLocale("de_DE")
        res.useFont("label")
    )"));
    game::Resources& r = res->getResources();
    ASSERT_NE(nullptr, r.getSpriteSheet("ui"));
    ASSERT_NE(nullptr, r.getCompoSprite("duo"));
    EXPECT_EQ("de_DE", result("out = res.getLocale()"));
    EXPECT_EQ("Tsch\xC3\xBCss", result("out = res.getString('menu', 'bye')"));
    EXPECT_EQ("16 7", result("local w, h = res.getSpriteBounds('duo') out = w .. ' ' .. h"));

    black();
    takeCalls();
    ASSERT_EQ("", run(R"(
        res.drawSprite("ui_a", 2, 2, "TOP", "LEFT")
        res.drawCompoSprite("duo", 30, 40)
        res.drawString("menu", "bye", 4, 50)
    )"));
    // ui_a is green, 5 x 7; the composite puts ui_a at its origin and moon (red, 6 x 2) 10 to the right.
    EXPECT_EQ(kGreen, pixel(2, 2));
    EXPECT_EQ(kGreen, pixel(6, 8));
    EXPECT_EQ(kBlack, pixel(7, 8));
    EXPECT_EQ(kGreen, pixel(30, 40));
    EXPECT_EQ(kRed, pixel(40, 40));
    EXPECT_EQ(kRed, pixel(45, 41));
    EXPECT_NE(std::string::npos, takeCalls().find("SystemFontRenderer.drawString(Tsch\xC3\xBCss)"));
    bool lit = false;
    for (int y = 48; y < 64 && !lit; ++y)
        for (int x = 4; x < 40 && !lit; ++x)
            lit = !(pixel(x, y) == kBlack);
    EXPECT_TRUE(lit) << "the localized text left no pixel";
}

TEST_F(LuaResourcesTest, ArgumentRules)
{
    ASSERT_EQ("", run(R"(
        res.createSpriteSheet("a/ui.dat")
        res.createSpriteSheet("stars/other.dat")
        res.createCompoSpriteSet("comp/pair.dat")
        res.createTextGroupSet("text/menu.dat")
    )"));
    game::Sprite* before = res->getResources().getSprite("ui_a");

    struct Case
    {
        const char* code;
        const char* expected;
    } cases[] = {
        // An optional boolean of another type takes its default: no reload.
        {"res.createSpriteSheet('a/ui.dat', 1) out = 'ok'", "ok"},
        {"res.releaseSpriteSheet('a/ui.dat', 1)", "error: Excepted type BOOLEAN at stack position 2 but found NUMBER"},
        {"res.createAudio('x.wav', 'x', 1)", "error: Excepted type BOOLEAN at stack position 3 but found NUMBER"},
        {"out = res.getString('menu', 5)", "error: Excepted type STRING at stack position 2 but found NUMBER"},
        {"res.createSpriteSheet(5)", "error: Excepted type STRING at stack position 1 but found NUMBER"},
        {"out = res.getString('nothing', 'the id')", "the id"},
        {"local w, h = res.getSpriteBounds('ui_a') local a, b = res:getSpriteBounds('ui_a') "
         "out = w .. ',' .. h .. '|' .. a .. ',' .. b",
         "5,7|5,7"},
        {"local x, y = res:getSpritePivot('ui_a') out = x .. ',' .. y", "0,0"},
        {"local w, h = res.getSpriteBounds('nobody') out = w .. ',' .. h", "0,0"},
        {"out = table.concat({res:getCompoSpriteBounds('duo')}, ',')", "0,0,16,7"},
        {"out = res:getCompoSpriteData('duo')", "error: Excepted type STRING at stack position 1 but found TABLE"},
        {"local t = res.getCompoSpriteData('duo') "
         "out = #t .. ' ' .. t[1][1] .. ' ' .. t[1][2] .. ' ' .. t[2][1] .. ' ' .. t[2][2] .. ' ' .. t[2][3]",
         "2 ui_a 0 moon 10 0"},
        {"out = #res.getCompoSpriteData('ui_a')", "0"},
        {"res.setClipRect(0.5, 0.5, 10.7, 10.7) out = table.concat({res.getClipRect()}, ',')", "0,0,11,11"},
        {"res.drawSprite('ui_a', 1, 2, 'SIDEWAYS')", "error: Invalid anchor: SIDEWAYS"},
        {"local t = res.getAvailableSystemFonts() out = #t .. t[1] .. t[2] .. t[3]", "3MonospaceSans_SerifSerif"},
        {"out = tostring(res.isAudioPlaying(5))", "error: Excepted type STRING at stack position 1 but found NUMBER"},
        {"out = tostring(res.isAudioPlaying({}))", "false"},
        {"res.stopAudio(true) out = 'quiet'", "quiet"},
        {"out = res.getTrackVolume(0)", "0"},
        {"res.setTrackVolume(1, 0) out = 'quiet'", "quiet"},
        {"out = tostring(res.openURL('http://example.com/a?b'))", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string got = result(c.code);
        const std::string expected = c.expected;
        if (expected.rfind("error: ", 0) == 0)
            EXPECT_EQ(0u, got.rfind(expected, 0)) << got;
        else
            EXPECT_EQ(expected, got);
    }
    EXPECT_EQ(before, res->getResources().getSprite("ui_a")) << "a number as reload reloaded";
    EXPECT_NE(std::string::npos, takeCalls().find("Launcher.openURL(http://example.com/a?b)"));
}

TEST_F(LuaResourcesTest, DrawArgumentsAndAnchors)
{
    ASSERT_EQ("", run("res.createSpriteSheet('a/ui.dat') res.createSpriteSheet('stars/other.dat') "
                      "res.createCompoSpriteSet('comp/pair.dat')"));
    struct Case
    {
        const char* code;
        gr::Rect lit;
    } cases[] = {
        // The pivot (0, 0 here) lies at (x, y) without tokens.
        {"res.drawSprite('ui_a', 10, 12)", gr::Rect(10, 12, 15, 19)},
        {"res.drawSprite('ui_a', 10, 12, 'BOTTOM', 'RIGHT')", gr::Rect(5, 5, 10, 12)},
        {"res.drawSprite('ui_a', 10, 12, 'RIGHT')", gr::Rect(5, 12, 10, 19)},
        // Six arguments in the dot form: the width alone is ignored.
        {"res.drawSprite('ui_a', 10, 12, 'TOP', 'LEFT', 20)", gr::Rect(10, 12, 15, 19)},
        {"res.drawSprite('ui_a', 10, 12, 'TOP', 'LEFT', 20, 14)", gr::Rect(10, 12, 30, 26)},
        {"res:drawSprite('ui_a', 10, 12, 'TOP', 'LEFT', 20)", gr::Rect(10, 12, 15, 19)},
        {"res:drawSprite('ui_a', 10, 12, 'TOP', 'LEFT', 20, 14)", gr::Rect(10, 12, 30, 26)},
        // A composite keeps its own size.
        {"res.drawCompoSprite('duo', 10, 12, 'TOP', 'LEFT', 40, 40)", gr::Rect(10, 12, 26, 19)},
        {"res.drawSprite('nobody', 10, 12)", gr::Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        black();
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(c.lit, litArea());
    }

    // The clip rectangle reaches the 2D state that drawing obeys.
    black();
    ASSERT_EQ("", run("res.setClipRect(12, 0, 2, 64) res.drawSprite('ui_a', 10, 12, 'TOP', 'LEFT')"));
    EXPECT_EQ(gr::Rect(12, 0, 14, 64), context->getRenderState2D().clipRect);
    EXPECT_EQ(gr::Rect(12, 12, 14, 19), litArea());
    // Edges far out are held to 2^29 either way: the back end's sums stay in the int range.
    black();
    ASSERT_EQ("", run("res.setClipRect(-1e30, -1/0, 1e31, 0/0) res.drawSprite('ui_a', 10, 12) "
                      "out = table.concat({res.getClipRect()}, ',')"));
    EXPECT_EQ(gr::Rect(-(1 << 29), -(1 << 29), 1 << 29, 0), context->getRenderState2D().clipRect);
    EXPECT_EQ("-536870912,-536870912,1073741824,536870912", state->globals().getString("out"));
    EXPECT_EQ(gr::Rect(), litArea()) << "a rectangle of no height";
    ASSERT_EQ("", run("res.setClipRect(-1e30, -1e30, 2e30, 2e30) res.drawSprite('ui_a', 10, 12)"));
    EXPECT_EQ(gr::Rect(10, 12, 15, 19), litArea());
    run("res.setClipRect(-10000, -10000, 20000, 20000)");
}

// A script keeps drawing one name (one Lua string) while sheets and sets come and go:
// every draw shows what the registry holds at that moment, never what the name found
// before (a released sheet's sprite is gone: drawing it would read freed memory).
TEST_F(LuaResourcesTest, DrawingByNameFollowsTheRegistry)
{
    // With tokens, and in the plain form, which draws from the cache's copy of a sprite.
    ASSERT_EQ("", run("function draw(name) res.drawSprite(name, 10, 12, 'TOP', 'LEFT') end\n"
                      "function drawPlain(name) res.drawSprite(name, 10, 12) end"));
    struct Step
    {
        const char* change;
        const char* name;
        gr::Rect lit;
    } steps[] = {
        {"", "star", gr::Rect()},
        {"res.createSpriteSheet('a/ui.dat')", "star", gr::Rect(10, 12, 16, 14)},
        // The sheet registered last owns the name.
        {"res.createSpriteSheet('stars/other.dat')", "star", gr::Rect(10, 12, 12, 14)},
        {"res.releaseSpriteSheet('stars/other.dat')", "star", gr::Rect()},
        {"res.createSpriteSheet('a/ui.dat', true)", "star", gr::Rect(10, 12, 16, 14)},
        {"res.releaseSpriteSheet('a/ui.dat', true)", "star", gr::Rect()},
        {"res.createSpriteSheet('a/ui.dat', true) res.createSpriteSheet('stars/other.dat')", "moon",
         gr::Rect(10, 12, 16, 14)},
        {"res.createCompoSpriteSet('comp/pair.dat')", "duo", gr::Rect(10, 12, 26, 19)},
        {"res.releaseCompoSpriteSet('comp/pair.dat')", "duo", gr::Rect()},
        // More names than the cache keeps, each made afresh and collectable.
        {"for i = 1, 20000 do draw('no' .. i) end collectgarbage()", "star", gr::Rect(10, 12, 12, 14)},
        // The other sheet still defines star, but the name went with the owner's release.
        {"res.releaseSpriteSheet('stars/other.dat')", "star", gr::Rect()},
    };
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.change) + " / " + s.name);
        // Drawn once before the change, so that the name is known when it happens.
        ASSERT_EQ("", run(std::string("draw('") + s.name + "') drawPlain('" + s.name + "')"));
        ASSERT_EQ("", run(s.change));
        black();
        ASSERT_EQ("", run(std::string("draw('") + s.name + "')"));
        EXPECT_EQ(s.lit, litArea());
        // The plain form draws what the registry's own search finds.
        black();
        res->getResources().drawSprite(std::string_view(s.name), 10.f, 12.f, pivot);
        const gr::Rect searched = litArea();
        black();
        ASSERT_EQ("", run(std::string("drawPlain('") + s.name + "')"));
        EXPECT_EQ(searched, litArea());
        EXPECT_EQ(s.lit == gr::Rect(), searched == gr::Rect());
    }
}

// A name drawn again and again while its sheet changes under it, the registry's names
// staying as they are: each draw shows the sheet's image as it is at that moment.
TEST_F(LuaResourcesTest, ACachedSpriteDrawsItsSheetAsItIsNow)
{
    // Kept textures come back when the context does.
    context->enableTextureShadowing(true);
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
    // 16x16, green from (0, 0) to (6, 6); the sprite's coordinates come from this size.
    sheet->loadImage(context.ptr(), "res/glyphs/font2.png");
    sheet->createSprite("dot", 0, 0, 4, 4, 0, 0);
    res->getResources().addSpriteSheet("dots", sheet.ptr());
    ASSERT_EQ("", run("function draw() res.drawSprite('dot', 10, 12) end"));
    const Rgba kBlue{0, 0, 255, 255};
    const std::vector<uint8_t> blue = {0, 0, 255, 255};
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        Rgba seen;
    } steps[] = {
        {"as registered", [] {}, kGreen},
        // 32x16, red from (0, 0) to (10, 8): the same coordinates read red there.
        {"another image", [&] { sheet->loadImage(context.ptr(), "res/glyphs/font1.png"); }, kRed},
        // As capturing into the sheet does: new pixels in the same image.
        {"its pixels",
         [&] {
             std::vector<uint8_t> pixels;
             for (int i = 0; i < 8 * 4; ++i)
                 pixels.insert(pixels.end(), blue.begin(), blue.end());
             sheet->getImage()->blt(0, 0, pixels.data(), 8 * 4, 0, 8, 4, sheet->getImage()->format());
         },
         kBlue},
        {"no image", [&] { sheet->unload(); }, kBlack},
        {"the first image again", [&] { sheet->loadImage(context.ptr(), "res/glyphs/font2.png"); }, kGreen},
        {"the context lost and back",
         [&] {
             context->hibernateContext();
             context->resumeContext();
         },
         kGreen},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        ASSERT_EQ("", run("draw()"));
        s.apply();
        black();
        ASSERT_EQ("", run("draw()"));
        EXPECT_EQ(s.seen, pixel(11, 13));
        EXPECT_EQ(s.seen == kBlack ? gr::Rect() : gr::Rect(10, 12, 14, 16), litArea());
    }
    context->enableTextureShadowing(false);
}

TEST_F(LuaResourcesTest, StringAnchorsAndSystemFontColour)
{
    ASSERT_EQ("", run("res.createSystemFont('red', 'Serif', 10, 255, 255, 0, 0, 0)"));
    EXPECT_EQ(0u, takeCalls().find("SystemFontRenderer.new(Serif, 10, 0xffff0000, 0)"));
    ASSERT_EQ("", run("res.useFont('red')"));

    // A single RIGHT keeps TOP: the text ends at x and hangs below y.
    black();
    ASSERT_EQ("", run("res.drawString('none', 'W', 40, 20, 'RIGHT')"));
    const gr::Rect right = litArea();
    black();
    ASSERT_EQ("", run("res.drawString('none', 'W', 40, 20)"));
    const gr::Rect topLeft = litArea();
    ASSERT_FALSE(right == gr::Rect());
    ASSERT_FALSE(topLeft == gr::Rect());
    EXPECT_LE(right.right(), 41);
    EXPECT_GE(topLeft.left(), 39);
    EXPECT_EQ(topLeft.top(), right.top());
    EXPECT_GE(topLeft.top(), 19);
}

TEST_F(LuaResourcesTest, EveryFunctionIsThere)
{
    const char* const names[] = {
        "setPath", "createSpriteSheet", "createCompoSpriteSet", "createBitmapFont", "createSystemFont",
        "createTextGroupSet", "createAudioOutput", "createAudioInput", "createAudio", "createCompositeAudio",
        "captureSprite", "releaseSpriteSheet", "releaseCompoSpriteSet", "releaseFont", "releaseTextGroupSet",
        "releaseAudio", "loadLocale", "useLocale", "useFont", "getAvailableSystemFonts", "drawSprite",
        "drawCompoSprite", "drawString", "setClipRect", "getClipRect", "getString", "playAudio", "stopAudio",
        "stopAllAudio", "isAudioPlaying", "getSpriteBounds", "getSpritePivot", "getCompoSpriteBounds",
        "getCompoSpriteData", "getStringWidth", "getFontMaxAscending", "getFontMaxDescending", "getFontLeading",
        "getFontTracking", "getFontHeight", "getLocale", "startAudioOutput", "stopAudioOutput", "startAudioInput",
        "stopAudioInput", "setMasterVolume", "setTrackVolume", "getTrackVolume", "openURL",
    };
    ASSERT_EQ(49u, std::size(names));
    for (const char* name : names)
        EXPECT_EQ("function", result(std::string("out = type(res.") + name + ")")) << name;
    EXPECT_EQ("49", result("local n = 0 for k, v in pairs(res) do if type(v) == 'function' then n = n + 1 end end "
                           "out = n"));
    EXPECT_EQ("true", result("out = tostring(res.this == res and res._G == _G)"));
}

} // namespace
