#pragma once

#include <box2d/b2_math.h>

class b2Shape;

// The numbers a script may hand to Box2D. Its float solver takes any finite number
// alone, but overflows where a few large ones meet (a speed times a mass times a
// restitution, a force times its lever), asserts on masses it cannot centre, and
// turns NaN from an infinite or NaN input. The checks refuse such a number before
// Box2D sees it, with a lang::Exception (a Lua error for the script) that names the
// function and the argument.
class PhysicsRange
{
public:
    // Positions, sizes, anchors and other lengths: a level's extent.
    static constexpr float LENGTH = 1e6f;
    // Linear and angular speeds.
    static constexpr float SPEED = 1e20f;
    // Forces, impulses, torques, gravity, densities, dampings and spring settings.
    static constexpr float MAGNITUDE = 1e15f;
    // Friction and restitution.
    static constexpr float COEFFICIENT = 1e3f;
    // A dynamic body's mass and rotational inertia, and their inverses.
    static constexpr float MASS = 1e15f;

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
    // within MASS, both ways, computed as b2Body::ResetMassData computes them. A density
    // of 0 leaves the fixture out of the mass.
    static bool holdsMass(const b2Shape& shape, float density);
    // The same, refused otherwise; from names what the mass comes from.
    static void checkMass(const char* function, const char* from, const b2Shape& shape, float density);
};
