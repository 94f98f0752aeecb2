/*
 * Builds a Box2D body with one fixture, and a Lua entry, from the fields stored in the record.
 * create() has to run first, because fixture building, the entry's mass and the setters all go
 * through the body it makes. Shape and material are read from the record whenever a fixture is
 * built, so new dimensions or vertices reach the body only through a rebuild. The material setters
 * write both record and live fixtures, whereas sensor flag and filter bits live on the fixture
 * alone and must be set again after a rebuild.
 */
#include "physics/GameObject.h"

#include <box2d/box2d.h>

GameObject::GameObject(b2World* world_) : world(world_)
{
}

void GameObject::create()
{
    b2BodyDef def;
    // NaN is not 0: such a body is dynamic.
    def.type = density == 0.f ? b2_staticBody : b2_dynamicBody;
    def.position.Set(drawX, drawY);
    def.angle = 0.f;
    def.linearDamping = 0.f;
    def.angularDamping = 1.f;
    def.allowSleep = true;
    def.awake = true;
    def.fixedRotation = false;
    def.bullet = false;
    def.enabled = true;
    body = world->CreateBody(&def);
    createFixture();
}

// The result refers to one of the caller's two shapes, so both must outlive its use. Any type
// other than box or polygon, the unset -1 included, ends up as a circle.
const b2Shape& GameObject::makeShape(b2PolygonShape& polygon, b2CircleShape& circle) const
{
    if (shapeType == SHAPE_BOX) {
        // SetAsBox takes half extents: a width of 4 spans -2 to 2 around the body's origin.
        polygon.SetAsBox(width * 0.5f, height * 0.5f);
        return polygon;
    }
    if (shapeType == SHAPE_POLYGON) {
        polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
        return polygon;
    }
    circle.m_radius = radius;
    circle.m_p.SetZero();
    return circle;
}

void GameObject::createFixture()
{
    b2PolygonShape polygon;
    b2CircleShape circle;
    b2FixtureDef def;
    // CreateFixture clones the shape, so these locals may go out of scope afterwards.
    def.shape = &makeShape(polygon, circle);
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.friction = friction;
    def.restitution = restitution;
    def.density = density;
    def.isSensor = false;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    body->CreateFixture(&def);
}

void GameObject::recreate()
{
    // Destroying the fixture also destroys its contacts, so the contact listener may hear of their
    // end during this call.
    if (b2Fixture* first = body->GetFixtureList())
        body->DestroyFixture(first);
    createFixture();
}

void GameObject::setupLuaTable(lua::LuaState* state, lua::LuaTable& worldTable)
{
    lua::LuaTable entry(state);
    entry.setString("name", name);
    entry.setString("sprite", spriteName);
    if (shapeType == SHAPE_CIRCLE)
        entry.setString("type", "circle");
    else if (shapeType == SHAPE_BOX)
        entry.setString("type", "box");
    else if (shapeType == SHAPE_POLYGON)
        entry.setString("type", "polygon");
    entry.setNumber("x", drawX);
    entry.setNumber("y", drawY);
    entry.setNumber("width", width);
    entry.setNumber("height", height);
    entry.setNumber("radius", radius);
    entry.setNumber("angle", 0.f);
    entry.setNumber("density", density);
    entry.setNumber("friction", friction);
    entry.setNumber("restitution", restitution);
    entry.setNumber("mass", body->GetMass());
    entry.setNumber("xVel", 0.f);
    entry.setNumber("yVel", 0.f);
    entry.setNumber("z_order", zOrder);
    luaEntry = entry;
    nameKey = lua::LuaKey(state, name);
    worldTable.setTable(name, luaEntry);
}

// Counts on while each trip starts at the portal where the last one ended: A to B gives 1, B to A
// gives 2, A to B gives 3, and then C to D starts again at 1.
int32_t GameObject::incrementPortalPingPongCount(const std::string& fromPortal, const std::string& toPortal)
{
    if (fromPortal != lastPortal)
        portalPingPongCount = 0;
    lastPortal = toPortal;
    return ++portalPingPongCount;
}

// Box2D recomputes mass only on ResetMassData or a fixture change, so the new density weighs in
// from the next recreate(). The body type stays as create() chose it.
void GameObject::setDensity(float value)
{
    density = value;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->SetDensity(value);
}

// Contacts that already exist keep the friction they were mixed with; new ones use this value.
void GameObject::setFriction(float value)
{
    friction = value;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->SetFriction(value);
}

void GameObject::setRestitution(float value)
{
    restitution = value;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->SetRestitution(value);
}

void GameObject::setSensor(bool on)
{
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->SetSensor(on);
}

// The whole filter is copied first so that mask and group survive the change; SetFilterData then
// has existing contacts filtered again.
void GameObject::setFilterCategory(uint16_t bits)
{
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.categoryBits = bits;
        f->SetFilterData(filter);
    }
}

void GameObject::setFilterMask(uint16_t bits)
{
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.maskBits = bits;
        f->SetFilterData(filter);
    }
}
