#pragma once

#include "lua/LuaKey.h"
#include "lua/LuaTable.h"
#include "math/float2.h"

#include <box2d/b2_math.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class b2Body;
class b2CircleShape;
class b2PolygonShape;
class b2Shape;
class b2World;

namespace game {
class CompoSprite;
class Sprite;
} // namespace game

namespace gr {
class Image;
}

// Kind of fixture shape; -1 while unset.
using ShapeType = int32_t;
// Index 0..11 into the collision table; -1 while unset.
using ColliderType = int32_t;

// One level object: a body with exactly one fixture, its drawing data and its Lua
// entry. The fixture's user data points back to the record; the world owns the body,
// and deleting the record leaves the body alone.
class alignas(64) GameObject
{
public:
    enum
    {
        SHAPE_CIRCLE = 0,
        SHAPE_BOX = 1,
        SHAPE_POLYGON = 2,
    };

    struct TransformData
    {
        float x = 0.f;
        float y = 0.f;
        float angle = 0.f;
    };

    explicit GameObject(b2World* world);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // The body at (drawX, drawY), then its fixture.
    void create();
    void createFixture();
    // The first fixture rebuilt from the record; the mass follows the stored density.
    void recreate();
    // The record's fixture shape, built in one of the two.
    const b2Shape& makeShape(b2PolygonShape& polygon, b2CircleShape& circle) const;
    // Builds the Lua entry and the name key on state, keeps them and stores the entry in
    // worldTable under the name.
    void setupLuaTable(lua::LuaState* state, lua::LuaTable& worldTable);

    // The count of consecutive ping-pongs between two portals.
    int32_t incrementPortalPingPongCount(const std::string& fromPortal, const std::string& toPortal);

    ColliderType getColliderType() const { return colliderType; }
    ShapeType getShapeType() const { return shapeType; }
    const math::float2& getScale() const { return scale; }
    float getWidth() const { return width; }
    bool getVisible() const { return visible; }

    void setColliderType(ColliderType type) { colliderType = type; }
    void setShape(ShapeType type) { shapeType = type; }
    void setDimensions(float w, float h)
    {
        width = w;
        height = h;
    }
    void setRadius(float r) { radius = r; }
    void setVertices(std::vector<b2Vec2> points) { vertices = std::move(points); }
    // The material setters reach every fixture and leave the mass as it was.
    void setDensity(float value);
    void setFriction(float value);
    void setRestitution(float value);
    void setScale(const math::float2& s) { scale = s; }
    void setVisible(bool on) { visible = on; }
    void setSensor(bool on);
    void setFilterCategory(uint16_t bits);
    void setFilterMask(uint16_t bits);

    // What the frame's walks read for every object on every step: the first two cache
    // lines of the record.
    b2Body* body = nullptr;
    lua::LuaTable luaEntry;
    ColliderType colliderType = -1;
    ShapeType shapeType = -1;
    float radius = -1.f;
    bool wasAwake = false;
    bool usesForceAdders = false;
    bool doomed = false;
    bool collides = true;
    float drawX = 0.f;
    float drawY = 0.f;
    float drawAngle = 0.f;
    TransformData transformSlots[2];
    // The rotation whose angle was stored last, and that angle: the report computes
    // it again only for a rotation that has changed since.
    float storedSine = std::numeric_limits<float>::quiet_NaN();
    float storedCosine = std::numeric_limits<float>::quiet_NaN();
    float storedAngle = 0.f;
    // The name as a Lua string, for the calls and look-ups of every step.
    lua::LuaKey nameKey;

    bool hasPendingVelocity = false;
    float doomTimer = 0.f;
    float passThroughAngle = 0.f;
    float passThroughTime = 0.f;
    std::string rollingSound;

    float width = -1.f;
    float height = -1.f;
    float density = 0.f;
    float friction = 0.f;
    float restitution = 0.f;
    math::float2 scale{1.f, 1.f};
    b2World* world;
    bool visible = true;
    std::vector<b2Vec2> vertices;
    std::string lastPortal;
    int32_t portalPingPongCount = 0;
    b2Vec2 pendingVelocity{0.f, 0.f};
    std::string name;
    // The host's count of objects made, this one included, when it was made: a walk over
    // the objects leaves out those made after it began.
    uint64_t creation = 0;
    std::string spriteName;
    // The name that gave sprite or compoSprite, for looking it up again.
    std::string lookName;
    std::string textureName;
    game::Sprite* sprite = nullptr;
    game::CompoSprite* compoSprite = nullptr;
    gr::Image* textureImage = nullptr;
    float zOrder = 0.f;
    bool drawScaled = false;
    math::float2 drawScale{1.f, 1.f};
};
