// The demo game, packed by the build, started through the Java renderer: a drag
// pulls the character, the release scores and plays the tone. Frames are captured
// and their pixels read back with ImageMagick.
#include "GameApp.h"
#include "GameLua.h"
#include "GameObject.h"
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
const Rgb SOIL{120, 84, 52};
const Rgb GRASS{92, 160, 64};
const Rgb RED{214, 48, 42};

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
        {"sky", 100, 150, SKY}, {"grass", 160, 210, GRASS}, {"soil", 160, 230, SOIL}, {"character", 58, 156, RED},
    };
    for (const Spot& s : spots)
        EXPECT_TRUE(near(s.colour, pixel(still, s.x, s.y))) << s.what;

    renderer.touch(0, 64, 164, 0);
    renderer.frame();
    renderer.touch(2, 30, 180, 0);
    const std::string pulled = frame("pulled.png");
    EXPECT_TRUE(near(RED, pixel(pulled, 25, 180))) << "the character follows the drag";
    EXPECT_TRUE(near(SKY, pixel(pulled, 58, 156))) << "and has left the sling";
    EXPECT_EQ(0.f, host()->getNumber("score"));

    // Let go: the character becomes a moving body thrown against the pull (right and up;
    // the frame's physics ran before the script let go).
    renderer.touch(1, 30, 180, 0);
    renderer.frame();
    EXPECT_EQ(100.f, host()->getNumber("score"));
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

} // namespace
