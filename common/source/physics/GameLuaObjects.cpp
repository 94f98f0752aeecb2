/*
 * Creates, changes, queries and removes the named physics objects of a level for Lua scripts. Each
 * object is a GameObject record owned by gameObjects; it points to a Box2D body, whose fixture
 * points back to it, and has an entry in the Lua table objects.world. Creators check their
 * arguments and the mass, then pass through admitObject and finishObject; removeObject undoes
 * this, joints first. Creation, removal, resizing and placement call requireUnlockedWorld before
 * they touch Box2D. Setters and getters look the name up and do nothing, or answer zero, when it
 * is unknown.
 */
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "physics/PhysicsRange.h"
#include "physics/QueryCallback.h"

#include "game/Resources.h"
#include "lang/Exception.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaRawMethodDispatcher.h"
#include "lua/LuaState.h"
#include "math/RandomUtil.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Only logs; the caller decides how to go on. The function name is passed in because __LINE__ here
// is the same for all callers.
void refuse(const char* function, const std::string& name, const char* why)
{
    lang::log::log("GameLua", __FILE__, function, __LINE__, 1, "%s refused for %s: %s", function, name.c_str(), why);
}

// Mirrors the hull that b2PolygonShape::Set builds, whose degenerate cases end the
// process in this Box2D: too few or too many points, welded points, no area.
bool isValidPolygon(const std::vector<b2Vec2>& vertices)
{
    const size_t count = vertices.size();
    // Tests the raw count, which also keeps ps within its bounds: nine points are refused even if
    // two of them coincide.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    int32 n = 0;
    for (const b2Vec2& v : vertices) {
        // NaN makes the comparisons below false, so it has to be caught here.
        if (!v.IsValid())
            return false;
        bool unique = true;
        // Points nearer than half the slop count as one. With b2_linearSlop at 0.005 the limit is
        // 0.0025, so (0, 0) and (0.002, 0) merge.
        for (int32 j = 0; j < n; ++j)
            if (b2DistanceSquared(v, ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))
                unique = false;
        if (unique)
            ps[n++] = v;
    }
    if (n < 3)
        return false;
    // The rightmost point, the lowest one on a tie, is certain to be a hull corner. For the square
    // (0,0), (1,0), (1,1), (0,1) the walk starts at index 1.
    int32 i0 = 0;
    float x0 = ps[0].x;
    for (int32 i = 1; i < n; ++i) {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32 hull[b2_maxPolygonVertices];
    int32 m = 0;
    int32 ih = i0;
    for (;;) {
        // After n corners without coming back to the start, the walk would write past the known
        // points; rounding can cause this, so the shape is refused.
        if (m >= n)
            return false;
        hull[m] = ih;
        int32 ie = 0;
        for (int32 j = 1; j < n; ++j) {
            // The candidate must differ from the current corner, or r would be a zero vector and
            // each cross product zero.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts j clockwise of the candidate, so j replaces it and the
            // hull runs counterclockwise. In the square, from (1,0) with candidate (0,0), point
            // (1,1) gives -1 and wins; (0,1) then gives +1 and loses.
            if (c < 0.f)
                ie = j;
            // Of points in one line the farthest wins, so a point in the middle of an edge does
            // not become a corner.
            if (c == 0.f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }
    // Points on one line end here: (0,0), (1,0), (2,0) give a hull of only two corners.
    if (m < 3)
        return false;
    // Sums a fan of triangles around the first corner. The first and last terms are zero, as one
    // of their sides has no length; the unit square adds 0.5 twice and gives 1.
    const b2Vec2 s = ps[hull[0]];
    float area = 0.f;
    for (int32 i = 0; i < m; ++i) {
        const b2Vec2 e1 = ps[hull[i]] - s;
        const b2Vec2 e2 = (i + 1 < m ? ps[hull[i + 1]] : ps[hull[0]]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area > b2_epsilon;
}

// What every creator hands to Box2D besides the shape.
void checkBody(const char* function, float x, float y, float density, float friction, float restitution)
{
    PhysicsRange::check(function, "x", x, PhysicsRange::LENGTH);
    PhysicsRange::check(function, "y", y, PhysicsRange::LENGTH);
    PhysicsRange::checkNotNegative(function, "density", density, PhysicsRange::MAGNITUDE);
    // Box2D mixes the friction of two fixtures as the root of their product, so a negative value
    // could turn into NaN.
    PhysicsRange::checkNotNegative(function, "friction", friction, PhysicsRange::COEFFICIENT);
    PhysicsRange::check(function, "restitution", restitution, PhysicsRange::COEFFICIENT);
}

// The record's shape with that density; the body may turn dynamic later whatever it is now.
void checkMass(const char* function, const char* from, const GameObject& object, float density)
{
    // Local shapes for makeShape to use, so the mass can be tried out before any body exists in
    // the world.
    b2PolygonShape polygon;
    b2CircleShape circle;
    PhysicsRange::checkMass(function, from, object.makeShape(polygon, circle), density);
}

} // namespace

// Methods registered with registerMethod receive converted arguments. Those under
// registerLuaMethod work on the Lua stack themselves, because they take an optional argument,
// return several values or build a table. Error messages use the script's names, such as
// applyForceNative for applyForce.
void GameLua::registerObjectFunctions()
{
    registerMethod("createBox", this, &GameLua::createBoxLua);
    registerMethod("createCircle", this, &GameLua::createCircleLua);
    registerMethod("createPolygon", this, &GameLua::createPolygonLua);
    registerMethod("resizeCircle", this, &GameLua::resizeCircle);
    registerMethod("removeObject", this, &GameLua::removeObject);
    registerMethod("setColliderType", this, &GameLua::setColliderType);
    registerMethod("setVisible", this, &GameLua::setVisible);
    registerMethod("setFilterCategory", this, &GameLua::setFilterCategory);
    registerMethod("setFilterMask", this, &GameLua::setFilterMask);
    registerMethod("setSensor", this, &GameLua::setSensor);
    registerMethod("setSleeping", this, &GameLua::setSleeping);
    registerMethod("setPosition", this, &GameLua::setPosition);
    registerMethod("setRotation", this, &GameLua::setRotation);
    registerMethod("setVelocity", this, &GameLua::setVelocity);
    registerMethod("setAngularVelocity", this, &GameLua::setAngularVelocity);
    registerMethod("setLinearDamping", this, &GameLua::setLinearDamping);
    registerMethod("setFriction", this, &GameLua::setFriction);
    registerMethod("setRestitution", this, &GameLua::setRestitution);
    registerMethod("setDensity", this, &GameLua::setDensity);
    registerMethod("setScale", this, &GameLua::setScale);
    registerMethod("setObjectParameter", this, &GameLua::setObjectParameter);
    registerLuaMethod("applyImpulse", this, &GameLua::applyImpulse);
    registerMethod("applyForceNative", this, &GameLua::applyForce);
    registerMethod("getAngle", this, &GameLua::getAngle);
    registerMethod("getAngularVelocity", this, &GameLua::getAngularVelocity);
    registerMethod("getSpeed", this, &GameLua::getSpeed);
    registerLuaMethod("getVelocity", this, &GameLua::getVelocity);
    registerLuaMethod("getWorldPoint", this, &GameLua::getWorldPoint);
    registerLuaMethod("getLocalPoint", this, &GameLua::getLocalPoint);
    registerLuaMethod("getIntersectingObjects", this, &GameLua::getIntersectingObjects);
}

// The pointer is borrowed: removeObject and loadLevel free the record. An unknown name gives null,
// which callers must test.
GameObject* GameLua::getGameObject(const std::string& name)
{
    const auto it = gameObjects.find(name);
    return it == gameObjects.end() ? nullptr : it->second.get();
}

b2Body* GameLua::getBody(const std::string& name)
{
    GameObject* object = getGameObject(name);
    return object ? object->body : nullptr;
}

// Every body of the level has one fixture whose user data is its record.
std::string GameLua::getBodyName(b2Body* body)
{
    b2Fixture* fixture = body ? body->GetFixtureList() : nullptr;
    if (!fixture)
        return std::string();
    // The user data is a bare pointer, so a record has to live at least as long as its fixture.
    const GameObject* object = reinterpret_cast<const GameObject*>(fixture->GetUserData().pointer);
    return object ? object->name : std::string();
}

b2Vec2 GameLua::getBodyPosition(GameObject* object)
{
    return object->body->GetPosition();
}

b2Vec2 GameLua::getLastPositionFromTransformData(GameObject* object)
{
    // transformSlot is the index in use, 0 or 1, and 1 minus it picks the other slot.
    const GameObject::TransformData& slot = object->transformSlots[1 - transformSlot];
    return b2Vec2(slot.x, slot.y);
}

b2Vec2 GameLua::getCurrentInterpolatedPosition(GameObject* object)
{
    // These are the record's own copies, not the body's position; finishObject and setPosition
    // write them too.
    return b2Vec2(object->drawX, object->drawY);
}

// Box2D asserts on body and joint changes while it steps, and goes on with freed
// contacts when they come while it ends contacts outside the step; a script reaching
// here from a contact callback gets a Lua error instead.
void GameLua::requireUnlockedWorld(const char* function) const
{
    if (world->IsLocked())
        throw lang::Exception(lang::Format("{0}: the physics world is stepping", function));
    if (contactCalls > 0)
        throw lang::Exception(lang::Format("{0}: the physics world is ending contacts", function));
}

// A taken name is logged before anything is made.
bool GameLua::admitObject(const char* function, const std::string& name)
{
    // finishObject fetches this table only after the record is in gameObjects, so a missing one
    // must be caught before that.
    if (!objectsTable.isTable("world"))
        throw lang::Exception(lang::Format("{0}: objects.world is not a table", function));
    if (gameObjects.count(name)) {
        refuse(function, name, "the name is taken");
        return false;
    }
    return true;
}

// Takes over a checked record and enters it everywhere it must be known: gameObjects, the world,
// the Lua table and the z-order list. The name must have passed admitObject, since emplace would
// not replace an existing entry.
void GameLua::finishObject(std::unique_ptr<GameObject> owned, const std::string& sprite, float x, float y,
                           float zOrder, bool slowDown)
{
    // Taken before the move. Moving the unique_ptr leaves the record at the same address, so this
    // pointer stays good.
    GameObject* object = owned.get();
    gameObjects.emplace(object->name, std::move(owned));
    // The counter only rises here, so a later object has the higher number, even when it reuses a
    // removed name.
    object->creation = ++objectCreations;
    object->colliderType = 0;
    object->spriteName = sprite;
    if (!sprite.empty())
        resolveSprite(*object, sprite, "createObject");
    // Both slots get the starting place, so the last position is right before any step has filled
    // them.
    for (GameObject::TransformData& slot : object->transformSlots)
        slot = GameObject::TransformData{x, y, 0.f};
    object->textureImage = nullptr;
    object->drawX = x;
    object->drawY = y;
    object->drawAngle = 0.f;
    object->zOrder = zOrder;
    object->create();
    // Only createCircle can pass true. The list holds a bare pointer, which removeObject must take
    // out again.
    if (slowDown)
        velocityCarryObjects.push_back(object);
    lua::LuaTable worldEntries = objectsTable.getTable("world");
    object->setupLuaTable(m_state, worldEntries);
    // removeObject converts zOrder with the same toInt to find this list, so the two must stay
    // alike.
    zOrderLists[lua::detail::toInt(zOrder)].push_back(object->name);
}

// The unnamed bool holds its place in the script's argument list, which keeps zOrder twelfth.
void GameLua::createBoxLua(std::string name, std::string sprite, float x, float y, float width, float height,
                           float density, float friction, float restitution, bool collides, bool, float zOrder)
{
    requireUnlockedWorld("createBox");
    checkBody("createBox", x, y, density, friction, restitution);
    // Both sides can be positive and still make too small an area: 0.0003 by 0.0003 is 0.00000009,
    // below b2_epsilon at about 0.00000012.
    PhysicsRange::checkPositive("createBox", "width", width, PhysicsRange::LENGTH);
    PhysicsRange::checkPositive("createBox", "height", height, PhysicsRange::LENGTH);
    // SetAsBox takes any size, but the mass of a box without area ends the process.
    if (!(width * height > b2_epsilon))
        throw lang::Exception(lang::Format("createBox: width and height must make an area"));
    // Still owned by this function alone, so a failed mass check or a taken name frees it without
    // a trace in the level.
    auto object = std::make_unique<GameObject>(world.get());
    object->shapeType = GameObject::SHAPE_BOX;
    object->density = density;
    object->friction = friction;
    object->restitution = restitution;
    object->width = width;
    object->height = height;
    object->name = name;
    object->collides = collides;
    // Reads the shape and sides from the record, so those fields must be set first.
    checkMass("createBox", "the sides and density", *object, density);
    if (!admitObject("createBox", name))
        return;
    finishObject(std::move(object), sprite, x, y, zOrder, false);
}

void GameLua::createCircleLua(std::string name, std::string sprite, float x, float y, float radius, float density,
                              float friction, float restitution, bool slowDown, float zOrder)
{
    requireUnlockedWorld("createCircle");
    checkBody("createCircle", x, y, density, friction, restitution);
    PhysicsRange::checkPositive("createCircle", "radius", radius, PhysicsRange::LENGTH);
    auto object = std::make_unique<GameObject>(world.get());
    object->shapeType = GameObject::SHAPE_CIRCLE;
    object->density = density;
    object->friction = friction;
    object->restitution = restitution;
    object->radius = radius;
    object->name = name;
    // Circles have no collides argument; the script's bool at that place is slowDown.
    object->collides = true;
    checkMass("createCircle", "the radius and density", *object, density);
    if (!admitObject("createCircle", name))
        return;
    finishObject(std::move(object), sprite, x, y, zOrder, slowDown);
}

void GameLua::createPolygonLua(std::string name, std::string sprite, float x, float y, lua::LuaTable points,
                               float density, float friction, float restitution, bool collides, bool, float zOrder)
{
    requireUnlockedWorld("createPolygon");
    checkBody("createPolygon", x, y, density, friction, restitution);
    std::vector<b2Vec2> vertices;
    // Reads from index 1 up to the first entry that is not a table. A gap ends the list: with
    // entries 1, 2 and 4 only two points are read, and the polygon is refused.
    for (int i = 1; points.isTable(i); ++i) {
        const lua::LuaTable point = points.getTable(i);
        const b2Vec2 vertex(point.getNumber("x"), point.getNumber("y"));
        vertices.push_back(PhysicsRange::check("createPolygon", "vertices", vertex, PhysicsRange::LENGTH));
    }
    if (!isValidPolygon(vertices))
        throw lang::Exception(
            lang::Format("createPolygon: vertices must make a convex polygon of 3 to 8 corners with an area"));
    auto object = std::make_unique<GameObject>(world.get());
    object->shapeType = GameObject::SHAPE_POLYGON;
    object->density = density;
    object->friction = friction;
    object->restitution = restitution;
    // The local vector is spent after this move; checkMass below uses the record's copy.
    object->vertices = std::move(vertices);
    object->name = name;
    object->collides = collides;
    checkMass("createPolygon", "the vertices and density", *object, density);
    if (!admitObject("createPolygon", name))
        return;
    finishObject(std::move(object), sprite, x, y, zOrder, false);
}

// An unknown name still clears the joint records that mention it. The name is taken by value, so
// it stays usable after the record that may have supplied it is gone.
void GameLua::removeObject(std::string name)
{
    requireUnlockedWorld("removeObject");
    const auto it = gameObjects.find(name);
    b2Body* body = it != gameObjects.end() ? it->second->body : nullptr;
    // The joint records go first: destroying the body frees its joints before it ends
    // its contacts, whose handlers may look the joints up.
    for (auto glue = glueJoints.begin(); glue != glueJoints.end();) {
        // Only the loss of end1 dooms the other side. With glue from a to b, removing a starts b's
        // timer, while removing b just drops the glue record and leaves a alone.
        if (glue->end1 == name) {
            if (GameObject* other = getGameObject(glue->end2)) {
                other->doomed = true;
                other->doomTimer = glueDestroyTimer(glue->name);
            }
        } else if (glue->end2 != name) {
            ++glue;
            continue;
        }
        // Needs the record's name, so it comes before the erase that destroys it.
        removeJointTable(glue->name);
        glue = glueJoints.erase(glue);
    }
    for (auto joint = joints.begin(); joint != joints.end();) {
        // A record may hold no Box2D joint; then only its end names decide.
        const bool onBody =
            body && joint->joint && (joint->joint->GetBodyA() == body || joint->joint->GetBodyB() == body);
        if (onBody || joint->end1 == name || joint->end2 == name) {
            removeJointTable(joint->name);
            joint = joints.erase(joint);
        } else {
            ++joint;
        }
    }
    if (it != gameObjects.end()) {
        GameObject* object = it->second.get();
        // Kept now, because the z-order list is searched after the record has been freed.
        const int z = lua::detail::toInt(object->zOrder);
        // Whatever its kind now: a circle made with slowDown may have changed it.
        velocityCarryObjects.erase(std::remove(velocityCarryObjects.begin(), velocityCarryObjects.end(), object),
                                   velocityCarryObjects.end());
        if (!object->rollingSound.empty())
            rollingSounds[object->rollingSound] = 0.f;
        // Ending the contacts can call handlers that reach the record through the fixture, so the
        // record is erased only afterwards.
        world->DestroyBody(object->body);
        // Under any key: none may outlive its object, unless it is the one removing it.
        dropObjectTeleporters(object);
        forgetWalked(object);
        gameObjects.erase(it);
        ++objectRemovals;
        const auto list = zOrderLists.find(z);
        if (list != zOrderLists.end()) {
            // finishObject adds a name once, so removing the first match is enough. A list left
            // empty stays in the map.
            const auto at = std::find(list->second.begin(), list->second.end(), name);
            if (at != list->second.end())
                list->second.erase(at);
        }
    }
    // Destroying the body ended its contacts.
    rethrowContactFailure();
}

void GameLua::resizeCircle(std::string name, float radius)
{
    requireUnlockedWorld("resizeCircle");
    PhysicsRange::checkPositive("resizeCircle", "radius", radius, PhysicsRange::LENGTH);
    if (GameObject* object = getGameObject(name)) {
        // The radius shapes circles only; the fixture of any other object is built again as it was.
        if (object->shapeType == GameObject::SHAPE_CIRCLE) {
            // The new radius is tried on a separate circle because the record still holds the old
            // one; a refusal then changes nothing. Mass grows with the square: density 1 and
            // radius 2 give about 12.57, four times that of radius 1.
            b2CircleShape circle;
            circle.m_radius = radius;
            PhysicsRange::checkMass("resizeCircle", "the radius and density", circle, object->density);
        }
        // Set before recreate(), which builds the fixture from the record.
        object->radius = radius;
        object->recreate();
        // Rebuilding the fixture ends its contacts, so their failures are picked up here as after
        // a removal.
        rethrowContactFailure();
    }
}

void GameLua::setScale(std::string name, float sx, float sy)
{
    if (GameObject* object = getGameObject(name))
        object->setScale(math::float2(sx, sy));
}

// b2Fixture::SetDensity asserts on a negative or NaN density; the mass follows it once
// the body's mass is computed again.
void GameLua::setDensity(std::string name, float value)
{
    PhysicsRange::checkNotNegative("setDensity", "value", value, PhysicsRange::MAGNITUDE);
    GameObject* object = getGameObject(name);
    if (!object)
        return;
    // Tried with the new value before it is stored, so a refusal leaves the old density in place.
    checkMass("setDensity", "the shape and value", *object, value);
    object->setDensity(value);
}

void GameLua::setFriction(std::string name, float value)
{
    // Runs before the lookup, so a bad value is an error even when the name is unknown.
    PhysicsRange::checkNotNegative("setFriction", "value", value, PhysicsRange::COEFFICIENT);
    if (GameObject* object = getGameObject(name))
        object->setFriction(value);
}

void GameLua::setRestitution(std::string name, float value)
{
    PhysicsRange::check("setRestitution", "value", value, PhysicsRange::COEFFICIENT);
    if (GameObject* object = getGameObject(name))
        object->setRestitution(value);
}

// The parameter number arrives as a float and is converted to choose the case. Numbers without a
// case are ignored, as is an unknown name.
void GameLua::setObjectParameter(std::string name, float parameter, float value)
{
    GameObject* object = getGameObject(name);
    if (!object)
        return;
    switch (lua::detail::toInt(parameter)) {
    case 2:
        // Only this case needs the guard: SetType destroys the body's contacts, while the others
        // write fields of the record.
        requireUnlockedWorld("setObjectParameter");
        // Zero makes the body static and any other value dynamic; kinematic cannot be chosen here.
        object->body->SetType(value == 0.f ? b2_staticBody : b2_dynamicBody);
        rethrowContactFailure();
        break;
    case 5:
        object->drawScale = math::float2(value, value);
        break;
    case 6:
        // Only a value that converts to 1 switches this on; 0 and 2 both switch it off.
        object->drawScaled = lua::detail::toInt(value) == 1;
        break;
    case 7:
        // Ignores the value and draws a new angle, restarting the time with it. A draw of 0.25
        // gives a quarter turn, about 1.57.
        object->passThroughAngle = static_cast<float>(math::RandomUtil::random() * 2.0 * lang::Math::PI);
        object->passThroughTime = 0.f;
        break;
    case 8:
        object->usesForceAdders = lua::detail::toInt(value) == 1;
        break;
    default:
        break;
    }
}

// The position lives in the body, the Lua entry, the draw fields and both transform slots. All are
// written together, or the object would be drawn between its old place and the new one.
void GameLua::setPosition(std::string name, float x, float y)
{
    requireUnlockedWorld("setPosition");
    PhysicsRange::check("setPosition", "x", x, PhysicsRange::LENGTH);
    PhysicsRange::check("setPosition", "y", y, PhysicsRange::LENGTH);
    GameObject* object = getGameObject(name);
    if (!object)
        return;
    // SetTransform sets both parts, so the present angle is handed back to keep it.
    object->body->SetTransform(b2Vec2(x, y), object->body->GetAngle());
    object->luaEntry.setNumber("x", x);
    object->luaEntry.setNumber("y", y);
    object->drawX = x;
    object->drawY = y;
    for (GameObject::TransformData& slot : object->transformSlots) {
        slot.x = x;
        slot.y = y;
    }
}

void GameLua::setRotation(std::string name, float angle)
{
    requireUnlockedWorld("setRotation");
    // Any finite size will do, since the angle is reduced below; fmod of an infinity would give
    // NaN.
    PhysicsRange::checkFinite("setRotation", "angle", angle);
    GameObject* object = getGameObject(name);
    if (!object)
        return;
    constexpr float twoPi = 2.f * lang::Math::PI;
    // fmod keeps the sign of its input, so a negative rest is moved up by one turn. An angle of 7
    // becomes about 0.717, and -1 becomes about 5.283.
    float a = std::fmod(angle, twoPi);
    if (a < 0.f)
        a += twoPi;
    object->body->SetTransform(object->body->GetPosition(), a);
    object->luaEntry.setNumber("angle", a);
    object->drawAngle = a;
    // Both slots get the reduced angle, so no turn from the old one is seen in between.
    for (GameObject::TransformData& slot : object->transformSlots)
        slot.angle = a;
}

// A sleeping body keeps sleeping; the velocity is there when something wakes it.
void GameLua::setVelocity(std::string name, float vx, float vy)
{
    PhysicsRange::check("setVelocity", "vx", vx, PhysicsRange::SPEED);
    PhysicsRange::check("setVelocity", "vy", vy, PhysicsRange::SPEED);
    GameObject* object = getGameObject(name);
    // Static bodies do not move, so they are passed over; a kinematic one would accept the
    // velocity.
    if (object && object->body->GetType() != b2_staticBody)
        object->body->SetLinearVelocity(b2Vec2(vx, vy), false);
}

void GameLua::setAngularVelocity(std::string name, float w)
{
    PhysicsRange::check("setAngularVelocity", "w", w, PhysicsRange::SPEED);
    GameObject* object = getGameObject(name);
    if (object && object->body->GetType() != b2_staticBody)
        object->body->SetAngularVelocity(w, false);
}

void GameLua::setLinearDamping(std::string name, float damping)
{
    PhysicsRange::checkNotNegative("setLinearDamping", "damping", damping, PhysicsRange::MAGNITUDE);
    GameObject* object = getGameObject(name);
    if (!object) {
        // Unlike most setters here, this one logs an unknown name.
        lang::log::log("", __FILE__, "setLinearDamping", __LINE__, 2, "Body name : %s", name.c_str());
        return;
    }
    object->body->SetLinearDamping(damping);
}

// Asleep, the body also loses its velocities and forces.
void GameLua::setSleeping(std::string name, bool sleep)
{
    // The flag is turned round: sleep true asks for awake false.
    if (GameObject* object = getGameObject(name))
        object->body->SetAwake(!sleep);
}

void GameLua::applyForce(std::string name, float fx, float fy, float px, float py)
{
    PhysicsRange::check("applyForceNative", "fx", fx, PhysicsRange::MAGNITUDE);
    PhysicsRange::check("applyForceNative", "fy", fy, PhysicsRange::MAGNITUDE);
    PhysicsRange::check("applyForceNative", "px", px, PhysicsRange::LENGTH);
    PhysicsRange::check("applyForceNative", "py", py, PhysicsRange::LENGTH);
    GameObject* object = getGameObject(name);
    // Box2D applies forces to dynamic bodies only, so the speed check is skipped for the rest as
    // well.
    if (!object || object->body->GetType() != b2_dynamicBody)
        return;
    // What the step makes of it.
    PhysicsRange::checkSpeed("applyForceNative", "the force", *object->body, PhysicsRange::STEP * b2Vec2(fx, fy),
                             b2Vec2(px, py));
    // The point is in world coordinates, and its distance from the centre of mass adds torque: (0,
    // 10) applied 2 to the right gives 20. The last argument wakes a sleeping body.
    object->body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

int GameLua::applyImpulse(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string name = lua::detail::readString(lua, 1);
    const float ix = lua::detail::readFloat(lua, 2);
    const float iy = lua::detail::readFloat(lua, 3);
    // A point needs both coordinates, so it counts from five arguments on; with four, the fourth
    // is ignored.
    const bool atPoint = lua_gettop(lua) > 4;
    const float px = atPoint ? lua::detail::readFloat(lua, 4) : 0.f;
    const float py = atPoint ? lua::detail::readFloat(lua, 5) : 0.f;
    PhysicsRange::check("applyImpulse", "ix", ix, PhysicsRange::MAGNITUDE);
    PhysicsRange::check("applyImpulse", "iy", iy, PhysicsRange::MAGNITUDE);
    PhysicsRange::check("applyImpulse", "px", px, PhysicsRange::LENGTH);
    PhysicsRange::check("applyImpulse", "py", py, PhysicsRange::LENGTH);
    GameObject* object = getGameObject(name);
    if (!object || object->body->GetType() != b2_dynamicBody)
        return 0;
    // Without a point the impulse acts at the body's origin. A polygon whose centre of mass lies
    // elsewhere may therefore start to turn.
    const b2Vec2 point = atPoint ? b2Vec2(px, py) : object->body->GetPosition();
    // Checked before it is applied, so a refused impulse leaves the velocity alone. An impulse of
    // 10 on a mass of 2 adds 5 to the speed along it.
    PhysicsRange::checkSpeed("applyImpulse", "the impulse", *object->body, b2Vec2(ix, iy), point);
    object->body->ApplyLinearImpulse(b2Vec2(ix, iy), point, true);
    return 0;
}

float GameLua::getAngle(std::string name)
{
    const GameObject* object = getGameObject(name);
    // Answers the drawn angle, while getAngularVelocity and getSpeed read the body.
    return object ? object->drawAngle : 0.f;
}

float GameLua::getAngularVelocity(std::string name)
{
    const GameObject* object = getGameObject(name);
    return object ? object->body->GetAngularVelocity() : 0.f;
}

float GameLua::getSpeed(std::string name)
{
    const GameObject* object = getGameObject(name);
    // The length of the velocity without its direction: (3, 4) gives 5.
    return object ? object->body->GetLinearVelocity().Length() : 0.f;
}

// An unknown name answers (0, 0).
int GameLua::getVelocity(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const GameObject* object = getGameObject(lua::detail::readString(lua, 1));
    const b2Vec2 v = object ? object->body->GetLinearVelocity() : b2Vec2(0.f, 0.f);
    lua_pushnumber(lua, v.x);
    lua_pushnumber(lua, v.y);
    return 2;
}

int GameLua::getWorldPoint(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const GameObject* object = getGameObject(lua::detail::readString(lua, 1));
    const b2Vec2 local(lua::detail::readFloat(lua, 2), lua::detail::readFloat(lua, 3));
    // Turns the local point with the body, then adds its position: for a body at (10, 5) turned a
    // quarter, (1, 0) becomes (10, 6). An unknown name answers (0, 0), which a real point can
    // equal.
    const b2Vec2 p = object ? object->body->GetWorldPoint(local) : b2Vec2(0.f, 0.f);
    lua_pushnumber(lua, p.x);
    lua_pushnumber(lua, p.y);
    return 2;
}

int GameLua::getLocalPoint(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const GameObject* object = getGameObject(lua::detail::readString(lua, 1));
    const b2Vec2 point(lua::detail::readFloat(lua, 2), lua::detail::readFloat(lua, 3));
    // The inverse of getWorldPoint: for that same body, (10, 6) gives back (1, 0).
    const b2Vec2 p = object ? object->body->GetLocalPoint(point) : b2Vec2(0.f, 0.f);
    lua_pushnumber(lua, p.x);
    lua_pushnumber(lua, p.y);
    return 2;
}

// Box2D's broad phase: every fixture whose fattened box overlaps the query box.
int GameLua::getIntersectingObjects(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const int last = lua_gettop(lua);
    // The box is taken from the last argument, whatever comes before it.
    lua::LuaState::checkType(lua, last, lua::LuaState::TYPE_TABLE);
    lua::LuaTable box = lua::detail::readTable(lua, state, last);
    const float x = box.getNumber("x");
    const float y = box.getNumber("y");
    b2AABB aabb;
    // The four sides are offsets from x and y, not coordinates: x 10 with left -2 and right 3
    // spans 8 to 13. Left and down must not exceed right and up, or the lower bound passes the
    // upper.
    aabb.lowerBound.Set(x + box.getNumber("left"), y + box.getNumber("down"));
    aabb.upperBound.Set(x + box.getNumber("right"), y + box.getNumber("up"));
    // The result vector is a member used again by each query, so old bodies must go first.
    queryResult.clear();
    QueryCallback callback(b2Vec2(x, y), &queryResult, true);
    world->QueryAABB(&callback, aabb);
    lua_createtable(lua, static_cast<int>(queryResult.size()), 0);
    int key = 1;
    for (b2Body* body : queryResult) {
        const std::string name = getBodyName(body);
        // Pushed with its length, so a name containing a zero byte arrives whole.
        lua_pushlstring(lua, name.data(), name.size());
        // Stores the name in the table just below it and pops it, so the table is on top again for
        // the return.
        lua_rawseti(lua, -2, key++);
    }
    return 1;
}

void GameLua::setSensor(std::string name, bool on)
{
    if (GameObject* object = getGameObject(name))
        object->setSensor(on);
}

void GameLua::setFilterCategory(std::string name, int bits)
{
    // Box2D keeps 16 filter bits, so higher ones are cut off: 65537 becomes 1.
    if (GameObject* object = getGameObject(name))
        object->setFilterCategory(static_cast<uint16_t>(bits));
}

void GameLua::setFilterMask(std::string name, int bits)
{
    // Cut to 16 bits like the category; -1 becomes 65535, which matches every category.
    if (GameObject* object = getGameObject(name))
        object->setFilterMask(static_cast<uint16_t>(bits));
}

void GameLua::setVisible(std::string name, bool on)
{
    if (GameObject* object = getGameObject(name))
        object->setVisible(on);
}

void GameLua::setColliderType(std::string name, int type)
{
    // Replaces the 0 that finishObject gives each new object.
    if (GameObject* object = getGameObject(name))
        object->setColliderType(type);
}
