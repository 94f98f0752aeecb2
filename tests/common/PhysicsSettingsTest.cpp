// The physics library the engine links: Box2D 2.4.1 built with the game's settings.
// Debian's own build of it is ten times tighter (slop 0.005, skin 0.01, sleep after
// 0.5 s below 0.01 units per second), so every check here fails against it.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

namespace {

constexpr float STEP = 1.0f / 30.0f;

TEST(PhysicsSettingsTest, HeadersCarryTheGameSettings)
{
    EXPECT_EQ(0.05f, b2_linearSlop);
    EXPECT_EQ(0.1f, b2_polygonRadius);
    EXPECT_EQ(0.25f, b2_timeToSleep);
    EXPECT_EQ(0.1f, b2_linearSleepTolerance);
    EXPECT_EQ(0.1f, b2PolygonShape().m_radius);
    // The run-time limit per step, before anything sets it.
    EXPECT_EQ(2.f, b2_maxTranslation);
    EXPECT_EQ(4.f, b2_maxTranslationSquared);
}

// The solver's compiled slop: a box placed deep in the ground's skin is pushed out until
// the skins overlap by no more than the slop, 0.2 - 0.05 apart (0.015 with the tighter
// build, where the box would first fall through its thin skin).
TEST(PhysicsSettingsTest, ABoxRestsOnTheSkinsLessTheSlop)
{
    b2World world(b2Vec2(0.f, 20.f));
    b2BodyDef groundDef;
    groundDef.position.Set(0.f, 1.f);
    b2Body* ground = world.CreateBody(&groundDef);
    b2PolygonShape slab;
    slab.SetAsBox(5.f, 0.5f);
    ground->CreateFixture(&slab, 0.f);

    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position.Set(0.f, -0.05f);
    b2Body* box = world.CreateBody(&boxDef);
    b2PolygonShape square;
    square.SetAsBox(0.5f, 0.5f);
    box->CreateFixture(&square, 1.f);
    for (int i = 0; i < 90 && box->IsAwake(); ++i)
        world.Step(STEP, 10, 10);
    ASSERT_FALSE(box->IsAwake()) << "at rest within 3 s";
    const float gap = 0.5f - (box->GetPosition().y + 0.5f);
    EXPECT_NEAR(0.15f, gap, 0.005f);
}

// The compiled sleep rule: a free body slower than 0.1 units per second sleeps in the
// step that makes its still time reach 0.25 s, the eighth of 1/30 s; a faster one never.
TEST(PhysicsSettingsTest, SlowBodiesSleepAfterAQuarterSecond)
{
    struct Case
    {
        float speed;
        int stepsToSleep; // 0: stays awake
    } cases[] = {{0.09f, 8}, {0.f, 8}, {0.11f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        b2World world(b2Vec2(0.f, 0.f));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.linearVelocity.Set(c.speed, 0.f);
        b2Body* body = world.CreateBody(&def);
        b2CircleShape ball;
        ball.m_radius = 0.5f;
        body->CreateFixture(&ball, 1.f);
        int steps = 0;
        while (body->IsAwake() && steps < 60) {
            world.Step(STEP, 10, 10);
            ++steps;
        }
        if (c.stepsToSleep)
            EXPECT_EQ(c.stepsToSleep, steps);
        else
            EXPECT_TRUE(body->IsAwake());
    }
}

} // namespace
