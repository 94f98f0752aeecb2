// The script host's frame (dt 1/30, one step) on 150 boxes in five towers on static
// ground, 20 circles, five hinges and five rods, ten of the circles pushed by force
// adders, all of it under water, with a script of empty callbacks; beside the same
// world stepped by Box2D with the same physics done natively: water forces, force
// adders, a contact filter with the collision table, a contact listener that deals
// the same damage and reads the impulses. Both sides keep every body awake, and the
// benchmarks fail when a body falls asleep in any measured frame. Median and
// 99th-percentile frame times (wall clock and the thread's CPU time), the median of
// Box2D's own clock of the step and of the contact count, and heap allocations per
// steady frame; BM_FrameBesideRaw runs both sides in turn and gives their ratios.
#include "BenchHost.h"

#include "physics/GameObject.h"
#include "support/Allocations.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Both sides start from the same scene, which the script builds inside a Host. The host side
// advances it with GameLua::update; the raw side takes the b2World out of a Host that is not
// updated, copies the objects' properties into native records and steps the world itself. Side
// wraps each frame, keeps its figures by frame number and counts the frames that left a body
// asleep. checkAwake must pass before a benchmark reports anything, because sleeping bodies would
// make a frame look cheaper than it is.
constexpr float kWaterLevel = -5.f;
constexpr float kMaxBuoyancyDepth = 3.f;
// Floats near a million lie 0.0625 apart, so a single hit of less than half that leaves a box's
// strength unchanged, on either side.
constexpr float kStrength = 1e6f;

// The water values come from the constants RawWorld uses, so the two sides cannot drift apart.
// Towers stand at x = -16, -8, 0, 8 and 16, with 30 boxes each. Hinges join balls 0-1 to 8-9 and
// rods join 10-11 to 18-19; the even balls have force adders, so each joint is pulled at one end,
// with forceX alternating between 2 and -2. Physics is switched on last, when the scene is
// complete.
const std::string kScript =
    "for _, n in _G.ipairs({'applyForcesAtPhysicsStep', 'updatePhysicsStep', 'removeBlocks', "
    "'clearLuaForceFunctions', 'updateObjectProperties', 'update', 'playWaterSplash', 'zazuCollision', "
    "'blockCollision', 'calculatePlaytime'}) do this[n] = function() end end\n"
    "objects.world = {} objects.joints = {} deadBlocks = {} blockTable = {damageFactors = {}}\n"
    "objects.waterLevel = " + std::to_string(kWaterLevel) + " waterMaxBuoyancyDepth = " +
    std::to_string(kMaxBuoyancyDepth) + " timeSinceLevelStart = 0\n"
    "createBox('ground', '', 0, 40.5, 200, 1, 0, 0.6, 0, true, false, 0)\n"
    "for t = 0, 4 do for i = 0, 29 do local n = 'box' .. t .. '_' .. i\n"
    "  createBox(n, '', t * 8 - 16, 39.5 - i, 0.9, 0.9, 1, 0.6, 0, true, false, 1)\n"
    "  objects.world[n].strength = " + std::to_string(kStrength) + "\n"
    "end end\n"
    "for i = 0, 19 do createCircle('ball' .. i, '', i * 3 - 30, 8, 0.4, 1, 0.3, 0.2, false, 2) end\n"
    "for j = 0, 4 do createJoint({type = 3, name = 'hinge' .. j, end1 = 'ball' .. (2 * j), "
    "end2 = 'ball' .. (2 * j + 1)}) end\n"
    "for j = 5, 9 do createJoint({type = 1, frequency = 0, name = 'rod' .. j, end1 = 'ball' .. (2 * j), "
    "end2 = 'ball' .. (2 * j + 1)}) end\n"
    "for i = 0, 9 do local n = 'ball' .. (2 * i) setObjectParameter(n, 8, 1) "
    "objects.world[n].forceX = i % 2 == 0 and 2 or -2 objects.world[n].forceY = -10 end\n"
    "setPhysicsEnabled(true)\n";

// Assets and script are fixed, so two Hosts start from the same scene, which BM_FrameBesideRaw
// depends on.
struct Host : benchhost::Host
{
    Host() : benchhost::Host(CATAPAX_ASSETS, kScript) {}
};

constexpr float kStep = 1.0f / 30.0f;
constexpr float PI = 3.14159265358979f;
// 600 frames are 20 s of game time, after a warm-up of one second.
constexpr size_t kFrames = 600;
constexpr int kWarmUp = 30;

// What the game keeps in the bodies' Lua entries, as a native game would keep it.
struct NativeBody
{
    int type = 0;
    bool ground = false;
    bool circle = false;
    bool usesForceAdders = false;
    // Zero or less means no radius, and the drag in water() then uses 1 instead.
    float radius = -1.f;
    float strength = 0.f;
    // Kept apart from the value, since a strength of 0 is a real state while a body without one
    // takes no damage at all.
    bool hasStrength = false;
    // RawWorld's constructor does not fill this field from the Lua entry, nor the damage flags,
    // homing, floatability, isEggGrenade, airResistance and the two friction values. They keep
    // their defaults, so in this scene their branches cost a test and change nothing.
    float defence = 0.f;
    bool ignoreGroundDamage = false;
    bool noCollisionDamage = false;
    bool homing = false;
    float floatability = 1.f;
    bool isEggGrenade = false;
    // Seconds spent below a speed of 0.5 under water; at 2 the water stops pushing the body.
    float timeWithoutMoving = 0.f;
    bool waterTimerIsActive = false;
    float airResistance = 0.f;
    float frictionXRelative = 0.f;
    float frictionYRelative = 0.f;
    float mass = 0.f;
    float forceX = 0.f;
    float forceY = 0.f;
    // Highest normal impulse since the record was made; it is not reset between steps.
    float largestImpulse = 0.f;
};

// Valid only for bodies of a world that a RawWorld has taken over, since its constructor stores
// the record's address in the user data.
NativeBody* nativeOf(b2Body* body)
{
    return reinterpret_cast<NativeBody*>(body->GetUserData().pointer);
}

// The host's world with the game's per-step physics in plain C++: the same rules as
// the host's water, force adders and block contacts, on native records.
class RawWorld : public b2ContactListener, public b2ContactFilter
{
public:
    explicit RawWorld(GameLua& host) : world(host.getWorld())
    {
        for (int a = 0; a < GameLua::COLLIDER_TYPES; ++a)
            for (int b = 0; b < GameLua::COLLIDER_TYPES; ++b)
                collides[a][b] = host.getCollisionEntry(a, b).doesCollide;
        // Needed for correctness, not just speed: the bodies keep addresses of these elements, and
        // a vector that grew would move them. One record per game object fits the reserved size
        // exactly.
        bodies.reserve(host.getGameObjects().size());
        for (const auto& [name, object] : host.getGameObjects()) {
            const lua::LuaTable& e = object->luaEntry;
            NativeBody& n = bodies.emplace_back();
            n.type = object->colliderType;
            n.ground = name == "ground";
            n.circle = object->shapeType == GameObject::SHAPE_CIRCLE;
            n.usesForceAdders = object->usesForceAdders;
            n.radius = object->radius;
            n.hasStrength = e.isNumber("strength");
            n.strength = e.getNumber("strength");
            n.mass = e.getNumber("mass");
            n.forceX = e.getNumber("forceX");
            n.forceY = e.getNumber("forceY");
            object->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(&n);
        }
        // The world keeps this object's address from here on and calls it during Step, in place of
        // the listener and filter it had before.
        world->SetContactListener(this);
        world->SetContactFilter(this);
    }

    void step(float physicsTime)
    {
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            // Dereferenced without a check, so each body in the world must belong to one of the
            // host's game objects.
            NativeBody& n = *nativeOf(body);
            if (n.usesForceAdders) {
                friction(body, n);
                forceAdder(body, n);
            }
        }
        // Forces have to be applied before Step, which turns them into motion.
        water(physicsTime);
        world->Step(kStep, 10, 10);
        // Step drops the forces itself only while the world's automatic clearing is on; this call
        // keeps one frame's forces out of the next either way.
        world->ClearForces();
    }

    // The first two rules are those of Box2D's default filter. An equal, non-zero group decides
    // alone: 2 and 2 collide, -1 and -1 do not, whatever the masks or the table say. Otherwise
    // both masks must accept the other's category, and then the host's table has the last word.
    // The collider types index that table, so they must lie below COLLIDER_TYPES.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        const b2Filter& fa = fixtureA->GetFilterData();
        const b2Filter& fb = fixtureB->GetFilterData();
        if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0)
            return fa.groupIndex > 0;
        if ((fa.maskBits & fb.categoryBits) == 0 || (fb.maskBits & fa.categoryBits) == 0)
            return false;
        return collides[nativeOf(fixtureA->GetBody())->type][nativeOf(fixtureB->GetBody())->type];
    }

    // The block rule of the host's begin-contact handler, without characters.
    void BeginContact(b2Contact* contact) override
    {
        b2Body* ba = contact->GetFixtureA()->GetBody();
        b2Body* bb = contact->GetFixtureB()->GetBody();
        NativeBody& a = *nativeOf(ba);
        NativeBody& b = *nativeOf(bb);
        const bool ground = a.type == 2 || b.type == 2 || a.ground || b.ground;
        const bool harmless = ground && (a.ignoreGroundDamage || b.ignoreGroundDamage);
        // A static body has mass 0 and adds nothing. A body of mass 1 hitting the ground at speed
        // 5 gives a length of 5 and an impact of 0.5, which takes a strength of 10 with no defence
        // down to 9.5.
        const b2Vec2 momentum = ba->GetMass() * ba->GetLinearVelocity() - bb->GetMass() * bb->GetLinearVelocity();
        const float impact = momentum.Length() * 0.1f;
        float total = 0.f;
        const auto takeDamage = [&](NativeBody& x) {
            if (!x.hasStrength || x.defence > impact)
                return;
            const float s = x.strength;
            x.strength = s - (impact - x.defence);
            // A hit that finishes a body counts only the strength it had left: with strength 3 and
            // a hit of 5, strength becomes -2 but the total rises by 3.
            total += x.strength <= 0.f ? s : impact - x.defence;
        };
        if (!harmless) {
            // The test is crossed on purpose of the rule: a body with noCollisionDamage deals
            // none, so its flag spares the other body, not itself.
            if (!b.noCollisionDamage)
                takeDamage(a);
            if (!a.noCollisionDamage)
                takeDamage(b);
        }
        // Counts each new contact, harmless or not, including those of the warm-up.
        ++hits;
        damage += total;
    }

    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        float largest = 0.f;
        // A contact has at most two points; the larger impulse stands for the contact, and both
        // bodies record it.
        for (int i = 0; i < impulse->count; ++i)
            largest = std::max(largest, impulse->normalImpulses[i]);
        for (b2Fixture* f : {contact->GetFixtureA(), contact->GetFixtureB()}) {
            NativeBody& n = *nativeOf(f->GetBody());
            n.largestImpulse = std::max(n.largestImpulse, largest);
        }
    }

    b2World* world;
    std::vector<NativeBody> bodies;
    bool collides[GameLua::COLLIDER_TYPES][GameLua::COLLIDER_TYPES];
    long hits = 0;
    float damage = 0.f;

private:
    void friction(b2Body* body, const NativeBody& n)
    {
        const b2Vec2 v = body->GetLinearVelocity();
        if (n.airResistance != 0.f) {
            // Air resistance replaces the directional friction below rather than adding to it.
            body->ApplyForceToCenter(-n.airResistance * v, true);
            return;
        }
        if (n.frictionXRelative == 0.f && n.frictionYRelative == 0.f)
            return;
        const b2Rot q(body->GetAngle());
        // The friction vector is turned by the inverse of the body's angle, and k is negative only
        // when the motion runs against it. With friction (-0.5, 0), angle 0 and velocity (4, 0), k
        // is -2 and the force (-8, 0); with velocity (-4, 0), k is 2 and no force acts. The force
        // therefore grows with the square of the speed.
        const float k = b2Dot(b2MulT(q, b2Vec2(n.frictionXRelative, n.frictionYRelative)), v);
        if (k < 0.f)
            body->ApplyForceToCenter(k * v, true);
    }

    void forceAdder(b2Body* body, const NativeBody& n)
    {
        // forceX and forceY are accelerations, so they are scaled by mass. The script's 2 and -10
        // push a ball sideways and, since y grows downward, up.
        const b2Vec2 force(n.mass * n.forceX, n.mass * n.forceY);
        if (force.x != 0.f || force.y != 0.f)
            body->ApplyForceToCenter(force, true);
    }

    void water(float dt)
    {
        // The level changes sign because y grows downward in the world: the surface lies at y = 5
        // and deeper bodies have larger y. The highest boxes start at 10.5 and the balls at 8, so
        // the whole scene begins under water.
        const float L = -kWaterLevel;
        const float D = kMaxBuoyancyDepth;
        const float g = world->GetGravity().y;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            NativeBody& n = *nativeOf(body);
            if (n.homing)
                continue;
            const b2Vec2 p = body->GetPosition();
            const b2Vec2 v = body->GetLinearVelocity();
            const float speed = v.Length();
            const bool character = n.type == 3;
            if (p.y > L && body->IsAwake() && body->GetMass() > 0.f) {
                // Lift as a multiple of the body's weight, against gravity. Just below the surface
                // it is 1.05, at depth 1.5 it is 1.45, and from depth 3 down it stays at 1.85, so
                // at the default floatability it exceeds the weight. A type 3 body that is not
                // sinking uses 1.2 in place of 0.8.
                float fy = ((character && v.y <= 0.f ? 1.2f : 0.8f) * std::min(D, p.y - L) / D + 1.05f) *
                           body->GetMass() * -g * n.floatability;
                float fx = 0.f;
                if (speed > 5.f) {
                    const float F = n.radius > 0.f ? n.radius : 1.f;
                    // Drag begins only above speed 5 and grows with the square of each component.
                    // With radius 0.4 and v.x = 10, fx is -9.6; multiplying by the absolute value
                    // keeps the sign, so it opposes the motion either way.
                    fx = -0.5f * 0.48f * F * v.x * std::fabs(v.x);
                    // A v.y below -20 is a fast rise; such a body loses its vertical force
                    // altogether unless it is of type 3.
                    if (character || v.y >= -20.f)
                        fy -= 0.5f * 0.48f * F * v.y * v.y;
                    else
                        fy = 0.f;
                }
                float o = 0.f;
                if (!character && !n.circle) {
                    const float a = std::fmod(body->GetAngle(), 2.f * PI);
                    // A tilt between 10 and 170 degrees moves the point where the force acts, so
                    // that lift also turns the body: 0.07 to one side at 30 degrees, 0.07 to the
                    // other at 120. Nearly upright or upside-down bodies, circles and type 3 get
                    // no offset.
                    if (std::fabs(a) > PI / 18.f && std::fabs(a) < 17.f * PI / 18.f)
                        o = a < PI / 2.f ? 0.07f : -0.07f;
                }
                if (n.isEggGrenade) {
                    fx = 35.f;
                    if (v.y > 1.f)
                        fy *= 3.5f;
                }
                // Damping doubles as the mark that a body is in the water, so this branch acts on
                // entry only.
                if (body->GetLinearDamping() == 0.f) {
                    body->SetLinearDamping(0.5f);
                    n.waterTimerIsActive = true;
                }
                bool still = false;
                if (speed < 0.5f) {
                    // At 1/30 s a step, a slow body is pushed for about 60 more steps and then
                    // left alone. The other bodies are woken by the force itself, whose last
                    // argument asks for that.
                    if (n.timeWithoutMoving >= 2.f)
                        still = true;
                    else
                        n.timeWithoutMoving += dt;
                } else {
                    n.timeWithoutMoving = 0.f;
                }
                if (!still)
                    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(p.x + o, p.y), true);
            } else if (body->GetLinearDamping() != 0.f && p.y < L - 5.f) {
                body->SetLinearDamping(0.f);
                n.waterTimerIsActive = false;
            }
            // A type 4 body at depth 3 or more with no vertical speed at all loses its whole
            // strength.
            if (n.type == 4 && p.y - L >= D && v.y == 0.f)
                n.strength = 0.f;
        }
    }
};

// Dynamic bodies asleep.
int asleep(b2World* world)
{
    int count = 0;
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        count += body->GetType() == b2_dynamicBody && !body->IsAwake();
    return count;
}

int dynamicBodies(b2World* world)
{
    int count = 0;
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        count += body->GetType() == b2_dynamicBody;
    return count;
}

// CPU time of the calling thread only, so time during which other processes held the core shows in
// the wall clock but not here.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One side's frames: wall and CPU times, allocations, and the frames in which a body slept.
struct Side
{
    // The vectors get their full size here, so storing a frame's figures allocates nothing.
    explicit Side(b2World* w) : world(w), wall(kFrames), cpu(kFrames), step(kFrames), contacts(kFrames) {}

    // The index must stay below kFrames. A second benchmark iteration would overwrite the same
    // slots while allocations and frames kept adding up, which is why the benchmarks are fixed at
    // one iteration.
    template <class Frame>
    void run(size_t i, Frame&& frame)
    {
        const long before = allocationCount();
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        cpu[i] = (threadSeconds() - cpuStart) * 1e6;
        wall[i] = std::chrono::duration<double, std::micro>(end - start).count();
        // Box2D's own clock of the frame's one step.
        step[i] = world->GetProfile().step * 1e3;
        contacts[i] = world->GetContactCount();
        allocations += allocationCount() - before;
        // Looked at after the clocks have stopped, so walking the bodies is not timed; a frame
        // counts once however many bodies sleep.
        sleepyFrames += asleep(world) != 0;
        ++frames;
    }

    // Sorts a copy, because the paired ratio needs the vectors in frame order. For 600 frames this
    // is element 300, the upper of the two middle values, and p99 takes element 594. The vector
    // must not be empty.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    static double p99(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() * 99 / 100];
    }

    // The prefix lets two sides report into one set of counters without overwriting each other.
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "median_us"] = median(wall);
        state.counters[prefix + "p99_us"] = p99(wall);
        state.counters[prefix + "cpu_median_us"] = median(cpu);
        state.counters[prefix + "step_median_us"] = median(step);
        state.counters[prefix + "contacts"] = median(contacts);
        state.counters[prefix + "allocs/frame"] = double(allocations) / double(frames);
    }

    b2World* world;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> step;
    std::vector<double> contacts;
    long allocations = 0;
    size_t frames = 0;
    int sleepyFrames = 0;
};

// Every dynamic body awake in every frame.
bool checkAwake(benchmark::State& state, const Side& side, const char* what)
{
    if (side.sleepyFrames == 0 && asleep(side.world) == 0)
        return true;
    // Marks the benchmark as failed; the caller must then return without reporting.
    state.SkipWithError((std::string(what) + ": bodies fell asleep in " + std::to_string(side.sleepyFrames) +
                         " frames")
                            .c_str());
    return false;
}

void BM_Frame(benchmark::State& state)
{
    Host h;
    for (int i = 0; i < kWarmUp; ++i)
        h.host->update(kStep);
    Side frame(h.host->getWorld());
    // All 600 frames form one iteration, so the framework's own time is that of the whole run and
    // the per-frame figures are the counters.
    for (auto _ : state)
        for (size_t i = 0; i < kFrames; ++i)
            frame.run(i, [&] { h.host->update(kStep); });
    if (!checkAwake(state, frame, "frame"))
        return;
    frame.report(state, "");
    state.counters["awake_bodies"] = dynamicBodies(h.host->getWorld());
}
BENCHMARK(BM_Frame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RawStep(benchmark::State& state)
{
    Host h;
    // Declared after the Host it borrows the world from, so it is destroyed first. The Host's own
    // update is not called, not even for the warm-up.
    RawWorld raw(*h.host);
    for (int i = 0; i < kWarmUp; ++i)
        raw.step(kStep);
    Side side(raw.world);
    for (auto _ : state)
        for (size_t i = 0; i < kFrames; ++i)
            side.run(i, [&] { raw.step(kStep); });
    if (!checkAwake(state, side, "raw"))
        return;
    side.report(state, "");
    state.counters["awake_bodies"] = dynamicBodies(raw.world);
    // The listener also counts during the warm-up, so those frames belong in the divisor.
    state.counters["hits/frame"] = double(raw.hits) / double(kFrames + kWarmUp);
}
BENCHMARK(BM_RawStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both sides in turn, frame by frame, so that both meet the same machine.
void BM_FrameBesideRaw(benchmark::State& state)
{
    Host frameHost;
    Host rawHost;
    RawWorld raw(*rawHost.host);
    for (int i = 0; i < kWarmUp; ++i) {
        frameHost.host->update(kStep);
        raw.step(kStep);
    }
    // Compares only the number of dynamic bodies; with different scenes the ratios below would
    // mean nothing.
    if (dynamicBodies(frameHost.host->getWorld()) != dynamicBodies(raw.world)) {
        state.SkipWithError("the two worlds differ");
        return;
    }
    Side frame(frameHost.host->getWorld());
    Side side(raw.world);
    for (auto _ : state)
        for (size_t i = 0; i < kFrames; ++i) {
            frame.run(i, [&] { frameHost.host->update(kStep); });
            side.run(i, [&] { raw.step(kStep); });
        }
    if (!checkAwake(state, frame, "frame") || !checkAwake(state, side, "raw"))
        return;
    frame.report(state, "frame_");
    side.report(state, "raw_");
    // Above 1, the host's frame costs more than the native one.
    state.counters["ratio"] = Side::median(frame.wall) / Side::median(side.wall);
    state.counters["cpu_ratio"] = Side::median(frame.cpu) / Side::median(side.cpu);
    // Frame by frame: the two worlds go through the same phases of the scene together.
    std::vector<double> paired(kFrames);
    // Differs from a ratio of medians when the load changes over time: host times 10, 20, 90
    // beside raw times 10, 40, 30 give 20/30 = 0.67 by medians, but 1, 0.5 and 3 frame by frame,
    // with a median of 1.
    for (size_t i = 0; i < kFrames; ++i)
        paired[i] = frame.cpu[i] / side.cpu[i];
    state.counters["paired_cpu_ratio"] = Side::median(paired);
    state.counters["awake_bodies"] = dynamicBodies(raw.world);
}
BENCHMARK(BM_FrameBesideRaw)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
