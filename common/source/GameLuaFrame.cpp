/*
 * Runs one frame of the game: it refreshes the values the script reads, advances the physics,
 * calls the script's update and then moves the particles. Physics runs in fixed steps paid for
 * from an accumulator, and the time left over blends an object's two stored transforms into its
 * draw position. reportObjects then passes those positions to the script and gathers the rolling
 * volumes that playRollingSounds uses up in the same frame. Script callbacks may remove objects,
 * so the order of calls and the way objects are walked both matter.
 */
#include "GameLua.h"
#include "GameApp.h"
#include "GameObject.h"
#include "Particles.h"

#include "audio/AudioOutput.h"
#include "framework/App.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "lang/Math.h"
#include "pf/Accelerometer.h"
#include "pf/LocalNotifications.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr float PHYSICS_STEP = 1.0f / 30.0f;
// While more than this is pending after a step, the step stores no transform.
constexpr float EXTRA_STEP_THRESHOLD = 0.06666667f;
constexpr float TWO_PI = 2.f * lang::Math::PI;

// Blends along the shorter way round. With current 3.0, previous -3.0 and alpha 0.5, previous
// becomes about 3.28 and the result about 3.14 instead of 0. One shift is enough because Box2D's
// rotation angles lie between -PI and PI.
float blendAngle(float alpha, float current, float previous)
{
    if (std::fabs(current - previous) >= lang::Math::PI)
        previous += current > previous ? TWO_PI : -TWO_PI;
    return alpha * current + (1.f - alpha) * previous;
}

} // namespace

void GameLua::update(float dt)
{
    restartAudio();
    checkURLCallbacks();
    localNotifications->checkForNotifications();
    // Read before the script's update, so a change made there takes effect in the next frame.
    scriptSafeToQuit = getBoolean("g_safeToQuit");
    setNumber("g_updatedScreenWidth", static_cast<float>(context->width()));
    setNumber("g_updatedScreenHeight", static_cast<float>(context->height()));
    followZoom();
    particlesDrawnInAdvance = false;
    updateTouches();
    // A low-pass filter that keeps four fifths of the old value: a reading that jumps from 0 to 1
    // gives 0.2, 0.36, 0.488 on successive frames.
    if (accelerometerActive)
        filteredTiltX = 0.2f * accelerometer->getDataFiltered().x + 0.8f * filteredTiltX;
    levelTime += dt;
    if (physicsEnabled)
        updatePhysics(dt);
    playRollingSounds();
    call("update", dt, dt);
    if (physicsEnabled)
        scrollTheme(dt);
    // What the script drew shows the last update's positions; the menu list, unless the
    // script drew it, is drawn on top once it has moved.
    if (physicsEnabled) {
        particles->update(dt, false);
        particles->updateLevelParticles(dt);
    }
    particles->update(dt, true);
    if (!particlesDrawnInAdvance) {
        // Clears whatever translation and scale the script's drawing left behind, so that the menu
        // list is not moved or scaled by them.
        gr::RenderState2D& rs = context->getRenderState2D();
        rs.translation = math::float2(0.f, 0.f);
        rs.scale = math::float2(1.f, 1.f);
        particles->draw(context, true);
    }
    updateCloudObjects();
}

// A stopped output starts again once the application's audio is on and the
// player's settings allow sound.
void GameLua::restartAudio()
{
    const GameApp* game = dynamic_cast<const GameApp*>(app);
    if (!game || !game->isAudioActive() || !isTable("settings"))
        return;
    const lua::LuaTable settings = getTable("settings");
    // A missing or non-boolean audioEnabled counts as off.
    if (!settings.isBoolean("audioEnabled") || !settings.getBoolean("audioEnabled"))
        return;
    audio::AudioOutput* output = resources->getAudioOutput();
    if (output && !output->isStarted())
        resources->startAudioOutput();
}

// The script's zoom follows half of the application's change from its reference.
void GameLua::followZoom()
{
    const GameApp* game = dynamic_cast<const GameApp*>(app);
    if (!game)
        return;
    setBoolean("zooming", game->isZooming());
    const float zoom = game->getZoom();
    const float reference = game->getReferenceZoom();
    // The offset is added on every call in which the two differ: 1.2 against a reference of 1.0
    // adds 0.1 to zoomLevel.
    if (zoom != reference)
        setNumber("zoomLevel", getNumber("zoomLevel") + (zoom - reference) * 0.5f);
}

void GameLua::updateTouches()
{
    const float ox = isNumber("g_touchesOffsetX") ? getNumber("g_touchesOffsetX") : 0.f;
    const float oy = isNumber("g_touchesOffsetY") ? getNumber("g_touchesOffsetY") : 0.f;
    // The table is built anew each frame, so touches that have ended drop out. Keys are the touch
    // ids as decimal strings.
    lua::LuaTable touches(m_state);
    for (const framework::TouchEvent& touch : app->touches()) {
        char key[16];
        const auto end = std::to_chars(key, key + sizeof key, touch.id).ptr;
        lua::LuaTable point(m_state);
        point.setNumber("x", static_cast<float>(touch.x) + ox);
        point.setNumber("y", static_cast<float>(touch.y) + oy);
        touches.setTable(std::string(key, end), point);
    }
    setTable("touches", touches);
    setNumber("touchcount", static_cast<float>(app->touches().size()));
}

void GameLua::updatePhysics(float dt)
{
    const float physicsTime = isNumber("physicsSpeedFactor") ? dt * getNumber("physicsSpeedFactor") : dt;
    updateTeleporters(std::isfinite(physicsTime) ? physicsTime : 0.f);
    // An infinite time would never drain.
    if (std::isfinite(physicsTime))
        physicsAccumulator += physicsTime;
    // With nothing pending, a physics time of 0.05 runs one step and carries about 0.0167 over to
    // the next frame.
    while (physicsAccumulator >= PHYSICS_STEP) {
        call("applyForcesAtPhysicsStep");
        for (const auto& [name, object] : gameObjects) {
            if (!object->usesForceAdders)
                continue;
            updateFriction(*object, PHYSICS_STEP);
            updateForceAdder(*object, PHYSICS_STEP);
        }
        // The water takes the frame's physics time on every step.
        updateWater(std::isfinite(physicsTime) ? physicsTime : 0.f);
        call("updatePhysicsStep", PHYSICS_STEP);
        world->Step(PHYSICS_STEP, 10, 10);
        physicsAccumulator -= PHYSICS_STEP;
        // Box2D locks the world during Step, so joints and bodies can be created or destroyed only
        // after it returns. That is why the glue joints and the script's removeBlocks come here.
        createGlueJoints();
        rethrowContactFailure();
        world->ClearForces();
        call("removeBlocks");
        for (GameObject* object : velocityCarryObjects) {
            if (!object->hasPendingVelocity)
                continue;
            if (object->body->GetType() != b2_staticBody)
                object->body->SetLinearVelocity(object->pendingVelocity);
            // Cleared for static bodies as well, so a velocity they could not take is not applied
            // in a later step.
            object->hasPendingVelocity = false;
        }
        // With 0.19 pending, five steps run; the first three leave more than the threshold and
        // store nothing, and the last two fill both slots. Interpolation thus spans neighbouring
        // steps even after a long frame.
        if (physicsAccumulator > EXTRA_STEP_THRESHOLD) {
            // A frame catching up still lays dots along the steps between.
            addTrajectoryPositionsForZazuv(lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getBodyPosition));
            continue;
        }
        // After the flip transformSlot names the newest transform and the other slot the one
        // before it, which interpolate relies on.
        transformSlot = 1 - transformSlot;
        for (const auto& [name, object] : gameObjects) {
            b2Body* body = object->body;
            if (!body->IsAwake())
                continue;
            const b2Transform& xf = body->GetTransform();
            object->transformSlots[transformSlot] = GameObject::TransformData{xf.p.x, xf.p.y, xf.q.GetAngle()};
            // Box2D also sweeps a bullet against other moving bodies, so a fast one does not jump
            // through them.
            if (object->colliderType == 3 && body->GetMass() != 0.f)
                body->SetBullet(true);
        }
    }
    // Runs even when no step was due, so forces added since the last step do not pile up until the
    // next.
    world->ClearForces();
    call("clearLuaForceFunctions");
    interpolate(std::isfinite(physicsTime) ? physicsTime : 0.f);
    addTrajectoryPositionsForZazuv(
        lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getLastPositionFromTransformData));
    addTrajectoryPositionsForZazuv(
        lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getCurrentInterpolatedPosition));
    // Must follow interpolate, since it reports drawX and drawY and tests them against the level
    // limits.
    reportObjects(dt);
    updateJointAnchors();
}

void GameLua::interpolate(float physicsTime)
{
    // The loop leaves less than one step, so alpha stays below 1: a remainder of 0.0167 gives 0.5,
    // halfway between the two slots. Sleeping bodies keep the position they were last drawn at.
    const float alpha = physicsAccumulator / PHYSICS_STEP;
    for (const auto& [name, object] : gameObjects) {
        if (object->body->IsAwake()) {
            const GameObject::TransformData& c = object->transformSlots[transformSlot];
            const GameObject::TransformData& p = object->transformSlots[1 - transformSlot];
            object->drawX = alpha * c.x + (1.f - alpha) * p.x;
            object->drawY = alpha * c.y + (1.f - alpha) * p.y;
            object->drawAngle = blendAngle(alpha, c.angle, p.angle);
        }
        if (object->doomed) {
            // Counts physics time, so physicsSpeedFactor also stretches or shortens the delay.
            // Clearing doomed below makes the expiry happen once.
            object->doomTimer -= physicsTime;
            if (object->doomTimer <= 0.f) {
                // The level tables exist once a level is loaded.
                object->luaEntry.setNumber("strength", 0.f);
                if (isTable("deadBlocks"))
                    getTable("deadBlocks").setTable(name, object->luaEntry);
                object->doomed = false;
            }
        }
    }
}

// The script may remove objects while it is told about them: the walk goes on after
// the name it was at.
void GameLua::reportObjects(float dt)
{
    if (gameObjects.empty()) {
        setBoolean("hasMovingObjects", false);
        setBoolean("hasAwakeObjects", false);
        setBoolean("hasMovingObjectsAboveTolerance", false);
        return;
    }
    for (auto& [name, volume] : rollingSounds)
        volume = 0.f;
    bool moving = false;
    bool awake = false;
    bool aboveTolerance = false;
    for (auto it = gameObjects.begin(); it != gameObjects.end();) {
        GameObject* object = it->second.get();
        b2Body* body = object->body;
        const lua::LuaTable& entry = object->luaEntry;
        // Type 3 objects count as moving while one of these timers is set, even when their body
        // sleeps.
        bool objectMoving = object->colliderType == 3 &&
                            (!entry.isNil("pinkTimer") || !entry.isNil("bombTimer") || !entry.isNil("shootDelayTimer"));
        bool considered = true;
        // wasAwake lets a body that has just fallen asleep through once more. The script learns of
        // the sleep, and since Box2D zeroes the velocities, its rolling sound gets volume 0 and
        // stops unless another object still rolls with it.
        if (body->IsAwake() || object->wasAwake) {
            const float mass = body->GetMass();
            // Bodies without mass are never out of the level, and there is no limit towards
            // smaller y.
            const bool outOfLevel = mass > 0.f && (object->drawY > 20.f || object->drawX < levelLimitLeft ||
                                                   object->drawX > levelLimitRight);
            const b2Vec2 v = body->GetLinearVelocity();
            reportedName = it->first;
            const unsigned removalsBefore = objectRemovals;
            call("updateObjectProperties", reportedName, object->drawX, object->drawY, v.x, v.y,
                 body->GetTransform().q.GetAngle(), !body->IsAwake(), outOfLevel);
            // If the script removed this very object, then object, body, entry and the iterator
            // are all dead and must not be touched. The copied name finds the way on: with "b"
            // gone from a, b, c, upper_bound gives "c".
            if (removalsBefore != objectRemovals && !gameObjects.count(reportedName)) {
                it = gameObjects.upper_bound(reportedName);
                continue;
            }
            // This is the squared speed, so the limits 0.0005 and 9 below stand for speeds of
            // about 0.022 and 3.
            const float s = v.x * v.x + v.y * v.y;
            const bool hasJoints = body->GetJointList() != nullptr;
            if (s > 0.0005f && object->colliderType != 3 && !hasJoints)
                aboveTolerance = true;
            if (s > 9.f || (std::fabs(body->GetAngularVelocity()) > 0.1f && !hasJoints) ||
                (entry.isBoolean("inBubble") && entry.getBoolean("inBubble")))
                objectMoving = true;
            if (object->colliderType != 3 && object->shapeType == GameObject::SHAPE_CIRCLE &&
                !object->rollingSound.empty()) {
                // An angular velocity of 10 with radius 2 and mass 4 gives 10 * 2 / 400 * 4 = 0.2.
                const float rolling =
                    std::min(1.f, std::fabs(body->GetAngularVelocity()) * object->radius / 400.f * mass);
                // A new entry starts at 0, and objects sharing a sound give it the loudest volume,
                // not the sum.
                float& volume = rollingSounds[object->rollingSound];
                volume = std::max(volume, rolling);
            }
            awake = true;
        } else {
            considered = objectMoving;
        }
        // Only the type is tested, so a definition listed with false is exempt too.
        if (considered && objectMoving && objectsTable.isTable("doNotConsiderAsMovingObjects") &&
            objectsTable.getTable("doNotConsiderAsMovingObjects").isBoolean(entry.getString("definition")))
            objectMoving = false;
        moving = moving || objectMoving;
        if (object->colliderType == 5) {
            object->passThroughAngle = std::fmod(dt * 1.2f + object->passThroughAngle, TWO_PI);
            if (object->passThroughTime >= 0.f)
                object->passThroughTime -= dt;
        }
        // Read after the callback, so a body the script has just woken counts as awake.
        object->wasAwake = body->IsAwake();
        ++it;
    }
    setBoolean("hasMovingObjects", moving);
    setBoolean("hasAwakeObjects", awake);
    setBoolean("hasMovingObjectsAboveTolerance", aboveTolerance);
}

void GameLua::updateJointAnchors()
{
    if (joints.empty() || !objectsTable.isTable("joints"))
        return;
    const lua::LuaTable tables = objectsTable.getTable("joints");
    for (const jointData& record : joints) {
        // Skipped joints keep the coordinates in their tables; the others get the current world
        // anchors.
        if (record.coordType == 2 || !tables.isTable(record.name))
            continue;
        lua::LuaTable t = tables.getTable(record.name);
        const b2Vec2 a = record.joint->GetAnchorA();
        const b2Vec2 b = record.joint->GetAnchorB();
        t.setNumber("x1", a.x);
        t.setNumber("y1", a.y);
        t.setNumber("x2", b.x);
        t.setNumber("y2", b.y);
    }
}

void GameLua::playRollingSounds()
{
    for (const auto& [name, volume] : rollingSounds) {
        if (name.empty())
            continue;
        if (volume > 0.f) {
            audio::AudioOutput* output = resources->getAudioOutput();
            if (resources->isAudioPlaying(name) && output)
                output->setClipVolume(resources->getAudioClip(name), volume);
            else
                resources->playAudio(name, volume, true, 2);
        } else {
            resources->stopAudio(name);
        }
    }
    // With physics off reportObjects does not run, so volumes kept here would be applied again
    // every frame.
    rollingSounds.clear();
}
