#pragma once

#include <box2d/b2_math.h>

class b2Body;
class b2Shape;

// The numbers a script may hand to Box2D. Its float solver turns NaN from an infinite or
// NaN input, asserts on masses it cannot centre, and diverges where large ones meet: the
// joints of bodies faster than about 1e7 units a second, or of bodies too small to turn
// steadily, and products of a few large numbers in the contacts. The checks refuse such a
// number before Box2D sees it, with a lang::Exception (a Lua error for the script) that
// names the function and the argument.
class PhysicsRange
{
public:
    // Positions, sizes, anchors and other lengths: a level's extent.
    static constexpr float LENGTH = 1e6f;
    // Linear and angular speeds, also those a force, an impulse or gravity gives in a step.
    static constexpr float SPEED = 1e6f;
    // The step of the frame, over which a force acts.
    static constexpr float STEP = 1.0f / 30.0f;
    // The solver's translation limit per step: no faster than SPEED.
    static constexpr float TRANSLATION = SPEED * STEP;
    // Forces, impulses, torques, densities, dampings and spring and joint settings.
    static constexpr float MAGNITUDE = 1e15f;
    // Friction and restitution.
    static constexpr float COEFFICIENT = 100.f;
    // A dynamic body's mass and rotational inertia, and their inverses.
    static constexpr float MASS = 1e15f;
    // A dynamic body's radius of gyration, the root of its inertia over its mass: smaller
    // ones turn unsteadily in joints even at rest.
    static constexpr float GYRATION = 0.01f;

    // Whether each component is finite and within -limit..limit.
    static bool within(const b2Vec2& value, float limit);

    // The value, when it is finite and within -limit..limit.
    static float check(const char* function, const char* argument, float value, float limit);
    static b2Vec2 check(const char* function, const char* argument, const b2Vec2& value, float limit);
    // The value, when it is finite and within 0..limit.
    static float checkNotNegative(const char* function, const char* argument, float value, float limit);
    // The value, when it is above 0 and at most limit.
    static float checkPositive(const char* function, const char* argument, float value, float limit);
    static float checkFinite(const char* function, const char* argument, float value);

    // Whether a dynamic body with this one fixture gets a mass and a rotational inertia
    // within MASS, both ways, and a radius of gyration of at least GYRATION, computed as
    // b2Body::ResetMassData computes them. A density of 0 leaves the fixture out of the mass.
    static bool holdsMass(const b2Shape& shape, float density);
    // The same, refused otherwise; from names what the mass comes from.
    static void checkMass(const char* function, const char* from, const b2Shape& shape, float density);

    // Whether the impulse at the world point leaves the body within SPEED, linear and
    // angular; a body without mass takes none.
    static bool keepsSpeed(const b2Body& body, const b2Vec2& impulse, const b2Vec2& point);
    // The same, refused otherwise; what names the impulse for the message.
    static void checkSpeed(const char* function, const char* what, const b2Body& body, const b2Vec2& impulse,
                           const b2Vec2& point);
};
