// The particle system as the game script drives it: a real host and Lua state, the
// shared random generator replayed by the test, and the drawing read back from Mesa.
#include "core/GameLua.h"
#include "HostFixture.h"
#include "drawing/Particles.h"

#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "img/SurfaceFormat.h"
#include "lang/Math.h"
#include "math/RandomUtil.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// The full turn by which a start angle is wrapped into range.
constexpr float TWO_PI = 2.f * lang::Math::PI;

// The definitions the tests emit from; every list entry lives long unless it says otherwise.
const char* const DEFINITIONS = R"(
particleTable = { particles = {
  dot = { lifeTime = 100, emitter_box = {}, sprites = { 'RED' }, randomizeBirthPosition = false },
  box = { lifeTime = 4, minAngleVel = -1, maxAngleVel = 2, minScaleBegin = 0.5, maxScaleBegin = 1.5,
          minScaleEnd = 2, maxScaleEnd = 3,
          emitter_box = { minVelX = -3, maxVelX = 5, minVelY = -2, maxVelY = -1 }, sprites = { 'RED', 'GREEN', 'NONE' } },
  circle = { lifeTime = 1, randomizeBirthPosition = false, minAngleVel = 1, maxAngleVel = 1.5,
             minScaleBegin = 1, maxScaleBegin = 2, minScaleEnd = 0, maxScaleEnd = 1,
             emitter_circle = { minVel = 1, maxVel = 3, minAngleEmitter = 10, maxAngleEmitter = 80 }, sprites = { 'RED' } },
  bat = { lifeTime = 2, randomizeBirthPosition = 'no', maxScaleBegin = 1, maxScaleEnd = 1,
          emitter_bat = { targetX = 0.5, targetY = 0.25 }, sprites = { 'GREEN', 'RED' } },
} }
)";

// Gives each test a host with DEFINITIONS loaded, solid coloured sprites registered and an empty
// screen. Tests emit through Lua or through the Particles pointer, which reach the same lists, and
// compare pixels in top-down screen coordinates.
class ParticlesTest : public hosttest::HostFixture
{
protected:
    // The options are filled in the constructor because SetUp runs HostFixture::SetUp before
    // anything else. The host gets the real size of the GL surface, so that one host pixel is one
    // read pixel.
    ParticlesTest()
    {
        // The sprite shaders come through the bundle: the engine's assets folder stands for it.
        options.bundleFolder = testsupport::sourceDir() + "/assets";
        options.width = testgl::width();
        options.height = testgl::height();
    }

    void SetUp() override
    {
        // The host, the context and the resources used below exist after this call.
        HostFixture::SetUp();
        particles = host->getParticles();
        ASSERT_NE(nullptr, particles);
        // run() returns the error text of the script, so an empty string means that it ran
        // through.
        ASSERT_EQ("", run(DEFINITIONS));
        // Solid 8 x 8 sheets, each its own image so that no neighbour bleeds in.
        addSheet("RED", 0xff0000ffu, 8, 8);
        addSheet("GREEN", 0xff00ff00u, 8, 8);
        // Red with alpha 0x80, about half opaque: drawing it twice gives another colour than
        // drawing it once, which the frame test relies on.
        addSheet("HALF", 0x800000ffu, 8, 8);
        clearScreen();
    }

    void TearDown() override
    {
        // The pointer is borrowed from the host, so it is dropped before the host is torn down.
        particles = nullptr;
        // The generator is shared by the process; this call keeps a seed fixed by one test from
        // carrying over into the next.
        math::RandomUtil::setSeed();
        HostFixture::TearDown();
    }

    // Registers one sprite that fills its own sheet, with the pivot in the middle, (4, 4) for 8 x
    // 8. The sprite is looked up as name and the sheet as name plus "_SHEET".
    void addSheet(const std::string& name, uint32_t rgba, int w, int h)
    {
        const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<gr::Image> image = context->createImage(w, h, 1, format, gr::Context::USAGE_DEFAULT);
        const std::vector<uint32_t> pixels(static_cast<size_t>(w * h), rgba);
        image->blt(0, 0, pixels.data(), w * 4, 0, w, h, format);
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
        sheet->createSprite(name, 0, 0, w, h, w / 2, h / 2);
        res->getResources().addSpriteSheet(name + "_SHEET", sheet.ptr());
    }

    void clearScreen()
    {
        // Draws still batched are sent before the clear; otherwise they would land on the clean
        // screen afterwards.
        context->flush();
        context->clear(0x00000000, true, false, false);
    }

    testgl::Rgba pixel(int x, int y)
    {
        context->flush();
        // y counts from the top while GL counts rows from the bottom, so y = 10 is read from row
        // height - 11.
        return testgl::readPixel(x, testgl::height() - 1 - y);
    }

    // Left, top, right and bottom (exclusive) of the pixels the test accepts; all 0 when none.
    std::vector<int> area(const std::function<bool(const uint8_t*)>& match)
    {
        context->flush();
        const int w = testgl::width(), h = testgl::height();
        const std::vector<uint8_t> rgba = testgl::readPixels(0, 0, w, h);
        // The box starts inside out, so the first accepted pixel sets all four sides without a
        // special case.
        int left = w, top = h, right = 0, bottom = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                if (!match(&rgba[(static_cast<size_t>(row) * w + x) * 4]))
                    continue;
                const int y = h - 1 - row;
                left = std::min(left, x);
                top = std::min(top, y);
                // One past the pixel, so that right - left is the width: a sprite over pixels 4 to
                // 11 gives 4 and 12.
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        // An accepted pixel makes right at least 1, so 0 can only mean that none was found.
        if (right == 0)
            return {0, 0, 0, 0};
        return {left, top, right, bottom};
    }
    std::vector<int> redArea()
    {
        // The bounds leave room for blended edges, and a pixel strong in both red and green counts
        // for neither colour.
        return area([](const uint8_t* p) { return p[0] > 100 && p[1] < 50; });
    }
    std::vector<int> greenArea()
    {
        return area([](const uint8_t* p) { return p[1] > 100 && p[0] < 50; });
    }
    std::vector<int> litArea()
    {
        // Alpha is left out, since clearScreen() and the drawing may leave different values there
        // without anything being visible.
        return area([](const uint8_t* p) { return p[0] || p[1] || p[2]; });
    }

    // These return the live lists by reference, so a size or element read after an update shows
    // the new state. A reference to an element must not be kept across an emission or an update.
    const Particles::List& ingame() const { return particles->getIngameParticles(); }
    const Particles::List& menu() const { return particles->getMenuParticles(); }
    const Particles::List& level() const { return particles->getLevelParticles(); }

    Particles* particles = nullptr;
};

// The generator's sequence as the emission draws it.
struct Draws
{
    // Construction reseeds the generator that the emission itself uses. It therefore has to come
    // after the emission under test, and a draw to be compared with the replay must be taken
    // before it.
    explicit Draws(uint32_t seed) { math::RandomUtil::setSeed(seed); }
    float next() { return static_cast<float>(math::RandomUtil::random()); }
    // Takes exactly one draw even when min equals max, as the emission does. Skipping it for a
    // fixed value would shift each draw that follows.
    float in(float min, float max) { return min + (max - min) * next(); }
};

TEST_F(ParticlesTest, LimitsCutEachListOnItsOwn)
{
    constexpr int MAX = Particles::MAX_PARTICLES;
    // The counts and limits are Lua expressions, so "0/0" and "1/0" give not-a-number and
    // infinity. Rows without a last value run with the hard limit 125.
    struct Case
    {
        const char* what;
        int held;
        const char* count;
        bool ignoreLimits;
        size_t emitted;
        const char* hardLimit = "125";
    } cases[] = {
        {"past the soft limit the burst is halved", 30, "20", false, 10},
        {"then the hard limit leaves one place", 124, "10", false, 1},
        {"half a particle still makes one", 40, "1", false, 1},
        {"a full list takes none", 125, "5", false, 0},
        {"an over-full list takes none", 130, "1", false, 0},
        {"ignoring the limits takes the full count", 130, "7", true, 7},
        {"a fractional count rounds up", 0, "2.5", false, 3},
        {"zero", 0, "0", false, 0},
        {"a negative count", 0, "-3", false, 0},
        {"not a number", 0, "0/0", true, 0},
        // No list passes its ceiling, whatever the limits or ignoreLimits say.
        {"ignoring the limits up to the ceiling", MAX - 3, "7", true, 3},
        {"a count no memory holds", 0, "1e300", true, MAX},
        {"a full list ignoring the limits", MAX, "1", true, 0},
        {"a hard limit past the ceiling", 0, "1/0", false, MAX, "1e300"},
    };
    // With the soft limit at 40 and its factor at one half, 30 held and 20 asked make 50, so 10
    // are emitted. With 124 held, 10 are cut to 5 and then to the one place below 125. With 40
    // held, 1 becomes 0.5 and is rounded up to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        particles->clearAll();
        // Set for each case, because the last one raises the limit far beyond the ceiling.
        ASSERT_EQ("", run(std::string("_G.particles.setHardLimit(") + c.hardLimit + ")"));
        // Ignores the limits, so that lists of 124 or 130 can be prepared in one call.
        particles->addParticles("dot", static_cast<float>(c.held), 0.f, -1.f, 0.f, 0.f, 0.f, true, false);
        ASSERT_EQ(static_cast<size_t>(c.held), ingame().size());
        // A name without a definition fails only when the definition is read.
        const char* name = c.emitted ? "dot" : "undefined";
        const std::string code = "_G.particles.addParticles('" + std::string(name) + "', " + c.count +
                                 ", 0, -1, 0, 0, 0, " + (c.ignoreLimits ? "true" : "false") + ", false)";
        // Where nothing is expected the name is undefined, so an empty error also proves that the
        // count is settled before the definition is looked up.
        ASSERT_EQ("", run(code));
        EXPECT_EQ(static_cast<size_t>(c.held) + c.emitted, ingame().size());
        EXPECT_TRUE(menu().empty());
    }
    ASSERT_EQ("", run("_G.particles.setHardLimit(125)"));

    // The menu list has its own count: a full in-game list leaves it open.
    ASSERT_EQ("", run("_G.particles.addParticles('dot', 3, 0, 0, 0, 0, 0, false, true)"));
    EXPECT_EQ(3u, menu().size());

    // Limits the script sets are truncated and apply from then on.
    particles->clearAll();
    // 4.9 becomes 4 and 6.7 becomes 6, while the factor stays a fraction.
    ASSERT_EQ("", run("_G.particles.setSoftLimit(4.9, 0.25) _G.particles.setHardLimit(6.7)"));
    EXPECT_EQ(4, particles->getSoftLimit());
    EXPECT_EQ(0.25f, particles->getSoftLimitFactor());
    EXPECT_EQ(6, particles->getHardLimit());
    ASSERT_EQ("", run("_G.particles.addParticles('dot', 8, 0, 0, 0, 0, 0, false, false)"));
    EXPECT_EQ(2u, ingame().size()) << "8 passes 4, a quarter of it is 2";
}

// Replays the generator next to the emitted particles. The order of the r calls below is the
// expected order of the draws, so moving a check that draws breaks those after it, and a draw
// added to the emission shows up here.
TEST_F(ParticlesTest, EmittersDrawInTheDocumentedOrder)
{
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    {
        SCOPED_TRACE("box, birth points spread over the turned rectangle");
        math::RandomUtil::setSeed(7);
        ASSERT_EQ("", run("_G.particles.addParticles('box', 3, 5, -7, 10, 4, 0.3, true, false)"));
        ASSERT_EQ(3u, ingame().size());
        // Seeded like the emission, but only now that the emission has finished, since both take
        // from the same generator.
        Draws r(7);
        const char* names[] = {"RED", "GREEN", "NONE"};
        for (const ParticleData& p : ingame()) {
            // The two offsets are drawn in separate statements because C++ does not fix the order
            // of two calls within one expression. Subtracting 0.5 centres the 10 x 4 rectangle on
            // (5, -7).
            const float a = (r.next() - 0.5f) * 10.f;
            const float b = (r.next() - 0.5f) * 4.f;
            // The offset is turned by 0.3 radians about the centre, with the same c and s for both
            // coordinates.
            EXPECT_FLOAT_EQ(5.f + a * c - b * s, p.x);
            EXPECT_FLOAT_EQ(-7.f + a * s + b * c, p.y);
            EXPECT_FLOAT_EQ(r.in(-3.f, 5.f), p.velocityX);
            EXPECT_FLOAT_EQ(r.in(-2.f, -1.f), p.velocityY);
            EXPECT_EQ(0.f, p.angle);
            EXPECT_FLOAT_EQ(r.in(-1.f, 2.f), p.angularVelocity);
            EXPECT_FLOAT_EQ(r.in(0.5f, 1.5f), p.scaleBegin);
            EXPECT_EQ(p.scaleBegin, p.scale);
            EXPECT_FLOAT_EQ(r.in(2.f, 3.f), p.scaleEnd);
            // The draw times 3, rounded down, gives index 0, 1 or 2: a draw of 0.5 gives 1.5 and
            // picks GREEN.
            const std::string sprite = names[static_cast<int>(std::floor(r.next() * 3.f))];
            EXPECT_EQ(sprite, p.spriteName);
            // NONE is not among the sheets added in SetUp. The particle still keeps the name, and
            // its pointer must equal whatever the registry gives for it.
            EXPECT_EQ(res->getResources().getSprite(sprite), p.sprite);
            EXPECT_EQ("box", p.name);
            EXPECT_EQ(4.f, p.lifeTime);
            EXPECT_EQ(0.f, p.age);
            EXPECT_EQ(1, p.frame);
            EXPECT_EQ(0, p.layer);
        }
    }
    {
        SCOPED_TRACE("circle from its centre, direction and start angle drawn apart");
        particles->clearAll();
        math::RandomUtil::setSeed(11);
        // Width 50, height 50 and angle 1 are passed on purpose: with randomizeBirthPosition false
        // they must neither move the birth point nor take draws.
        particles->addParticles("circle", 2.f, 3.f, -4.f, 50.f, 50.f, 1.f, false, true);
        ASSERT_EQ(2u, menu().size());
        // The draw after the emission, taken before the replay reseeds the generator.
        const float after = static_cast<float>(math::RandomUtil::random());
        Draws r(11);
        for (const ParticleData& p : menu()) {
            EXPECT_EQ(3.f, p.x);
            EXPECT_EQ(-4.f, p.y);
            const float speed = r.in(1.f, 3.f);
            // The definition gives degrees and the factor is pi / 180, so 10 to 80 degrees keep
            // both velocity parts positive.
            const float direction = r.in(10.f, 80.f) * 0.017453292f;
            EXPECT_FLOAT_EQ(std::cos(direction) * speed, p.velocityX);
            EXPECT_FLOAT_EQ(std::sin(direction) * speed, p.velocityY);
            // A second draw from the same range: the start angle is independent of the direction
            // of flight.
            EXPECT_FLOAT_EQ(r.in(10.f, 80.f) * (lang::Math::PI / 180.f), p.angle);
            EXPECT_FLOAT_EQ(r.in(1.f, 1.5f), p.angularVelocity);
            EXPECT_FLOAT_EQ(r.in(1.f, 2.f), p.scaleBegin);
            EXPECT_FLOAT_EQ(r.in(0.f, 1.f), p.scaleEnd);
            // The sprite draw is taken even though the list has a single entry.
            r.next();
            EXPECT_EQ("RED", p.spriteName);
        }
        EXPECT_EQ(r.next(), after) << "no draw more or less";
    }
    {
        SCOPED_TRACE("bat towards a point of the screen; a non-boolean spread counts as true");
        particles->clearAll();
        math::RandomUtil::setSeed(3);
        // randomizeBirthPosition is the string 'no' in this definition. As it is not a boolean,
        // the default true stands and the two birth draws are taken.
        ASSERT_EQ("", run("_G.particles.addLevelParticles('bat', 1, 6, -2, 8, 2, 0, false)"));
        ASSERT_EQ(1u, level().size());
        Draws r(3);
        const ParticleData& p = level()[0];
        // The layer is drawn before anything of the particle itself; a draw of up to 0.5 puts it
        // on layer 2.
        EXPECT_EQ(r.next() <= 0.5f ? 2 : 1, p.layer);
        const float a = (r.next() - 0.5f) * 8.f;
        const float b = (r.next() - 0.5f) * 2.f;
        EXPECT_FLOAT_EQ(6.f + a, p.x);
        EXPECT_FLOAT_EQ(-2.f + b, p.y);
        // The speed carries the particle from its birth point to half the screen width within its
        // life of 2, so it depends on the spread above and takes no draw.
        EXPECT_FLOAT_EQ((0.5f * static_cast<float>(testgl::width()) - p.x) / 2.f, p.velocityX);
        EXPECT_FLOAT_EQ((0.25f * static_cast<float>(testgl::height()) - p.y) / 2.f, p.velocityY);
        // The definition gives no spin, so both ends are 0, yet the draw is still taken.
        EXPECT_FLOAT_EQ(r.in(0.f, 0.f), p.angularVelocity);
        EXPECT_FLOAT_EQ(r.in(0.f, 1.f), p.scaleBegin);
        EXPECT_FLOAT_EQ(r.in(0.f, 1.f), p.scaleEnd);
        // With two sprites the index is the draw times 2 rounded down, so anything below one half
        // picks GREEN, the first entry.
        EXPECT_EQ(r.next() * 2.f < 1.f ? "GREEN" : "RED", p.spriteName);
    }
    {
        SCOPED_TRACE("a level call cut to nothing still draws its layer");
        // With no room left the call emits nothing, so the undefined name is never read and the
        // script reports no error.
        particles->setHardLimit(0.f);
        math::RandomUtil::setSeed(5);
        ASSERT_EQ("", run("_G.particles.addLevelParticles('undefined', 4, 0, 0, 0, 0, 0, false)"));
        const float after = static_cast<float>(math::RandomUtil::random());
        Draws r(5);
        // Skips the layer draw; the next value must then equal the one taken after the call.
        r.next();
        EXPECT_EQ(r.next(), after);
    }
}

TEST_F(ParticlesTest, DefinitionKeys)
{
    ASSERT_EQ("", run(R"(
local p = particleTable.particles
p.target = { lifeTime = 2, randomizeBirthPosition = false, emitter_box = {},
             particle_target = { targetX = 10, targetY = -20, killEarlyPercent = 2 }, sprites = { 'RED' } }
p.both = { lifeTime = 1, emitter_circle = {}, emitter_box = { minVelX = 4, maxVelX = 4 }, sprites = { 'RED' } }
p.circleDefaults = { lifeTime = 1, emitter_circle = { minAngleEmitter = 'x' }, sprites = { 'RED' } }
p.neither = { lifeTime = 1, sprites = { 'RED' } }
p.animated = { lifeTime = 1, animation = 'lifeTime', animationLoop = 2.9, emitter_box = {},
               sprites = { 'GREEN', 'RED' } }
p.sparse = { lifeTime = 1, emitter_box = {}, sprites = { 'RED', 'GREEN', x = 'skipped' } }
p.noSprites = { lifeTime = 1, emitter_box = {} }
p.emptySprites = { lifeTime = 1, emitter_box = {}, sprites = {} }
)"));

    // Half the life to the target at a kill-early factor of 2, the emitter's velocity replaced.
    particles->addParticles("target", 1.f, 2.f, -4.f, 0.f, 0.f, 0.f, false, false);
    ASSERT_EQ(1u, ingame().size());
    // The time to the target is the life 2 divided by 2, so 1. The speed is (10 - 2) / 1 = 8
    // across and (-20 + 4) / 1 = -16 down.
    EXPECT_EQ(8.f, ingame()[0].velocityX);
    EXPECT_EQ(-16.f, ingame()[0].velocityY);
    // One time unit covers the whole way, so the particle stands exactly on its target while half
    // its life is left.
    particles->update(1.f, false);
    ASSERT_EQ(1u, ingame().size());
    EXPECT_EQ(10.f, ingame()[0].x);
    EXPECT_EQ(-20.f, ingame()[0].y);

    // The start angle wraps into [0, 2 pi).
    particles->clearAll();
    particles->addParticlesWithInitialRotation("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false, 7.f);
    particles->addParticlesWithInitialRotation("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false, -1.f);
    ASSERT_EQ(2u, ingame().size());
    // One full turn is enough here: 7 becomes about 0.717 and -1 about 5.283.
    EXPECT_EQ(7.f - TWO_PI, ingame()[0].angle);
    EXPECT_EQ(-1.f + TWO_PI, ingame()[1].angle);

    particles->addParticles("both", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    // The definition has both emitters and the box wins. Its fixed speed of 4 shows that the box
    // values were used for the emission as well.
    EXPECT_EQ(ParticleSystemData::EMITTER_BOX, particles->getDefinitions().at("both").emitterType);
    EXPECT_EQ(4.f, ingame().back().velocityX);

    particles->addParticles("circleDefaults", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    const ParticleSystemData& circle = particles->getDefinitions().at("circleDefaults");
    // 'x' is not a number, so the key falls back to its default 0 as if it were absent, without an
    // error.
    EXPECT_EQ(0.f, circle.minAngleEmitter);
    EXPECT_EQ(360.f, circle.maxAngleEmitter);
    EXPECT_TRUE(circle.randomizeBirthPosition);
    EXPECT_EQ(1, circle.animationLoop);
    EXPECT_FALSE(circle.hasTarget);

    // Animated particles start on the first sprite whatever the generator gives.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        math::RandomUtil::setSeed(seed);
        particles->addParticles("animated", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, true, false);
        // A random pick would give RED for some seeds; animation has to begin at the first frame.
        EXPECT_EQ("GREEN", ingame().back().spriteName) << seed;
        EXPECT_TRUE(ingame().back().animated);
    }
    // 2.9 is truncated to whole loops.
    EXPECT_EQ(2, particles->getDefinitions().at("animated").animationLoop);

    // Every pair of the sprites table counts; a missing element is an empty name.
    particles->addParticles("sparse", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, true, false);
    // The table holds three pairs, so three entries are read by index. The pair under x adds to
    // the count but not to the indexed part, so element 3 is missing and gives the empty name.
    EXPECT_EQ((std::vector<std::string>{"RED", "GREEN", ""}), particles->getDefinitions().at("sparse").sprites);

    // The error names the key that was missing. For a definition without any emitter that is
    // emitter_bat, which is thus the one tried when the others are absent.
    struct Failure
    {
        const char* name;
        const char* error;
    } failures[] = {
        {"neither", "Tried to get value emitter_bat from table, but type was NIL instead of TABLE"},
        {"noSprites", "Tried to get value sprites from table, but type was NIL instead of TABLE"},
        {"missing", "Tried to get value missing from table, but type was NIL instead of TABLE"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const size_t before = ingame().size();
        const std::string code = "_G.particles.addParticles('" + std::string(f.name) + "', 1, 0, 0, 0, 0, 0, true, false)";
        // A definition that failed to read is not kept: the next emission fails alike.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string error = run(code);
            EXPECT_NE(std::string::npos, error.find(f.error)) << error;
        }
        EXPECT_EQ(0u, particles->getDefinitions().count(f.name));
        EXPECT_EQ(before, ingame().size());
    }
    // Nothing was cached for this name, so the repaired table is read by the next emission without
    // alwaysLoad.
    ASSERT_EQ("", run("particleTable.particles.noSprites.sprites = { 'RED' }"));
    particles->addParticles("noSprites", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, true, false);
    EXPECT_EQ("RED", ingame().back().spriteName);

    // Without sprites the particles have none, and the sprite draw is still taken.
    math::RandomUtil::setSeed(9);
    particles->addParticles("emptySprites", 2.f, 0.f, 0.f, 0.f, 0.f, 0.f, true, false);
    EXPECT_EQ("", ingame().back().spriteName);
    // No name means no lookup result either: the particle exists and ages, but has nothing to
    // draw.
    EXPECT_EQ(nullptr, ingame().back().sprite);
    const float after = static_cast<float>(math::RandomUtil::random());
    Draws r(9);
    // Each box particle takes 8 draws: two for the birth point, two for the velocity, then spin,
    // first scale, last scale and sprite. Two particles make 16.
    for (int i = 0; i < 2 * 8; ++i)
        r.next();
    EXPECT_EQ(r.next(), after);
}

TEST_F(ParticlesTest, CachedDefinitionsChangeOnlyWithAlwaysLoad)
{
    particles->addParticles("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    ASSERT_EQ("", run("particleTable.particles.dot.lifeTime = 7"));
    particles->addParticles("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    // The list entry keeps 100 because the first emission stored the definition; the change in the
    // Lua table is not looked at.
    EXPECT_EQ(100.f, ingame().back().lifeTime) << "served from the cache";
    // The flag itself is read from the table although the definition is cached, otherwise setting
    // it later could have no effect below.
    ASSERT_EQ("", run("particleTable.particles.dot.alwaysLoad = 1"));
    particles->addParticles("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    EXPECT_EQ(100.f, ingame().back().lifeTime) << "only a boolean true re-reads";
    ASSERT_EQ("", run("particleTable.particles.dot.alwaysLoad = true"));
    particles->addParticles("dot", 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
    EXPECT_EQ(7.f, ingame().back().lifeTime);
    // A re-read that fails leaves the cached definition as it was.
    ASSERT_EQ("", run("particleTable.particles.dot.sprites = nil particleTable.particles.dot.lifeTime = 9"));
    // alwaysLoad is still true, so this call reads the table again and fails on the missing
    // sprites.
    EXPECT_NE("", run("_G.particles.addParticles('dot', 1, 0, 0, 0, 0, 0, false, false)"));
    // The table already says 9, but the cached life is still 7: new values have to be taken over
    // after the whole read succeeded, not key by key.
    EXPECT_EQ(7.f, particles->getDefinitions().at("dot").lifeTime);
    EXPECT_EQ(std::vector<std::string>{"RED"}, particles->getDefinitions().at("dot").sprites);
}

TEST_F(ParticlesTest, UpdateAgesMovesAndRemoves)
{
    // The fractions used in most steps, such as 0.25 and 0.0625, are exact in binary, so ages can
    // be compared for equality. S1, S3 and S4 have no sheet, which does not matter for the frame
    // logic.
    ASSERT_EQ("", run(R"(
local p = particleTable.particles
p.short = { lifeTime = 0.5, randomizeBirthPosition = false, emitter_box = {}, sprites = { 'RED' } }
p.long = { lifeTime = 10, randomizeBirthPosition = false, gravityX = 2, gravityY = -4, minAngleVel = 3, maxAngleVel = 3,
           minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 3, maxScaleEnd = 3,
           emitter_box = { minVelX = 1, maxVelX = 1 }, sprites = { 'RED' } }
p.sinking = { lifeTime = 10, randomizeBirthPosition = false, emitter_box = { minVelY = 1, maxVelY = 1 },
              sprites = { 'RED' } }
p.frames = { lifeTime = 1, randomizeBirthPosition = false, animation = 'lifeTime', animationLoop = 2,
             emitter_box = {}, sprites = { 'S1', 'RED', 'S3', 'S4' } }
p.noFrames = { lifeTime = 1, randomizeBirthPosition = false, animation = 'lifeTime', animationLoop = 0,
               emitter_box = {}, sprites = { 'RED', 'GREEN' } }
p.emptyFrames = { lifeTime = 1, randomizeBirthPosition = false, animation = 'lifeTime', emitter_box = {},
                  sprites = {} }
)"));

    {
        // Two steps of 0.25 bring the age to exactly 0.5. The comparison is strict, so the
        // particle goes when the third step takes it past its life.
        SCOPED_TRACE("an age equal to the life time survives one update");
        particles->addParticles("short", 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        particles->update(0.25f, false);
        particles->update(0.25f, false);
        ASSERT_EQ(1u, ingame().size());
        EXPECT_EQ(0.5f, ingame()[0].age);
        particles->update(0.25f, false);
        EXPECT_TRUE(ingame().empty());
    }
    {
        SCOPED_TRACE("two neighbours go together and the one behind is still updated");
        // The list is long, short, short, long. A removal that stepped over the next element would
        // leave the second short one alive or miss the update of the last particle.
        particles->addParticles("long", 1.f, 0.f, -10.f, 0.f, 0.f, 0.f, false, false);
        particles->addParticles("short", 2.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        particles->addParticles("long", 1.f, 0.f, -10.f, 0.f, 0.f, 0.f, false, false);
        particles->update(0.25f, false);
        particles->update(0.5f, false);
        ASSERT_EQ(2u, ingame().size());
        for (const ParticleData& p : ingame()) {
            EXPECT_EQ("long", p.name);
            // Both steps, 0.25 and 0.5, must have reached each survivor, including the one behind
            // the removed pair.
            EXPECT_EQ(0.75f, p.age);
            // Velocity first, then the position with the new velocity.
            EXPECT_FLOAT_EQ(1.f + 0.25f * 2.f + 0.5f * 2.f, p.velocityX);
            // The velocity is 1.5 in the first step and 2.5 in the second, so x = 0.375 + 1.25 =
            // 1.625. Moving before accelerating would give 0.25 + 0.75 = 1.
            EXPECT_FLOAT_EQ(1.5f * 0.25f + 2.5f * 0.5f, p.x);
            EXPECT_FLOAT_EQ(-10.f + (-1.f * 0.25f) + (-3.f * 0.5f), p.y);
            EXPECT_FLOAT_EQ(3.f * 0.75f, p.angle);
            // The scale runs linearly over the life: at age 0.75 of 10 it has covered 0.075 of the
            // way from 1 to 3, which is 1.15.
            EXPECT_FLOAT_EQ(1.f + 2.f * 0.075f, p.scale);
        }
    }
    {
        SCOPED_TRACE("below y = 0 only menu particles live on");
        particles->clearAll();
        particles->addParticles("sinking", 1.f, 0.f, -0.5f, 0.f, 0.f, 0.f, false, false);
        particles->addParticles("sinking", 1.f, 0.f, -0.5f, 0.f, 0.f, 0.f, false, true);
        particles->addLevelParticles("sinking", 1.f, 0.f, -0.5f, 0.f, 0.f, 0.f, false);
        // One step lifts y from -0.5 to 0.5. The test for the ground is made before the move, so
        // the particle is still in its list after this update.
        particles->update(1.f, false);
        particles->update(1.f, true);
        particles->updateLevelParticles(1.f);
        ASSERT_EQ(1u, ingame().size());
        EXPECT_EQ(0.5f, ingame()[0].y);
        // A step of 0 moves nothing and ages nothing, so the removal that follows comes from the
        // position reached earlier.
        particles->update(0.f, false);
        particles->update(0.f, true);
        particles->updateLevelParticles(0.f);
        EXPECT_TRUE(ingame().empty());
        EXPECT_TRUE(level().empty());
        EXPECT_EQ(1u, menu().size());
    }
    {
        SCOPED_TRACE("frames cycle through the sprites animationLoop times");
        particles->clearAll();
        // 8 frames: at t = 0.3 the third.
        particles->addParticles("frames", 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        particles->update(0.3f, false);
        // 4 sprites times 2 loops make 8 frames over a life of 1. At 0.3 the position is 2.4,
        // rounded down to 2 and counted from 1, so frame 3.
        EXPECT_EQ(3, ingame()[0].frame);
        EXPECT_EQ("S3", ingame()[0].spriteName);
        particles->clearAll();
        particles->addParticles("frames", 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        // The ages reached are 0.0625, 0.3125, 0.4375, 0.5625, 0.6875 and 1. Frame 5 starts the
        // second loop and shows S1 again. At age 1 the formula would give 9, so the frame has to
        // be held at the last one, 8.
        struct Step
        {
            float dt;
            int frame;
            const char* sprite;
        } steps[] = {{0.0625f, 1, "S1"}, {0.25f, 3, "S3"}, {0.125f, 4, "S4"}, {0.125f, 5, "S1"}, {0.125f, 6, "RED"},
                     {0.3125f, 8, "S4"}};
        for (const Step& s : steps) {
            particles->update(s.dt, false);
            ASSERT_EQ(1u, ingame().size());
            const ParticleData& p = ingame()[0];
            EXPECT_EQ(s.frame, p.frame) << p.age;
            EXPECT_EQ(s.sprite, p.spriteName) << p.age;
            EXPECT_EQ(res->getResources().getSprite(s.sprite), p.sprite);
        }
    }
    {
        SCOPED_TRACE("no frames: the first one stays");
        particles->clearAll();
        // animationLoop is 0 here, so the frame count is 0; the other definition gets there with
        // an empty sprite list. Neither may lead to an index outside the list.
        particles->addParticles("noFrames", 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        particles->addParticles("emptyFrames", 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, false, false);
        particles->update(0.7f, false);
        ASSERT_EQ(2u, ingame().size());
        EXPECT_EQ(1, ingame()[0].frame);
        EXPECT_EQ("RED", ingame()[0].spriteName);
        EXPECT_EQ(1, ingame()[1].frame);
        EXPECT_EQ("", ingame()[1].spriteName);
    }
}

// Three full lists that expire in one update go in time in proportion to their length
// (one by one they took about 50 million moves a list); the ones that live on keep
// their order.
TEST_F(ParticlesTest, FullListsExpireInOneUpdate)
{
    ASSERT_EQ("", run("local p = particleTable.particles\n"
                      "p.brief = { lifeTime = 0.5, randomizeBirthPosition = false, emitter_box = {}, sprites = { 'RED' } }\n"
                      "for _, menu in _G.ipairs({false, true}) do\n"
                      "  _G.particles.addParticles('brief', 20000, 0, -1, 0, 0, 0, true, menu) end\n"
                      "_G.particles.addLevelParticles('brief', 20000, 0, -1, 0, 0, 0, true)"));
    // 20000 were asked for with the limits ignored, and the ceiling cut each list to the same
    // length.
    for (const Particles::List* list : {&ingame(), &menu(), &level()})
        ASSERT_EQ(size_t(Particles::MAX_PARTICLES), list->size());
    // The three updates run inside the timed call, and its result also says whether the lists are
    // empty, so being quick without removing anything would not pass.
    EXPECT_TRUE(hosttest::finishesWithin(20, [&] {
        particles->update(1.f, false);
        particles->updateLevelParticles(1.f);
        particles->update(1.f, true);
        return ingame().empty() && menu().empty() && level().empty();
    })) << "the lists did not empty in time";

    particles->clearAll();
    // Each third particle is the long-lived dot and x carries its number, so the survivors can be
    // told apart. Filling a gap with the last element would change the order seen below.
    ASSERT_EQ("", run("for i = 1, 12 do\n"
                      "  _G.particles.addParticles(i % 3 == 0 and 'dot' or 'brief', 1, i, -1, 0, 0, 0, true, false) end"));
    particles->update(1.f, false);
    std::vector<float> xs;
    for (const ParticleData& p : ingame())
        xs.push_back(p.x);
    EXPECT_EQ((std::vector<float>{3.f, 6.f, 9.f, 12.f}), xs);
}

// A life that is not a finite number above 0 expires at the next update, in every list,
// so that such an emission never holds the list's room. Other numbers that are not
// finite leave the life to decide; counts that are not finite take no more than the room.
TEST_F(ParticlesTest, LivesThatAreNotFiniteAndAbove0ExpireAtTheNextUpdate)
{
    // Lua expressions again, covering not-a-number, both infinities, zero, a negative life and
    // negative zero.
    const char* const lives[] = {"0/0", "1/0", "-1/0", "0", "-5", "-0.0"};
    for (const char* life : lives) {
        SCOPED_TRACE(life);
        particles->clearAll();
        // alwaysLoad is needed because the same name is redefined for each life; the cached
        // definition from the first round would otherwise serve the later ones.
        ASSERT_EQ("", run(std::string("particleTable.particles.odd = { lifeTime = ") + life +
                          ", alwaysLoad = true, emitter_box = {}, sprites = { 'RED' } }\n"
                          "for _, menu in _G.ipairs({false, true}) do\n"
                          "  _G.particles.addParticles('odd', 5, 0, -1, 0, 0, 0, true, menu) end\n"
                          "_G.particles.addLevelParticles('odd', 5, 0, -1, 0, 0, 0, true)"));
        for (const Particles::List* list : {&ingame(), &menu(), &level()})
            ASSERT_EQ(5u, list->size());
        // With a step of 0 the age stays 0, so the removal rests on the life value alone and not
        // on time passed.
        particles->update(0.f, false);
        particles->update(0.f, true);
        particles->updateLevelParticles(0.f);
        EXPECT_TRUE(ingame().empty());
        EXPECT_TRUE(menu().empty());
        EXPECT_TRUE(level().empty());
    }

    // Speeds, sizes and spins that are no numbers: the particle still ends with its life.
    particles->clearAll();
    // The particles go into the menu list, where the position removes nothing. Otherwise an odd y
    // could end a particle early and hide what the life does.
    ASSERT_EQ("", run("particleTable.particles.wild = { lifeTime = 1, minAngleVel = 0/0, maxAngleVel = 1/0,\n"
                      "  minScaleBegin = 0/0, maxScaleEnd = -1/0, gravityY = 0/0,\n"
                      "  emitter_box = { minVelX = 0/0, maxVelY = 1/0 }, sprites = { 'RED' } }\n"
                      "particleTable.particles.wildCircle = { lifeTime = 1, emitter_circle = { minVel = 0/0,\n"
                      "  maxAngleEmitter = 1/0 }, sprites = { 'RED' } }\n"
                      "particleTable.particles.wildTarget = { lifeTime = 1, emitter_box = {}, sprites = { 'RED' },\n"
                      "  particle_target = { targetX = 0/0, targetY = 1, killEarlyPercent = 0 } }\n"
                      "for _, name in _G.ipairs({'wild', 'wildCircle', 'wildTarget'}) do\n"
                      "  _G.particles.addParticles(name, 2, 0, -1, 0, 0, 0, true, true) end"));
    ASSERT_EQ(6u, menu().size());
    // At 0.5 of a life of 1 the six particles must still be there, whatever their positions and
    // scales have become.
    particles->update(0.5f, true);
    EXPECT_EQ(6u, menu().size());
    // The age is now 1.1, past the life, and that comparison does not depend on the odd values.
    particles->update(0.6f, true);
    EXPECT_TRUE(menu().empty());

    // Counts: no number emits nothing; infinities fill the list to its room at most.
    ASSERT_EQ("", run("_G.particles.addParticles('dot', 0/0, 0, -1, 0, 0, 0, true, true)"));
    EXPECT_TRUE(menu().empty());
    ASSERT_EQ("", run("_G.particles.addParticles('dot', -1/0, 0, -1, 0, 0, 0, true, true)"));
    EXPECT_TRUE(menu().empty());
    // The call ignores the limits, so the ceiling is the one thing that bounds an infinite count.
    ASSERT_EQ("", run("_G.particles.addParticles('dot', 1/0, 0, -1, 0, 0, 0, true, true)"));
    EXPECT_EQ(size_t(Particles::MAX_PARTICLES), menu().size());
    // Past the 100 of dot in a single step, so even a list filled to its ceiling gets empty again.
    particles->update(101.f, true);
    EXPECT_TRUE(menu().empty());
}

TEST_F(ParticlesTest, ClearingKeepsDefinitionsAndLimits)
{
    ASSERT_EQ("", run("_G.particles.setSoftLimit(60, 0.75) _G.particles.setHardLimit(90)"));
    // Three different counts, 2, 3 and 4, so that a call clearing the wrong list cannot give the
    // right sizes.
    const auto fill = [&] {
        particles->addParticles("dot", 2.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, false);
        particles->addParticles("dot", 3.f, 0.f, 0.f, 0.f, 0.f, 0.f, false, true);
        particles->addLevelParticles("dot", 4.f, 0.f, 0.f, 0.f, 0.f, 0.f, false);
    };
    struct Case
    {
        const char* code;
        size_t ingame, menu, level;
    } cases[] = {
        {"_G.particles.clear('menu')", 2, 0, 4},
        {"_G.particles.clear('ingame')", 0, 3, 4},
        {"_G.particles.clear('level')", 2, 3, 0},
        {"_G.particles.clear('all')", 2, 3, 4},
        {"clearParticles()", 0, 0, 0},
    };
    // Each name empties its own list. 'all' is not a list name: it clears nothing and raises no
    // error. clearParticles() is the call that empties the three together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        particles->clearAll();
        fill();
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(c.ingame, ingame().size());
        EXPECT_EQ(c.menu, menu().size());
        EXPECT_EQ(c.level, level().size());
    }
    // Checked after several rounds of clearing: the definition is still cached and the limits are
    // those set at the top, not the defaults.
    EXPECT_EQ(1u, particles->getDefinitions().count("dot"));
    EXPECT_EQ(60, particles->getSoftLimit());
    EXPECT_EQ(0.75f, particles->getSoftLimitFactor());
    EXPECT_EQ(90, particles->getHardLimit());
}

TEST_F(ParticlesTest, WrongArgumentTypesFailBeforeAnyWork)
{
    // Pairs of a call and the error text it must contain. A missing argument is reported as
    // INVALID at its position, and the first entry shows that a string is not accepted as a
    // number.
    const char* cases[][2] = {
        {"_G.particles.addParticles('dot', 'x', 0, 0, 0, 0, 0, false, false)",
         "Excepted type NUMBER at stack position 2 but found STRING"},
        {"_G.particles.addParticles('dot', 1, 0, 0, 0, 0, 0, 1, false)",
         "Excepted type BOOLEAN at stack position 8 but found NUMBER"},
        {"_G.particles.addParticles({}, 1, 0, 0, 0, 0, 0, false, false)",
         "Excepted type STRING at stack position 1 but found TABLE"},
        {"_G.particles.addLevelParticles('dot', 1, 0, 0, 0, 0, 0)",
         "Excepted type BOOLEAN at stack position 8 but found INVALID"},
        {"_G.particles.setSoftLimit(1)", "Excepted type NUMBER at stack position 2 but found INVALID"},
        {"_G.particles.setHardLimit('a')", "Excepted type NUMBER at stack position 1 but found STRING"},
        {"_G.particles.clear(true)", "Excepted type STRING at stack position 1 but found BOOLEAN"},
        {"drawLevelParticlesNative('1')", "Excepted type NUMBER at stack position 1 but found STRING"},
        {"drawLevelParticlesNative()", "Excepted type NUMBER at stack position 1 but found INVALID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // A known seed for each call makes it visible whether the failed call took a draw.
        math::RandomUtil::setSeed(4);
        const std::string error = run(c[0]);
        EXPECT_NE(std::string::npos, error.find(c[1])) << error;
        // Read before Draws(4) is built, since that reseeds the generator. If the call drew
        // nothing, this is the first value of the sequence.
        const float after = static_cast<float>(math::RandomUtil::random());
        EXPECT_EQ(Draws(4).next(), after) << "no draw taken";
        EXPECT_TRUE(level().empty());
        EXPECT_TRUE(ingame().empty());
        // The defaults still stand, so setSoftLimit with one argument must fail before it stores
        // that one.
        EXPECT_EQ(40, particles->getSoftLimit());
        EXPECT_EQ(125, particles->getHardLimit());
    }
}

// --- Drawing on Mesa --------------------------------------------------------------

TEST_F(ParticlesTest, WorldParticlesLandAtTheirPivotScaled)
{
    ASSERT_EQ("", run("particleTable.particles.big = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 2, maxScaleBegin = 2, emitter_box = {}, sprites = { 'RED' } } "
                      "particleTable.particles.none = { lifeTime = 10, randomizeBirthPosition = false, "
                      "emitter_box = {}, sprites = { 'GREEN' } } "
                      "particleTable.particles.ghost = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 2, maxScaleBegin = 2, emitter_box = {}, sprites = { 'NOT_LOADED' } } "
                      "setTopLeft(-2, -30)"));
    // The view starts at (-2, -30), so the point (10, -20) lies at (12, 10) on the screen. The
    // sprite is 16 pixels wide at scale 2 and reaches 8 to each side, which gives 4 to 20 across
    // and 2 to 18 down.
    particles->addParticles("big", 1.f, 10.f, -20.f, 0.f, 0.f, 0.f, false, false);
    // Scale 0 and a sprite that is not loaded draw nothing.
    particles->addParticles("none", 1.f, 30.f, -20.f, 0.f, 0.f, 0.f, false, false);
    // This one has a scale of 2, so the missing sprite is the reason that it is skipped.
    particles->addParticles("ghost", 1.f, 40.f, -20.f, 0.f, 0.f, 0.f, false, false);
    ASSERT_EQ("", run("drawParticlesNative()"));
    // The pivot at (10 + 2, -20 + 30), twice the sprite's 8 pixels.
    EXPECT_EQ((std::vector<int>{4, 2, 20, 18}), redArea());
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), greenArea());
    // The size-0 and sprite-less particles after it set nothing: no infinite state reaches GL.
    EXPECT_EQ(math::float2(2.f, 2.f), context->getRenderState2D().scale);
    // The scale is applied after the translation, so the view offset (2, 30) is stored divided by
    // 2. For x this gives (10 / 2 + 1) * 2 = 12, the place of the pivot.
    EXPECT_EQ(math::float2(1.f, 15.f), context->getRenderState2D().translation);

    // The last drawn particle leaves its state behind.
    clearScreen();
    particles->clearAll();
    // A fixed start angle makes the turn known without replaying the generator.
    particles->addParticlesWithInitialRotation("big", 1.f, 10.f, -20.f, 0.f, 0.f, 0.f, false, false, 0.5f);
    ASSERT_EQ("", run("drawParticlesNative()"));
    const gr::RenderState2D& R = context->getRenderState2D();
    EXPECT_EQ(0.5f, R.rotationAngle);
    // The matrix is kept by columns, the first being (cos, sin) and the second (-sin, cos); it
    // must agree with the angle stored beside it.
    EXPECT_EQ(std::cos(0.5f), R.rotationMatrix.m00);
    EXPECT_EQ(std::sin(0.5f), R.rotationMatrix.m01);
    EXPECT_EQ(-std::sin(0.5f), R.rotationMatrix.m10);
    EXPECT_EQ(std::cos(0.5f), R.rotationMatrix.m11);
    // Half the sprite's 8 pixels, unscaled, as the sheet was registered.
    EXPECT_EQ(math::float2(4.f, 4.f), R.pivot);
    EXPECT_EQ(math::float2(1.f, 15.f), R.translation);
    EXPECT_EQ(math::float2(2.f, 2.f), R.scale);
    // Turned about its pivot, the square still covers the pivot.
    const testgl::Rgba centre = pixel(12, 10);
    EXPECT_EQ(255, centre.r) << centre;
    EXPECT_EQ(0, centre.g) << centre;
}

TEST_F(ParticlesTest, LevelLayersScaleWithTheirNumber)
{
    ASSERT_EQ("", run("particleTable.particles.green = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 1, maxScaleBegin = 1, emitter_box = {}, sprites = { 'GREEN' } } "
                      "particleTable.particles.red = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 1, maxScaleBegin = 1, emitter_box = {}, sprites = { 'RED' } } "
                      "setTopLeft(0, -32)"));
    // A seed that puts the two colours on different layers.
    for (uint32_t seed = 1; seed < 64; ++seed) {
        // Each try starts from an empty level list, so that indexes 0 and 1 are the red and the
        // green particle of this seed.
        particles->clear("level");
        math::RandomUtil::setSeed(seed);
        particles->addLevelParticles("red", 1.f, 8.f, -24.f, 0.f, 0.f, 0.f, false);
        particles->addLevelParticles("green", 1.f, 24.f, -24.f, 0.f, 0.f, 0.f, false);
        if (level()[0].layer != level()[1].layer)
            break;
    }
    // Also catches the case that the loop ran out of seeds without finding two different layers.
    ASSERT_NE(level()[0].layer, level()[1].layer);
    const bool redOnTwo = level()[0].layer == 2;
    const std::vector<int> none{0, 0, 0, 0};
    // At factor 1 each sprite's pivot is at (x, y + 32); at factor 2 twice as far and large.
    const std::vector<int> red1{4, 4, 12, 12}, red2{8, 8, 24, 24};
    // Green stands at (24, 8) on the screen and reaches 4 to each side, so 20 to 28 across. At
    // factor 2 the pivot moves to (48, 16) and the reach grows to 8, giving 40 to 56 and 8 to 24.
    const std::vector<int> green1{20, 4, 28, 12}, green2{40, 8, 56, 24};
    struct Case
    {
        const char* code;
        std::vector<int> red, green;
    } cases[] = {
        {"drawLevelParticlesNative(2)", redOnTwo ? red2 : none, redOnTwo ? none : green2},
        {"drawLevelParticlesNative(1.9)", redOnTwo ? none : red1, redOnTwo ? green1 : none},
        {"drawLevelParticlesNative(0)", red1, green1},
        {"drawLevelParticlesNative(3)", none, none},
    };
    // The number selects the layer and is also its factor. 1.9 is truncated to 1 for both; 0 shows
    // both layers at factor 1; 3 matches no layer and leaves the screen empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        clearScreen();
        ASSERT_EQ("", run(c.code));
        EXPECT_EQ(c.red, redArea());
        EXPECT_EQ(c.green, greenArea());
    }
}

TEST_F(ParticlesTest, MenuParticlesInScreenPixels)
{
    // The view is moved to (100, 100) although the menu list ignores it: if the offset were
    // applied, the sprite would miss the expected boxes.
    ASSERT_EQ("", run("particleTable.particles.menu = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 2, maxScaleBegin = 2, emitter_box = {}, sprites = { 'RED' } } "
                      "setTopLeft(100, 100)"));
    particles->addParticles("menu", 1.f, 30.f, 40.f, 0.f, 0.f, 0.f, false, true);
    // The global scale multiplies the particle's own scale of 2. For 1.5 that is 3, so 24 pixels
    // about (30, 40): 18 to 42 and 28 to 52. An absent or non-numeric value counts as 0 and draws
    // nothing.
    struct Case
    {
        const char* scale;
        std::vector<int> lit;
    } cases[] = {
        // 0.5 x 2 = 1: the sprite's own 8 pixels about (30, 40), whatever the view.
        {"0.5", {26, 36, 34, 44}},
        {"1.5", {18, 28, 42, 52}},
        {"0", {0, 0, 0, 0}},
        {"nil", {0, 0, 0, 0}},
        {"'big'", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        clearScreen();
        // Starts from the default state, so that the scale found after a zero row shows whether
        // drawing touched it.
        context->getRenderState2D() = gr::RenderState2D();
        ASSERT_EQ("", run("g_menu_particle_scale = " + std::string(c.scale) + " drawMenuParticlesInAdvance()"));
        EXPECT_EQ(c.lit, litArea());
        // The right edge is 0 exactly in the rows where nothing is lit.
        if (c.lit[2] == 0) {
            EXPECT_EQ(math::float2(1.f, 1.f), context->getRenderState2D().scale) << "a zero scale draws nothing";
        }
    }
}

TEST_F(ParticlesTest, TheFrameDrawsTheMenuListOnceAndMovesTheLists)
{
    // The empty functions stand in for those the host calls during a frame. drawAhead lets the
    // test choose, frame by frame, whether update() draws the menu list itself.
    ASSERT_EQ("", run("particleTable.particles.half = { lifeTime = 10, randomizeBirthPosition = false, "
                      "minScaleBegin = 1, maxScaleBegin = 1, emitter_box = { minVelX = 4, maxVelX = 4 }, "
                      "sprites = { 'HALF' } } "
                      "g_menu_particle_scale = 1 drawAhead = false "
                      "function update() if drawAhead then drawMenuParticlesInAdvance() end end "
                      "function applyForcesAtPhysicsStep() end function updatePhysicsStep() end "
                      "function removeBlocks() end function clearLuaForceFunctions() end "
                      "function calculatePlaytime() end"));
    particles->addParticles("half", 1.f, 20.f, 20.f, 0.f, 0.f, 0.f, false, true);
    particles->addParticles("half", 1.f, 0.f, -5.f, 0.f, 0.f, 0.f, false, false);
    particles->addLevelParticles("half", 1.f, 0.f, -5.f, 0.f, 0.f, 0.f, false);

    // Without physics only the menu list moves; it is drawn before it moves.
    host->update(0.25f);
    // 4 per time unit over 0.25 moves the menu particle by one pixel; the other two lists stay, as
    // physics is off.
    EXPECT_EQ(21.f, menu()[0].x);
    EXPECT_EQ(0.f, ingame()[0].x);
    EXPECT_EQ(0.f, level()[0].x);
    const testgl::Rgba byFrame = pixel(20, 20);
    // A value strictly between 0 and 255 shows one half-opaque layer on black. It is the reference
    // for a single draw in the steps below.
    EXPECT_GT(byFrame.r, 0) << byFrame;
    EXPECT_LT(byFrame.r, 255) << byFrame;

    clearScreen();
    ASSERT_EQ("", run("drawAhead = true"));
    // update() draws the list in this frame, so the frame's own pass has to leave it out. A second
    // layer would make the red stronger than in byFrame.
    host->update(0.25f);
    EXPECT_EQ(byFrame, pixel(21, 20)) << "drawn in advance, not again by the frame";

    // The flag lasts one frame; drawn twice the blend would show.
    clearScreen();
    // With drawAhead off, nothing draws in advance, so the frame must draw the list itself again.
    // Turning physics on also sets the other two lists moving, one pixel in this frame.
    ASSERT_EQ("", run("drawAhead = false setPhysicsEnabled(true)"));
    host->update(0.25f);
    EXPECT_EQ(byFrame, pixel(22, 20));
    EXPECT_EQ(1.f, ingame()[0].x);
    EXPECT_EQ(1.f, level()[0].x);
    clearScreen();
    ASSERT_EQ("", run("drawMenuParticlesInAdvance() drawMenuParticlesInAdvance()"));
    // Two explicit calls do draw twice and change the colour, which proves that the equal pixels
    // above really mean a single draw.
    EXPECT_NE(byFrame, pixel(23, 20));
}

// Particles whose sheet the asset handler lets go: each draw looks the sprite up again,
// so a particle draws what the registry holds under its name, or nothing.
class ParticleSheetsTest : public ParticlesTest
{
protected:
    // Runs after the base constructor and replaces its bundle folder, because the sheets of this
    // test are loaded from the game's own files.
    ParticleSheetsTest() { options.bundleFolder = CATAPAX_GAME_BUNDLE; }
};

TEST_F(ParticleSheetsTest, ReleasedSheetsAreNeverDrawnFrom)
{
    // Sets up an asset handler with two groups, A and B, of one sheet each. The particle uses a
    // sprite from A at a fixed scale of 4, so its area does not depend on age or on the generator.
    ASSERT_EQ("", run(R"(
imagePath = 'iface/images'
function selectAssetProfile(group) return 'hd' end
function loadLoadList(profile) loadlist = {hd = {groupA = {{'hd_a.dat', 0}}, groupB = {{'hd_b.dat', 0}}}} end
createDynamicHandler('assets')
assets.addreq({A = {'groupA'}, B = {'groupB'}})
particleTable.particles.a = { lifeTime = 100, randomizeBirthPosition = false, minScaleBegin = 4, maxScaleBegin = 4,
                              minScaleEnd = 4, maxScaleEnd = 4, emitter_box = {}, sprites = { 'hd_a1' } }
g_menu_particle_scale = 1
setTopLeft(0, -40)
)"));
    // The various ways a particle reaches the screen; each has to do the lookup on its own, so
    // each is tried after each step.
    const char* const draws[] = {"drawParticlesNative()", "drawGameNative()", "drawMenuParticlesInAdvance()",
                                 "drawLevelParticlesNative(0)"};
    struct Case
    {
        const char* step;
        bool drawn;
    } cases[] = {
        {"assets.release('A')", false},
        {"assets.delayrelease('A') assets.load('B')", false},
        {"assets.reload()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        particles->clearAll();
        // Starts each case with A freshly loaded, whatever the case before released or loaded.
        ASSERT_EQ("", run("assets.clear() assets.load('A')"));
        // One particle for each list. With the view at (0, -40) the in-game one lies at (10, 20)
        // and the level one at (20, 20), while the menu one is placed in screen pixels at (30,
        // 20).
        ASSERT_EQ("", run("_G.particles.addParticles('a', 1, 10, -20, 0, 0, 0, false, false) "
                          "_G.particles.addParticles('a', 1, 30, 20, 0, 0, 0, false, true) "
                          "_G.particles.addLevelParticles('a', 1, 20, -20, 0, 0, 0, false)"));
        const std::vector<int> none{0, 0, 0, 0};
        std::vector<std::vector<int>> before;
        for (const char* draw : draws) {
            clearScreen();
            ASSERT_EQ("", run(draw));
            before.push_back(litArea());
            // Each call must draw something while A is loaded; otherwise an empty screen after the
            // release would prove nothing.
            EXPECT_NE(none, before.back()) << draw;
        }
        ASSERT_EQ("", run(c.step));
        for (size_t i = 0; i < std::size(draws); ++i) {
            SCOPED_TRACE(draws[i]);
            clearScreen();
            ASSERT_EQ("", run(draws[i]));
            // After a reload the same area must appear again without a new emission, since the
            // sprite is found under its name.
            EXPECT_EQ(c.drawn ? before[i] : none, litArea());
        }
        // Letting a sheet go affects drawing alone: the three particles stay in their lists and
        // can be shown again when the sprite comes back.
        EXPECT_EQ(3u, ingame().size() + menu().size() + level().size());
    }
}

} // namespace
