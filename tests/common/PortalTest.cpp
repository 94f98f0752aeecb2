// Portals and teleporters over the host's own world and the contract script: the
// exit velocity by the portals' angles, passes through a portal pair in the frame,
// aborts, the ping-pong limit and teleporters that must not outlive their object.
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "HostFixture.h"
#include "physics/ObjectTeleporter.h"
#include "drawing/Particles.h"
#include "core/PortalObjectTeleporter.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "game/Resources.h"
#include "lang/Math.h"
#include "lua/LuaState.h"
#include "support/LogCapture.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr float PI = lang::Math::PI;

class PortalTest : public hosttest::HostFixture
{
protected:
    PortalTest()
    {
        options.contract = true;
        options.script = "objects.world = {} objects.joints = {} objects.physicsToWorld = 30 deadBlocks = {}\n"
                         "setPhysicsEnabled(true) setWorldGravity(0, 0)";
    }

    // A static sensor portal of type 8 at (x, 0), turned by angle, leading to target.
    void portal(const std::string& name, float x, float angle, const std::string& target, const std::string& extra = "")
    {
        ASSERT_EQ("", run("createBox('" + name + "', '', " + std::to_string(x) + ", 0, 1, 2, 0, 0, 0, true, false, 0)\n"
                          "setColliderType('" + name + "', 8) setSensor('" + name + "', true) setRotation('" + name +
                          "', " + std::to_string(angle) + ")\n"
                          "objects.world['" + name + "'].portal = { target = '" + target + "', effect = {} " + extra +
                          " }"));
    }

    std::unique_ptr<PortalObjectTeleporter> teleporter(GameObject* object, float portalAngle, float targetAngle,
                                                       float minSpeedOut, const std::string& from = "P",
                                                       const std::string& to = "T", b2Vec2 exit = b2Vec2(0.f, 0.f))
    {
        return std::make_unique<PortalObjectTeleporter>(
            object, exit, 0.f, minSpeedOut, from, b2Vec2(-0.3f, 0.f), b2Vec2(0.f, 0.f), portalAngle, to,
            b2Vec2(10.f, 0.f), targetAngle, 0.f, &res->getResources(), host->getParticles(), 30.f,
            lua::LuaTable(state.ptr()), host.get());
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            host->update(STEP);
    }
};

// Angles are the portal directions (pi + the drawn angle) of entry and target.
TEST_F(PortalTest, ExitVelocityByThePortalsAngles)
{
    ASSERT_EQ("", run("createCircle('ball', '', -5, 0, 0.25, 1, 0, 0, false, 0)"));
    GameObject* ball = host->getGameObject("ball");
    const float r = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        float portal, target;
        b2Vec2 v;
        float minSpeedOut;
        b2Vec2 expected;
    } cases[] = {
        {"facing each other: kept", PI, 2.f * PI, {3.f, 4.f}, 0.f, {3.f, 4.f}},
        {"same direction: reflected", PI, PI, {3.f, 4.f}, 0.f, {-3.f, 4.f}},
        {"45 degrees: reflected and turned", PI, 1.25f * PI, {3.f, 4.f}, 0.f, {-7.f * r, r}},
        {"135 degrees: kept speed, turned", PI, 1.75f * PI, {3.f, 4.f}, 0.f, {7.f * r, r}},
        {"min speed raises", PI, 2.f * PI, {3.f, 4.f}, 10.f, {6.f, 8.f}},
        {"min speed never lowers", PI, 2.f * PI, {3.f, 4.f}, 2.f, {3.f, 4.f}},
        {"at rest: along the target", PI, 2.f * PI, {0.f, 0.f}, 4.f, {4.f, 0.f}},
        // The cosine of two equal angles rounds above 1; acos of it was NaN.
        {"rounding past 1", 0.3f, 0.3f, {1.f, 0.f}, 0.f, {1.f - 2.f * std::cos(0.3f) * std::cos(0.3f),
                                                         -2.f * std::cos(0.3f) * std::sin(0.3f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ball->body->SetLinearVelocity(c.v);
        const b2Vec2 v = teleporter(ball, c.portal, c.target, c.minSpeedOut)->getExitVelocity();
        EXPECT_NEAR(c.expected.x, v.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, v.y, 1e-4f);
    }
}

// A body flying through P leaves T mirrored, with its velocity kept (the portals
// face each other), and is told both ends of the pass.
TEST_F(PortalTest, APassThroughAPortalPair)
{
    portal("P", 0.f, 0.f, "T");
    portal("T", 10.f, PI, "P");
    // The path passes just below the entry point, so it is deep enough soon after.
    ASSERT_EQ("", run("createCircle('zazu', '', -2, -0.18, 0.25, 1, 0, 0, false, 0) setColliderType('zazu', 3)\n"
                      "setVelocity('zazu', 6, 0.6)\n"
                      "function zazuTravellingThroughPortal(name) journal[#journal + 1] = 'travelling ' .. name\n"
                      "  if not enterX then enterX, enterY = getWorldPoint(name, 0, 0) end end\n"
                      "function objectExitingThroughPortal(name) journal[#journal + 1] = 'exiting ' .. name\n"
                      "  exitX, exitY = getWorldPoint(name, 0, 0) exitVX, exitVY = getVelocity(name) end"));
    take();
    frames(15);
    std::vector<std::string> pass;
    for (const std::string& line : take())
        if (line.rfind("travelling", 0) == 0 || line.rfind("exiting", 0) == 0 || line.rfind("objectTele", 0) == 0)
            pass.push_back(line);
    // The exit touches T, which starts a pass there that never fires: the body
    // moves away from it, and leaving aborts it.
    EXPECT_EQ((std::vector<std::string>{"travelling zazu", "exiting zazu", "travelling zazu",
                                        "objectTeleportationAborted(zazu)"}),
              pass);
    // Mirrored through the pair: the same distance out of T on the other side.
    EXPECT_NEAR(10.f - host->getNumber("enterX"), host->getNumber("exitX"), 1e-4f);
    EXPECT_NEAR(host->getNumber("enterY"), host->getNumber("exitY"), 1e-4f);
    EXPECT_NEAR(6.f, host->getNumber("exitVX"), 1e-4f);
    EXPECT_NEAR(0.6f, host->getNumber("exitVY"), 1e-4f);
    EXPECT_GT(host->getBody("zazu")->GetPosition().x, 10.f) << "it flies on from T";
    EXPECT_TRUE(host->getTeleporters().empty());
}

// With a delay the body is hidden and disabled in transit, then restored.
TEST_F(PortalTest, ADelayHidesTheBodyInTransit)
{
    portal("P", 0.f, 0.f, "T", ", delay = 0.2");
    portal("T", 10.f, PI, "P");
    ASSERT_EQ("", run("createCircle('ball', '', -2, -0.18, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 6, 0.6)"));
    b2Body* body = host->getBody("ball");
    int frame = 0;
    while (frame < 30 && body->IsEnabled()) {
        host->update(STEP);
        ++frame;
    }
    ASSERT_FALSE(body->IsEnabled()) << "never entered";
    EXPECT_FALSE(host->getGameObject("ball")->getVisible());
    EXPECT_GT(body->GetPosition().x, 10.f) << "already at the exit";
    take();
    frames(5);
    EXPECT_FALSE(body->IsEnabled()) << "0.167 s of 0.2 s";
    EXPECT_TRUE(take("objectExitingThroughPortal").empty());
    frames(2);
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_TRUE(host->getGameObject("ball")->getVisible());
    EXPECT_EQ(std::vector<std::string>{"objectExitingThroughPortal(ball)"}, take("objectExitingThroughPortal"));
}

// A body that touches a portal while moving away is not sent; leaving aborts it.
TEST_F(PortalTest, MovingAwayAndLeavingAborts)
{
    portal("P", 0.f, 0.f, "T");
    portal("T", 10.f, PI, "P");
    ASSERT_EQ("", run("createCircle('ball', '', -0.6, 0, 0.25, 1, 0, 0, false, 0) setVelocity('ball', -3, 0)"));
    take();
    frames(10);
    EXPECT_EQ(std::vector<std::string>{"objectTeleportationAborted(ball)"}, take("objectTeleportation"));
    EXPECT_TRUE(take("objectExitingThroughPortal").empty());
    EXPECT_LT(host->getBody("ball")->GetPosition().x, -1.f);
    EXPECT_TRUE(host->getTeleporters().empty());
}

// A waiting teleporter whose pass can no longer end through the portal's own handler is
// aborted by the next frame: its portal gone or made no portal, its target changed, or
// the body's entry gone. The body flies on where it is.
TEST_F(PortalTest, ATeleporterWhosePortalGoesIsAborted)
{
    const char* const changes[] = {
        "objects.world.P = nil removeObject('P')",
        "objects.world.P = nil removeObject('P') createBox('P', '', 20, 0, 1, 2, 0, 0, 0, true, false, 0) "
        "setColliderType('P', 8) setSensor('P', true) objects.world.P.portal = { target = 'T', effect = {} }",
        "objects.world.P.portal = nil",
        "setColliderType('P', 0)",
        "objects.world.P.portal.target = 'nosuch'",
        "objects.world.ball = nil",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        portal("P", 0.f, 0.f, "T");
        portal("T", 10.f, PI, "P");
        ASSERT_EQ("", run("createCircle('ball', '', -2, -0.18, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 6, 0.6)"));
        for (int frame = 0; frame < 30 && host->getTeleporters().empty(); ++frame)
            host->update(STEP);
        ASSERT_EQ(1u, host->getTeleporters().count("ball_P_T"));
        take();
        ASSERT_EQ("", run(change));
        frames(15);
        EXPECT_EQ(std::vector<std::string>{"objectTeleportationAborted(ball)"}, take("objectTeleportation"));
        EXPECT_TRUE(take("objectExitingThroughPortal").empty());
        EXPECT_LT(host->getBody("ball")->GetPosition().x, 5.f) << "never sent to T";
        EXPECT_TRUE(host->getTeleporters().empty());
        ASSERT_EQ("", run("removeObject('ball') removeObject('P') removeObject('T')"));
    }
}

// The frame's pass goes over the teleporters there were when it began: one stored while
// it runs waits for the next frame, so exits that hand their teleport on do not chain.
TEST_F(PortalTest, ATeleporterStoredDuringThePassWaitsForTheNextFrame)
{
    // Each body where the teleporter sends it at once, apart from the others.
    ASSERT_EQ("", run("exits = 0\n"
                      "function place(n) createCircle(n, '', 0, 0.001, 0.25, 1, 0, 0, false, 0) "
                      "setVelocity(n, 5, 1) setFilterMask(n, 0) end\n"
                      "function objectExitingThroughPortal(name) exits = exits + 1\n"
                      "  if exits < 300 then local n = _G.string.format('x%03d', exits) place(n)\n"
                      "    inheritTeleportation(name, {n}) end\n"
                      "end\n"
                      "place('ball')"));
    portal("T", 100.f, 0.f, "P");
    host->storeTeleporter("ball", teleporter(host->getGameObject("ball"), PI, 2.f * PI, 0.f, "T", "P",
                                             b2Vec2(0.f, 0.001f)));
    for (float exits : {1.f, 2.f, 3.f}) {
        host->update(STEP);
        EXPECT_EQ(exits, host->getNumber("exits"));
    }
}

// The eleventh pass in a row between one pair removes the object, in the frame's
// pass, while another teleporter of the object waits under a later key.
TEST_F(PortalTest, PingPongLimitRemovesTheObject)
{
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0.001, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 5, 1)"));
    GameObject* ball = host->getGameObject("ball");
    const b2Vec2 here(0.f, 0.001f);
    // Facing portals keep the velocity, and the exit is where the ball is: every
    // teleporter sends it at once.
    const std::vector<std::pair<std::string, int>> passes = {
        {"P", 1}, {"T", 2}, {"P", 3}, {"Q", 1}, {"T", 1}, {"P", 2}, {"T", 3},
        {"P", 4}, {"T", 5}, {"P", 6}, {"T", 7}, {"P", 8}, {"T", 9}, {"P", 10},
    };
    for (const auto& [from, count] : passes) {
        SCOPED_TRACE(from);
        const std::string to = from == "P" ? "T" : "P";
        EXPECT_TRUE(teleporter(ball, PI, 2.f * PI, 0.f, from, to, here)->update(STEP));
        EXPECT_EQ(count, ball->portalPingPongCount);
    }
    EXPECT_TRUE(take("onObjectRemoved").empty());

    // The frame's teleporters wait at a portal that is there, far from the ball.
    portal("T", 100.f, 0.f, "P");
    host->storeTeleporter("a", teleporter(ball, PI, 2.f * PI, 0.f, "T", "P", here));
    host->storeTeleporter("b", teleporter(ball, PI, 2.f * PI, 0.f, "X", "Y", b2Vec2(5.f, 5.f)));
    take();
    host->update(STEP);
    EXPECT_EQ(std::vector<std::string>{"onObjectRemoved(ball)"}, take("onObjectRemoved"));
    EXPECT_EQ(nullptr, host->getGameObject("ball"));
    EXPECT_TRUE(host->getTeleporters().empty());
}

// Teleporters of an object under any key go with it; inherited copies carry the
// new name; storing under a key in use replaces the old one.
TEST_F(PortalTest, TeleportersDoNotOutliveTheirObject)
{
    testsupport::LogCapture log;
    ASSERT_EQ("", run("createCircle('ball', '', -5, 0, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 1, 0)\n"
                      "createCircle('half1', '', -5, 2, 0.25, 1, 0, 0, false, 0)\n"
                      "createCircle('half2', '', -5, 4, 0.25, 1, 0, 0, false, 0)"));
    host->storeTeleporter("ball_P_T", teleporter(host->getGameObject("ball"), PI, 2.f * PI, 0.f));
    host->storeTeleporter("ball_P_T", teleporter(host->getGameObject("ball"), PI, 2.f * PI, 0.f));
    ASSERT_EQ("", run("inheritTeleportation('ball_P_T', {'half1', 'nobody', 'half2'})\n"
                      "inheritTeleportation('none', {'half1'})"));
    EXPECT_TRUE(log.contains(2, "Object nobody not found")) << log.dump();
    std::vector<std::string> keys;
    for (const auto& [key, t] : host->getTeleporters())
        keys.push_back(key + "=" + t->getIdentifier());
    EXPECT_EQ((std::vector<std::string>{"ball_P_T=ball_P_T", "half1=half1_P_T", "half2=half2_P_T"}), keys);

    // ball also under a second key; its removal leaves neither.
    ASSERT_EQ("", run("inheritTeleportation('half1', {'ball'}) removeObject('ball') removeObject('half2')"));
    keys.clear();
    for (const auto& [key, t] : host->getTeleporters())
        keys.push_back(key);
    EXPECT_EQ(std::vector<std::string>{"half1"}, keys);
    frames(3);

    ASSERT_EQ("", run("setAngularDamping('half1', 0.75) setAngularDamping('ghost', 1)"));
    EXPECT_FLOAT_EQ(0.75f, host->getBody("half1")->GetAngularDamping());
    EXPECT_TRUE(log.contains(2, "Body ghost not found in GameLua::setAngularDamping")) << log.dump();
}

// A copy made from the teleporter that is removing its object for the ping-pong limit is
// a teleporter of its own object, and goes with that object.
TEST_F(PortalTest, ACopyFromARemovingTeleporterGoesWithItsObject)
{
    ASSERT_EQ("", run("createCircle('ball', '', 0, 0.001, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 5, 1)\n"
                      "createCircle('half', '', -5, 4, 0.25, 1, 0, 0, false, 0)\n"
                      "function onObjectRemoved(name) inheritTeleportation('a', {'half'}) end"));
    portal("T", 100.f, 0.f, "P");
    GameObject* ball = host->getGameObject("ball");
    // Ten passes from T so far: the next one from T is the eleventh.
    ball->lastPortal = "T";
    ball->portalPingPongCount = 10;
    host->storeTeleporter("a", teleporter(ball, PI, 2.f * PI, 0.f, "T", "P", b2Vec2(0.f, 0.001f)));
    host->update(STEP);
    ASSERT_EQ(nullptr, host->getGameObject("ball"));
    ASSERT_EQ(1u, host->getTeleporters().count("half"));
    EXPECT_EQ(host->getGameObject("half"), host->getTeleporters().at("half")->getObject());

    ASSERT_EQ("", run("removeObject('half')"));
    EXPECT_TRUE(host->getTeleporters().empty());
    frames(2);
}

// The script is told before the removal and may act on the object itself: the removal
// that follows takes the object the teleporter moved, never one made again under its name.
TEST_F(PortalTest, TheRemovalAtThePingPongLimitTakesOnlyItsOwnObject)
{
    struct Case
    {
        const char* what;
        const char* callback;
        bool ballRemains;
    } cases[] = {
        {"told", "", false},
        {"removed by the script", "removeObject(name)", false},
        {"made again by the script", "removeObject(name) createCircle(name, '', 7, 7, 0.25, 1, 0, 0, false, 0)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeHost();
        ASSERT_EQ("", run("createCircle('ball', '', 0, 0.001, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 5, 1)\n"
                          "function onObjectRemoved(name) " + std::string(c.callback) + " end"));
        portal("T", 100.f, 0.f, "P");
        GameObject* ball = host->getGameObject("ball");
        ball->lastPortal = "T";
        ball->portalPingPongCount = 10;
        host->storeTeleporter("a", teleporter(ball, PI, 2.f * PI, 0.f, "T", "P", b2Vec2(0.f, 0.001f)));
        host->update(STEP);
        ASSERT_EQ(c.ballRemains, host->getGameObject("ball") != nullptr);
        if (c.ballRemains) {
            EXPECT_EQ(b2Vec2(7.f, 7.f), host->getBody("ball")->GetPosition());
        }
        EXPECT_EQ(static_cast<int>(host->getGameObjects().size()), host->getWorld()->GetBodyCount());
        EXPECT_TRUE(host->getTeleporters().empty());
    }
}

// Box2D ends the contacts of a body that is removed, resized, made static or disabled
// for a teleport from inside that call. The script hears of the aborts there, and
// changes of the world are refused with a Lua error, as in the step.
TEST_F(PortalTest, CallbacksInsideBodyChangesCannotChangeTheWorld)
{
    const char* actions[] = {
        "loadLevel('/levels/one', '')",
        "removeObject('P')",
        "removeObject('ball')",
        "createBox('late', '', 9, 9, 1, 1, 1, 0, 0, true, false, 0)",
        "resizeCircle('ball', 0.1)",
        "setObjectParameter('P', 2, 1)",
        "setPosition('ball', 3, 3)",
        "createJoint({type = 2, name = 'weld', end1 = 'ball', end2 = 'T'})",
    };
    std::string callback = "refused = {} aborted = {} function objectTeleportationAborted(name)\n"
                           "  aborted[#aborted + 1] = name\n";
    for (const char* action : actions)
        callback += "  refused[#refused + 1] = _G.select(2, _G.pcall(function() " + std::string(action) + " end))\n";
    callback += "end";

    struct Case
    {
        const char* what;
        // Run after the frames that make the ball touch P; empty for the frames only.
        const char* trigger;
        bool ballRemains;
    } cases[] = {
        {"removed", "removeObject('ball')", false},
        {"resized", "resizeCircle('ball', 0.3)", true},
        {"made static", "setObjectParameter('ball', 2, 0)", true},
        {"disabled in a teleport", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeHost();
        portal("T", 10.f, PI, "P");
        if (*c.trigger) {
            portal("P", 0.f, 0.f, "T");
            // Moving away from P: its teleporter waits.
            ASSERT_EQ("", run("createCircle('ball', '', -0.6, 0, 0.25, 1, 0, 0, false, 0) setVelocity('ball', -3, 0)"));
        } else {
            // Into P, which hides the ball in transit, and away from Q on the same place:
            // disabling the ball at P ends the contact with Q and aborts Q's teleporter.
            portal("P", 0.f, 0.f, "T", ", delay = 0.2");
            portal("Q", 0.f, PI, "T");
            ASSERT_EQ("", run("createCircle('ball', '', -2, -0.18, 0.25, 1, 0, 0, false, 0) "
                              "setVelocity('ball', 6, 0.6)"));
        }
        ASSERT_EQ("", run(callback));
        if (*c.trigger) {
            frames(1);
            ASSERT_FALSE(host->getTeleporters().empty());
            EXPECT_EQ("", run(c.trigger));
        } else {
            for (int frame = 0; frame < 30 && host->getBody("ball")->IsEnabled(); ++frame)
                host->update(STEP);
            ASSERT_FALSE(host->getBody("ball")->IsEnabled()) << "never entered";
        }
        ASSERT_EQ("ball", eval("_G.table.concat(aborted, ' ')"));
        const lua::LuaTable refused = host->getTable("refused");
        for (int i = 1; i <= static_cast<int>(std::size(actions)); ++i)
            EXPECT_NE(std::string::npos, refused.getString(i).find("the physics world is ending contacts"))
                << actions[i - 1] << ": " << refused.getString(i);
        EXPECT_EQ(c.ballRemains, host->getGameObject("ball") != nullptr);
        EXPECT_NE(nullptr, host->getGameObject("P"));
        EXPECT_EQ(nullptr, host->getGameObject("late"));
        EXPECT_EQ(0, host->getWorld()->GetJointCount());
        EXPECT_EQ(static_cast<int>(host->getGameObjects().size()), host->getWorld()->GetBodyCount());
        frames(10);
    }
}

// A removal ends contacts as it destroys the body, after Box2D has freed the body's
// joints: the handler it reaches finds only records whose bodies and joints are still
// whole. A level's clearing, which destroys A and its joint jA first, tells no handler.
TEST_F(PortalTest, CallbacksInsideARemovalReachOnlyWholeRecords)
{
    const char* actions[] = {
        "setJointParameters({name = 'j', motor = true, motorSpeed = 1})",
        "checkJointLimits('j')",
        "setJointParameters({name = 'jA', motor = true, motorSpeed = 1})",
        "checkJointLimits('jA')",
        "return getSpeed('A')",
        "return getVelocity('A')",
        "return getWorldPoint('A', 1, 1)",
        "setVelocity('A', 1, 1)",
        "setSleeping('A', false)",
        "setFriction('A', 0.5)",
        "setFilterCategory('A', 2)",
    };
    std::string callback = "said = {} aborted = {} function objectTeleportationAborted(name)\n"
                           "  aborted[#aborted + 1] = name\n";
    for (const char* action : actions)
        callback += "  said[#said + 1] = (function(ok, e) return ok and 'true' or _G.tostring(e) end)"
                    "(_G.pcall(function() " + std::string(action) + " end))\n";
    callback += "end";
    const struct
    {
        const char* trigger;
        const char* aborted;
    } cases[] = {{"removeObject('ball')", "ball"}, {"loadLevel('/levels/one', '')", ""}};
    for (const auto& [trigger, aborted] : cases) {
        SCOPED_TRACE(trigger);
        makeHost();
        portal("T", 10.f, PI, "P");
        portal("P", 0.f, 0.f, "T");
        ASSERT_EQ("", run("createCircle('ball', '', -0.6, 0, 0.25, 1, 0, 0, false, 0) setVelocity('ball', -3, 0)\n"
                          "createBox('box', '', 0, 6, 1, 1, 1, 0.5, 0, true, false, 0)\n"
                          "createBox('A', '', 0, -6, 1, 1, 1, 0.5, 0, true, false, 0)\n"
                          "createJoint({name = 'j', type = 3, end1 = 'ball', end2 = 'box'})\n"
                          "createJoint({name = 'jA', type = 3, end1 = 'A', end2 = 'box'})"));
        ASSERT_EQ(2, host->getWorld()->GetJointCount());
        ASSERT_EQ("", run(callback));
        frames(1);
        ASSERT_EQ(1u, host->getTeleporters().count("ball_P_T"));
        EXPECT_EQ("", run(trigger));
        ASSERT_EQ(aborted, eval("_G.table.concat(aborted, ' ')"));
        // Each call did its work or was refused by name.
        for (int i = 1; i <= static_cast<int>(std::size(actions)); ++i) {
            std::string function = actions[i - 1];
            function = function.substr(function.rfind(' ', function.find('(')) + 1);
            function = function.substr(0, function.find('('));
            const std::string said = eval("_G.tostring(said[" + std::to_string(i) + "])");
            const bool ran = said == "true" || (*aborted == '\0' && said == "nil");
            EXPECT_TRUE(ran || said.find(function + ": ") != std::string::npos) << actions[i - 1] << ": " << said;
        }
        EXPECT_EQ(static_cast<int>(host->getJoints().size()), host->getWorld()->GetJointCount());
        EXPECT_EQ(static_cast<int>(host->getGameObjects().size()), host->getWorld()->GetBodyCount());
        frames(3);
    }
}

// Effects play by direction: "in" on entry, "out" on exit, "both" on both.
TEST_F(PortalTest, SoundEffectsByDirection)
{
    ASSERT_EQ("", run("_G.res.createAudioOutput(2, 16, 8000)\n"
                      "createCircle('ball', '', 0, 0.001, 0.25, 1, 0, 0, false, 0) setVelocity('ball', 5, 1)"));
    game::Resources& resources = res->getResources();
    ASSERT_TRUE(resources.getAudioOutput()->startOutput());
    const std::vector<short> silence(8000, 0);
    for (const char* id : {"whoosh", "pop", "ding", "never"})
        resources.createAudio(id, silence.data(), static_cast<int>(silence.size() * sizeof(short)),
                              audio::AudioConfiguration{1, 16, 8000});
    ASSERT_EQ("", run("effects = { { direction = 'in', type = 'sound', id = 'whoosh' },\n"
                      "  { direction = 'out', type = 'sound', id = { 'pop' }, volume = 0.5 },\n"
                      "  { direction = 'both', type = 'sound', id = 'ding' },\n"
                      "  { direction = 'sideways', type = 'sound', id = 'never' } }"));
    PortalObjectTeleporter t(host->getGameObject("ball"), b2Vec2(0.f, 0.001f), 0.f, 0.f, "P", b2Vec2(-0.3f, 0.f),
                             b2Vec2(0.f, 0.f), PI, "T", b2Vec2(10.f, 0.f), 2.f * PI, 0.f, &resources,
                             host->getParticles(), 30.f, host->getTable("effects"), host.get());
    struct Case
    {
        bool entering;
        std::vector<std::string> playing;
    } cases[] = {{true, {"whoosh", "ding"}}, {false, {"pop", "ding"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entering);
        resources.stopAllAudio();
        t.playEffects(c.entering);
        std::vector<std::string> playing;
        for (const char* id : {"whoosh", "pop", "ding", "never"})
            if (resources.isAudioPlaying(id))
                playing.push_back(id);
        EXPECT_EQ(c.playing, playing);
    }
}

// Particle effects: one in-game particle at the portal (entry or target) or at the
// body, in world units, started at the portal's angle where asked.
TEST_F(PortalTest, ParticleEffectsAtThePortalOrTheBody)
{
    ASSERT_EQ("", run("createCircle('ball', '', 2, 1, 0.25, 1, 0, 0, false, 0)\n"
                      "particleTable = { particles = { spark = { lifeTime = 10, emitter_box = {}, sprites = {},\n"
                      "  randomizeBirthPosition = false } } }\n"
                      "effects = { { direction = 'in', type = 'particle', id = 'spark', positionFromPortal = true,\n"
                      "    rotationFromPortal = true },\n"
                      "  { direction = 'out', type = 'particle', id = { 'spark' }, positionFromPortal = true },\n"
                      "  { direction = 'both', type = 'particle', id = 'spark' } }"));
    Particles* particles = host->getParticles();
    PortalObjectTeleporter t(host->getGameObject("ball"), b2Vec2(0.f, 0.f), 0.f, 0.f, "P", b2Vec2(-0.3f, 0.f),
                             b2Vec2(-1.f, 0.5f), 0.5f * PI, "T", b2Vec2(10.f, 4.f), 0.25f * PI, 0.f,
                             &res->getResources(), particles, 30.f, host->getTable("effects"), host.get());
    struct Expected
    {
        float x, y, angle;
    };
    struct Case
    {
        bool entering;
        std::vector<Expected> particles;
    } cases[] = {
        {true, {{-30.f, 15.f, 0.5f * PI}, {60.f, 30.f, 0.f}}},
        {false, {{300.f, 120.f, 0.f}, {60.f, 30.f, 0.f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entering);
        particles->clearAll();
        t.playEffects(c.entering);
        const auto& list = particles->getIngameParticles();
        ASSERT_EQ(c.particles.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_FLOAT_EQ(c.particles[i].x, list[i].x) << i;
            EXPECT_FLOAT_EQ(c.particles[i].y, list[i].y) << i;
            EXPECT_NEAR(c.particles[i].angle, list[i].angle, 1e-5f) << i;
        }
        EXPECT_TRUE(particles->getMenuParticles().empty());
    }
}

// Before the steps the pass drops the joints of a teleporter's object; the plain
// teleporter then moves it at once: drawn pose, both stored transforms and body.
TEST_F(PortalTest, ThePassDropsJointsThenMovesTheObject)
{
    ASSERT_EQ("", run("createBox('crate', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                      "createBox('post', '', 0, 3, 1, 1, 0, 0, 0, true, false, 0)\n"
                      "objects.joints.rope = {} createJoint({type = 1, name = 'rope', end1 = 'crate', end2 = 'post'})"));
    ASSERT_EQ(1, host->getWorld()->GetJointCount());
    GameObject* crate = host->getGameObject("crate");
    host->storeTeleporter("crate", std::make_unique<ObjectTeleporter>("crate", crate, b2Vec2(5.f, -1.f),
                                                                      b2Vec2(2.f, 0.f), 0.5f));
    // Under the step time: the pass runs, no step does.
    host->update(0.01f);
    EXPECT_EQ(0, host->getWorld()->GetJointCount());
    EXPECT_TRUE(host->getJoints().empty());
    EXPECT_TRUE(host->getTable("objects").getTable("joints").isNil("rope"));
    EXPECT_TRUE(host->getTeleporters().empty());
    EXPECT_EQ(b2Vec2(5.f, -1.f), crate->body->GetPosition());
    EXPECT_FLOAT_EQ(0.5f, crate->body->GetAngle());
    EXPECT_EQ(b2Vec2(2.f, 0.f), crate->body->GetLinearVelocity());
    for (const GameObject::TransformData& slot : crate->transformSlots) {
        EXPECT_EQ(5.f, slot.x);
        EXPECT_EQ(-1.f, slot.y);
    }
    EXPECT_EQ(5.f, crate->drawX);
}

} // namespace
