#include "core/GameLua.h"
#include "core/GameApp.h"
#include "core/GameLuaKeys.h"
#include "physics/GameObject.h"
#include "drawing/Particles.h"
#include "physics/PhysicsRange.h"

#include "audio/AudioOutput.h"
#include "framework/App.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "lang/Math.h"
#include "lua/LuaCallScope.h"
#include "lua/LuaTableView.h"
#include "pf/Accelerometer.h"
#include "pf/LocalNotifications.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr float PHYSICS_STEP = 1.0f / 30.0f;
// While more than this is pending after a step, the step stores no transform.
constexpr float EXTRA_STEP_THRESHOLD = 0.06666667f;
// The physics time of one frame at most, the rest dropped: a huge speed factor would keep
// the frame stepping without end, and the time of frames whose steps raised would come
// all at once. A frame of ordinary time runs as it is.
constexpr float MAX_FRAME_PHYSICS_TIME = 1.f;
constexpr float TWO_PI = 2.f * lang::Math::PI;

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
    scriptSafeToQuit = getBoolean("g_safeToQuit");
    setNumber("g_updatedScreenWidth", static_cast<float>(context->width()));
    setNumber("g_updatedScreenHeight", static_cast<float>(context->height()));
    followZoom();
    particlesDrawnInAdvance = false;
    updateTouches();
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
        gr::RenderState2D& rs = context->getRenderState2D();
        rs.translation = math::float2(0.f, 0.f);
        rs.scale = math::float2(1.f, 1.f);
        particles->draw(context, worldScale, topLeft, true);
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
    if (zoom != reference)
        setNumber("zoomLevel", getNumber("zoomLevel") + (zoom - reference) * 0.5f);
}

void GameLua::updateTouches()
{
    const float ox = isNumber("g_touchesOffsetX") ? getNumber("g_touchesOffsetX") : 0.f;
    const float oy = isNumber("g_touchesOffsetY") ? getNumber("g_touchesOffsetY") : 0.f;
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
    const float asked = isNumber("physicsSpeedFactor") ? dt * getNumber("physicsSpeedFactor") : dt;
    // A time that is not finite counts as none, and a negative one too: it would hold the
    // steps back for as many frames as it takes to pay it off.
    const float physicsTime = std::isfinite(asked) ? std::clamp(asked, 0.f, MAX_FRAME_PHYSICS_TIME) : 0.f;
    updateTeleporters(physicsTime);
    // Also what frames whose steps raised left owed is held to a frame's time.
    physicsAccumulator = std::min(physicsAccumulator + physicsTime, MAX_FRAME_PHYSICS_TIME);
    while (physicsAccumulator >= PHYSICS_STEP) {
        // Spent before the script runs: a step that raises still uses up its time.
        physicsAccumulator -= PHYSICS_STEP;
        call("applyForcesAtPhysicsStep");
        {
            lua::LuaTableView entry(m_state);
            for (GameObject* object : orderedObjects()) {
                if (!object->usesForceAdders)
                    continue;
                entry.rebind(object->luaEntry);
                updateFriction(*object, entry);
                updateForceAdder(*object, entry, PHYSICS_STEP);
            }
        }
        // The water takes the frame's physics time on every step.
        updateWater(physicsTime);
        call("updatePhysicsStep", PHYSICS_STEP);
        world->Step(PHYSICS_STEP, 10, 10);
        createGlueJoints();
        rethrowContactFailure();
        world->ClearForces();
        call("removeBlocks");
        for (GameObject* object : velocityCarryObjects) {
            if (!object->hasPendingVelocity)
                continue;
            object->hasPendingVelocity = false;
            if (object->body->GetType() != b2_staticBody)
                object->body->SetLinearVelocity(
                    PhysicsRange::check("update", "the velocity a break left", object->pendingVelocity,
                                        PhysicsRange::SPEED));
        }
        if (physicsAccumulator > EXTRA_STEP_THRESHOLD) {
            // A frame catching up still lays dots along the steps between.
            addTrajectoryPositionsForZazuv(lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getBodyPosition));
            continue;
        }
        transformSlot = 1 - transformSlot;
        for (GameObject* object : orderedObjects()) {
            b2Body* body = object->body;
            if (!body->IsAwake())
                continue;
            const b2Transform& xf = body->GetTransform();
            object->storedSine = xf.q.s;
            object->storedCosine = xf.q.c;
            object->storedAngle = xf.q.GetAngle();
            object->transformSlots[transformSlot] = GameObject::TransformData{xf.p.x, xf.p.y, object->storedAngle};
            if (object->colliderType == 3 && body->GetMass() != 0.f)
                body->SetBullet(true);
        }
    }
    world->ClearForces();
    call("clearLuaForceFunctions");
    interpolate(physicsTime);
    addTrajectoryPositionsForZazuv(
        lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getLastPositionFromTransformData));
    addTrajectoryPositionsForZazuv(
        lang::FastDelegate1<GameObject*, b2Vec2>(this, &GameLua::getCurrentInterpolatedPosition));
    reportObjects(dt);
    updateJointAnchors();
}

void GameLua::interpolate(float physicsTime)
{
    const float alpha = physicsAccumulator / PHYSICS_STEP;
    for (GameObject* object : orderedObjects()) {
        if (object->body->IsAwake()) {
            const GameObject::TransformData& c = object->transformSlots[transformSlot];
            const GameObject::TransformData& p = object->transformSlots[1 - transformSlot];
            object->drawX = alpha * c.x + (1.f - alpha) * p.x;
            object->drawY = alpha * c.y + (1.f - alpha) * p.y;
            object->drawAngle = blendAngle(alpha, c.angle, p.angle);
        }
        if (object->doomed) {
            object->doomTimer -= physicsTime;
            if (object->doomTimer <= 0.f) {
                // The level tables exist once a level is loaded.
                object->luaEntry.setNumber("strength", 0.f);
                if (isTable("deadBlocks"))
                    getTable("deadBlocks").setTable(object->name, object->luaEntry);
                object->doomed = false;
            }
        }
    }
}

namespace {

// The angle of the body's rotation; the one stored with its last transform while the
// rotation is still that one.
float bodyAngle(const GameObject& object)
{
    const b2Rot& q = object.body->GetTransform().q;
    return q.s == object.storedSine && q.c == object.storedCosine ? object.storedAngle : q.GetAngle();
}

// Whether the exemption table holds a boolean under the text of the entry's
// "definition", read as LuaTable::getString reads it.
bool isExempt(lua::LuaState* state, const lua::LuaTableView& exempt, const lua::LuaTableView& entry,
              const lua::LuaTable& table, const lua::LuaKey& definition)
{
    lua_State* lua = state->getLuaState();
    entry.push(definition);
    size_t length = 0;
    const char* text = lua_type(lua, -1) == LUA_TSTRING ? lua_tolstring(lua, -1, &length) : nullptr;
    // A string without a zero byte is its own text; any other value goes the long way.
    if (!text || std::strlen(text) != length) {
        lua_settop(lua, -2);
        return exempt.table().isBoolean(table.getString("definition"));
    }
    lua_rawget(lua, exempt.index());
    const bool found = lua_type(lua, -1) == LUA_TBOOLEAN;
    lua_settop(lua, -2);
    return found;
}

} // namespace

void GameLua::forgetWalked(const GameObject* object)
{
    if (object == walkedObject) {
        walkedName = object->name;
        walkedObject = nullptr;
    }
}

const std::vector<GameObject*>& GameLua::orderedObjects()
{
    if (orderIsStale()) {
        objectOrder.clear();
        for (const auto& [name, object] : gameObjects)
            objectOrder.push_back(object.get());
        orderRemovals = objectRemovals;
        orderCreations = objectCreations;
        orderBuilt = true;
    }
    return objectOrder;
}

bool GameLua::madeSince(const GameObject* object, uint64_t creations) const
{
    // Until the order is made again, it holds no object made since.
    return orderCreations != creations && object->creation > creations;
}

size_t GameLua::orderAfter(const std::string& name)
{
    const std::vector<GameObject*>& order = orderedObjects();
    const auto at = std::upper_bound(order.begin(), order.end(), name,
                                     [](const std::string& n, const GameObject* o) { return n < o->name; });
    return static_cast<size_t>(at - order.begin());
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
    lua_State* lua = m_state->getLuaState();
    lua::LuaCallScope calls(m_state);
    const lua::LuaTableView self(m_state, *this);
    const lua::LuaTableView objects(m_state, objectsTable);
    const lua::LuaKeySlot function(lua, keys->updateObjectProperties);
    // Bound to an object's entry when first read.
    lua::LuaTableView entry(m_state);
    orderedObjects();
    const uint64_t creations = objectCreations;
    for (size_t i = 0; i < objectOrder.size();) {
        GameObject* object = objectOrder[i];
        // Made by the script meanwhile: reported from the next frame on.
        if (madeSince(object, creations)) {
            ++i;
            continue;
        }
        b2Body* body = object->body;
        // Whether an object moves only adds to moving: once that holds, the reads that
        // decide it for the others are left out.
        const bool decided = moving;
        bool bound = false;
        const auto readEntry = [&]() -> const lua::LuaTableView& {
            if (!bound) {
                entry.rebind(object->luaEntry);
                bound = true;
            }
            return entry;
        };
        bool objectMoving = !decided && object->colliderType == 3 &&
                            (readEntry().type(keys->pinkTimer) != LUA_TNIL ||
                             readEntry().type(keys->bombTimer) != LUA_TNIL ||
                             readEntry().type(keys->shootDelayTimer) != LUA_TNIL);
        bool considered = true;
        if (body->IsAwake() || object->wasAwake) {
            const float mass = body->GetMass();
            const bool outOfLevel = mass > 0.f && (object->drawY > 20.f || object->drawX < levelLimitLeft ||
                                                   object->drawX > levelLimitRight);
            const b2Vec2 v = body->GetLinearVelocity();
            self.push(function);
            object->nameKey.push(lua);
            lua_pushnumber(lua, object->drawX);
            lua_pushnumber(lua, object->drawY);
            lua_pushnumber(lua, v.x);
            lua_pushnumber(lua, v.y);
            lua_pushnumber(lua, bodyAngle(*object));
            lua_pushboolean(lua, !body->IsAwake());
            lua_pushboolean(lua, outOfLevel);
            // Removed, or removed and made again under its name: the walk goes on after it.
            if (!scriptAbout(object, [&] { calls.call(8, 0); })) {
                i = orderAfter(walkedName);
                continue;
            }
            const float s = v.x * v.x + v.y * v.y;
            const bool hasJoints = body->GetJointList() != nullptr;
            if (s > 0.0005f && object->colliderType != 3 && !hasJoints)
                aboveTolerance = true;
            if (!decided && !objectMoving &&
                (s > 9.f || (std::fabs(body->GetAngularVelocity()) > 0.1f && !hasJoints) ||
                 readEntry().isTrue(keys->inBubble)))
                objectMoving = true;
            if (object->colliderType != 3 && object->shapeType == GameObject::SHAPE_CIRCLE &&
                !object->rollingSound.empty()) {
                const float rolling =
                    std::min(1.f, std::fabs(body->GetAngularVelocity()) * object->radius / 400.f * mass);
                float& volume = rollingSounds[object->rollingSound];
                volume = std::max(volume, rolling);
            }
            awake = true;
        } else {
            considered = objectMoving;
        }
        if (considered && objectMoving) {
            // Bound first: a rebind would cut the view below it.
            const lua::LuaTableView& e = readEntry();
            const lua::LuaTableView exempt(objects, keys->doNotConsiderAsMovingObjects);
            if (exempt.isTable() && isExempt(m_state, exempt, e, object->luaEntry, keys->definition))
                objectMoving = false;
        }
        moving = moving || objectMoving;
        if (object->colliderType == 5) {
            object->passThroughAngle = std::fmod(dt * 1.2f + object->passThroughAngle, TWO_PI);
            if (object->passThroughTime >= 0.f)
                object->passThroughTime -= dt;
        }
        object->wasAwake = body->IsAwake();
        // Objects the script made or removed meanwhile: the walk goes on after this one.
        i = orderIsStale() ? orderAfter(object->name) : i + 1;
    }
    setBoolean("hasMovingObjects", moving);
    setBoolean("hasAwakeObjects", awake);
    setBoolean("hasMovingObjectsAboveTolerance", aboveTolerance);
}

void GameLua::updateJointAnchors()
{
    if (joints.empty())
        return;
    const lua::LuaTableView objects(m_state, objectsTable);
    const lua::LuaTableView tables(objects, keys->joints);
    if (!tables.isTable())
        return;
    for (const jointData& record : joints) {
        if (record.coordType == 2)
            continue;
        lua::LuaTableView t(tables, record.nameKey);
        if (!t.isTable())
            continue;
        const b2Vec2 a = record.joint->GetAnchorA();
        const b2Vec2 b = record.joint->GetAnchorB();
        t.setNumber(keys->x1, a.x);
        t.setNumber(keys->y1, a.y);
        t.setNumber(keys->x2, b.x);
        t.setNumber(keys->y2, b.y);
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
    rollingSounds.clear();
}
