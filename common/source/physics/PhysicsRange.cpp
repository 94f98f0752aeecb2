/*
 * Checks numbers before they reach Box2D. The check functions that take a value return it
 * unchanged when it is in range, so a call can wrap an argument in place, and otherwise throw an
 * exception naming function, argument and range. The mass and speed checks rest on predicates that
 * work out in advance what Box2D would compute, and those can also be asked without throwing.
 */
#include "physics/PhysicsRange.h"

#include "lang/Exception.h"

#include <box2d/box2d.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

std::string text(float value)
{
    char buffer[32];
    // The shortest form of a float fits well within 32 characters. to_chars writes no terminating
    // zero, hence the string is built from the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

[[noreturn]] void refuse(const char* function, const char* argument, const std::string& range)
{
    throw lang::Exception(lang::Format("{0}: {1} must be a number {2}", function, argument, range));
}

// Comparisons with NaN are false, so NaN counts as outside here and in the overload below.
bool inside(float value, float limit)
{
    return std::fabs(value) <= limit;
}

bool inside(float value, float lower, float upper)
{
    return value >= lower && value <= upper;
}

} // namespace

bool PhysicsRange::within(const b2Vec2& value, float limit)
{
    return inside(value.x, limit) && inside(value.y, limit);
}

float PhysicsRange::check(const char* function, const char* argument, float value, float limit)
{
    if (!inside(value, limit))
        refuse(function, argument, "from -" + text(limit) + " to " + text(limit));
    return value;
}

b2Vec2 PhysicsRange::check(const char* function, const char* argument, const b2Vec2& value, float limit)
{
    if (!within(value, limit))
        refuse(function, argument, "from -" + text(limit) + " to " + text(limit) + " in each direction");
    return value;
}

float PhysicsRange::checkNotNegative(const char* function, const char* argument, float value, float limit)
{
    if (!inside(value, 0.f, limit))
        refuse(function, argument, "from 0 to " + text(limit));
    return value;
}

float PhysicsRange::checkPositive(const char* function, const char* argument, float value, float limit)
{
    // Written as negated comparisons so that NaN is refused too; 0 is refused, the limit itself
    // accepted.
    if (!(value > 0.f) || !(value <= limit))
        refuse(function, argument, "above 0, up to " + text(limit));
    return value;
}

float PhysicsRange::checkFinite(const char* function, const char* argument, float value)
{
    if (!std::isfinite(value))
        refuse(function, argument, "that is finite");
    return value;
}

// Follows the mass computation Box2D does for a body with this single fixture, and tells whether
// mass, centre and inertia come out usable.
bool PhysicsRange::holdsMass(const b2Shape& shape, float density)
{
    // Box2D leaves fixtures of zero density out of the mass, so there is nothing to test.
    if (density == 0.f)
        return true;
    b2MassData data;
    shape.ComputeMass(&data, density);
    // The same operations in the same order as the body's, so the same floats.
    const float mass = data.mass;
    b2Vec2 center = data.mass * data.center;
    // The lower bound keeps the inverse mass, used next, no larger than MASS.
    if (!inside(mass, 1.f / MASS, MASS))
        return false;
    center *= 1.f / mass;
    if (!center.IsValid())
        return false;
    float inertia = data.I;
    if (!std::isfinite(inertia))
        return false;
    // Box2D leaves a body without inertia unturned.
    if (!(inertia > 0.f))
        return true;
    // Moves the inertia from the body's origin to the centre of mass: mass 2, centre (3, 0) and
    // inertia 20 leave 20 - 18 = 2. The last test also demands a radius of gyration of at least
    // GYRATION.
    inertia -= mass * b2Dot(center, center);
    return inside(inertia, 1.f / MASS, MASS) && inertia >= mass * (GYRATION * GYRATION);
}

void PhysicsRange::checkMass(const char* function, const char* from, const b2Shape& shape, float density)
{
    if (!holdsMass(shape, density))
        throw lang::Exception(lang::Format("{0}: the body's mass or inertia from {1} is out of range", function, from));
}

bool PhysicsRange::keepsSpeed(const b2Body& body, const b2Vec2& impulse, const b2Vec2& point)
{
    // Impulses do not move a body without mass, so its speed cannot change.
    const float mass = body.GetMass();
    if (!(mass > 0.f))
        return true;
    const b2Vec2 v = body.GetLinearVelocity() + (1.f / mass) * impulse;
    // GetInertia() is taken about the body's origin and includes this offset's share, which has to
    // come off.
    const b2Vec2& local = body.GetLocalCenter();
    // The inertia about the centre of mass, which the body turns with.
    const float inertia = body.GetInertia() - mass * b2Dot(local, local);
    // An impulse (0, 4) applied 1 to the right of the centre with inertia 2 adds 4 / 2 = 2 to the
    // spin. Under fixed rotation the inertia is 0, and the branch avoids dividing by it.
    const float w =
        inertia > 0.f ? body.GetAngularVelocity() + b2Cross(point - body.GetWorldCenter(), impulse) / inertia : 0.f;
    return within(v, SPEED) && inside(w, SPEED);
}

void PhysicsRange::checkSpeed(const char* function, const char* what, const b2Body& body, const b2Vec2& impulse,
                              const b2Vec2& point)
{
    if (!keepsSpeed(body, impulse, point))
        throw lang::Exception(
            lang::Format("{0}: {1} makes the body faster than {2}", function, what, text(SPEED)));
}
