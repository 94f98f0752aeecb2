// The aiming lens against a Box2D body flying the same launch, and the rubber band's
// corners, texture coordinates and picture on Mesa.
#include "DrawHost.h"
#include "physics/GameObject.h"

#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/gl/GlContext.h"

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using drawhost::Event;

// Used twice: as the time step of the Box2D flight and to turn a dot's time into an index of that
// flight, so both must use the same value.
constexpr float STEP = 1.0f / 30.0f;

// Tests call lens() to run the script's draw call, and dots() turns the recorded sprite events
// back into world points, which are compared with fly() or with another launch.
class LensTest : public drawhost::DrawHostTest
{
protected:
    void SetUp() override
    {
        DrawHostTest::SetUp();
        // The final 2, 2 is the offset that dots() adds back to e.x and e.y to get a dot's centre.
        addSprite("PARTICLE_SLINGDOT", 4, 4, 2, 2);
        // The band's sprite: 8 x 16 at (16, 8) of a 64 x 32 sheet.
        addSprite("BAND", 8, 16, 0, 0, 64, 32, 16, 8);
        // rubberBandPos and the circle share the point 3, -2, where fly() starts its body too.
        // With physicsToWorld at 20, one physics unit is 20 world units.
        ASSERT_EQ("", run("objects.world = {}\nrubberBandPos = { x = 3, y = -2 }\nphysicsToWorld = 20\n"
                          "createCircle('zazu', '', 3, -2, 0.5, 1.5, 0, 0, false, 1)\ncurrentZazuName = 'zazu'"));
        // A transform of the script's own, which the lens must keep.
        context->getRenderState2D().translation = {5.f, 7.f};
        context->getRenderState2D().scale = {2.f, 2.f};
    }

    // World point of every dot, undone from the state it was drawn with; its size factor.
    struct Dot
    {
        float x, y, f;
    };
    std::vector<Dot> dots()
    {
        std::vector<Dot> out;
        // The recorded state gives the screen point, and the fixture's scale 2 and translation 5,
        // 7 are then undone. At state scale 1, a sum of 226 in x gives 226 / 2 - 5 = 108.
        for (const Event& e : context->named("PARTICLE_SLINGDOT"))
            out.push_back({e.state.scale.x * (e.x + 2.f + e.state.translation.x) / 2.f - 5.f,
                           e.state.scale.y * (e.y + 2.f + e.state.translation.y) / 2.f - 7.f,
                           e.state.scale.x / 2.f});
        return out;
    }

    std::vector<Dot> lens(float vx, float vy, float force, float phase = 0.f)
    {
        // Events pile up in the context, so without this the dots of an earlier launch would be
        // returned as well.
        context->events.clear();
        EXPECT_EQ("", run("g_aim_lens_animation = " + std::to_string(phase) + "\ndrawAimLensNative(" +
                          std::to_string(vx) + ", " + std::to_string(vy) + ", " + std::to_string(force) + ")"));
        return dots();
    }
};

// Positions of a body flown by Box2D from the launch point, one per step.
std::vector<b2Vec2> fly(float vx, float vy, float force, float mass, float gravity)
{
    b2World world(b2Vec2(0.f, gravity));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(3.f, -2.f);
    def.linearVelocity.Set(vx, vy);
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.f);
    // The circle's own mass, about 0.785, is replaced by the game object's, since a force
    // accelerates a body by force / mass. Reading the data first keeps the centre and inertia as
    // they were.
    b2MassData data;
    body->GetMassData(&data);
    data.mass = mass;
    body->SetMassData(&data);
    // The launch point goes in first, so out[k] is the position after k steps, at k / 30 s.
    std::vector<b2Vec2> out{body->GetPosition()};
    // 100 steps reach 3.33 s, beyond the last dot at 2.9 s, so path[k + 1] in the flight test
    // stays in range.
    for (int i = 0; i < 100; ++i) {
        // Step clears the applied forces when it ends, so a constant force has to be applied again
        // before each one.
        body->ApplyForceToCenter(b2Vec2(0.f, force), true);
        world.Step(STEP, 10, 10);
        out.push_back(body->GetPosition());
    }
    return out;
}

TEST_F(LensTest, DotsLieOnTheFlightOfABox2DBody)
{
    struct Case
    {
        float vx, vy, force, gravity;
    };
    // The launch speeds stay below the limit of 60, the fastest being 40, -30 at 50, so the cut
    // plays no part here.
    const Case cases[] = {{12, -15, 0, 20}, {-20, -30, 3, 20}, {40, -30, -2.5f, 20}, {8, -25, 1, 9.5f}};
    const float mass = host->getGameObject("zazu")->body->GetMass();
    ASSERT_GT(mass, 0.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << ", " << c.vy << " force " << c.force);
        ASSERT_EQ("", run("setWorldGravity(0, " + std::to_string(c.gravity) + ")"));
        const std::vector<b2Vec2> path = fly(c.vx, c.vy, c.force, mass, c.gravity);
        for (float phase : {0.f, 0.5f, 0.3f}) {
            const std::vector<Dot> got = lens(c.vx, c.vy, c.force, phase);
            // Dots are 0.2 s apart and end before 3 s, where their size would be 0. Phase 0 gives
            // 0.2 to 2.8 s, 14 dots; phase 0.5 gives 0.1 to 2.9 s, 15 dots.
            ASSERT_EQ(phase == 0.f ? 14u : 15u, got.size()) << phase;
            float s = std::fmod(0.2f * phase, 0.2f);
            // At phase 0 the first dot is a full interval away, not on the launch point.
            if (s == 0.f)
                s += 0.2f;
            for (const Dot& d : got) {
                // A dot may fall between two steps, so the flight is interpolated linearly. At
                // phase 0.3 the first dot is at 0.06 s: n = 1.8, k = 1, fr = 0.8, four fifths of
                // the way from path[1] to path[2].
                const float n = s / STEP;
                const int k = int(std::floor(n));
                const float fr = n - float(k);
                const b2Vec2 a = path[size_t(k)], b = path[size_t(k + 1)];
                EXPECT_NEAR((a.x + (b.x - a.x) * fr) * 20.f, d.x, 0.05f) << "at " << s << " s";
                EXPECT_NEAR((a.y + (b.y - a.y) * fr) * 20.f, d.y, 0.05f) << "at " << s << " s";
                EXPECT_NEAR(1.f - s / 3.f, d.f, 1e-5f);
                s += 0.2f;
            }
        }
        const gr::RenderState2D& rs = context->getRenderState2D();
        EXPECT_EQ((std::vector<float>{5, 7, 2, 2}),
                  (std::vector<float>{rs.translation.x, rs.translation.y, rs.scale.x, rs.scale.y}))
            << "translation and scale come back";
    }
    // The last case left gravity at 9.5.
    ASSERT_EQ("", run("setWorldGravity(0, 20)"));
    const std::vector<Dot> half = lens(10, -10, 0, 0.5f);
    ASSERT_EQ(15u, half.size());
    // Dot 7 is at 0.1 + 7 x 0.2 = 1.5 s, and 1 - 1.5 / 3 = 0.5.
    EXPECT_NEAR(0.5f, half[7].f, 1e-5f) << "the dot at 1.5 s is half size";
}

TEST_F(LensTest, SpeedLimitAndSmallOrOrphanForces)
{
    const auto same = [](const std::vector<Dot>& a, const std::vector<Dot>& b) {
        // A failed ASSERT leaves only this lambda, which is enough to keep the loop from indexing
        // past the shorter list.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].x, b[i].x, 1e-2f) << i;
            EXPECT_NEAR(a[i].y, b[i].y, 1e-2f) << i;
        }
    };
    // 500 units/s is cut to 30 x 2 in the same direction, and so are speeds whose square
    // is beyond the float range, an infinite one too.
    same(lens(36, -48, 0), lens(300, -400, 0));
    same(lens(36, -48, 0), lens(3e19f, -4e19f, 0));
    const std::vector<Dot> along = lens(60, 0, 0);
    context->events.clear();
    // The infinity is written as 1/0 in the script because std::to_string would give inf, which
    // Lua reads as the name of a variable.
    ASSERT_EQ("", run("g_aim_lens_animation = 0 drawAimLensNative(1/0, 0, 0)"));
    same(along, dots());
    ASSERT_EQ("", run("setMaxTranslation(1)"));
    // The limit is now 30 x 1, so a speed of 500 is scaled by 30 / 500 and 300, -400 becomes 18,
    // -24.
    same(lens(18, -24, 0), lens(300, -400, 0));
    ASSERT_EQ("", run("setMaxTranslation(2)"));
    // 36, -48 is exactly at 60 and 35, -48 is about 59.4, so neither is cut. One unit/s over 2.8 s
    // at scale 20 moves the last dot by 56.
    EXPECT_GT(std::fabs(lens(36, -48, 0).back().x - lens(35, -48, 0).back().x), 1.f) << "below the limit it counts";

    // Forces of up to 0.01 either way count as none, while 0.02 already shifts the last dot.
    same(lens(10, -10, 0), lens(10, -10, 0.005f));
    same(lens(10, -10, 0), lens(10, -10, -0.01f));
    EXPECT_GT(std::fabs(lens(10, -10, 0).back().y - lens(10, -10, 0.02f).back().y), 0.01f);
    // Without the named object there is no mass to divide by, so even a force of 5 changes
    // nothing.
    ASSERT_EQ("", run("currentZazuName = 'nobody'"));
    same(lens(10, -10, 0), lens(10, -10, 5));
    EXPECT_EQ(1u, host->getGameObjects().size()) << "the lookup adds no object";

    // A scale that is not a number acts as 0, which puts every dot on the origin.
    ASSERT_EQ("", run("physicsToWorld = 'x'"));
    for (const Dot& d : lens(10, -10, 0)) {
        EXPECT_NEAR(0.f, d.x, 1e-4f);
        EXPECT_NEAR(0.f, d.y, 1e-4f);
    }
    context->events.clear();
    const std::string error = run("rubberBandPos = 3\ndrawAimLensNative(1, 1, 0)");
    EXPECT_NE(std::string::npos, error.find("Tried to get value rubberBandPos from table, but type was NUMBER"))
        << error;
    // The error comes before the first dot is drawn.
    EXPECT_TRUE(context->events.empty());
}

TEST_F(LensTest, RubberBandCornersAndTextureCoordinates)
{
    struct Case
    {
        const char* call;
        std::vector<float> corners;
    };
    // Corners run start, end, start, end: first the side offset by half the width times (dy, -dx)
    // of the unit direction, then the opposite side. For the third call the direction is -0.6,
    // -0.8 and half the width 1, so the offset is -0.8, 0.6 and the end corner -3.8, -3.4.
    const Case cases[] = {
        {"drawRubberband(0, 0, 10, 0, 4, 'BAND')", {0, -2, 10, -2, 0, 2, 10, 2}},
        {"drawRubberband(5, 5, 5, 25, 6, 'BAND')", {8, 5, 8, 25, 2, 5, 2, 25}},
        {"drawRubberband(0, 0, -3, -4, 2, 'BAND')", {-0.8f, 0.6f, -3.8f, -3.4f, 0.8f, -0.6f, -2.2f, -4.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        context->events.clear();
        ASSERT_EQ("", run(c.call));
        const std::vector<Event> bands = context->named("BAND");
        ASSERT_EQ(1u, bands.size());
        const Event& e = bands[0];
        ASSERT_EQ(4u, e.corners.size());
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c.corners[size_t(2 * i)], e.corners[size_t(i)].x, 1e-4f) << i;
            EXPECT_NEAR(c.corners[size_t(2 * i + 1)], e.corners[size_t(i)].y, 1e-4f) << i;
            EXPECT_EQ(0.001f, e.corners[size_t(i)].z);
        }
        // Left 16/64, top 8/32, right 24/64, bottom 24/32: the height runs along the band.
        const std::vector<float> uv{0.25f, 0.25f, 0.25f, 0.75f, 0.375f, 0.25f, 0.375f, 0.75f};
        // Corners 0 and 2 lie at the band's start and take the sprite's top, 1 and 3 at its end
        // take the bottom.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(uv[size_t(2 * i)], e.uv[size_t(i)].x) << i;
            EXPECT_EQ(uv[size_t(2 * i + 1)], e.uv[size_t(i)].y) << i;
        }
    }
    const gr::RenderState2D& rs = context->getRenderState2D();
    EXPECT_EQ(5.f, rs.translation.x) << "the band leaves the state alone";
    EXPECT_EQ(2.f, rs.scale.x);
    context->events.clear();
    // An unknown sprite name raises no script error and draws nothing.
    ASSERT_EQ("", run("drawRubberband(0, 0, 10, 0, 4, 'NOSUCH')"));
    EXPECT_TRUE(context->events.empty());
}

// The band drawn by the GL back end: the sprite's top colour at the start, its bottom
// colour at the end, whatever the 2D state says.
TEST_F(LensTest, RubberBandOnMesaShowsTheSpriteAlongTheBand)
{
    lang::Ptr<gr::Context> gl = makeMesaHost();
    // 4 x 16: red on the top half, green below (bytes R, G, B, A).
    addTwoColourSheet(gl.ptr(), "band_sheet", "BAND", 4, 16, 0, 0, 0xff0000ffu, 0xff00ff00u,
                      [](int, int y) { return y < 8; });

    gl->clear(0xff000000u, true, false, false);
    // If the band followed this state, its start would land at x = (8 + 100) x 3 = 324, far from
    // the pixels read below.
    gl->getRenderState2D().translation = {100.f, 100.f};
    gl->getRenderState2D().scale = {3.f, 3.f};
    // The band covers x 8 to 56 and y 24 to 40, with the colours meeting at x = 32. The samples at
    // 12 and 52 lie well inside each half.
    ASSERT_EQ("", run("drawRubberband(8, 32, 56, 32, 16, 'BAND')"));
    gl->flush();
    // Rows count from the bottom in GL.
    EXPECT_EQ((testgl::Rgba{255, 0, 0, 255}), testgl::readPixel(12, 63 - 32)) << "the start";
    EXPECT_EQ((testgl::Rgba{0, 255, 0, 255}), testgl::readPixel(52, 63 - 32)) << "the end";
    EXPECT_EQ((testgl::Rgba{0, 0, 0, 255}), testgl::readPixel(32, 63 - 16)) << "outside the band's width";
    EXPECT_EQ((testgl::Rgba{0, 0, 0, 255}), testgl::readPixel(4, 63 - 32)) << "before its start";
    dropMesaHost();
}

} // namespace
