// Game objects, joints and trajectories as a script sees them: a real Lua state and
// the host's own world, stepped at the game's fixed step.
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "HostFixture.h"
#include "drawing/Particles.h"

#include "framework/App.h"
#include "lang/Math.h"
#include "lua/LuaException.h"
#include "support/LogCapture.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The step used for direct world steps and in the expected values. A body falling from rest under
// the gravity of 20 gains 20 / 30 = 0.667 units per second in one such step.
constexpr float STEP = 1.0f / 30.0f;
constexpr float PI = lang::Math::PI;

// The fixtures form a chain: this one steps the Box2D world directly, GameFrameTest adds the
// script members that host->update calls, and ContactTest and WaterTest add a level on top. A
// change to this set-up therefore reaches the tests of the derived fixtures as well.
class GameObjectTest : public hosttest::HostFixture
{
protected:
    // The two empty tables have to exist before a creator or createJoint runs, because the tests
    // read the entries those calls write through objects.world and objects.joints. Test scripts
    // reach the standard functions through _G, as in _G.math or _G.ipairs.
    GameObjectTest() { options.script = "objects.world = {} objects.joints = {}"; }

    // Evaluates a Lua expression by assigning it to the script variable value and reading that
    // back, so a script under test must not keep anything of its own under that name. A failing
    // expression is reported but does not stop the test, and the number returned then means
    // nothing.
    float number(const std::string& expression)
    {
        EXPECT_EQ("", run("value = " + expression));
        return host->getNumber("value");
    }

    // Steps the Box2D world with 10 velocity and 10 position iterations and goes round
    // host->update. No script member of the frame, water force or interpolation runs here, so a
    // test sees Box2D and the creators alone.
    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            host->getWorld()->Step(STEP, 10, 10);
    }

    lua::LuaTable entry(const std::string& name) { return host->getTable("objects").getTable("world").getTable(name); }
    lua::LuaTable jointTable(const std::string& name)
    {
        return host->getTable("objects").getTable("joints").getTable(name);
    }
};

TEST_F(GameObjectTest, CreatorsBuildBodiesAndEntries)
{
    testsupport::LogCapture log;
    // Density follows the size: ground has density 0 and becomes static, crate weighs 2 * 1 * 3 =
    // 6, ball PI * 0.25 * 1, and wedge, a triangle of area 2 with density 2, weighs 4. The last
    // argument is the z order. An unknown sprite is only logged, and the crate is still made.
    ASSERT_EQ("", run("createBox('ground', '', 0, 10, 40, 2, 0, 0.5, 0, true, false, 1.7)\n"
                      "createBox('crate', 'nosuch', 0, 0, 2, 1, 3, 0.4, 0.1, true, false, 2)\n"
                      "createCircle('ball', '', 5, 0, 0.5, 1, 0.2, 0.3, true, -0.5)\n"
                      "createPolygon('wedge', '', -5, 0, {{x=0,y=0},{x=2,y=0},{x=0,y=2}}, 2, 0.1, 0, false, false, 2)"));
    EXPECT_TRUE(log.contains(2, "Sprite nosuch not found for game object crate")) << log.dump();

    // A dimension that the kind of shape does not have is expected as -1 in the entry: a box has
    // no radius, a circle no width or height, a polygon none of the three.
    struct Case
    {
        const char* name;
        const char* type;
        float width, height, radius, mass;
        bool dynamic;
    } cases[] = {
        {"ground", "box", 40.f, 2.f, -1.f, 0.f, false},
        {"crate", "box", 2.f, 1.f, -1.f, 6.f, true},
        {"ball", "circle", -1.f, -1.f, 0.5f, PI * 0.25f, true},
        {"wedge", "polygon", -1.f, -1.f, -1.f, 4.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lua::LuaTable e = entry(c.name);
        EXPECT_EQ(c.name, e.getString("name"));
        EXPECT_EQ(c.type, e.getString("type"));
        EXPECT_FLOAT_EQ(c.width, e.getNumber("width"));
        EXPECT_FLOAT_EQ(c.height, e.getNumber("height"));
        EXPECT_FLOAT_EQ(c.radius, e.getNumber("radius"));
        EXPECT_NEAR(c.mass, e.getNumber("mass"), 1e-5f);
        GameObject* object = host->getGameObject(c.name);
        ASSERT_NE(nullptr, object);
        // The lookups have to agree in both directions: the name leads to the record and to the
        // same body, and the body leads back to the name.
        EXPECT_EQ(object->body, host->getBody(c.name));
        EXPECT_EQ(c.name, host->getBodyName(object->body));
        EXPECT_EQ(c.dynamic, object->body->GetType() == b2_dynamicBody);
        EXPECT_EQ(0, object->getColliderType());
        EXPECT_FLOAT_EQ(1.f, object->body->GetAngularDamping());
    }
    EXPECT_FALSE(host->getGameObject("wedge")->collides);
    EXPECT_TRUE(host->getGameObject("ball")->collides);
    EXPECT_EQ(4, host->getWorld()->GetBodyCount());
    // Only the ball was created with the slowDown argument set, which is what puts an object on
    // this list. removeObject has to take it off again, or the list would keep a pointer to a
    // record that is gone.
    EXPECT_EQ(std::vector<GameObject*>{host->getGameObject("ball")}, host->getVelocityCarryObjects());
    // z orders truncated toward zero
    EXPECT_EQ((std::vector<std::string>{"ball"}), host->getZOrderLists().at(0));
    // 1.7 goes to list 1 and -0.5 to list 0, where rounding down would have given -1. Within a
    // list the names stand in order of creation, as crate and wedge show in list 2.
    EXPECT_EQ((std::vector<std::string>{"ground"}), host->getZOrderLists().at(1));
    EXPECT_EQ((std::vector<std::string>{"crate", "wedge"}), host->getZOrderLists().at(2));

    ASSERT_EQ("", run("setVelocity('ball', 3, -4) setVelocity('ground', 3, 0)"));
    // The speed is the length of the velocity: (3, -4) gives 5. The ground was given a velocity as
    // well, but a static body does not take it.
    EXPECT_FLOAT_EQ(5.f, number("getSpeed('ball')"));
    EXPECT_FLOAT_EQ(0.f, number("getSpeed('ground')")) << "a static body keeps still";
    step();
    // The local point is computed from the world point of (1, 0), so the round trip must give (1,
    // 0) again wherever the step has moved the crate.
    ASSERT_EQ("", run("vx, vy = getVelocity('crate') wx, wy = getWorldPoint('crate', 1, 0) "
                      "lx, ly = getLocalPoint('crate', wx, wy) nx, ny = getVelocity('nothing')"));
    // Nothing touches the crate during this step, so its vertical speed is gravity alone: 20 *
    // 1/30 = 0.667, positive because y grows downwards.
    EXPECT_FLOAT_EQ(20.f * STEP, host->getNumber("vy"));
    EXPECT_NEAR(1.f, host->getNumber("lx"), 1e-5f);
    EXPECT_NEAR(0.f, host->getNumber("ly"), 1e-5f);
    // Reading the velocity, speed or spin of a name that has no body gives 0 and raises no Lua
    // error, so a script may ask about an object that has already gone.
    EXPECT_EQ(0.f, host->getNumber("nx"));
    EXPECT_EQ(0.f, number("getSpeed('nothing')"));
    EXPECT_EQ(0.f, number("getAngularVelocity('nothing')"));
}

// The velocity setters leave the body's sleep alone: a sleeping body keeps sleeping with
// the velocity it was given, and moves with it once something wakes it.
TEST_F(GameObjectTest, VelocitySettersDoNotWakeTheBody)
{
    // The order matters: putting a Box2D body to sleep clears its velocities, so the velocity is
    // given after setSleeping. Box2D's own velocity setters wake a body when the value is not
    // zero, and the script functions have to avoid exactly that. Without gravity the later
    // movement comes from the given velocity alone.
    ASSERT_EQ("", run("setWorldGravity(0, 0) createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, 0) "
                      "setSleeping('ball', true) setVelocity('ball', 3, -4) setAngularVelocity('ball', 2)"));
    b2Body* ball = host->getBody("ball");
    EXPECT_FALSE(ball->IsAwake());
    EXPECT_FLOAT_EQ(5.f, number("getSpeed('ball')"));
    EXPECT_FLOAT_EQ(2.f, number("getAngularVelocity('ball')"));
    step();
    EXPECT_EQ(b2Vec2(0.f, 0.f), ball->GetPosition()) << "asleep, it stays";
    ASSERT_EQ("", run("setSleeping('ball', false)"));
    step();
    EXPECT_NEAR(3.f * STEP, ball->GetPosition().x, 1e-5f);
    EXPECT_NEAR(-4.f * STEP, ball->GetPosition().y, 1e-5f);
}

// A taken name is logged; an argument that Box2D cannot take is a Lua error naming the
// function and the argument. Neither makes anything: no record, body, entry or z-order name.
TEST_F(GameObjectTest, RefusedCreatorsMakeNothing)
{
    // The one object that exists throughout. It has z order 0 while the cases ask for z order 5,
    // so a name left behind by a refused creator shows up as a list 5.
    ASSERT_EQ("", run("createBox('taken', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)"));
    struct Case
    {
        // In these scripts 0/0 is NaN and 1/0 is infinity. A radius of 1e20 is finite, but its
        // square of 1e40 is beyond a float. The far triangle has an inertia of about 0.0035 around
        // its own centre, which vanishes beside the 250000 around the body origin, where
        // neighbouring floats are 1/64 apart.
        const char* what;
        const char* code;
        // Empty for a refusal that is only logged.
        const char* error;
    } cases[] = {
        {"a taken name", "createCircle('taken', '', 3, 3, 1, 1, 0, 0, false, 5)", ""},
        {"a NaN position", "createBox('b', '', 0/0, 0, 1, 1, 1, 0, 0, true, false, 5)", "createBox: x must be"},
        {"an infinite position", "createCircle('b', '', 0, 1/0, 1, 1, 0, 0, false, 5)", "createCircle: y must be"},
        {"a side of 0", "createBox('b', '', 0, 0, 0, 1, 1, 0, 0, true, false, 5)", "createBox: width must be"},
        {"a negative side", "createBox('b', '', 0, 0, 1, -1, 0, 0, 0, true, false, 5)", "createBox: height must be"},
        {"an infinite side", "createBox('b', '', 0, 0, 1/0, 1, 1, 0, 0, true, false, 5)", "createBox: width must be"},
        {"sides without an area", "createBox('b', '', 0, 0, 1e-5, 1e-5, 1, 0, 0, true, false, 5)",
         "createBox: width and height must make an area"},
        {"two points", "createPolygon('b', '', 0, 0, {{x=0,y=0},{x=1,y=0}}, 1, 0, 0, true, false, 5)",
         "createPolygon: vertices must make a convex polygon"},
        {"a hole after two points",
         "createPolygon('b', '', 0, 0, {[1]={x=0,y=0},[2]={x=1,y=0},[4]={x=0,y=1}}, 1, 0, 0, true, false, 5)",
         "createPolygon: vertices must make a convex polygon"},
        {"nine points",
         "local p = {} for i = 1, 9 do local a = i * 2 * math.pi / 9 p[i] = {x = math.cos(a), y = math.sin(a)} end "
         "createPolygon('b', '', 0, 0, p, 1, 0, 0, true, false, 5)",
         "createPolygon: vertices must make a convex polygon"},
        {"points on a line",
         "createPolygon('b', '', 0, 0, {{x=0,y=0},{x=1,y=1},{x=2,y=2}}, 1, 0, 0, true, false, 5)",
         "createPolygon: vertices must make a convex polygon"},
        {"welded points",
         "createPolygon('b', '', 0, 0, {{x=0,y=0},{x=1,y=0},{x=1.001,y=0}}, 0, 0, 0, true, false, 5)",
         "createPolygon: vertices must make a convex polygon"},
        {"a point not a number",
         "createPolygon('b', '', 0, 0, {{x=0,y=0},{x=1,y=0},{x=0,y=0/0}}, 1, 0, 0, true, false, 5)",
         "createPolygon: vertices must be"},
        // Box2D's own mass computation asserts on these, or divides by a zero inertia.
        {"an infinite radius", "createCircle('b', '', 0, 0, 1/0, 1, 0, 0, false, 5)", "createCircle: radius must be"},
        {"a radius of 1e20", "createCircle('b', '', 0, 0, 1e20, 1, 0, 0, false, 5)", "createCircle: radius must be"},
        {"a NaN radius", "createCircle('b', '', 0, 0, 0/0, 1, 0, 0, false, 5)", "createCircle: radius must be"},
        {"a radius too heavy to turn", "createCircle('b', '', 0, 0, 1e5, 1, 0, 0, false, 5)",
         "createCircle: the body's mass or inertia from the radius and density is out of range"},
        {"a radius too small to turn", "createCircle('b', '', 0, 0, 1e-5, 1, 0, 0, false, 5)",
         "createCircle: the body's mass or inertia from the radius and density is out of range"},
        {"a small triangle far from the origin",
         "createPolygon('b', '', 0, 0, {{x=1000,y=1000},{x=1000.5,y=1000},{x=1000,y=1000.5}}, 1, 0, 0, true, false, 5)",
         "createPolygon: the body's mass or inertia from the vertices and density is out of range"},
        {"a NaN density", "createBox('b', '', 0, 0, 1, 1, 0/0, 0, 0, true, false, 5)", "createBox: density must be"},
        {"a negative density", "createCircle('b', '', 0, 0, 1, -1, 0, 0, false, 5)", "createCircle: density must be"},
        {"a negative friction", "createBox('b', '', 0, 0, 1, 1, 1, -0.5, 0, true, false, 5)",
         "createBox: friction must be"},
        {"an infinite restitution",
         "createPolygon('b', '', 0, 0, {{x=0,y=0},{x=1,y=0},{x=0,y=1}}, 1, 0, 1/0, true, false, 5)",
         "createPolygon: restitution must be"},
    };
    // The cases share one world, and the counts are checked after each of them. Something left
    // behind by one case would therefore fail that case and the ones that follow it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        // A bare math is not visible to these scripts, and the case of nine points needs it for
        // its sines and cosines, so the local is put in front of every case.
        const std::string error = run(std::string("local math = _G.math ") + c.code);
        // An empty expected text selects the other kind of refusal: the call returns without a Lua
        // error and a line at log level 1 says that it was refused.
        if (*c.error) {
            EXPECT_NE(std::string::npos, error.find(c.error)) << "[" << error << "]";
        } else {
            EXPECT_EQ("", error);
            EXPECT_TRUE(log.contains(1, "refused")) << log.dump();
        }
        EXPECT_EQ(1u, host->getGameObjects().size());
        EXPECT_EQ(1, host->getWorld()->GetBodyCount());
        EXPECT_EQ(0u, host->getZOrderLists().count(5));
        EXPECT_FALSE(host->getTable("objects").getTable("world").isTable("b"));
    }
    // The refused circle asked for x = 3 under the same name. An entry that still says 0 shows
    // that the refusal came before the table was written.
    EXPECT_EQ(0.f, entry("taken").getNumber("x")) << "the first entry stays";
}

// A contact callback runs inside the step, where Box2D allows no body or joint change.
TEST_F(GameObjectTest, ChangesInsideTheStepRaiseLuaErrors)
{
    // The floor's top is at 5 - 0.5 = 4.5 and the ball's lowest point at 4.4 + 0.5 = 4.9, so they
    // overlap from the start and the contact begins in the first step.
    ASSERT_EQ("", run("createBox('floor', '', 0, 5, 20, 1, 0, 0, 0, true, false, 0)\n"
                      "createCircle('ball', '', 0, 4.4, 0.5, 1, 0, 0, false, 0)"));
    // Runs eight script calls from inside BeginContact, while Box2D holds the world locked. The
    // errors are collected and checked after the steps. destroyJoint names a joint whose creation
    // has just been refused, yet it must give the same error, so the lock is checked before the
    // name is looked up.
    struct Listener : b2ContactListener
    {
        GameObjectTest* test;
        std::vector<std::string> errors;
        void BeginContact(b2Contact*) override
        {
            for (const char* code :
                 {"createBox('late', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)", "removeObject('ball')",
                  "resizeCircle('ball', 2)", "setPosition('ball', 1, 1)", "setRotation('ball', 1)",
                  "setObjectParameter('ball', 2, 0)",
                  "createJoint({type = 2, name = 'w', end1 = 'ball', end2 = 'floor'})", "destroyJoint('w')"})
                errors.push_back(test->run(code));
        }
    } listener;
    listener.test = this;
    host->getWorld()->SetContactListener(&listener);
    step(3);
    // The listener is a local of this test and the world keeps only its pointer, so it is taken
    // out before it goes out of scope. Bodies destroyed later would otherwise report the end of
    // their contacts to a dead object.
    host->getWorld()->SetContactListener(nullptr);
    // Eight errors mean that BeginContact ran once in the three steps: a second begin would have
    // added eight more.
    ASSERT_EQ(8u, listener.errors.size());
    for (const std::string& error : listener.errors)
        EXPECT_NE(std::string::npos, error.find("the physics world is stepping")) << error;
    EXPECT_EQ(2u, host->getGameObjects().size());
    EXPECT_EQ(2, host->getWorld()->GetBodyCount());
    EXPECT_EQ(0, host->getWorld()->GetJointCount());
    // Parameter 2 with the value 0 makes a body static, and resizeCircle asked for a radius of 2.
    // The type and the radius show that neither call did part of its work before raising.
    EXPECT_EQ(b2_dynamicBody, host->getBody("ball")->GetType());
    EXPECT_FLOAT_EQ(0.5f, host->getBody("ball")->GetFixtureList()->GetShape()->m_radius);
}

TEST_F(GameObjectTest, PoseSettersAndParameters)
{
    ASSERT_EQ("", run("createBox('b', '', 1, 2, 1, 1, 1, 0, 0, true, false, 0) setRotation('b', -_G.math.pi / 2)"));
    GameObject* b = host->getGameObject("b");
    ASSERT_NE(nullptr, b);
    // Angles are brought into the range from 0 to 2 PI, so -PI / 2 is stored as 3 PI / 2. The
    // body, the script's entry, the drawn angle and the stored transforms must agree on that form,
    // because code that compares two of them would otherwise see a full turn of difference.
    const float expected = 3.f * PI / 2.f;
    EXPECT_NEAR(expected, b->body->GetAngle(), 1e-5f);
    EXPECT_NEAR(expected, entry("b").getNumber("angle"), 1e-5f);
    EXPECT_NEAR(expected, b->drawAngle, 1e-5f);
    EXPECT_NEAR(expected, number("getAngle('b')"), 1e-5f);
    // A frame draws a blend of the two stored transforms. Setting a pose has to write both, or the
    // object would be drawn for a moment somewhere between its old place and the new one.
    for (const GameObject::TransformData& slot : b->transformSlots)
        EXPECT_NEAR(expected, slot.angle, 1e-5f);

    ASSERT_EQ("", run("setPosition('b', 7, -3)"));
    EXPECT_EQ(b2Vec2(7.f, -3.f), b->body->GetPosition());
    EXPECT_NEAR(expected, b->body->GetAngle(), 1e-5f) << "the angle is kept";
    EXPECT_EQ(7.f, entry("b").getNumber("x"));
    EXPECT_EQ(-3.f, entry("b").getNumber("y"));
    for (const GameObject::TransformData& slot : b->transformSlots) {
        EXPECT_EQ(7.f, slot.x);
        EXPECT_EQ(-3.f, slot.y);
    }
    EXPECT_EQ(b2Vec2(7.f, -3.f), host->getCurrentInterpolatedPosition(b));
    EXPECT_EQ(b2Vec2(7.f, -3.f), host->getLastPositionFromTransformData(b));

    // A parameter number without a meaning of its own leaves the body type alone and raises no
    // error.
    ASSERT_EQ("", run("setObjectParameter('b', 9, 0)"));
    EXPECT_EQ(b2_dynamicBody, b->body->GetType());
    // The parameter number is truncated, so 2.9 acts as parameter 2, and the value 0 turns the
    // body static.
    ASSERT_EQ("", run("setObjectParameter('b', 2.9, 0)"));
    EXPECT_EQ(b2_staticBody, b->body->GetType());
    ASSERT_EQ("", run("applyImpulse('b', 5, 0)"));
    EXPECT_EQ(0.f, b->body->GetLinearVelocity().x) << "a static body takes no impulse";
    ASSERT_EQ("", run("setObjectParameter('b', 2, 0/0) setObjectParameter('b', 5, 2.5) "
                      "setObjectParameter('b', 6, 1.7) setObjectParameter('b', 8, 1) setObjectParameter('b', 7, 0)"));
    EXPECT_EQ(b2_dynamicBody, b->body->GetType()) << "NaN is not 0";
    EXPECT_EQ(2.5f, b->drawScale.x);
    EXPECT_TRUE(b->drawScaled);
    EXPECT_TRUE(b->usesForceAdders);
    // The stored angle has to lie in the half-open range from 0 up to, but not including, 2 PI.
    EXPECT_GE(b->passThroughAngle, 0.f);
    EXPECT_LT(b->passThroughAngle, 2.f * PI);

    // An impulse at the origin moves; one off the centre also turns.
    ASSERT_EQ("", run("setRotation('b', 0) applyImpulse('b', 2, 0) applyImpulse('b', 0, 1, 7.5, -3)"));
    EXPECT_NEAR(2.f, b->body->GetLinearVelocity().x, 1e-5f);
    EXPECT_NEAR(1.f, b->body->GetLinearVelocity().y, 1e-5f);
    // The box weighs 1, so the impulse of 2 gives a speed of 2. The second impulse acts at (7.5,
    // -3), half a unit to the right of the centre at (7, -3), and its angular part is 0.5 * 1 =
    // 0.5, which divided by the inertia gives the spin.
    EXPECT_NEAR(0.5f / b->body->GetInertia(), b->body->GetAngularVelocity(), 1e-4f);

    testsupport::LogCapture log;
    // An unknown name gives a warning at log level 2 and no Lua error, so the script carries on.
    ASSERT_EQ("", run("setLinearDamping('ghost', 1)"));
    EXPECT_TRUE(log.contains(2, "Body name : ghost")) << log.dump();
}

TEST_F(GameObjectTest, RemovingObjectsDropsTheirJointsAndGlue)
{
    // Kinds 2 and 3 make a Box2D joint and a record. Kind 5 makes a glue link that exists on the
    // host's side alone and may name an end that does not exist, as ghost does. Kind 7 is unknown
    // and leaves nothing but its table.
    ASSERT_EQ("", run("for _, n in _G.ipairs({'a', 'b', 'c', 'd'}) do "
                      "createBox(n, '', 0, 0, 1, 1, 1, 0, 0, true, false, 3) end\n"
                      "createCircle('ball', '', 9, 9, 1, 1, 0, 0, true, 0)\n"
                      "createJoint({type = 2, name = 'ab', end1 = 'a', end2 = 'b'})\n"
                      "createJoint({type = 3, name = 'bc', end1 = 'b', end2 = 'c'})\n"
                      "createJoint({type = 5, name = 'glue1', end1 = 'a', end2 = 'c', destroyTimer = 2.5})\n"
                      "createJoint({type = 5, name = 'glue2', end1 = 'd', end2 = 'a'})\n"
                      "createJoint({type = 5, name = 'ghost', end1 = 'd', end2 = 'nobody'})\n"
                      "createJoint({type = 7, name = 'odd', end1 = 'a', end2 = 'b'})"));
    EXPECT_EQ(2u, host->getJoints().size());
    EXPECT_EQ(3u, host->getGlueJoints().size());
    EXPECT_EQ(2, host->getWorld()->GetJointCount());
    EXPECT_EQ(7.f, jointTable("odd").getNumber("type")) << "an unknown kind keeps its table";

    // There is no object called nobody, but the glue link that names it still goes, together with
    // its table. The clean-up works on the name and does not need a record.
    ASSERT_EQ("", run("removeObject('nobody')"));
    EXPECT_FALSE(host->getTable("objects").getTable("joints").isTable("ghost"));
    EXPECT_EQ(2u, host->getGlueJoints().size());

    // The object a takes part in three links. ab is a Box2D joint and goes with it. In glue1 it is
    // end1, so the other end c is marked to break after the link's destroyTimer of 2.5 s. In glue2
    // it is end2, so d is left alone. bc does not touch a and stays.
    ASSERT_EQ("", run("removeObject('a')"));
    EXPECT_EQ(nullptr, host->getGameObject("a"));
    // Removing a name from the middle or the front of a z-order list keeps the order of the
    // remaining ones, which is the order of creation.
    EXPECT_EQ((std::vector<std::string>{"b", "c", "d"}), host->getZOrderLists().at(3));
    GameObject* c = host->getGameObject("c");
    EXPECT_TRUE(c->doomed) << "the end2 of a glue link breaks later";
    EXPECT_EQ(2.5f, c->doomTimer);
    EXPECT_FALSE(host->getGameObject("d")->doomed) << "removing end2 only drops the link";
    EXPECT_TRUE(host->getGlueJoints().empty());
    ASSERT_EQ(1u, host->getJoints().size());
    EXPECT_EQ("bc", host->getJoints()[0].name);
    EXPECT_EQ(1, host->getWorld()->GetJointCount());
    const lua::LuaTable tables = host->getTable("objects").getTable("joints");
    for (const char* gone : {"ab", "glue1", "glue2"})
        EXPECT_FALSE(tables.isTable(gone)) << gone;
    EXPECT_TRUE(tables.isTable("bc"));

    // A circle made with slowDown leaves the carry list whatever its kind became.
    ASSERT_EQ("", run("setColliderType('ball', 6) removeObject('ball')"));
    // The kind was changed to 6 before the removal, so taking an object off the carry list must
    // not depend on the collider type it has at that moment.
    EXPECT_TRUE(host->getVelocityCarryObjects().empty());
    EXPECT_EQ(3, host->getWorld()->GetBodyCount());
}

// The broad phase answers: a box touching only the fattened bounding box still counts.
TEST_F(GameObjectTest, IntersectingObjectsUseTheFattenedBoxes)
{
    // The wall's right edge is at x = 1. The ball at 10 lies outside the four small queries and
    // takes part in the last query of this test alone.
    ASSERT_EQ("", run("createBox('wall', '', 0, 0, 2, 2, 0, 0, 0, true, false, 0)\n"
                      "createCircle('ball', '', 10, 0, 1, 1, 0, 0, false, 0)"));
    struct Case
    {
        // The left edge of a query that is one unit wide. The stored box of the wall ends at 1 +
        // b2_polygonRadius + b2_aabbExtension, so the third case starts beyond the polygon radius
        // but within the extension and is found, while the last starts 0.05 past both and is not.
        float left;
        const char* expected;
    } cases[] = {
        {0.5f, "wall"},                     // overlaps the box itself
        {1.05f, "wall"},                    // on the polygon's skin
        {1.0f + b2_polygonRadius + 0.05f, "wall"}, // inside the margin past the skin
        {1.0f + b2_polygonRadius + b2_aabbExtension + 0.05f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_EQ("", run("found = getIntersectingObjects({x = " + std::to_string(c.left) +
                          ", y = 0, left = 0, right = 1, down = -1, up = 1})"));
        const lua::LuaTable found = host->getTable("found");
        EXPECT_EQ(c.expected, found.getString(1));
        EXPECT_TRUE(found.isNil(2));
    }
    // A leading string argument is skipped and the table after it is used. The box runs from 5 - 6
    // = -1 to 5 + 6 = 11 and so covers both the wall and the ball.
    ASSERT_EQ("", run("found = getIntersectingObjects('ignored', {x = 5, left = -6, right = 6, down = -2, up = 2})"));
    EXPECT_EQ(2, host->getTable("found").size());
}

// A finalizer of the script's own, armed to run at the allocations of queries, would run
// a second query over 66 bodies in the middle of one: game scripts are given no
// newproxy, and each query answers with its own two bodies.
TEST_F(GameObjectTest, AQueryAnswersWithItsOwnBodies)
{
    // The query under test covers x from -1 to 4 and so the wall and the ball. The far boxes stand
    // at 103 to 298, inside the range from 90 to 310 that the finalizer's query would ask for, so
    // a mix-up of two queries would change the count of two.
    ASSERT_EQ("", run("createBox('wall', '', 0, 0, 2, 2, 0, 0, 0, true, false, 0)\n"
                      "createCircle('ball', '', 3, 0, 1, 1, 0, 0, false, 0)\n"
                      "for i = 1, 66 do createBox('far' .. i, '', 100 + i * 3, 0, 1, 1, 0, 0, 0, true, false, 0) end"));
    // The collector's pause and step size are set before arm() fails on the absent newproxy, and
    // pcall catches that error. The 300 queries therefore run with the collector working as hard
    // as it can. The last line puts both settings back to 200.
    ASSERT_EQ("", run("left = 1000 armedOk, armedError = _G.pcall(function()\n"
                      "  local function arm()\n"
                      "    local p = _G.newproxy(true)\n"
                      "    _G.getmetatable(p).__gc = function() if left > 0 then left = left - 1 arm()\n"
                      "      inner = getIntersectingObjects({x = 200, y = 0, left = -110, right = 110, down = -2, up = 2})\n"
                      "    end end\n"
                      "  end\n"
                      "  _G.collectgarbage('setpause', 0) _G.collectgarbage('setstepmul', 100000) arm() _G.collectgarbage()\n"
                      "end)\n"
                      "wrong = 0 for i = 1, 300 do\n"
                      "  found = getIntersectingObjects({x = 1, y = 0, left = -2, right = 3, down = -2, up = 2})\n"
                      "  if #found ~= 2 then wrong = wrong + 1 end\n"
                      "end\n"
                      "_G.collectgarbage('setpause', 200) _G.collectgarbage('setstepmul', 200)"));
    EXPECT_EQ("0", eval("wrong"));
    EXPECT_EQ("false", eval("_G.tostring(armedOk)"));
    EXPECT_NE(std::string::npos, eval("armedError").find("'newproxy' (a nil value)")) << eval("armedError");
    const lua::LuaTable found = host->getTable("found");
    ASSERT_EQ(2, found.size());
    // The order of the answers is the broad phase's own and is not promised, so the names are
    // compared as sets.
    EXPECT_EQ((std::set<std::string>{"ball", "wall"}), (std::set<std::string>{found.getString(1), found.getString(2)}));
}

// The period of a small swing: the mean time between upward crossings of the mean.
float period(const std::vector<float>& samples)
{
    float mean = 0.f;
    for (float s : samples)
        mean += s;
    // The mean stands for the rest position of the swing. The division needs at least one sample;
    // the callers pass 180 or 300.
    mean /= static_cast<float>(samples.size());
    std::vector<float> crossings;
    // The moment of a crossing is interpolated between two samples. With a mean of 0 and the
    // samples -1 and 3 it lies (0 + 1) / (3 + 1) = 0.25 of a step after the first one. This makes
    // the result finer than a whole step of 1/30 s.
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < mean && samples[i] >= mean)
            crossings.push_back((static_cast<float>(i - 1) + (mean - samples[i - 1]) / (samples[i] - samples[i - 1])) *
                                STEP);
    // Two crossings are needed for one period. The 0 returned otherwise is far from the periods
    // the tests expect, so a body that does not swing fails the check.
    if (crossings.size() < 2)
        return 0.f;
    // The time between the first and the last crossing holds one period fewer than there are
    // crossings: six crossings span five periods.
    return (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
}

TEST_F(GameObjectTest, JointsMoveAsTheyShould)
{
    ASSERT_EQ("", run("createBox('pivot', '', 0, 0, 0.2, 0.2, 0, 0, 0, true, false, 0)\n"
                      "createCircle('bob', '', 0.5, 5, 0.05, 1, 0, 0, false, 0)\n"
                      "createJoint({type = 3, name = 'hinge', end1 = 'pivot', end2 = 'bob'})"));
    std::vector<float> xs;
    for (int i = 0; i < 300; ++i) {
        step();
        xs.push_back(host->getBody("bob")->GetPosition().x);
    }
    // The bob hangs at (0.5, 5) from the origin, so the length is sqrt(25.25) = 5.025 and the
    // period 2 PI sqrt(5.025 / 20), about 3.15 s. The 300 steps are 10 s and hold about three
    // swings. The starting angle of 0.1 radians is small enough for the formula.
    const float L = std::sqrt(0.5f * 0.5f + 25.f);
    EXPECT_NEAR(2.f * PI * std::sqrt(L / 20.f), period(xs), STEP) << "a pendulum";
    // The description named no limits, so the table must have been filled with the default upper
    // limit of PI.
    EXPECT_EQ(PI, jointTable("hinge").getNumber("upperLimit"));

    // A spring of 1 Hz, then 0.5 Hz, from a static anchor.
    ASSERT_EQ("", run("removeObject('bob') createCircle('mass', '', 0, 3, 0.3, 1, 0, 0, false, 0)\n"
                      "createJoint({type = 1, name = 'spring', end1 = 'pivot', end2 = 'mass', frequency = 1, "
                      "dampingRatio = 0})"));
    EXPECT_TRUE(host->getTable("objects").getTable("joints").isNil("hinge")) << "the hinge went with the bob";
    // The description gave no coordinates, so the second anchor is taken from the position of the
    // mass, (0, 3), and written into the joint's table.
    EXPECT_FLOAT_EQ(3.f, jointTable("spring").getNumber("y2"));
    // Steps the world and records the height of the mass after each step. The body is looked up
    // again on every turn by its name.
    auto swing = [&](int steps) {
        std::vector<float> ys;
        for (int i = 0; i < steps; ++i) {
            step();
            ys.push_back(host->getBody("mass")->GetPosition().y);
        }
        return ys;
    };
    EXPECT_NEAR(1.f, period(swing(180)), STEP);
    // The solver's soft spring has let that swing die down and the mass sleep; woken, it
    // swings about the lower rest of the softer spring.
    ASSERT_FALSE(host->getBody("mass")->IsAwake());
    // Only the frequency is given, so the damping ratio must stay 0. A hanging spring sags by g /
    // (2 PI f)^2: about 0.51 at 1 Hz and 2.03 at 0.5 Hz. The rest position therefore drops by
    // about 1.5 units, which starts a new swing once the mass is awake.
    ASSERT_EQ("", run("setJointParameters({name = 'spring', frequency = 0.5}) setSleeping('mass', false)"));
    EXPECT_EQ(0.5f, jointTable("spring").getNumber("frequency"));
    EXPECT_EQ(0.f, jointTable("spring").getNumber("dampingRatio"));
    EXPECT_NEAR(2.f, period(swing(300)), STEP);

    // Frequency 0: a rod of the rest length.
    ASSERT_EQ("", run("removeObject('mass') createCircle('end', '', 4, 0, 0.3, 1, 0, 0, false, 0)\n"
                      "createJoint({type = 1, name = 'rod', end1 = 'pivot', end2 = 'end', frequency = 0})"));
    // The body starts level with the pivot and swings down for 2 s. Its distance from the pivot at
    // the origin must stay 4 all the way, within the solver's small error.
    for (int i = 0; i < 60; ++i) {
        step();
        EXPECT_NEAR(4.f, host->getBody("end")->GetPosition().Length(), 0.02f) << "step " << i;
    }
    // Raising the frequency from 0 turns the same joint from a rod into a spring, without making
    // it anew. Even at rest a spring of 2 Hz would give by 20 / (4 PI)^2 = 0.127, and the swing
    // pulls harder than that.
    ASSERT_EQ("", run("setJointParameters({name = 'rod', frequency = 2})"));
    step(30);
    EXPECT_GT(host->getBody("end")->GetPosition().Length(), 4.1f) << "a spring again stretches under the load";

    // A slider along (1, 0) with its default range [0, 5], driven to the far end.
    ASSERT_EQ("", run("removeObject('end') createBox('slider', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createJoint({type = 4, name = 'rail', end1 = 'pivot', end2 = 'slider', worldAxisX = 1, "
                      "motorSpeed = 4})"));
    // The description gave the axis and the motor speed. The limit, the motor, the way back and
    // forth, the torque and the range come from the defaults of this kind.
    const lua::LuaTable rail = jointTable("rail");
    EXPECT_TRUE(rail.getBoolean("limit"));
    EXPECT_TRUE(rail.getBoolean("motor"));
    EXPECT_TRUE(rail.getBoolean("backAndForth"));
    EXPECT_EQ(10000.f, rail.getNumber("maxTorque"));
    EXPECT_EQ(5.f, rail.getNumber("upperLimit"));
    // At 4 units per second the far end is reached after 5 / 4 = 1.25 s, about 38 steps. In the 90
    // steps a free slider would travel 12 units, so it is the limit that holds it at 5.
    // checkJointLimits is not called here, so the motor keeps pushing the same way.
    for (int i = 0; i < 90; ++i) {
        step();
        const b2Vec2 p = host->getBody("slider")->GetPosition();
        EXPECT_GE(p.x, -0.01f);
        EXPECT_LE(p.x, 5.01f);
        EXPECT_NEAR(0.f, p.y, 0.01f);
    }
    EXPECT_NEAR(5.f, host->getBody("slider")->GetPosition().x, 0.01f);
}

TEST_F(GameObjectTest, JointLimitsAndParameters)
{
    // Both hinges are called h on purpose: the name of a joint need not be unique, and the
    // functions below differ in whether they act on one joint or on both. Their records stand in
    // the order of creation.
    ASSERT_EQ("", run("createBox('base', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
                      "createBox('arm', '', 0, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createBox('arm2', '', 3, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createJoint({type = 3, name = 'h', end1 = 'base', end2 = 'arm', motor = true, motorSpeed = 2, "
                      "limit = true, lowerLimit = -1, upperLimit = 1})\n"
                      "createJoint({type = 3, name = 'h', end1 = 'base', end2 = 'arm2', motor = true, motorSpeed = 2, "
                      "limit = true, lowerLimit = -1, upperLimit = 1})"));
    ASSERT_EQ(2u, host->getJoints().size());
    // The cast is valid because kind 3 makes a revolute joint. The pointers are kept so that the
    // two joints of one name can be told apart later.
    auto* first = static_cast<b2RevoluteJoint*>(host->getJoints()[0].joint);
    auto* second = static_cast<b2RevoluteJoint*>(host->getJoints()[1].joint);

    // A joint angle of 1.5 is past the upper limit of 1 while the motor runs upwards at 2, so the
    // speed is turned to -2.
    ASSERT_EQ("", run("setRotation('arm', 1.5) setRotation('arm2', 1.5) checkJointLimits('h')"));
    EXPECT_EQ(-2.f, first->GetMotorSpeed()) << "past the upper limit the motor turns back";
    EXPECT_EQ(-2.f, second->GetMotorSpeed()) << "every joint of the name";
    // The arms have not moved, so the angle is still past the limit, but the motor already runs
    // back. The speed may turn only when it drives further out; a plain flip would swing back and
    // forth between 2 and -2 on every call.
    ASSERT_EQ("", run("checkJointLimits('h')"));
    EXPECT_EQ(-2.f, first->GetMotorSpeed()) << "still above the upper limit, running away from it";
    EXPECT_EQ(2.f, jointTable("h").getNumber("motorSpeed")) << "the table keeps its speed";

    // Members that the table does not name keep their values: the lower limit stays -1 while the
    // upper one, the torque and the motor change.
    ASSERT_EQ("", run("setJointParameters({name = 'h', upperLimit = 0.5, maxTorque = 7, motor = false})"));
    EXPECT_EQ(-1.f, first->GetLowerLimit());
    EXPECT_EQ(0.5f, first->GetUpperLimit());
    EXPECT_EQ(7.f, first->GetMaxMotorTorque());
    EXPECT_FALSE(first->IsMotorEnabled());
    EXPECT_EQ(1.f, second->GetUpperLimit()) << "the first of the name only";
    EXPECT_EQ(0.5f, jointTable("h").getNumber("upperLimit"));
    ASSERT_EQ("", run("setJointParameters({name = 'none', lowerLimit = 2})"));
    // The new lower limit of 2 is compared with the upper limit of 0.5 that the joint already has.
    // The check comes before anything is written, so the joint and its table still hold -1. An
    // unknown joint name, as in the call before, raises nothing.
    EXPECT_NE(std::string::npos, run("setJointParameters({name = 'h', lowerLimit = 2})")
                                     .find("setJointParameters: lowerLimit must not be above upperLimit"));
    EXPECT_EQ(-1.f, first->GetLowerLimit()) << "crossed limits are refused";
    EXPECT_EQ(-1.f, jointTable("h").getNumber("lowerLimit"));

    // Refused joints make no record, table or Box2D joint: ends that name no body are
    // logged, numbers that Box2D cannot take are Lua errors.
    struct Refusal
    {
        // The second case gives the same body for both ends, which is refused like a missing body,
        // by a log line alone.
        const char* code;
        const char* error;
    } refusals[] = {
        {"createJoint({type = 3, name = 'x', end1 = 'base', end2 = 'nobody'})", ""},
        {"createJoint({type = 1, name = 'x', end1 = 'arm', end2 = 'arm'})", ""},
        {"createJoint({type = 4, name = 'x', end1 = 'base', end2 = 'arm', lowerLimit = 3, upperLimit = 1})",
         "createJoint: lowerLimit must not be above upperLimit"},
        {"createJoint({type = 3, name = 'x', end1 = 'base', end2 = 'arm', limit = true, lowerLimit = 2, "
         "upperLimit = 1})",
         "createJoint: lowerLimit must not be above upperLimit"},
        // Off, the limits are still kept for when the script turns them on.
        {"createJoint({type = 3, name = 'x', end1 = 'base', end2 = 'arm', lowerLimit = 4})",
         "createJoint: lowerLimit must not be above upperLimit"},
    };
    // The last case crosses the limits without naming both: its lower limit of 4 is above the
    // default upper limit of PI. The checks therefore have to run after the defaults have been
    // filled in.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.code);
        testsupport::LogCapture log;
        const std::string error = run(r.code);
        if (*r.error)
            EXPECT_NE(std::string::npos, error.find(r.error)) << error;
        else
            EXPECT_TRUE(error.empty() && log.contains(1, "refused")) << error << log.dump();
        EXPECT_EQ(2, host->getWorld()->GetJointCount());
        EXPECT_FALSE(host->getTable("objects").getTable("joints").isTable("x"));
    }

    // Destroying by name takes one joint, the first with that name. The second h has to survive
    // both as a record and as a Box2D joint.
    ASSERT_EQ("", run("destroyJoint('h')"));
    ASSERT_EQ(1u, host->getJoints().size());
    EXPECT_EQ(second, host->getJoints()[0].joint);
    EXPECT_EQ(1, host->getWorld()->GetJointCount());

    // Defaults of a description without coordinates.
    ASSERT_EQ("", run("createJoint({type = 1, name = 'd', end1 = 'base', end2 = 'arm2'})"));
    // Reads back what a short description turns into: the frequency, the damping ratio and the
    // flag come from defaults, the coordinates from the positions of the bodies.
    const lua::LuaTable d = jointTable("d");
    EXPECT_EQ(4.f, d.getNumber("frequency"));
    EXPECT_EQ(0.5f, d.getNumber("dampingRatio"));
    EXPECT_FALSE(d.getBoolean("collideConnected"));
    EXPECT_EQ(3.f, d.getNumber("x2"));
    // The new joint is the second record, after the remaining h. Its anchors are the two origins
    // (0, 0) and (3, 2), so its length is sqrt(9 + 4). Setting the rotation of arm2 earlier did
    // not move its position.
    EXPECT_NEAR(std::sqrt(13.f), static_cast<b2DistanceJoint*>(host->getJoints()[1].joint)->GetLength(), 1e-5f);
}

TEST_F(GameObjectTest, GlueWeldsReplaceTheRecordedJointsOfTheSecondBody)
{
    // One joint has b as its first end and the other as its second, so both places have to be
    // looked at when the joints of b are dropped.
    ASSERT_EQ("", run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createBox('b', '', 2, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createBox('c', '', 4, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createJoint({type = 3, name = 'bc', end1 = 'b', end2 = 'c'})\n"
                      "createJoint({type = 1, name = 'cb', end1 = 'c', end2 = 'b'})"));
    b2Body* a = host->getBody("a");
    b2Body* b = host->getBody("b");
    // Pairs wait in this queue because Box2D takes no new joint during a step. The first pair has
    // b as its second body and so replaces the joints recorded for b. The second pair names one
    // body twice and must make no joint.
    host->getGlueQueue().push_back({a, b});
    host->getGlueQueue().push_back({a, a});
    host->createGlueJoints();
    EXPECT_TRUE(host->getGlueQueue().empty());
    EXPECT_TRUE(host->getJoints().empty());
    EXPECT_TRUE(host->getTable("objects").getTable("joints").isNil("bc"));
    ASSERT_EQ(1, host->getWorld()->GetJointCount());
    b2Joint* weld = host->getWorld()->GetJointList();
    EXPECT_EQ(e_weldJoint, weld->GetType());
    EXPECT_EQ(a, weld->GetBodyA());
    EXPECT_EQ(b, weld->GetBodyB());
    // With the bodies at x = 0 and x = 2 the weld's anchor lies at 1, halfway between them.
    EXPECT_EQ(b2Vec2(1.f, 0.f), weld->GetAnchorA());
}

// Points equal a free body that Box2D steps, below the cap.
TEST_F(GameObjectTest, TrajectoriesFollowTheIntegrator)
{
    // The damping of 3 is set before the prediction is asked for, to show that the prediction
    // leaves damping out. An unknown name gives nil instead of a table.
    ASSERT_EQ("", run("createCircle('shot', '', 2, -1, 0.1, 1, 0, 0, false, 0) setVelocity('shot', 12, -15) "
                      "setLinearDamping('shot', 3) points = getTrajectory('shot') count = #points "
                      "none = getTrajectory('nothing')"));
    const lua::LuaTable points = host->getTable("points");
    // The points are numbered from 0, the position at the start. Lua's length operator counts from
    // 1, so 300 points give a count of 299.
    EXPECT_EQ(299.f, host->getNumber("count"));
    EXPECT_TRUE(host->isNil("none"));
    ASSERT_TRUE(points.isTable(299));
    EXPECT_TRUE(points.isNil(300));
    // The prediction knows no damping, so it is taken off the body before the two are compared.
    host->getBody("shot")->SetLinearDamping(0.f);
    b2Body* body = host->getBody("shot");
    // 100 steps stay below 60 units per second, where Box2D's own cap starts.
    for (int i = 0; i < 100; ++i) {
        // Box2D adds gravity to the velocity first and then moves the body, so the first step
        // already moves at -15 + 0.667. After 100 steps the velocity is about (12, 51.7), a speed
        // of 53, still under the cap of 60. A predictor that moved first would drift away from the
        // body.
        const lua::LuaTable p = points.getTable(i);
        EXPECT_NEAR(body->GetPosition().x, p.getNumber("x"), 2e-4f) << i;
        EXPECT_NEAR(body->GetPosition().y, p.getNumber("y"), 2e-4f) << i;
        EXPECT_FLOAT_EQ(STEP * static_cast<float>(i), p.getNumber("t")) << i;
        step();
    }

    ASSERT_EQ("", run("createCircle('fast', '', 0, 0, 0.1, 1, 0, 0, false, 0) setVelocity('fast', 90, 0) "
                      "setWorldGravity(0, 0) fast = getTrajectory('fast')"));
    const lua::LuaTable fast = host->getTable("fast");
    // 90 units per second would be 3 units a step. The cap allows 2, so point 1 lies at 2 and
    // point 299 at 598.
    EXPECT_FLOAT_EQ(2.f, fast.getTable(1).getNumber("x")) << "capped to 59.999996 units per second";
    EXPECT_FLOAT_EQ(598.f, fast.getTable(299).getNumber("x"));
    EXPECT_EQ(59.999996f, b2_maxTranslation / STEP);
}


// The solver's limit per step is the script's, and the prediction is capped by the same
// value: at 4 a fast body covers 4 units a step where the points are; at 1, one unit.
TEST_F(GameObjectTest, MaxTranslationBoundsTheFlightAndThePrediction)
{
    ASSERT_EQ("", run("setMaxTranslation(4) setWorldGravity(0, 0)\n"
                      "createCircle('fast', '', 0, 0, 0.1, 1, 0, 0, false, 0) setVelocity('fast', 150, 0)\n"
                      "points = getTrajectory('fast')"));
    // The body asks for 150 / 30 = 5 units a step and is held to 4. The loop compares the position
    // before each step with the point of the same number, starting at point 0.
    b2Body* fast = host->getBody("fast");
    lua::LuaTable points = host->getTable("points");
    for (int i = 0; i <= 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(4.f * static_cast<float>(i), fast->GetPosition().x, 1e-3f);
        EXPECT_NEAR(points.getTable(i).getNumber("x"), fast->GetPosition().x, 1e-3f);
        EXPECT_EQ(0.f, points.getTable(i).getNumber("y"));
        step();
    }
    // The solver writes the capped velocity back into the body: 4 units a step are 4 * 30 = 120
    // units per second, not the 150 it was given.
    EXPECT_NEAR(120.f, fast->GetLinearVelocity().x, 1e-3f);

    // 100 units per second under gravity: 3.33 a step, above the default limit of 2.
    ASSERT_EQ("", run("removeObject('fast') setWorldGravity(0, 20)\n"
                      "createCircle('arc', '', 0, 10, 0.1, 1, 0, 0, false, 0) setVelocity('arc', 100, -20)\n"
                      "points = getTrajectory('arc')"));
    b2Body* arc = host->getBody("arc");
    points = host->getTable("points");
    // The vertical speed goes from -20 to 20 in these 60 steps, so the speed is at most sqrt(100^2
    // + 20^2) = 102, or 3.4 units a step. That is below the limit of 4 still in force, so the
    // horizontal motion must be free of any cap.
    for (int i = 0; i <= 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points.getTable(i).getNumber("x"), arc->GetPosition().x, 1e-3f);
        EXPECT_NEAR(points.getTable(i).getNumber("y"), arc->GetPosition().y, 1e-3f);
        EXPECT_NEAR(100.f * STEP * static_cast<float>(i), arc->GetPosition().x, 1e-3f);
        step();
    }

    ASSERT_EQ("", run("removeObject('arc') setMaxTranslation(1) setWorldGravity(0, 0)\n"
                      "createCircle('held', '', 0, 0, 0.1, 1, 0, 0, false, 0) setVelocity('held', 150, 0)\n"
                      "points = getTrajectory('held')"));
    // The limit is now 1, so the 5 units that the velocity asks for become 1, in the world and in
    // the prediction alike.
    step();
    EXPECT_NEAR(1.f, host->getBody("held")->GetPosition().x, 1e-5f);
    EXPECT_NEAR(1.f, host->getTable("points").getTable(1).getNumber("x"), 1e-5f);
}

// The frame over the contract script, whose members note their calls in journal.
class GameFrameTest : public GameObjectTest
{
protected:
    // The set-up of the base class comes first, since the contract script is compiled into the
    // environment it makes. The fixtures derived from this one keep the same order.
    void SetUp() override
    {
        GameObjectTest::SetUp();
        compileContract();
    }
};

TEST_F(GameFrameTest, WithoutPhysicsOnlyTheScriptRuns)
{
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, 0)"));
    // The touch has the id 3 and lies at (10, 20). The script finds it under the key "3", with
    // g_touchesOffsetX added to x: 10 + 5 = 15. No offset is given for y, which stays 20.
    app->touchBegan(framework::TouchEvent(3, 10, 20));
    ASSERT_EQ("", run("g_touchesOffsetX = 5 g_safeToQuit = true"));
    // Throws away the calls noted up to here, so that the next take holds what the frame alone has
    // caused.
    take();
    host->update(0.1f);
    // Both arguments are the float 0.1 widened to Lua's double, which prints as 0.10000000149012.
    // The exact list also shows that no physics member was called.
    EXPECT_EQ(std::vector<std::string>{"update(0.10000000149012, 0.10000000149012)"}, take());
    EXPECT_EQ(b2Vec2(0.f, 0.f), host->getBody("ball")->GetPosition());
    EXPECT_TRUE(host->safeToQuit());
    EXPECT_EQ(64.f, host->getNumber("g_updatedScreenWidth"));
    EXPECT_EQ(1.f, host->getNumber("touchcount"));
    EXPECT_EQ(15.f, host->getTable("touches").getTable("3").getNumber("x"));
    EXPECT_EQ(20.f, host->getTable("touches").getTable("3").getNumber("y"));
}

// 0.12 s makes three steps; the first leaves more than 1/15 s and stores nothing.
TEST_F(GameFrameTest, StepsStoreTransformsAndInterpolate)
{
    // removeBlocks is called after each step, so replacing it lets the script record the ball's
    // true height step by step. These heights are what the stored transforms are compared with.
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, 0) setPhysicsEnabled(true)\n"
                      "after = {} function removeBlocks() local x, y = getWorldPoint('ball', 0, 0) "
                      "after[#after + 1] = y end"));
    take();
    host->update(0.12f);
    EXPECT_EQ(3u, take("applyForcesAtPhysicsStep").size());
    const lua::LuaTable after = host->getTable("after");
    ASSERT_TRUE(after.isNumber(3));
    const GameObject* ball = host->getGameObject("ball");
    // The newest slot is the second: one flip per stored step.
    EXPECT_FLOAT_EQ(after.getNumber(3), ball->transformSlots[0].y);
    // The first of the three steps leaves 0.087 s and stores nothing. The second leaves 0.053 s
    // and stores into slot 1, the third leaves 0.02 s and stores into slot 0. So slot 1 holds the
    // height after the second step and slot 0 that after the third.
    EXPECT_FLOAT_EQ(after.getNumber(2), ball->transformSlots[1].y);
    // The share of a step left over: 0.12 - 0.1 = 0.02 s, divided by 1/30 s, is 0.6. The ball is
    // drawn at 0.6 of the newest height plus 0.4 of the one before.
    const float alpha = (0.12f - 3.f * STEP) / STEP;
    EXPECT_NEAR(alpha * after.getNumber(3) + (1.f - alpha) * after.getNumber(2), ball->drawY, 1e-4f);

    host->update(0.01f);
    EXPECT_TRUE(take("applyForcesAtPhysicsStep").empty()) << "about 0.02 s was left";
    // 0.02 s were left, and 0.01 s more made 0.03 s, still short of 1/30 s. These 0.004 s bring it
    // to 0.034 s, enough for one step.
    host->update(0.004f);
    EXPECT_EQ(1u, take("applyForcesAtPhysicsStep").size());

    // A time that is not finite adds nothing; the accumulator stays usable.
    ASSERT_EQ("", run("physicsSpeedFactor = 1/0"));
    host->update(0.1f);
    EXPECT_TRUE(take("applyForcesAtPhysicsStep").empty());
    // Half of 0.1 s is 0.05 s and makes one step with a rest of about 0.017 s. Had the infinite
    // time before it been added, the number of steps here would show it.
    ASSERT_EQ("", run("physicsSpeedFactor = 0.5"));
    host->update(0.1f);
    EXPECT_EQ(1u, take("applyForcesAtPhysicsStep").size());
}

// One frame runs at most a second of physics: a huge speed factor drops the rest, and a
// hugely negative one leaves nothing owed, so later frames step as usual.
TEST_F(GameFrameTest, ASpeedFactorNeverHoldsUpTheFrames)
{
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, 0) setPhysicsEnabled(true)"));
    struct Case
    {
        // The factor scales the time of one frame of 0.1 s: 1 asks for three steps and 10 for
        // thirty. The rest carried over from the frame before can add one, and rounding can take
        // one away, hence the ranges. The factor 1 after the huge negative one must give normal
        // steps again.
        const char* factor;
        size_t least, most;
    } cases[] = {
        {"1000", 29, 31}, // 100 s asked of one frame of 0.1 s
        {"1", 3, 4},
        {"-1e30", 0, 0},
        {"1", 3, 4},
        {"10", 29, 31},
    };
    take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        ASSERT_EQ("", run(std::string("physicsSpeedFactor = ") + c.factor));
        host->update(0.1f);
        const size_t steps = take("applyForcesAtPhysicsStep").size();
        EXPECT_LE(c.least, steps);
        EXPECT_GE(c.most, steps);
    }
}

// A step whose script raises still spends its 1/30 s, and whatever raises, no frame runs
// more than a second of physics: frames of a script that keeps raising leave nothing
// owed that comes all at once when it stops.
TEST_F(GameFrameTest, StepsWhoseScriptRaisesLeaveNothingOwed)
{
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, false, 0) setPhysicsEnabled(true)"));
    struct Case
    {
        // The script member that is made to raise. The first two frames are one step long. With
        // removeBlocks a frame of 0.1 s gets one of its three steps done before the error, so
        // about 0.067 s stay owed each time.
        const char* member;
        float dt;
        size_t least, most;
    } cases[] = {
        {"applyForcesAtPhysicsStep", STEP, 1, 1},
        {"updatePhysicsStep", STEP, 1, 1},
        // Raising after the step: each frame of 0.1 s runs one of its three.
        {"removeBlocks", 0.1f, 29, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ASSERT_EQ("", run(std::string("failing.") + c.member + " = true"));
        // 300 frames of the last case would owe about 20 s if nothing held the sum back. The frame
        // after them may run one second of it, 30 steps, and no more.
        for (int i = 0; i < 300; ++i)
            ASSERT_THROW(host->update(c.dt), lua::LuaException) << i;
        ASSERT_EQ("", run(std::string("failing.") + c.member + " = nil"));
        take();
        host->update(c.dt);
        const size_t steps = take("applyForcesAtPhysicsStep").size();
        EXPECT_LE(c.least, steps);
        EXPECT_GE(c.most, steps);
        // Once that second is spent, a further frame has its own time plus a rest of less than a
        // step: at most four steps at 0.1 s.
        host->update(c.dt);
        EXPECT_GE(size_t(4), take("applyForcesAtPhysicsStep").size()) << "the next frame runs its own time";
    }
}

TEST_F(GameFrameTest, AnglesBlendThroughPi)
{
    ASSERT_EQ("", run("createCircle('wheel', '', 0, 0, 0.5, 1, 0, 0, false, 0) setPhysicsEnabled(true) "
                      "setWorldGravity(0, 0)"));
    GameObject* wheel = host->getGameObject("wheel");
    // The two angles lie on either side of PI and are 2 PI - 6.2 = 0.083 apart the short way. A
    // plain average would give 0, which points the opposite way.
    wheel->transformSlots[0].angle = -3.1f;
    wheel->transformSlots[1].angle = 3.1f;
    // Half a step is too little time for a step, so the angles written by hand stay in their slots
    // and are blended with a weight of 0.5. The result may come out as PI or -PI, so its size
    // alone is compared.
    host->update(STEP / 2.f);
    EXPECT_NEAR(PI, std::fabs(wheel->drawAngle), 1e-3f);
}

TEST_F(GameFrameTest, ReportsUntilEverythingSleeps)
{
    // The crate's lower side is at 1.5, exactly the top of the ground, so it starts at rest and
    // has nothing to do but fall asleep.
    ASSERT_EQ("", run("createBox('ground', '', 0, 2, 20, 1, 0, 0.5, 0, true, false, 0)\n"
                      "createBox('crate', '', 0, 1, 1, 1, 1, 0.5, 0, true, false, 0) setPhysicsEnabled(true) "
                      "setLevelLimits(-10, 0, 10, 0)"));
    take();
    host->update(STEP);
    EXPECT_TRUE(host->getBoolean("hasAwakeObjects"));
    std::vector<std::string> last;
    int frames = 0;
    // The limit of 300 frames keeps a crate that does not settle from hanging the test. After the
    // loop last holds the reports of the very frame in which the crate fell asleep.
    while (host->getBody("crate")->IsAwake() && frames++ < 300) {
        host->update(STEP);
        last = take("updateObjectProperties(crate");
    }
    ASSERT_FALSE(host->getBody("crate")->IsAwake());
    ASSERT_EQ(1u, last.size());
    // The report ends with two flags: true says that the crate sleeps, and false that it has not
    // left the level limits.
    EXPECT_NE(std::string::npos, last[0].find(", true, false)")) << last[0] << ": sleeping, in the level";
    host->update(STEP);
    EXPECT_TRUE(take("updateObjectProperties").empty()) << "a sleeping body is reported once";
    EXPECT_FALSE(host->getBoolean("hasAwakeObjects"));
    EXPECT_FALSE(host->getBoolean("hasMovingObjects"));
    EXPECT_FALSE(host->getBoolean("hasMovingObjectsAboveTolerance"));
}

// A crate dropped on the ground sleeps in the eighth step of 1/30 s that it spends at
// rest (below 0.1 units and 2 degrees per second from start to end): 8/30 s is the first
// still time of 0.25 s. The landing step ends at rest only through the continuous
// collision that follows the solver's check, so it does not count.
TEST_F(GameFrameTest, ADroppedCrateSleepsAQuarterSecondAfterItComesToRest)
{
    // The crate's lower side starts at -0.5 and the ground's top is at 1.5, so it falls two units
    // before it can begin to rest.
    ASSERT_EQ("", run("createBox('ground', '', 0, 2, 20, 1, 0, 0.5, 0, true, false, 0)\n"
                      "createBox('crate', '', 0, -1, 1, 1, 1, 0.5, 0, true, false, 0) setPhysicsEnabled(true) "
                      "setLevelLimits(-10, 0, 10, 0)"));
    const float linear = 0.1f, angular = 2.f / 180.f * PI;
    int steps = 0, still = 0;
    bool wasAtRest = false, asleep = false;
    while (!asleep && steps < 300) {
        take();
        host->update(STEP);
        // The count of steps is taken from the number of frames, which is right as long as a frame
        // of STEP makes exactly one step.
        ASSERT_EQ(1u, take("applyForcesAtPhysicsStep").size()) << "one step a frame";
        ++steps;
        ASSERT_EQ("", run("vx, vy = getVelocity('crate') w = getAngularVelocity('crate')"));
        const float vx = host->getNumber("vx"), vy = host->getNumber("vy"), w = host->getNumber("w");
        const bool atRest = vx * vx + vy * vy <= linear * linear && w * w <= angular * angular;
        // A step counts if the crate was at rest both before and after it, and one that is not
        // sets the count back to 0. Seven such steps are 0.233 s and not yet enough; the eighth
        // makes 0.267 s.
        still = wasAtRest && atRest ? still + 1 : 0;
        wasAtRest = atRest;
        asleep = !host->getBody("crate")->IsAwake();
        EXPECT_TRUE(asleep || still < 8) << steps;
    }
    ASSERT_TRUE(asleep);
    EXPECT_EQ(8, still);
    EXPECT_GT(steps, 10) << "it fell before it rested";
}

TEST_F(GameFrameTest, SpeedCapJointAnchorsAndDoomedObjects)
{
    // A limit of 1 unit a step is 30 units per second at 30 steps, so the velocity of 100 must
    // come back from the step as 30.
    ASSERT_EQ("", run("createCircle('shot', '', 0, 0, 0.5, 1, 0, 0, false, 0) setVelocity('shot', 100, 0) "
                      "setMaxTranslation(1) setPhysicsEnabled(true) setWorldGravity(0, 0)"));
    host->update(STEP);
    EXPECT_NEAR(30.f, host->getBody("shot")->GetLinearVelocity().x, 1e-3f) << "one unit per step at most";

    // Removing shot, the first end of the glue link, marks a to break after 0.05 s. The joint
    // named local has coordType 2 and gives its anchor relative to the body, while origins takes
    // its anchors from the bodies' positions.
    ASSERT_EQ("", run("createBox('a', '', 10, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createBox('b', '', 14, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createJoint({type = 1, name = 'origins', end1 = 'a', end2 = 'b'})\n"
                      "createJoint({type = 1, name = 'local', end1 = 'a', end2 = 'b', coordType = 2, x1 = 0.5})\n"
                      "createJoint({type = 5, name = 'glue', end1 = 'shot', end2 = 'a', destroyTimer = 0.05})\n"
                      "setVelocity('a', 0, 3) deadBlocks = {} removeObject('shot')"));
    host->update(STEP);
    const b2Vec2 a = host->getBody("a")->GetPosition();
    // The table of a joint with world coordinates follows the moving body a from frame to frame.
    // The local anchor stays as the script wrote it.
    EXPECT_FLOAT_EQ(a.y, jointTable("origins").getNumber("y1"));
    EXPECT_NE(0.f, a.y);
    EXPECT_EQ(0.5f, jointTable("local").getNumber("x1"));
    EXPECT_EQ(0.f, jointTable("local").getNumber("y1"));
    EXPECT_TRUE(host->getTable("deadBlocks").isNil("a")) << "0.05 s have not run out";
    // The first frame leaves 0.05 - 0.033 = 0.017 s on the timer and the second uses that up. The
    // object is then entered in deadBlocks with strength 0, and its mark is cleared so that it
    // does not break again.
    host->update(STEP);
    ASSERT_TRUE(host->getTable("deadBlocks").isTable("a"));
    EXPECT_EQ(0.f, entry("a").getNumber("strength"));
    EXPECT_FALSE(host->getGameObject("a")->doomed);
}

// The report goes on in name order after the object it was at, also when the script
// makes and removes objects while it is told about them; objects made meanwhile wait for
// the next report.
TEST_F(GameFrameTest, TheReportWalksOnInNameOrderWhileTheScriptChangesTheObjects)
{
    // This replaces the contract's member and changes the objects while the host walks over them:
    // a removes an object still to come and makes two, d removes itself, and e removes itself and
    // makes a new object of the same name.
    ASSERT_EQ("", run("for i, n in _G.ipairs({'a', 'c', 'e'}) do createCircle(n, '', i * 20, 0, 0.5, 1, 0, 0, false, 0) end\n"
                      "setPhysicsEnabled(true) seen = {}\n"
                      "function updateObjectProperties(name) seen[#seen + 1] = name\n"
                      "  if name == 'a' and not changed then changed = true removeObject('c')\n"
                      "    createCircle('b', '', 5, 0, 0.5, 1, 0, 0, false, 0) "
                      "createCircle('d', '', 9, 0, 0.5, 1, 0, 0, false, 0) end\n"
                      "  if name == 'd' then removeObject('d') end\n"
                      "  if name == 'e' and not remade then remade = true removeObject('e') "
                      "createCircle('e', '', 60, 0, 0.5, 1, 0, 0, false, 0) end\n"
                      "end"));
    // Joins the names reported so far into one string and gives the script a fresh table, so each
    // comparison covers one frame.
    const auto seen = [&] {
        std::string names;
        const lua::LuaTable t = host->getTable("seen");
        for (int i = 1; t.isString(i); ++i)
            names += t.getString(i);
        host->setTable("seen", lua::LuaTable(state.ptr()));
        return names;
    };
    host->update(STEP);
    EXPECT_EQ("ae", seen()) << "c is gone, b and d wait for the next pass, e is made again";
    host->update(STEP);
    EXPECT_EQ("abde", seen()) << "d removes itself";
    host->update(STEP);
    EXPECT_EQ("abe", seen());
    EXPECT_EQ(60.f, host->getBody("e")->GetPosition().x);
}

// Whether anything moves: fast or spinning objects and objects in a bubble, unless the
// level's exemptions name their definition.
TEST_F(GameFrameTest, MovingObjectsAndTheirExemptions)
{
    struct Case
    {
        const char* what;
        // Each object is given as name, speed along x, definition and, where set, whether it is in
        // a bubble. The script below copies the last two into the object's entry.
        const char* objects;
        // An exemption needs a boolean under the definition's name, and its value does not matter:
        // false exempts like true, while the number 1 does not. A definition that is the number 5
        // is looked up as the string '5'.
        const char* exempt;
        bool moving;
    } cases[] = {
        {"a fast object", "{'p', 10, 'zazu'}", "nil", true},
        {"a fast object exempt", "{'p', 10, 'zazu'}", "{zazu = false}", false},
        {"only the first of two exempt", "{'p', 10, 'zazu'}, {'q', 10, 'block'}", "{zazu = true}", true},
        {"only the second of two exempt", "{'p', 10, 'block'}, {'q', 10, 'zazu'}", "{zazu = true}", true},
        {"both exempt", "{'p', 10, 'zazu'}, {'q', 10, 'zazu'}", "{zazu = true}", false},
        {"a still object", "{'p', 0, 'zazu'}", "nil", false},
        {"a still object in a bubble", "{'p', 0, 'zazu', true}", "nil", true},
        {"a bubble exempt", "{'p', 0, 'zazu', true}", "{zazu = true}", false},
        {"a definition that is a number", "{'p', 10, 5}", "{['5'] = true}", false},
        {"an exemption that is no boolean", "{'p', 10, 'zazu'}", "{zazu = 1}", true},
    };
    ASSERT_EQ("", run("setPhysicsEnabled(true) setWorldGravity(0, 0)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run(std::string("objects.doNotConsiderAsMovingObjects = ") + c.exempt +
                          "\nmade = {} for i, o in _G.ipairs({" + c.objects + "}) do\n"
                          "  createCircle(o[1], '', i * 5, 0, 0.5, 1, 0, 0, false, 0) setVelocity(o[1], o[2], 0)\n"
                          "  objects.world[o[1]].definition = o[3] objects.world[o[1]].inBubble = o[4] "
                          "made[i] = o[1] end"));
        // Being awake and moving are separate answers: the still objects count as awake too,
        // whatever the exemptions say.
        host->update(STEP);
        EXPECT_EQ(c.moving, host->getBoolean("hasMovingObjects"));
        EXPECT_TRUE(host->getBoolean("hasAwakeObjects"));
        ASSERT_EQ("", run("for _, n in _G.ipairs(made) do removeObject(n) end"));
    }
}


// The table as the game defines it, row a, column b: B basic, U bubble, P the portal's
// begin and end handlers.
const char* const kCollides[12] = {
    "YYYYYY.YY.YY", "YY.YYY.Y..YY", "Y.YYYYYYY.YY", "YYYYY..YY.YY", "YYYYY..YY.Y.", "YYY..Y.YY.YY",
    "..Y.....Y.Y.", "YYYYYY.YY.YY", "Y.YYYYYYY.YY", ".........YYY", "YYYYYYYYYYYY", "YYYY.Y.YYYYY",
};
// The dot means no handler. P stands where one kind is 8 and the other 0 to 7, and U at (3, 11)
// and (11, 3) alone. A handler does not imply a collision: the pair (0, 6) has the basic one here
// although kCollides gives it no contact.
const char* const kBegins[12] = {
    "BBBBBBBBP.BB", "BBBBBBBBP.BB", "BBBBBBBBP.BB", "BBBBBBBBP.BU", "BBBBBBBBP.BB", "BBBBBBBBPBBB",
    "BBBBBBBBPBBB", "BBBBBBB.P.BB", "PPPPPPPP..BB", ".....BB...BB", "BBBBBBBBBBBB", "BBBUBBBBBBBB",
};

TEST_F(GameFrameTest, CollisionTableAndFilter)
{
    // Delegates made from the same object and method compare equal, which lets the test tell which
    // handler an entry of the table holds.
    const GameLua::ContactHandler basic = lang::MakeDelegate(host.get(), &GameLua::basicBeginContact);
    const GameLua::ContactHandler bubble = lang::MakeDelegate(host.get(), &GameLua::bubbleBeginContact);
    const GameLua::ContactHandler portalBegin = lang::MakeDelegate(host.get(), &GameLua::portalBeginContact);
    const GameLua::ContactHandler portalEnd = lang::MakeDelegate(host.get(), &GameLua::portalEndContact);
    ASSERT_EQ("", run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0) "
                      "createBox('b', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0)"));
    b2Fixture* fa = host->getBody("a")->GetFixtureList();
    b2Fixture* fb = host->getBody("b")->GetFixtureList();
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) {
            SCOPED_TRACE(testing::Message() << a << ", " << b);
            const GameLua::CollisionEntry& e = host->getCollisionEntry(a, b);
            EXPECT_EQ(kCollides[a][b] == 'Y', e.doesCollide);
            const char want = kBegins[a][b];
            // A dot is turned into the dash that stands for an empty delegate. On the other side a
            // question mark stands for a handler that is none of the three, so an unexpected one
            // fails the comparison.
            const char begin = want == 'B' || want == 'U' || want == 'P' ? want : '-';
            EXPECT_EQ(begin, e.begin == basic         ? 'B'
                             : e.begin == bubble      ? 'U'
                             : e.begin == portalBegin ? 'P'
                             : e.begin                ? '?'
                                                      : '-');
            if (want == 'P')
                EXPECT_TRUE(e.end == portalEnd);
            else
                EXPECT_TRUE(e.end.empty());
            EXPECT_TRUE(e.preSolve.empty());
            // The kinds are written straight into the records, so ShouldCollide has to read them
            // at each call and not keep what they were when the bodies were made. The bodies stay
            // apart and no step is run.
            host->getGameObject("a")->colliderType = a;
            host->getGameObject("b")->colliderType = b;
            EXPECT_EQ(kCollides[a][b] == 'Y', host->ShouldCollide(fa, fb));
        }
    // The filter rules come first, then the objects' flags; unknown kinds collide.
    struct Case
    {
        // Box2D's usual rules apply first: equal groups other than 0 decide at once by their sign,
        // and otherwise the category and mask bits do. Only then do the flags and the table count.
        // The groups 1 and 2 differ, so there the empty mask decides.
        int16_t groupA, groupB;
        uint16_t maskA;
        int typeA;
        bool collidesA, expected;
    } cases[] = {
        {2, 2, 0, 1, false, true},       // one positive group collides whatever else
        {-2, -2, 0xFFFF, 0, true, false}, // one negative group never does
        {1, 2, 0, 0, true, false},        // masks
        {0, 0, 0xFFFF, 0, false, false},  // a flag off
        {0, 0, 0xFFFF, 12, true, true},   // outside the table
        {0, 0, 0xFFFF, -1, true, true},
    };
    // With kind 2 here, the first case pairs the kinds 1 and 2, which the table keeps apart, and
    // also has a flag off and an empty mask. It must still collide because of the shared group of
    // 2.
    host->getGameObject("b")->colliderType = 2;
    for (const Case& c : cases) {
        b2Filter filterA, filterB;
        filterA.groupIndex = c.groupA;
        filterB.groupIndex = c.groupB;
        filterA.maskBits = c.maskA;
        fa->SetFilterData(filterA);
        fb->SetFilterData(filterB);
        host->getGameObject("a")->colliderType = c.typeA;
        host->getGameObject("a")->collides = c.collidesA;
        EXPECT_EQ(c.expected, host->ShouldCollide(fa, fb)) << c.groupA << " " << c.typeA;
    }
}

class ContactTest : public GameFrameTest
{
protected:
    // The block weighs 1, has strength 5 and is of wood, whose damage multiplier is 2. The ground
    // lies ten units below and out of the way. removeBlocks is replaced by an empty function, so
    // the tests themselves decide when objects go.
    void SetUp() override
    {
        GameFrameTest::SetUp();
        ASSERT_EQ("", run("deadBlocks = {} blockTable = {damageFactors = {normal = {damageMultiplier = {wood = 2}, "
                          "velocityMultiplier = {}}}} setPhysicsEnabled(true) setWorldGravity(0, 0)\n"
                          "createBox('ground', '', 0, 10, 40, 1, 0, 0.5, 0, true, false, 0)\n"
                          "createBox('block', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0)\n"
                          "objects.world.block.strength = 5 objects.world.block.materialName = 'wood'\n"
                          "removeBlocks = function() end"));
        take();
    }

    // Frames until the first contact has begun and been handled.
    void frames(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            host->update(STEP);
    }
};

TEST_F(ContactTest, BlocksTakeDamageAndBreak)
{
    // A box thrown onto the block: momentum difference 2 * 20 * 0.1 = 4.
    ASSERT_EQ("", run("createBox('box', '', -1.6, 0, 1, 1, 2, 0.5, 0, true, false, 0) setVelocity('box', 20, 0)"));
    // The box has 0.6 units to go to the block and covers 20 / 30 = 0.67 in a step, so the hit
    // falls within these frames.
    frames();
    const std::vector<std::string> hits = take("blockCollision");
    ASSERT_EQ(1u, hits.size());
    // Which of the two bodies Box2D names first is not fixed, so both orders are accepted. The
    // last two numbers are the impact and the damage done.
    EXPECT_TRUE(hits[0] == "blockCollision(box, block, 4, 4)" || hits[0] == "blockCollision(block, box, 4, 4)")
        << hits[0];
    // The impact of 4 is taken from the strength of 5. What is left is above 0, so the block is
    // not entered in deadBlocks.
    EXPECT_EQ(1.f, entry("block").getNumber("strength"));
    EXPECT_TRUE(host->getTable("deadBlocks").isNil("block"));
}

TEST_F(ContactTest, ACharacterBreaksThroughWithHalfItsVelocity)
{
    // impact = mass 2.5 * 20 / 10 * 2 (wood) = 10, twice the block's strength of 5.
    ASSERT_EQ("", run("createCircle('zazu', '', -1.2, 0, 0.5, 3.1830988, 0, 0, true, 0) setColliderType('zazu', 3) "
                      "objects.world.zazu.damageFactors = 'normal' setVelocity('zazu', 20, 0)"));
    // The density was chosen for a round mass: PI * 0.25 * 3.1830988 = 2.5.
    const float mass = host->getBody("zazu")->GetMass();
    ASSERT_NEAR(2.5f, mass, 1e-4f);
    frames();
    const std::vector<std::string> hits = take("zazuCollision");
    ASSERT_EQ(1u, hits.size());
    // The damage reported stops at the strength the block had, 5, although the impact was 10. The
    // entry below keeps the full difference, 5 - 10 = -5.
    EXPECT_EQ("zazuCollision(zazu, block, 10, 5)", hits[0]);
    EXPECT_TRUE(host->getTable("deadBlocks").isTable("block"));
    EXPECT_EQ(-5.f, entry("block").getNumber("strength"));
    // An ordinary contact without bounce would leave 20 * 2.5 / 3.5 = 14.3. The 10 found here was
    // therefore set by the host, which keeps it pending until the step is over, since the solver
    // would otherwise change it again. The flag must be clear afterwards, or the velocity would be
    // given a second time.
    EXPECT_NEAR(10.f, host->getBody("zazu")->GetLinearVelocity().x, 0.05f) << "half of 20, given after the step";
    EXPECT_FALSE(host->getGameObject("zazu")->hasPendingVelocity);
}

// A block hit from both sides in one step breaks once: the first hit reports the
// strength it had, the second finds it broken and reports no damage.
TEST_F(ContactTest, ABlockBrokenInAStepTakesNoFurtherDamage)
{
    struct Case
    {
        const char* what;
        const char* hitters;
        const char* report;
        const char* impact;
        // The strength of 2 less one impact: 2 - 5 = -3 for the characters and 2 - 4 = -2 for the
        // boxes. Counting both hits would give -8 and -6.
        float strength;
    } cases[] = {
        // impact = mass 2.5 * 10 / 10 * 2 (wood) = 5 for each.
        {"two characters",
         "for _, s in _G.ipairs({{'c1', -1.2, 10}, {'c2', 1.2, -10}}) do\n"
         "  createCircle(s[1], '', s[2], 0, 0.5, 3.1830988, 0, 0, true, 0) setColliderType(s[1], 3)\n"
         "  objects.world[s[1]].damageFactors = 'normal' setVelocity(s[1], s[3], 0) end",
         "zazuCollision", "5", -3.f},
        // impact = |2 * 20| * 0.1 = 4 for each.
        {"two boxes",
         "for _, s in _G.ipairs({{'b1', -1.6, 20}, {'b2', 1.6, -20}}) do\n"
         "  createBox(s[1], '', s[2], 0, 1, 1, 2, 0.5, 0, true, false, 0) setVelocity(s[1], s[3], 0) end",
         "blockCollision", "4", -2.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run("objects.world.block.strength = 2 deadBlocks = {}\n" + std::string(c.hitters)));
        take();
        std::vector<std::string> hits;
        // Runs until both hits on the block have been noted, at most six frames. Contacts that do
        // not involve the block are left out.
        for (int i = 0; i < 6 && hits.size() < 2; ++i) {
            host->update(STEP);
            for (const std::string& hit : take(c.report))
                if (hit.find("(block,") != std::string::npos || hit.find(", block,") != std::string::npos)
                    hits.push_back(hit);
        }
        ASSERT_EQ(2u, hits.size());
        std::vector<std::string> damages;
        for (const std::string& hit : hits) {
            // Takes the last two arguments out of a noted call. In zazuCollision(c1, block, 5, 2)
            // the text between the last two commas is the impact 5, and the text after the last
            // comma, without the bracket, is the damage 2.
            const size_t last = hit.rfind(", ");
            const size_t before = hit.rfind(", ", last - 1);
            EXPECT_EQ(c.impact, hit.substr(before + 2, last - before - 2)) << hit;
            damages.push_back(hit.substr(last + 2, hit.size() - last - 3));
        }
        EXPECT_EQ((std::vector<std::string>{"2", "0"}), damages) << hits[0] << "; " << hits[1];
        EXPECT_TRUE(host->getTable("deadBlocks").isTable("block"));
        EXPECT_EQ(c.strength, entry("block").getNumber("strength")) << "written by the first hit alone";
        // Removes the hitters of both cases at once, which works because removing an unknown name
        // is no error. The block is put back at rest in its old place for the next case.
        ASSERT_EQ("", run("removeObject('c1') removeObject('c2') removeObject('b1') removeObject('b2')\n"
                          "setPosition('block', 0, 0) setVelocity('block', 0, 0) setRotation('block', 0) "
                          "setAngularVelocity('block', 0)"));
    }
}

// A game without blocks.lua, or with a row that has no multipliers, plays: the
// multipliers are 1. impact = mass 2.5 * 20 / 10.
TEST_F(ContactTest, ACharacterHitsWithoutBlocksOrMultipliers)
{
    const struct
    {
        // The factor for wood is 2 in the usual table. Without it the impact is 2.5 * 20 / 10 = 5
        // instead of 10.
        const char* what;
        const char* blocks;
    } cases[] = {
        {"no blocks.lua", "blockTable = nil"},
        {"no multipliers", "blockTable = {damageFactors = {normal = {}}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run(std::string(c.blocks) + " objects.world.block.strength = 20 "
                          "createCircle('zazu', '', -1.2, 0, 0.5, 3.1830988, 0, 0, true, 0) setColliderType('zazu', 3) "
                          "objects.world.zazu.damageFactors = 'normal' setVelocity('zazu', 20, 0)"));
        take();
        frames();
        EXPECT_EQ(std::vector<std::string>{"zazuCollision(zazu, block, 5, 5)"}, take("zazuCollision"));
        // The block was given a strength of 20, so it holds: 20 - 5 = 15. Since it does not break,
        // the damage reported equals the impact.
        EXPECT_EQ(15.f, entry("block").getNumber("strength"));
        ASSERT_EQ("", run("removeObject('zazu') setPosition('block', 0, 0) setVelocity('block', 0, 0) "
                          "setRotation('block', 0) setAngularVelocity('block', 0)"));
    }
}

TEST_F(ContactTest, AScriptErrorInAHandlerReachesTheCaller)
{
    // Setting a name in failing makes that member of the contract script raise when it is called,
    // here from inside a contact that begins during the step.
    ASSERT_EQ("", run("createCircle('zazu', '', -1.2, 0, 0.5, 1, 0, 0, false, 0) setColliderType('zazu', 1) "
                      "objects.world.zazu.damageFactors = 'normal' setVelocity('zazu', 20, 0) "
                      "failing.zazuCollision = true"));
    try {
        frames();
        FAIL() << "the handler's error was lost";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("zazuCollision failed")) << e.what();
    }
    // An exception thrown straight through Box2D's step would leave the world locked, and no body
    // could be made or removed afterwards. The error has to be held until the step has ended; the
    // removal that follows proves that the world is usable.
    EXPECT_FALSE(host->getWorld()->IsLocked());
    ASSERT_EQ("", run("failing.zazuCollision = nil removeObject('block')"));
    EXPECT_EQ(nullptr, host->getGameObject("block"));

    // A row that names no damage factors fails the same way, leaving the block whole.
    ASSERT_EQ("", run("createBox('b2', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0) objects.world.b2.strength = 5 "
                      "objects.world.zazu.damageFactors = 'nosuch' setPosition('zazu', -1.2, 0) "
                      "setVelocity('zazu', 20, 0)"));
    // The name nosuch has no row in the damage factors. The error comes before the strength is
    // written, so the entry still holds 5.
    EXPECT_THROW(frames(), lua::LuaException);
    EXPECT_EQ(5.f, entry("b2").getNumber("strength"));
}

TEST_F(ContactTest, AGrabberGluesAfterTheStep)
{
    // The grabber, of kind 10, names the plunger, and the prize of kind 6 flies into the grabber.
    // The link is made between the prize and the plunger, not the grabber that was touched, and
    // both entries note the other's name.
    ASSERT_EQ("", run("createBox('plunger', '', 5, 5, 1, 1, 0, 0, 0, true, false, 0)\n"
                      "createBox('grabber', '', 3, 0, 1, 1, 0, 0, 0, true, false, 0) setColliderType('grabber', 10)\n"
                      "objects.world.grabber.plungerName = 'plunger'\n"
                      "createCircle('prize', '', 1.9, 0, 0.5, 1, 0, 0, false, 0) setColliderType('prize', 6) "
                      "setVelocity('prize', 20, 0)"));
    frames();
    EXPECT_EQ("plunger", entry("prize").getString("grabber"));
    EXPECT_EQ("prize", entry("plunger").getString("grabbedEgg"));
    EXPECT_TRUE(entry("prize").getBoolean("gluedToBlock"));
    // The pair is queued during the contact and turned into a weld later in the same frame, after
    // the step, when Box2D takes new joints again.
    EXPECT_TRUE(host->getGlueQueue().empty());
    ASSERT_EQ(1, host->getWorld()->GetJointCount());
    EXPECT_EQ(e_weldJoint, host->getWorld()->GetJointList()->GetType());
    EXPECT_EQ(host->getBody("prize"), host->getWorld()->GetJointList()->GetBodyB());
}


// The water's force seen through one step: v = h (g + F / m) / (1 + h damping).
class WaterTest : public GameFrameTest
{
protected:
    // The surface is at y = 0 and depth grows with y, reaching full buoyancy at 2. The level time
    // of 5 s is past the first two seconds in which splashes are held back. The two effects are
    // small but complete, so that a splash has something to emit.
    void SetUp() override
    {
        GameFrameTest::SetUp();
        ASSERT_EQ("", run("objects.waterLevel = 0 waterMaxBuoyancyDepth = 2 timeSinceLevelStart = 5 deadBlocks = {} "
                          "objects.physicsToWorld = 20 particleTable = { particles = { "
                          "waterSplash = { lifeTime = 1, randomizeBirthPosition = false, emitter_box = {}, sprites = {} }, "
                          "waterSplashUp = { lifeTime = 1, randomizeBirthPosition = false, emitter_box = {}, "
                          "sprites = {} } } }"));
        take();
    }
};

TEST_F(WaterTest, BuoyancyByDepthKindAndDirection)
{
    struct Case
    {
        const char* what;
        float y;
        int type;
        float vy;
        const char* depth;
        // The upward force as a multiple of the weight: 1.05 at the surface plus 0.8 times the
        // share of the full depth. At y = 0.01 the share is 0.005, and from 2 downwards it stays
        // 1, giving 1.85. A character that is not sinking gets 0.4 more. A full depth of 0 must
        // not be divided by and gives 1.05.
        float expected;
    } cases[] = {
        {"just under the surface", 0.01f, 0, 0.f, "2", 1.05f + 0.8f * 0.005f},
        {"at the full depth", 2.f, 0, 0.f, "2", 1.85f},
        {"below it", 6.f, 0, 0.f, "2", 1.85f},
        {"a character rising", 2.f, 3, 0.f, "2", 2.25f},
        {"a character sinking", 2.f, 3, 1.f, "2", 1.85f},
        {"no full depth", 6.f, 0, 0.f, "0", 1.05f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "b" + std::to_string(n++);
        // Every case has a name and a place of its own. The counter was raised when the name was
        // made, so b0 stands at x = 10.
        ASSERT_EQ("", run("waterMaxBuoyancyDepth = " + std::string(c.depth) + " createCircle('" + name + "', '', " +
                          std::to_string(n * 10) + ", " + std::to_string(c.y) + ", 0.5, 1, 0, 0, false, 0) " +
                          "setColliderType('" + name + "', " + std::to_string(c.type) + ")"));
        b2Body* body = host->getBody(name);
        body->SetLinearVelocity(b2Vec2(0.f, c.vy));
        const float before = c.vy;
        host->updateWater(STEP);
        host->getWorld()->Step(STEP, 10, 10);
        const float g = host->getWorld()->GetGravity().y;
        // Solves the formula of the step for the force. The body's damping in water is 0.5, so the
        // end velocity is first multiplied by 1 + STEP * 0.5. The difference to the start
        // velocity, divided by the step and less gravity, is the water's share of the
        // acceleration.
        const float f = ((body->GetLinearVelocity().y * (1.f + STEP * 0.5f)) - before) / STEP - g;
        EXPECT_NEAR(c.expected, -f / g, 2e-3f);
        EXPECT_TRUE(entry(name).getBoolean("waterTimerIsActive"));
        ASSERT_EQ("", run("removeObject('" + name + "')"));
    }
}


TEST_F(WaterTest, SplashesEmitAtTheDrawnPositionInWorldUnits)
{
    struct Case
    {
        const char* what;
        // The damping tells the water whether the body was in it before: 0 means it enters, 0.5
        // that it was in. An entry makes a splash at either speed, only with another effect. On
        // leaving, the speed of 10 makes one and the speed of 4 does not.
        float levelTime, y, vy, damping;
        const char* effect;
    } cases[] = {
        {"entering slowly", 3.f, 1.f, 0.f, 0.f, "waterSplashUp"},
        {"entering fast", 3.f, 1.f, 20.f, 0.f, "waterSplash"},
        {"leaving fast", 3.f, -6.f, -10.f, 0.5f, "waterSplashUp"},
        {"leaving slowly", 3.f, -6.f, -4.f, 0.5f, nullptr},
        {"in the level's first seconds", 1.f, 1.f, 20.f, 0.f, nullptr},
    };
    const Particles::List& list = host->getParticles()->getIngameParticles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->getParticles()->clearAll();
        ASSERT_EQ("", run("timeSinceLevelStart = " + std::to_string(c.levelTime) +
                          " createCircle('s', '', 3, " + std::to_string(c.y) + ", 0.5, 1, 0, 0, false, 0)"));
        b2Body* body = host->getBody("s");
        body->SetLinearVelocity(b2Vec2(0.f, c.vy));
        body->SetLinearDamping(c.damping);
        const GameObject* object = host->getGameObject("s");
        // No frame has run, so the drawn position is still the one set at creation. updateWater
        // has to work from it without needing an interpolation first.
        ASSERT_EQ(3.f, object->drawX);
        host->updateWater(STEP);
        if (!c.effect) {
            EXPECT_TRUE(list.empty());
        } else {
            ASSERT_EQ(3u, list.size());
            for (const ParticleData& p : list) {
                EXPECT_EQ(c.effect, p.name);
                // The drawn x of 3 is multiplied by objects.physicsToWorld, 20, and gives 60. The
                // three particles share one point, because the effects do not spread their birth
                // positions.
                EXPECT_EQ(object->drawX * 20.f, p.x);
                EXPECT_EQ(object->drawY * 20.f, p.y);
            }
        }
        ASSERT_EQ("", run("removeObject('s')"));
    }
}

TEST_F(WaterTest, TiltSplashStillnessAndSinking)
{
    // A tilted box is righted through an offset of 0.07 either way.
    struct Tilt
    {
        // An upward force to the right of the centre turns a body in the negative direction, and
        // one to the left in the positive. The sign is the expected direction of turn. At 5 and
        // 175 degrees the box counts as level and is not turned.
        float degrees;
        int sign;
    } tilts[] = {{45.f, -1}, {100.f, 1}, {-45.f, -1}, {-100.f, -1}, {5.f, 0}, {175.f, 0}};
    for (const Tilt& tilt : tilts) {
        SCOPED_TRACE(tilt.degrees);
        ASSERT_EQ("", run("createBox('box', '', 0, 3, 1, 1, 1, 0, 0, true, false, 0)"));
        GameObject* box = host->getGameObject("box");
        // Only the drawn angle is tilted; the body itself stays at angle 0. The turn seen after
        // the step therefore shows that the water goes by the drawn angle.
        box->drawAngle = tilt.degrees * PI / 180.f;
        host->updateWater(STEP);
        host->getWorld()->Step(STEP, 10, 10);
        const float w = box->body->GetAngularVelocity();
        EXPECT_EQ(tilt.sign, w > 1e-6f ? 1 : w < -1e-6f ? -1 : 0) << w;
        ASSERT_EQ("", run("removeObject('box')"));
    }

    // No splash in a level's first 2 s, though the water state changes.
    take();
    ASSERT_EQ("", run("timeSinceLevelStart = 1 createCircle('early', '', 0, 1, 0.5, 1, 0, 0, false, 0)"));
    host->updateWater(STEP);
    EXPECT_TRUE(take("playWaterSplash").empty());
    // Without the splash the body must still be marked as in the water, which shows in its damping
    // of 0.5. A later pass then finds it already in and does not splash for it.
    EXPECT_EQ(0.5f, host->getBody("early")->GetLinearDamping());
    ASSERT_EQ("", run("timeSinceLevelStart = 3 createCircle('late', '', 5, 1, 0.5, 1, 0, 0, false, 0) "
                      "setColliderType('late', 3)"));
    host->updateWater(STEP);
    EXPECT_EQ(std::vector<std::string>{"playWaterSplash(true)"}, take("playWaterSplash"));

    // Nearly still for 2 s: the force stops; a body of kind 4 that rests deep sinks for good.
    ASSERT_EQ("", run("objects.world.early.timeWithoutMoving = 2"));
    b2Body* early = host->getBody("early");
    // updateWater has been called twice for this body without a step, so forces have piled up on
    // it. They are cleared so that the next step shows what one pass adds, which is expected to be
    // nothing.
    host->getWorld()->ClearForces();
    host->updateWater(STEP);
    host->getWorld()->Step(STEP, 10, 10);
    EXPECT_NEAR(STEP * 20.f / (1.f + STEP * 0.5f), early->GetLinearVelocity().y, 1e-4f) << "gravity alone";
    // A block of kind 4 at rest at this depth is broken by the water: the same pass enters it in
    // deadBlocks and sets its strength to 0.
    ASSERT_EQ("", run("createBox('rock', '', 20, 2.5, 1, 1, 1, 0, 0, true, false, 0) setColliderType('rock', 4)"));
    host->updateWater(STEP);
    EXPECT_TRUE(host->getTable("deadBlocks").isTable("rock"));
    EXPECT_EQ(0.f, entry("rock").getNumber("strength"));
}

// Out of the water only leaving and sinking do anything; a homing object is left
// alone wherever it is.
TEST_F(WaterTest, OutOfTheWaterAndHoming)
{
    struct Case
    {
        const char* what;
        const char* make;
        // The damping before the pass, also used as the sign that the body was in the water. Above
        // the surface that state is kept at y = -2 and ends at y = -6, so a body bobbing at the
        // surface does not leave and enter again with each wave.
        float damping;
        float dampingAfter;
        // A piece of Lua compared inside the script, because there nil and false are different
        // values. The timer of a body that was never in stays nil, while one that has left gets
        // false.
        const char* timerAfter;
        bool dead;
        bool forced;
        bool splash;
    } cases[] = {
        {"above the surface, never in", "createCircle('o', '', 0, -2, 0.5, 1, 0, 0, false, 0)", 0.f, 0.f, "nil",
         false, false, false},
        {"above the surface, was in", "createCircle('o', '', 0, -2, 0.5, 1, 0, 0, false, 0)", 0.5f, 0.5f, "true",
         false, false, false},
        {"leaving", "createCircle('o', '', 0, -6, 0.5, 1, 0, 0, false, 0)", 0.5f, 0.f, "false", false, false, false},
        {"in the water", "createCircle('o', '', 0, 1, 0.5, 1, 0, 0, false, 0)", 0.f, 0.5f, "true", false, true, true},
        {"homing in the water",
         "createCircle('o', '', 0, 1, 0.5, 1, 0, 0, false, 0) objects.world.o.homing = true", 0.f, 0.f, "nil", false,
         false, false},
        {"a resting static block of kind 4 deep down",
         "createBox('o', '', 0, 3, 1, 1, 0, 0, 0, true, false, 0) setColliderType('o', 4)", 0.f, 0.f, "nil", true,
         false, false},
        {"the same, homing",
         "createBox('o', '', 0, 3, 1, 1, 0, 0, 0, true, false, 0) setColliderType('o', 4) "
         "objects.world.o.homing = true",
         0.f, 0.f, "nil", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run(std::string("deadBlocks = {} objects.world.o = nil ") + c.make +
                          (c.damping != 0.f ? " objects.world.o.waterTimerIsActive = true" : "")));
        b2Body* body = host->getBody("o");
        body->SetLinearDamping(c.damping);
        take();
        // Starts the pass without old forces, so that the step at the end shows what this pass
        // alone has added.
        host->getWorld()->ClearForces();
        host->updateWater(STEP);
        EXPECT_EQ(c.splash, !take("playWaterSplash").empty());
        EXPECT_EQ(c.dampingAfter, body->GetLinearDamping());
        ASSERT_EQ("", run(std::string("ok = objects.world.o.waterTimerIsActive == ") + c.timerAfter));
        EXPECT_TRUE(host->getBoolean("ok"));
        EXPECT_EQ(c.dead, host->getTable("deadBlocks").isTable("o"));
        EXPECT_EQ(c.dead, entry("o").isNumber("strength") && entry("o").getNumber("strength") == 0.f);
        host->getWorld()->Step(STEP, 10, 10);
        // The speed after one step if the water adds no force. The damping read here is the one
        // after the pass, which is what the step has used.
        const float gravityAlone = STEP * 20.f / (1.f + STEP * body->GetLinearDamping());
        // A static body does not move in a step, so its velocity says nothing about a force.
        if (body->GetType() == b2_dynamicBody) {
            EXPECT_EQ(c.forced, std::fabs(body->GetLinearVelocity().y - gravityAlone) > 1e-4f)
                << body->GetLinearVelocity().y;
        }
        ASSERT_EQ("", run("removeObject('o')"));
    }
}

// The counter of stillness in water is written only when it changes, and every change
// reaches the script.
TEST_F(WaterTest, TheStillnessCounterReachesTheScriptWhenItChanges)
{
    struct Case
    {
        const char* what;
        // The counter as a piece of Lua, so that a case can start from nil, from a string or from
        // negative zero.
        const char* before;
        float speed;
        // One pass adds STEP, about 0.0333, so 1 becomes 1.0333 and the string '1.5' the number
        // 1.5333. At 2 the counter is full and stays. Movement sets it to 0, and 1 / t > 0 holds
        // for positive zero alone, so a negative zero must have been replaced.
        const char* after;
    } cases[] = {
        {"no counter yet", "nil", 0.f, "_G.type(t) == 'number' and t > 0.0333 and t < 0.0334"},
        {"a counter", "1", 0.f, "t > 1.0333 and t < 1.0334"},
        {"a number string", "'1.5'", 0.f, "_G.type(t) == 'number' and t > 1.5333 and t < 1.5334"},
        {"a full counter", "2", 0.f, "t == 2"},
        {"a counter of a moving body", "1.25", 1.f, "t == 0"},
        {"zero of a moving body", "0", 1.f, "t == 0 and 1 / t > 0"},
        {"negative zero of a moving body", "-0.0", 1.f, "t == 0 and 1 / t > 0"},
        {"no counter of a moving body", "nil", 1.f, "_G.type(t) == 'number' and t == 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run(std::string("createCircle('still', '', 0, 1, 0.5, 1, 0, 0, false, 0) "
                                      "objects.world.still.timeWithoutMoving = ") + c.before));
        host->getBody("still")->SetLinearVelocity(b2Vec2(c.speed, 0.f));
        host->updateWater(STEP);
        ASSERT_EQ("", run(std::string("t = objects.world.still.timeWithoutMoving ok = ") + c.after));
        EXPECT_TRUE(host->getBoolean("ok")) << number("t");
        ASSERT_EQ("", run("removeObject('still')"));
    }
}

// A splash may make and remove objects: the water goes on after the object it was at.
TEST_F(WaterTest, SplashesThatChangeTheObjectsLeaveTheWalkInNameOrder)
{
    // The first splash removes the object it is for and one still to come, and makes one name
    // before and one after the place of the walk. The second one removes and makes again its own
    // object. A walk that held on to a record or an iterator would go on from something that no
    // longer exists.
    ASSERT_EQ("", run("timeSinceLevelStart = 3 splashes = 0\n"
                      "for i, n in _G.ipairs({'s1', 's2', 's4'}) do createCircle(n, '', i * 5, 1, 0.5, 1, 0, 0, false, 0) end\n"
                      "function playWaterSplash() splashes = splashes + 1\n"
                      "  if splashes == 1 then removeObject('s1') removeObject('s4')\n"
                      "    createCircle('s0', '', 30, 1, 0.5, 1, 0, 0, false, 0) "
                      "createCircle('s3', '', 35, 1, 0.5, 1, 0, 0, false, 0) end\n"
                      "  if splashes == 2 then removeObject('s2') createCircle('s2', '', 40, 1, 0.5, 1, 0, 0, false, 0) end\n"
                      "end"));
    host->updateWater(STEP);
    EXPECT_EQ(2.f, host->getNumber("splashes")) << "s1, then s2";
    // A body that the water has visited has a damping of 0.5, so 0 shows that these three were not
    // visited in this pass.
    EXPECT_EQ(0.f, host->getBody("s0")->GetLinearDamping()) << "made before the walk's place";
    EXPECT_EQ(0.f, host->getBody("s2")->GetLinearDamping()) << "made again in its own splash";
    EXPECT_EQ(0.f, host->getBody("s3")->GetLinearDamping()) << "made after the pass began";
    EXPECT_EQ(nullptr, host->getGameObject("s4"));
}

// A pass visits the objects there were when it began: a splash or a report that makes
// the next object in name order does not chain through the frame.
TEST_F(WaterTest, APassVisitsOnlyTheObjectsThereWereWhenItBegan)
{
    struct Case
    {
        const char* callback;
        const char* setUp;
        bool frame;
        // After the second pass: the water splashes once an object, the report goes on
        // with every object that is awake.
        float second;
    } cases[] = {
        {"playWaterSplash", "", false, 2.f},
        {"updateObjectProperties", "objects.waterLevel = nil setPhysicsEnabled(true)", true, 3.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        // The names x000, x001 and so on are padded, so their order is also the order of creation,
        // and a new object comes right after the one that made it. The stop at 300 ends the chain
        // if a pass does follow it.
        ASSERT_EQ("", run(std::string(c.setUp) + " made = 0 names = {'x000'}\n"
                          "function " + c.callback + "() made = made + 1\n"
                          "  if made < 300 then local n = _G.string.format('x%03d', made) names[#names + 1] = n\n"
                          "    createCircle(n, '', made, 1, 0.5, 1, 0, 0, false, 0) end\n"
                          "end\n"
                          "createCircle('x000', '', 0, 1, 0.5, 1, 0, 0, false, 0)"));
        // Runs one pass: the report comes with a whole frame, the water is called by itself. The
        // report's case has no water level, so no splash mixes in.
        const auto pass = [&] {
            if (c.frame)
                host->update(STEP);
            else
                host->updateWater(STEP);
        };
        pass();
        EXPECT_EQ(1.f, host->getNumber("made"));
        pass();
        EXPECT_EQ(c.second, host->getNumber("made")) << "the next pass visits the one made, and no more";
        // The callback is made empty before the objects go, so that the next case starts from an
        // empty world and a count of its own.
        ASSERT_EQ("", run(std::string("function ") + c.callback + "() end "
                          "for _, n in _G.ipairs(names) do removeObject(n) end"));
    }
}

TEST_F(GameFrameTest, ForceAddersPulseAndPush)
{
    // The pulsar gets an impulse once per interval of 1 s, the drifter a steady drag. Parameter 8
    // switches this on for an object; the entries hold the values. Without gravity and with ten
    // units between them, nothing else changes their speeds.
    ASSERT_EQ("", run("setPhysicsEnabled(true) setWorldGravity(0, 0)\n"
                      "createCircle('pulsar', '', 0, 0, 0.5, 1, 0, 0, false, 0) setObjectParameter('pulsar', 8, 1)\n"
                      "objects.world.pulsar.applyForceInterval = 1 objects.world.pulsar.forceX = 3\n"
                      "objects.world.pulsar.sprite = 'A' objects.world.pulsar.soundWhenForceApplied = {}\n"
                      "createCircle('drifter', '', 10, 0, 0.5, 1, 0, 0, false, 0) setObjectParameter('drifter', 8, 1)\n"
                      "setVelocity('drifter', 2, 0) objects.world.drifter.airResistance = 1 "
                      "objects.world.drifter.frictionXRelative = 100"));
    b2Body* pulsar = host->getBody("pulsar");
    const float mass = pulsar->GetMass();
    ASSERT_EQ("", run("objects.world.pulsar.mass = " + std::to_string(mass)));
    // 29 steps are 0.967 s, just short of the interval. The frame after them completes 1 s and
    // must bring the pulse.
    for (int i = 0; i < 29; ++i)
        host->update(STEP);
    EXPECT_EQ(0.f, pulsar->GetLinearVelocity().x) << "no pulse before 1 s";
    host->update(STEP);
    // The impulse is the mass times forceX, so dividing by the mass leaves a change of speed of 3,
    // whatever the size of the circle.
    EXPECT_NEAR(3.f, pulsar->GetLinearVelocity().x, 1e-3f) << "one impulse of mass x 3";
    EXPECT_EQ("A", entry("pulsar").getString("originalSprite"));
    EXPECT_NEAR(1.f, entry("pulsar").getNumber("applyForceTimer"), 1e-3f);
    // Air drag -v only: the relative friction of 100 is off.
    const float vx = host->getBody("drifter")->GetLinearVelocity().x;
    // The bounds tell the two drags apart: the speed has fallen below the 2 it started with, but a
    // drag a hundred times as strong would not have left it above 0.5 after 30 steps.
    EXPECT_LT(vx, 2.f);
    EXPECT_GT(vx, 0.5f);
}

} // namespace
