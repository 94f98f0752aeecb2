// The demo game, packed by the build, started through the Java renderer: a drag
// pulls the character, the release scores and plays the tone. Frames are captured
// and their pixels read back with ImageMagick.
#include "files/DynamicHandler.h"
#include "core/GameApp.h"
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "GameRenderer.h"

#include "framework/android/JNIMain.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Rgb
{
    int r, g, b;
};

// The pixel at (x, y) of a PNG, as ImageMagick reads it.
Rgb pixel(const std::string& png, int x, int y)
{
    std::string out;
    const std::string command = "convert " + png + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                " -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:";
    EXPECT_EQ(0, testsupport::runCommand(command, &out)) << command;
    Rgb c{-1, -1, -1};
    std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
    return c;
}

// How many pixels of the box are white, as ImageMagick reads them.
int whitePixels(const std::string& png, int x, int y, int w, int h)
{
    std::string out;
    const std::string command = "convert " + png + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                std::to_string(x) + "+" + std::to_string(y) +
                                " +repage -fx 'min(r,min(g,b))>0.92?1:0' -format '%[fx:int(mean*w*h+0.5)]' info:";
    EXPECT_EQ(0, testsupport::runCommand(command, &out)) << command;
    return std::atoi(out.c_str());
}

::testing::AssertionResult near(const Rgb& want, const Rgb& got)
{
    if (std::abs(want.r - got.r) <= 3 && std::abs(want.g - got.g) <= 3 && std::abs(want.b - got.b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "want " << want.r << "," << want.g << "," << want.b << " got " << got.r
                                         << "," << got.g << "," << got.b;
}

// The sheet's colours, as the asset script draws them; the sky's gradient as it is
// low on the screen.
const Rgb SKY{102, 167, 225};
const Rgb HIGH_SKY{76, 136, 209}; // row 50
const Rgb SOIL{120, 84, 52};
const Rgb GRASS{92, 160, 64};
const Rgb LIME{130, 220, 60}; // the character's body

class DemoGameTest : public testjvm::JvmTest
{
protected:
    // The game's own screen size: the binary's small surface gives way to one that big.
    static void SetUpTestSuite()
    {
        testgl::stop();
        testgl::start(WIDTH, HEIGHT);
    }
    static void TearDownTestSuite()
    {
        testgl::stop();
        testgl::start();
    }
    static constexpr int WIDTH = 320, HEIGHT = 240;

    void SetUp() override
    {
        testjvm::JvmTest::SetUp();
        gametest::registerRenderer();
        testjvm::setBundleFolder(CATAPAX_DEMO_BUNDLE);
    }

    void TearDown() override
    {
        if (framework::detail::drivenApp())
            renderer.call(renderer.deinit);
        testjvm::JvmTest::TearDown();
    }

    GameLua* host() { return static_cast<GameApp*>(framework::detail::drivenApp())->getGameLua(); }

    std::string frame(const std::string& name)
    {
        const std::string png = out.file(name);
        host()->requestCapture(png);
        EXPECT_TRUE(renderer.frame());
        EXPECT_TRUE(testsupport::fileExists(png)) << png;
        return png;
    }

    testsupport::TempDir appdata, out;
    gametest::Renderer renderer;
};

TEST_F(DemoGameTest, ADragPullsTheCharacterAndTheReleaseScores)
{
    ASSERT_TRUE(renderer.start(WIDTH, HEIGHT, appdata.path()));
    const std::string still = frame("still.png");
    struct Spot
    {
        const char* what;
        int x, y;
        Rgb colour;
    };
    const Spot spots[] = {
        {"sky", 100, 150, SKY}, {"grass", 160, 210, GRASS}, {"soil", 160, 230, SOIL}, {"character", 54, 160, LIME},
    };
    for (const Spot& s : spots)
        EXPECT_TRUE(near(s.colour, pixel(still, s.x, s.y))) << s.what;
    // The score under its label in the font's digits, two pixels a cell: "0" has 19 set
    // cells of its 5 x 7, "1" 10.
    const int SCORE_X = WIDTH - 48, SCORE_Y = 26, SCORE_W = 48, SCORE_H = 18; // right of the menu
    EXPECT_EQ(4 * 19, whitePixels(still, SCORE_X, SCORE_Y, SCORE_W, SCORE_H)) << "0";

    renderer.touch(0, 64, 164, 0);
    renderer.frame();
    renderer.touch(2, 30, 180, 0);
    const std::string pulled = frame("pulled.png");
    EXPECT_TRUE(near(LIME, pixel(pulled, 21, 183))) << "the character follows the drag";
    EXPECT_TRUE(near(SKY, pixel(pulled, 58, 156))) << "and has left the sling";
    EXPECT_EQ(0.f, host()->getNumber("score"));

    // Let go: the character becomes a moving body thrown against the pull (right and up;
    // the frame's physics ran before the script let go).
    renderer.touch(1, 30, 180, 0);
    const std::string released = frame("released.png");
    EXPECT_EQ(100.f, host()->getNumber("score"));
    EXPECT_EQ(4 * (10 + 19 + 19), whitePixels(released, SCORE_X, SCORE_Y, SCORE_W, SCORE_H)) << "100";
    EXPECT_LE(0.f, host()->getNumber("lastTone")) << "the tone started";
    GameObject* character = host()->getGameObject("character");
    ASSERT_TRUE(character);
    EXPECT_EQ(b2_dynamicBody, character->body->GetType());
    const b2Vec2 v = character->body->GetLinearVelocity();
    EXPECT_GT(v.x, 5.f);
    EXPECT_LT(v.y, -3.f);
    // How far it gets in a frame depends on the frame's time: it leaves within some frames.
    const float x0 = character->drawX, y0 = character->drawY;
    int frames = 0;
    while (std::hypot(character->drawX - x0, character->drawY - y0) < 1.f && frames < 300) {
        renderer.frame();
        ++frames;
    }
    EXPECT_LT(frames, 300) << "the character flies off";
}

TEST_F(DemoGameTest, PausedShowsBetweenPauseAndResume)
{
    ASSERT_TRUE(renderer.start(WIDTH, HEIGHT, appdata.path()));
    renderer.call(renderer.pause);
    EXPECT_TRUE(host()->getBoolean("paused"));
    renderer.call(renderer.resume);
    EXPECT_FALSE(host()->getBoolean("paused"));
}

TEST_F(DemoGameTest, TheLevelsSheetsComeThroughALoadListAndTheMenuShowsClippedText)
{
    ASSERT_TRUE(renderer.start(WIDTH, HEIGHT, appdata.path()));
    ASSERT_NE(nullptr, host()->getDynamicHandler());
    EXPECT_TRUE(host()->getDynamicHandler()->isLoaded("LEVEL"));
    EXPECT_EQ(1, host()->getDynamicHandler()->getAssets().at("images/normal/menu.dat").count);
    const lua::LuaTable lines = host()->getTable("clippedText").getTable("lines");
    EXPECT_EQ("LEVEL 1: KNOCK", lines.getString(1));
    EXPECT_EQ("THE TOWER DOWN!", lines.getString(2));
    EXPECT_TRUE(lines.isNil(3));

    // The box's face, rim and outer edge above the start hint, left of the text.
    const std::string still = frame("menu.png");
    EXPECT_TRUE(near(Rgb{96, 62, 34}, pixel(still, 63, 50))) << "face";
    EXPECT_TRUE(near(Rgb{224, 178, 72}, pixel(still, 59, 50))) << "rim";
    EXPECT_TRUE(near(Rgb{46, 30, 18}, pixel(still, 57, 50))) << "edge";
    EXPECT_TRUE(near(HIGH_SKY, pixel(still, 55, 50))) << "sky beside it";
}

} // namespace
