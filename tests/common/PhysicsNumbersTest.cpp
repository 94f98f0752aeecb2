// Numbers a script hands to the physics: each one Box2D cannot take is a Lua error that
// names the function and the argument, before Box2D sees it; the largest ones it takes
// leave a world of bodies in contact and joints that stays finite.
#include "core/GameLua.h"
#include "HostFixture.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <string>

namespace {

// Runs short Lua chunks against a small Box2D scene and checks how numbers at and beyond the
// accepted limits are handled. Three table-driven tests share one pattern: for each entry they
// make a new host with the scene, run the chunk, step the world and look for non-finite bodies.
// The first expects the chunk itself to fail, the second expects the chunk to pass and a later
// frame to fail, and the third expects neither to fail. Errors and body names travel as strings,
// with an empty string meaning nothing went wrong. STEP fixes the time step, so 30 frames are one
// second of simulated time.
constexpr float STEP = 1.0f / 30.0f;

// Bodies resting in contact, a hinge with a motor, a spring, a slider, a weld, water and
// a static triangle far from its body origin.
const char* const SCENE = R"(
objects.world = {} objects.joints = {} deadBlocks = {} objects.physicsToWorld = 30
setPhysicsEnabled(true)
createBox('ground', '', 0, 5, 40, 1, 0, 0.5, 0, true, false, 0)
createBox('crate', '', 0, 4, 1, 1, 1, 0.5, 0, true, false, 0)
createCircle('ball', '', 3, 4, 0.5, 1, 0.2, 0.3, false, 0)
createCircle('bob', '', 5, 1, 0.3, 1, 0, 0, false, 0)
createJoint({type = 1, name = 'spring', end1 = 'ball', end2 = 'bob'})
createBox('post', '', -5, 0, 0.5, 0.5, 0, 0, 0, true, false, 0)
createBox('arm', '', -5, 1, 1, 0.3, 1, 0, 0, true, false, 0)
createJoint({type = 3, name = 'hinge', end1 = 'post', end2 = 'arm', motor = true, motorSpeed = 1, maxTorque = 100})
createBox('slider', '', 8, 4, 1, 1, 1, 0, 0, true, false, 0)
createJoint({type = 4, name = 'rail', end1 = 'ground', end2 = 'slider', worldAxisX = 1})
createBox('welded', '', 3, 3, 0.5, 0.5, 1, 0, 0, true, false, 0)
createJoint({type = 2, name = 'weld', end1 = 'ball', end2 = 'welded'})
createPolygon('far', '', 0, -20, {{x = 1000, y = 1000}, {x = 1000.5, y = 1000}, {x = 1000, y = 1000.5}},
  0, 0, 0, true, false, 0)
)";

// The helpers use host directly, so makeHost must have run before either is called. Both return an
// empty string on success, which lets a test compare with EXPECT_EQ and have gtest print the
// thrown message or the body's name when the comparison fails.
class PhysicsNumbersTest : public hosttest::HostFixture
{
protected:
    // The options are filled in here because the tests call makeHost themselves, once per case,
    // and each of those hosts has to start from the same scene.
    PhysicsNumbersTest()
    {
        options.contract = true;
        options.script = SCENE;
    }

    // What the frames threw, or "".
    std::string frames(int count)
    {
        // Only exceptions derived from std::exception become a string; anything else passes
        // through to gtest and fails the test there.
        try {
            // The first throw ends the loop, so the remaining frames are not run. The host stays
            // in place afterwards, and callers go on to inspect its bodies with notFinite.
            for (int i = 0; i < count; ++i)
                host->update(STEP);
        } catch (const std::exception& e) {
            // The message is copied into the returned string, since the exception object is gone
            // once the handler ends.
            return e.what();
        }
        return "";
    }

    // The first body whose pose or velocity is not finite, or "".
    std::string notFinite()
    {
        // Static bodies are walked too, as they are in the same list. Velocities are tested as
        // well as the pose because a bad velocity reaches the position only when a step integrates
        // it. Infinity counts as not finite just like NaN, while a huge but finite value passes.
        for (b2Body* body = host->getWorld()->GetBodyList(); body; body = body->GetNext())
            if (!body->GetPosition().IsValid() || !std::isfinite(body->GetAngle()) ||
                !body->GetLinearVelocity().IsValid() || !std::isfinite(body->GetAngularVelocity()))
                return host->getBodyName(body);
        return "";
    }
};

// Each chunk must be refused while it runs, and the world must then step for a second as if the
// bad number had never been given. In Lua 0/0 gives NaN and 1/0 gives infinity, but many entries
// are ordinary finite numbers that are merely too large. Some limits depend on the body: density
// 1e15 is refused for the 40 by 1 ground, whose mass would be 4e16, yet the last test creates a 1
// by 1 box with that density.
TEST_F(PhysicsNumbersTest, NumbersBox2DCannotTakeAreLuaErrors)
{
    struct Case
    {
        // A Lua chunk that may hold several statements. Those before the failing one keep their
        // effect, so the heavy box still exists during the frames that follow its refused joint;
        // those after it do not run.
        const char* code;
        // A part of the expected message. One entry for a function may spell out the full range
        // while others stop after the argument's name. For applyImpulse with 1e7 on the ball, the
        // mass is about 0.785 (radius 0.5, density 1), so the speed would be about 1.3e7, over the
        // 1e6 named in the message.
        const char* error;
    } cases[] = {
        {"setVelocity('ball', 0/0, 0)", "setVelocity: vx must be a number from -1e+06 to 1e+06"},
        {"setVelocity('crate', 0, 1/0)", "setVelocity: vy must be"},
        // The joints of bodies this fast diverge.
        {"setVelocity('slider', 1e20, 0)", "setVelocity: vx must be"},
        {"setAngularVelocity('crate', 0/0)", "setAngularVelocity: w must be"},
        {"setAngularVelocity('arm', -1e8)", "setAngularVelocity: w must be"},
        {"applyImpulse('ball', 0/0, 0)", "applyImpulse: ix must be"},
        {"applyImpulse('ball', 1e38, 1e38)", "applyImpulse: ix must be"},
        {"applyImpulse('ball', 1, 1, 1/0, 0)", "applyImpulse: px must be"},
        {"applyImpulse('ball', 1e7, 0)", "applyImpulse: the impulse makes the body faster than 1e+06"},
        {"applyImpulse('arm', 0, 1e5, 1e5, 0)", "applyImpulse: the impulse makes the body faster"},
        {"applyForceNative('ball', 0, 1/0, 0, 0)", "applyForceNative: fy must be"},
        {"applyForceNative('ball', 1e30, 0, 0, 0)", "applyForceNative: fx must be"},
        {"applyForceNative('crate', 1, 0, 1e30, 0)", "applyForceNative: px must be"},
        {"applyForceNative('ball', 1e9, 0, 3, 4)", "applyForceNative: the force makes the body faster than 1e+06"},
        {"setLinearDamping('ball', 0/0)", "setLinearDamping: damping must be a number from 0 to 1e+15"},
        {"setLinearDamping('ball', -30)", "setLinearDamping: damping must be"},
        {"setLinearDamping('ball', 1/0)", "setLinearDamping: damping must be"},
        {"setAngularDamping('ball', -1)", "setAngularDamping: damping must be"},
        {"setDensity('ball', 0/0)", "setDensity: value must be"},
        {"setDensity('crate', 1e15 * 4)", "setDensity: value must be"},
        {"setDensity('ground', 1e15)",
         "setDensity: the body's mass or inertia from the shape and value is out of range"},
        // Box2D's mass computation of a dynamic body asserts on this one's inertia.
        {"setDensity('far', 1) setObjectParameter('far', 2, 1)", "setDensity: the body's mass or inertia"},
        {"setFriction('crate', -1)", "setFriction: value must be a number from 0 to 100"},
        {"setFriction('crate', 0/0)", "setFriction: value must be"},
        {"setRestitution('ball', 1e38)", "setRestitution: value must be"},
        {"resizeCircle('ball', 1/0)", "resizeCircle: radius must be a number above 0, up to 1e+06"},
        {"resizeCircle('ball', 0/0)", "resizeCircle: radius must be"},
        {"resizeCircle('ball', -1)", "resizeCircle: radius must be"},
        {"resizeCircle('ball', 1e5)", "resizeCircle: the body's mass or inertia from the radius and density"},
        // Welded, a circle this small turns the world NaN at rest.
        {"resizeCircle('ball', 0.005)", "resizeCircle: the body's mass or inertia from the radius and density"},
        {"setPosition('ball', 1e30, 0)", "setPosition: x must be"},
        {"setRotation('crate', 1/0)", "setRotation: angle must be a number that is finite"},
        {"setWorldGravity(0, 0/0)", "setWorldGravity: y must be"},
        {"setWorldGravity(1e30, 0)", "setWorldGravity: x must be"},
        {"setWorldGravity(0, 1e7)", "setWorldGravity: y must be"},
        {"setMaxTranslation(0/0)", "setMaxTranslation: translation must be"},
        {"setMaxTranslation(-1)", "setMaxTranslation: translation must be"},
        {"setMaxTranslation(1e5)", "setMaxTranslation: translation must be"},
        {"createJoint({type = 1, name = 'j', end1 = 'crate', end2 = 'ball', frequency = 1/0})",
         "createJoint: frequency must be"},
        {"createJoint({type = 1, name = 'j', end1 = 'crate', end2 = 'ball', dampingRatio = 0/0})",
         "createJoint: dampingRatio must be"},
        {"createBox('heavy', '', 10, 0, 1, 1, 1e15, 0, 0, true, false, 0) "
         "createJoint({type = 1, name = 'j', end1 = 'heavy', end2 = 'ground', frequency = 1e15})",
         "createJoint: frequency and dampingRatio make a spring out of range for its bodies"},
        {"createBox('heavy', '', 10, 0, 1, 1, 1e15, 0, 0, true, false, 0) "
         "createJoint({type = 1, name = 'j', end1 = 'heavy', end2 = 'ground'}) "
         "setJointParameters({name = 'j', frequency = 1e15})",
         "setJointParameters: frequency and dampingRatio make a spring out of range for its bodies"},
        {"createJoint({type = 2, name = 'j', end1 = 'crate', end2 = 'ball', x1 = 0/0})", "createJoint: x1 must be"},
        {"createJoint(0, 0, 0, 0, 0, 0, 0, 1e30, 1, {type = 1, name = 'j', end1 = 'crate', end2 = 'ball', "
         "coordType = 1})",
         "createJoint: x2 must be"},
        {"createJoint({type = 3, name = 'j', end1 = 'crate', end2 = 'ball', motorSpeed = 0/0})",
         "createJoint: motorSpeed must be"},
        {"createJoint({type = 3, name = 'j', end1 = 'crate', end2 = 'ball', maxTorque = 1/0})",
         "createJoint: maxTorque must be"},
        {"createJoint({type = 3, name = 'j', end1 = 'crate', end2 = 'ball', limit = true, lowerLimit = 0/0})",
         "createJoint: lowerLimit must be"},
        {"createJoint({type = 4, name = 'j', end1 = 'crate', end2 = 'ball', worldAxisX = 0/0})",
         "createJoint: worldAxisX must be"},
        {"setJointParameters({name = 'hinge', motorSpeed = 1/0})", "setJointParameters: motorSpeed must be"},
        {"setJointParameters({name = 'hinge', maxTorque = 0/0})", "setJointParameters: maxTorque must be"},
        {"setJointParameters({name = 'rail', upperLimit = 0/0})", "setJointParameters: upperLimit must be"},
        {"setJointParameters({name = 'spring', frequency = 0/0})", "setJointParameters: frequency must be"},
        {"objects.joints.spring.dampingRatio = 0/0 setJointParameters({name = 'spring', frequency = 5})",
         "setJointParameters: dampingRatio must be"},
    };
    // Entries do not depend on each other, so a new one can go anywhere in the table.
    for (const Case& c : cases) {
        // The checks below sit on the same source lines for every entry, so the trace is what
        // tells which chunk failed.
        SCOPED_TRACE(c.code);
        // A new host per entry keeps changes from leaking into the next one. Many entries reuse
        // the joint name j, and the check for a missing j would mean nothing if an earlier joint
        // were still there.
        makeHost();
        // The error comes back as a string instead of an exception, so the loop can go on to step
        // the same host.
        const std::string error = run(c.code);
        // A substring search lets the table hold shortened messages. The full text is printed on a
        // mismatch, because the comparison with npos alone would show only numbers.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        // Chunks that call setJointParameters are left out because one of them first creates j
        // successfully and fails only when changing it, so j rightly exists there. For entries
        // that never mention j the check simply holds.
        if (std::string(c.code).find("setJointParameters") == std::string::npos) {
            EXPECT_TRUE(host->getTable("objects").getTable("joints").isNil("j")) << "a refused joint is not made";
        }
        // A number that was refused too late, after it had been stored, could still surface here
        // as an exception from a frame or as a non-finite body below.
        EXPECT_EQ("", frames(30));
        EXPECT_EQ("", notFinite());
    }
}

// Numbers that the frame reads from the script's tables and hands to Box2D: the frame
// fails with the error, and the world stays as it was.
TEST_F(PhysicsNumbersTest, NumbersTheFrameReadsAreCheckedToo)
{
    // Here the bad value is planted by plain table assignments, which no function checks at the
    // time, so the error can only come from a later update.
    struct Case
    {
        // The values need not be bad one by one: mass 1e30 and forceY 1e30 each fit in a float,
        // but their product, 1e60, does not.
        const char* code;
        // Expected in the exception thrown by a frame, not in the result of run. The force,
        // friction and water messages name the body, since no call in the script points to it.
        const char* error;
    } cases[] = {
        {"setObjectParameter('crate', 8, 1) objects.world.crate.mass = 1 objects.world.crate.forceX = 0/0",
         "updateForceAdder: the force on crate is out of range"},
        {"setObjectParameter('crate', 8, 1) objects.world.crate.mass = 1e30 objects.world.crate.forceY = 1e30",
         "updateForceAdder: the force on crate is out of range"},
        {"setObjectParameter('crate', 8, 1) objects.world.crate.mass = 1 objects.world.crate.forceY = 1e9",
         "updateForceAdder: the force on crate is out of range"},
        {"setObjectParameter('ball', 8, 1) objects.world.ball.airResistance = 1/0",
         "updateFriction: the air resistance on ball is out of range"},
        {"objects.waterLevel = 10 waterMaxBuoyancyDepth = 1 objects.world.crate.floatability = 1/0",
         "updateWater: the buoyancy on crate is out of range"},
        {"setColliderType('crate', 8) setSensor('crate', true) "
         "objects.world.crate.portal = {target = 'post', effect = {}, minSpeedOut = 1/0}",
         "portal: minSpeedOut must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        makeHost();
        // The chunk has to succeed, otherwise the frames would be testing a scene without the
        // planted value. Being an ASSERT, a failure here leaves the whole test and skips the
        // remaining entries.
        ASSERT_EQ("", run(c.code));
        // Up to 30 frames are allowed for the error to appear. If none throws, the searched string
        // is empty, the search gives npos and the check fails.
        EXPECT_NE(std::string::npos, frames(30).find(c.error));
        // The frame that threw was cut short, so this confirms that it left no non-finite value
        // behind in a body.
        EXPECT_EQ("", notFinite());
    }
}

// The largest numbers of each kind leave the world finite.
TEST_F(PhysicsNumbersTest, TheLargestNumbersKeepTheWorldFinite)
{
    // No expected error goes with these, as every chunk must be accepted. The velocity limit
    // applies to each component: 1e6 and -1e6 together pass although the speed is about 1.41e6.
    // The force of 2.5e7 on the crate, of mass 1, adds about 8.3e5 per component in one step of
    // 1/30, just under the limit. The circles of radius 0.0142 sit near the lower end, where 0.005
    // at the same density is refused by the first test.
    const char* cases[] = {
        "setVelocity('crate', 1e6, -1e6)",
        "setVelocity('crate', -1e6, 1e6) setAngularVelocity('crate', 1e6)",
        "setVelocity('slider', 1e6, 1e6) setVelocity('ball', -1e6, 1e6) setAngularVelocity('arm', -1e6)",
        "setMaxTranslation(33333) setVelocity('ball', 1e6, 0) setVelocity('slider', -1e6, 0)",
        "applyImpulse('ball', 7e5, -7e5) applyImpulse('arm', 0, 1e4, -4.9, 1)",
        "applyForceNative('crate', 2.5e7, -2.5e7, 0, 4) applyForceNative('bob', 2e6, 1e6, 5, 1)",
        "setLinearDamping('ball', 1e15) setAngularDamping('crate', 1e15)",
        "setWorldGravity(1e6, -1e6)",
        "setPosition('welded', 1e6, 1e6) setPosition('crate', -1e6, -1e6) setPosition('bob', 1e6, -1e6)",
        "setFriction('crate', 100) setFriction('ground', 100) setVelocity('crate', 1e6, 0)",
        "setRestitution('ball', 100) setRestitution('ground', -100) setVelocity('ball', 0, 1e6)",
        "createBox('heavy', '', 0, 3, 1, 1, 1e15, 100, 100, true, false, 0) setVelocity('heavy', 1e6, 1e6) "
        "setRestitution('crate', 100) setFriction('crate', 100) setVelocity('crate', -1e6, -1e6)",
        "createBox('heavy', '', 0, 3.1, 1, 1, 1e15, 100, 100, true, false, 0) setWorldGravity(1e6, 1e6) "
        "setAngularVelocity('heavy', 1e6) setAngularVelocity('crate', -1e6)",
        "createCircle('huge', '', 0, 1e6, 1e6, 0, 100, 100, false, 0) setVelocity('ball', 0, 1e6)",
        "createJoint({type = 1, name = 'j', end1 = 'crate', end2 = 'ball', frequency = 1e15, dampingRatio = 1e15})",
        "createJoint({type = 3, name = 'j', end1 = 'crate', end2 = 'ball', motor = true, motorSpeed = 1e6, "
        "maxTorque = 1e15})",
        "createJoint({type = 4, name = 'j', end1 = 'crate', end2 = 'ball', worldAxisX = 1e15, worldAxisY = -1e15, "
        "motorSpeed = -1e6, maxTorque = 1e15, lowerLimit = -1e15, upperLimit = 1e15})",
        "createJoint({type = 2, name = 'j', end1 = 'crate', end2 = 'bob', x1 = 1e6, y1 = -1e6, x2 = -1e6, y2 = 1e6})",
        "setJointParameters({name = 'hinge', limit = true, lowerLimit = -1e15, upperLimit = 1e15, motorSpeed = 1e6, "
        "maxTorque = 1e15})",
        "setJointParameters({name = 'spring', frequency = 1e15, dampingRatio = 1e15})",
        // The smallest circle joined every way to the crate, at rest and at the fastest.
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 2, name = 'j', end1 = 'small', end2 = 'crate'})",
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 2, name = 'j', end1 = 'small', end2 = 'crate'}) setVelocity('crate', 1e6, 1e6)",
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 4, name = 'j', end1 = 'small', end2 = 'crate', worldAxisX = 1, lowerLimit = 0, "
        "upperLimit = 5}) setVelocity('crate', 1e6, 1e6)",
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 3, name = 'j', end1 = 'small', end2 = 'crate'}) setVelocity('crate', -1e6, 1e6)",
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 1, name = 'j', end1 = 'small', end2 = 'crate'}) setVelocity('small', 1e6, -1e6)",
        "createCircle('small', '', 1, 4.4, 0.0142, 1, 0, 0, false, 0) "
        "createJoint({type = 2, name = 'j', end1 = 'small', end2 = 'crate'}) setAngularVelocity('crate', 1e6)",
        "createCircle('small', '', 0, 3.4, 0.0142, 1, 0, 0, false, 0) "
        "createBox('heavy', '', 0, 3, 1, 1, 1e15, 100, 100, true, false, 0) setVelocity('heavy', 0, 1e6) "
        "setVelocity('small', 0, -1e6)",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        makeHost();
        // A refusal here means that a limit has become tighter than this table assumes, and the
        // frames would then say nothing about the extreme value.
        ASSERT_EQ("", run(code));
        // Not throwing matters as much as staying finite, because the frame's own range checks
        // must not reject a state built from accepted numbers.
        EXPECT_EQ("", frames(30));
        EXPECT_EQ("", notFinite());
    }
}

} // namespace
