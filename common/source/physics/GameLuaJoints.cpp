/*
 * Creates, changes and destroys the joints that a Lua script asks for by name, tying together the
 * Box2D joint, its record in joints and its table under "joints" in objectsTable. Glue
 * descriptions are the exception: they have a table and a record in glueJoints but no Box2D joint.
 * createJointLua fills these, setJointParameters and checkJointLimits find the record by name, and
 * the destroy methods remove table, joint and record together. createGlueJoints works from its own
 * queue of body pairs and makes welds that have no record. Joints can be made and destroyed only
 * while the world is not in a step.
 */
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "physics/PhysicsRange.h"

#include "lang/Exception.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaRawMethodDispatcher.h"
#include "lua/LuaState.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The description's "type", compared as an exact number.
constexpr float JOINT_DISTANCE = 1.f;
constexpr float JOINT_WELD = 2.f;
constexpr float JOINT_REVOLUTE = 3.f;
constexpr float JOINT_PRISMATIC = 4.f;
constexpr float JOINT_GLUE = 5.f;

// Only logs: the script's call returns as usual. Crossed limits and overflowing springs throw
// instead.
void refuse(const char* function, const std::string& name, const char* why)
{
    lang::log::log("GameLua", __FILE__, function, __LINE__, 1, "%s refused for %s: %s", function, name.c_str(), why);
}

// A value of another type counts as absent.
float numberOr(const lua::LuaTable& t, const char* key, float fallback)
{
    return t.isNumber(key) ? t.getNumber(key) : fallback;
}

// The same for a number that Box2D takes, held to its range.
float settingOr(const char* function, const lua::LuaTable& t, const char* key, float fallback, float limit)
{
    return PhysicsRange::check(function, key, numberOr(t, key, fallback), limit);
}

// As with the numbers, a value of another type gives the fallback: the number 1 does not count as
// true.
bool booleanOr(const lua::LuaTable& t, const char* key, bool fallback)
{
    return t.isBoolean(key) ? t.getBoolean(key) : fallback;
}

float argumentNumber(lua_State* lua, int pos, const char* name)
{
    // Only a real Lua number counts: a missing argument or a number string gives 0.
    const float value = lua_type(lua, pos) == LUA_TNUMBER ? lua::detail::toFloat(lua_tonumber(lua, pos)) : 0.f;
    return PhysicsRange::check("createJoint", name, value, PhysicsRange::LENGTH);
}

void checkLimits(const char* function, float lower, float upper)
{
    // This Box2D asserts on crossed limits even while they are off.
    if (!(lower <= upper))
        throw lang::Exception(lang::Format("{0}: lowerLimit must not be above upperLimit", function));
}

// A frequency that is not positive holds the length rigidly, as a rod.
bool isRod(float frequency)
{
    return !(frequency > 0.f);
}

// A spring of heavy bodies may overflow where its settings alone are in range.
void checkSpring(const char* function, float stiffness, float damping)
{
    if (!std::isfinite(stiffness) || !std::isfinite(damping))
        throw lang::Exception(
            lang::Format("{0}: frequency and dampingRatio make a spring out of range for its bodies", function));
}

// Sets stiffness, damping and both length bounds each time, so a spring can become a rod and a rod
// a spring. The check comes before the first setter, so that a refused spring leaves the joint as
// it was.
void setSpring(b2DistanceJoint* joint, float frequency, float ratio)
{
    float stiffness = 0.f;
    float damping = 0.f;
    if (!isRod(frequency))
        b2LinearStiffness(stiffness, damping, frequency, ratio, joint->GetBodyA(), joint->GetBodyB());
    checkSpring("setJointParameters", stiffness, damping);
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
    // The maximum first: each length is clamped by the other.
    if (isRod(frequency)) {
        // GetLength is the joint's natural length, not the present distance of its ends. A joint
        // of length 5 gets 5 as both bounds, and the equal bounds are what makes it rigid, with
        // its stiffness at 0.
        joint->SetMaxLength(joint->GetLength());
        joint->SetMinLength(joint->GetLength());
    } else {
        // A spring needs room to stretch: bounds left equal from a rod would hold it rigid
        // whatever its stiffness.
        joint->SetMaxLength(FLT_MAX);
        joint->SetMinLength(0.f);
    }
}

} // namespace

// The first two read the Lua stack themselves, as they take a description table; the others
// receive the name as a ready argument.
void GameLua::registerJointFunctions()
{
    registerLuaMethod("createJoint", this, &GameLua::createJointLua);
    registerLuaMethod("setJointParameters", this, &GameLua::setJointParameters);
    registerMethod("checkJointLimits", this, &GameLua::checkJointLimits);
    registerMethod("destroyJoint", this, &GameLua::destroyJointLua);
}

// The name may be a reference into a joint record, as in destroyJoint, so the record has to be
// erased after this call, not before.
void GameLua::removeJointTable(const std::string& name)
{
    if (objectsTable.isTable("joints"))
        objectsTable.getTable("joints").remove(name);
}

// A glue joint without a table falls back to 1, the value createJointLua also writes when the
// description has no destroyTimer.
float GameLua::glueDestroyTimer(const std::string& name) const
{
    if (!objectsTable.isTable("joints"))
        return 1.f;
    const lua::LuaTable tables = objectsTable.getTable("joints");
    return tables.isTable(name) ? tables.getTable(name).getNumber("destroyTimer") : 1.f;
}

// The description is the last argument, so a call may put others before it. Limits, springs and
// bodies are checked before CreateJoint, and the joint table is stored at the very end, so a
// refused description leaves neither a joint nor a table.
int GameLua::createJointLua(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const int last = lua_gettop(lua);
    const lua::LuaTable d = lua::detail::readTable(lua, state, last);
    requireUnlockedWorld("createJoint");
    lua::LuaTable tables = objectsTable.getTable("joints");

    const float type = numberOr(d, "type", 0.f);
    jointData record;
    record.name = d.getString("name");
    record.end1 = d.getString("end1");
    record.end2 = d.getString("end2");
    record.joint = nullptr;
    // Rounded to the nearest whole number: 1.6 gives 2, and a missing value 0. Only the distance
    // joint below chooses its anchors by it.
    record.coordType = d.isNumber("coordType") ? lua::detail::toInt(std::floor(d.getNumber("coordType") + 0.5f)) : 0;

    lua::LuaTable t(m_state);
    t.setString("name", record.name);
    t.setString("end1", record.end1);
    t.setString("end2", record.end2);
    t.setNumber("type", type);
    t.setNumber("coordType", static_cast<float>(record.coordType));
    float x1 = d.getNumber("x1");
    float x2 = d.getNumber("x2");
    float y1 = d.getNumber("y1");
    float y2 = d.getNumber("y2");

    // These four become Box2D joints. The checks on bodies and anchors are for them alone, since
    // nothing is handed to Box2D for the other types.
    const bool physical = type == JOINT_DISTANCE || type == JOINT_WELD || type == JOINT_REVOLUTE ||
                          type == JOINT_PRISMATIC;
    b2Body* a = getBody(record.end1);
    b2Body* b = getBody(record.end2);
    // Box2D asserts on a joint without two distinct bodies.
    if (physical && (!a || !b)) {
        refuse("createJoint", record.name, "an end names no object");
        return 0;
    }
    if (physical && a == b) {
        refuse("createJoint", record.name, "both ends are one body");
        return 0;
    }
    if (physical) {
        PhysicsRange::check("createJoint", "x1", x1, PhysicsRange::LENGTH);
        PhysicsRange::check("createJoint", "y1", y1, PhysicsRange::LENGTH);
        PhysicsRange::check("createJoint", "x2", x2, PhysicsRange::LENGTH);
        PhysicsRange::check("createJoint", "y2", y2, PhysicsRange::LENGTH);
    }

    // The captures are references, so this has to be called after the distance cases have replaced
    // the anchors with the ones really used.
    const auto writeAnchors = [&]() {
        t.setNumber("x1", x1);
        t.setNumber("x2", x2);
        t.setNumber("y1", y1);
        t.setNumber("y2", y2);
    };

    if (type == JOINT_DISTANCE) {
        const float frequency = settingOr("createJoint", d, "frequency", 4.f, PhysicsRange::MAGNITUDE);
        const float ratio = settingOr("createJoint", d, "dampingRatio", 0.5f, PhysicsRange::MAGNITUDE);
        const bool collideConnected = booleanOr(d, "collideConnected", false);
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        // 0 joins the bodies' origins, 1 takes world points and 2 takes points local to each body.
        // Other values leave the anchors at the origins, with a length of 1.
        switch (record.coordType) {
        case 0:
            // Bodies at (0, 0) and (3, 4) give a length of 5. The table then records these
            // positions in place of the description's coordinates.
            def.length = b2Distance(a->GetPosition(), b->GetPosition());
            x1 = a->GetPosition().x;
            y1 = a->GetPosition().y;
            x2 = b->GetPosition().x;
            y2 = b->GetPosition().y;
            break;
        case 1:
            // The world anchors come as call arguments; the bodies' rotation is not applied.
            x1 = argumentNumber(lua, 6, "x1");
            y1 = argumentNumber(lua, 7, "y1");
            x2 = argumentNumber(lua, 8, "x2");
            y2 = argumentNumber(lua, 9, "y2");
            def.localAnchorA = b2Vec2(x1, y1) - a->GetPosition();
            def.localAnchorB = b2Vec2(x2, y2) - b->GetPosition();
            def.length = b2Distance(b2Vec2(x1, y1), b2Vec2(x2, y2));
            break;
        case 2:
            def.localAnchorA.Set(x1, y1);
            def.localAnchorB.Set(x2, y2);
            def.length = b2Distance(a->GetWorldPoint(def.localAnchorA), b->GetWorldPoint(def.localAnchorB));
            break;
        default:
            def.length = 1.f;
            break;
        }
        // Two bodies of mass 2 have a reduced mass of 1, so the defaults of 4 and 0.5 give a
        // stiffness of about 632 and a damping of about 25. A rod skips this and keeps the
        // definition's zeros.
        if (!isRod(frequency))
            b2LinearStiffness(def.stiffness, def.damping, frequency, ratio, a, b);
        checkSpring("createJoint", def.stiffness, def.damping);
        // A spring keeps the definition's own bounds, which leave it free to stretch.
        if (isRod(frequency))
            def.minLength = def.maxLength = def.length;
        record.joint = world->CreateJoint(&def);
        writeAnchors();
        t.setNumber("frequency", frequency);
        t.setNumber("dampingRatio", ratio);
        t.setBoolean("collideConnected", collideConnected);
    } else if (type == JOINT_WELD) {
        const bool collideConnected = booleanOr(d, "collideConnected", false);
        // A weld takes one anchor, so the two ends are averaged: world points (1, 0) and (3, 0)
        // give (2, 0). Initialize also takes the present angle between the bodies as the one to
        // hold.
        const b2Vec2 anchor = 0.5f * (a->GetWorldPoint(b2Vec2(x1, y1)) + b->GetWorldPoint(b2Vec2(x2, y2)));
        b2WeldJointDef def;
        def.Initialize(a, b, anchor);
        def.collideConnected = collideConnected;
        record.joint = world->CreateJoint(&def);
        writeAnchors();
        t.setBoolean("collideConnected", collideConnected);
    } else if (type == JOINT_REVOLUTE) {
        b2RevoluteJointDef def;
        // Only the first anchor counts: it is the pivot, given in the space of a. x2 and y2 are
        // merely copied to the joint table.
        def.Initialize(a, b, a->GetWorldPoint(b2Vec2(x1, y1)));
        def.enableMotor = booleanOr(d, "motor", false);
        t.setBoolean("motor", def.enableMotor);
        // Each setting is written to the table as it was given to the definition, defaults
        // included, so the script can read what the joint started with.
        def.motorSpeed = settingOr("createJoint", d, "motorSpeed", 0.f, PhysicsRange::SPEED);
        t.setNumber("motorSpeed", def.motorSpeed);
        def.maxMotorTorque = settingOr("createJoint", d, "maxTorque", 10000.f, PhysicsRange::MAGNITUDE);
        t.setNumber("maxTorque", def.maxMotorTorque);
        def.enableLimit = booleanOr(d, "limit", false);
        t.setBoolean("limit", def.enableLimit);
        def.lowerAngle = settingOr("createJoint", d, "lowerLimit", 0.f, PhysicsRange::MAGNITUDE);
        t.setNumber("lowerLimit", def.lowerAngle);
        // Angles are in radians, so the default range is 0 to half a turn. It applies only while
        // the limit is enabled.
        def.upperAngle = settingOr("createJoint", d, "upperLimit", lang::Math::PI, PhysicsRange::MAGNITUDE);
        t.setNumber("upperLimit", def.upperAngle);
        // Goes into the table only: Box2D has no such setting, and checkJointLimits, which turns
        // the motor round, does not look at it.
        t.setBoolean("backAndForth", booleanOr(d, "backAndForth", false));
        def.collideConnected = booleanOr(d, "collideConnected", false);
        checkLimits("createJoint", def.lowerAngle, def.upperAngle);
        record.joint = world->CreateJoint(&def);
        writeAnchors();
        t.setBoolean("collideConnected", def.collideConnected);
    } else if (type == JOINT_PRISMATIC) {
        // The axis is a world direction that Box2D normalizes, so (0, 2) slides like (0, 1). The
        // table keeps the numbers as given.
        const b2Vec2 axis(settingOr("createJoint", d, "worldAxisX", 0.f, PhysicsRange::MAGNITUDE),
                          settingOr("createJoint", d, "worldAxisY", 0.f, PhysicsRange::MAGNITUDE));
        b2PrismaticJointDef def;
        def.Initialize(a, b, a->GetWorldPoint(b2Vec2(x1, y1)), axis);
        // The defaults differ from those of a revolute joint: limit, motor and backAndForth are
        // on, and the range is 0 to 5 in units of length.
        def.enableLimit = booleanOr(d, "limit", true);
        t.setBoolean("limit", def.enableLimit);
        def.lowerTranslation = settingOr("createJoint", d, "lowerLimit", 0.f, PhysicsRange::MAGNITUDE);
        t.setNumber("lowerLimit", def.lowerTranslation);
        def.upperTranslation = settingOr("createJoint", d, "upperLimit", 5.f, PhysicsRange::MAGNITUDE);
        t.setNumber("upperLimit", def.upperTranslation);
        def.enableMotor = booleanOr(d, "motor", true);
        t.setBoolean("motor", def.enableMotor);
        def.motorSpeed = settingOr("createJoint", d, "motorSpeed", 0.f, PhysicsRange::SPEED);
        t.setNumber("motorSpeed", def.motorSpeed);
        // The script's key is maxTorque here too, but for a sliding joint the value is a force
        // along the axis.
        def.maxMotorForce = settingOr("createJoint", d, "maxTorque", 10000.f, PhysicsRange::MAGNITUDE);
        t.setNumber("maxTorque", def.maxMotorForce);
        def.collideConnected = booleanOr(d, "collideConnected", false);
        checkLimits("createJoint", def.lowerTranslation, def.upperTranslation);
        record.joint = world->CreateJoint(&def);
        writeAnchors();
        t.setNumber("worldAxisX", axis.x);
        t.setNumber("worldAxisY", axis.y);
        t.setBoolean("collideConnected", def.collideConnected);
        t.setBoolean("backAndForth", booleanOr(d, "backAndForth", true));
    } else if (type == JOINT_GLUE) {
        writeAnchors();
        // This is the value that glueDestroyTimer reads back.
        t.setNumber("destroyTimer", numberOr(d, "destroyTimer", 1.f));
    }

    // Glue has its own list because the methods that walk joints rely on record.joint being set. A
    // type that matches none, such as 2.5, goes into neither list and gets only its table.
    if (type == JOINT_GLUE)
        glueJoints.push_back(record);
    else if (physical) {
        joints.push_back(record);
        joints.back().nameKey = lua::LuaKey(m_state, record.name);
    }
    tables.setTable(record.name, t);
    return 0;
}

// Changes only what the description names, and does nothing for a name that is not in joints, glue
// included. Each value goes to the joint first and to its table afterwards. A weld has no settings
// here and stays as it is.
int GameLua::setJointParameters(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const lua::LuaTable t = lua::detail::readTable(lua, state, lua_gettop(lua));
    const std::string name = t.getString("name");
    auto record = std::find_if(joints.begin(), joints.end(), [&](const jointData& j) { return j.name == name; });
    if (record == joints.end())
        return 0;
    // Without a table for the joint, jt is a fresh one that is stored nowhere: the writes below
    // are then dropped, while the joint itself still changes.
    lua::LuaTable jt = objectsTable.isTable("joints") && objectsTable.getTable("joints").isTable(name)
                           ? objectsTable.getTable("joints").getTable(name)
                           : lua::LuaTable(m_state);
    b2Joint* joint = record->joint;
    const b2JointType kind = joint->GetType();
    if (kind == e_revoluteJoint || kind == e_prismaticJoint) {
        auto* revolute = kind == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
        auto* prismatic = kind == e_prismaticJoint ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
        // Just one of the two pointers is set, and it decides the type. The limit methods are not
        // part of b2Joint, so each call has to choose.
        const auto lower = [&]() { return revolute ? revolute->GetLowerLimit() : prismatic->GetLowerLimit(); };
        const auto upper = [&]() { return revolute ? revolute->GetUpperLimit() : prismatic->GetUpperLimit(); };
        const auto setLimits = [&](float lo, float hi, const char* key, float value) {
            checkLimits("setJointParameters", lo, hi);
            if (revolute)
                revolute->SetLimits(lo, hi);
            else
                prismatic->SetLimits(lo, hi);
            jt.setNumber(key, value);
        };
        if (t.isBoolean("motor")) {
            const bool on = t.getBoolean("motor");
            revolute ? revolute->EnableMotor(on) : prismatic->EnableMotor(on);
            jt.setBoolean("motor", on);
        }
        if (t.isNumber("motorSpeed")) {
            const float speed = settingOr("setJointParameters", t, "motorSpeed", 0.f, PhysicsRange::SPEED);
            revolute ? revolute->SetMotorSpeed(speed) : prismatic->SetMotorSpeed(speed);
            jt.setNumber("motorSpeed", speed);
        }
        if (t.isNumber("maxTorque")) {
            const float most = settingOr("setJointParameters", t, "maxTorque", 0.f, PhysicsRange::MAGNITUDE);
            revolute ? revolute->SetMaxMotorTorque(most) : prismatic->SetMaxMotorForce(most);
            jt.setNumber("maxTorque", most);
        }
        if (t.isBoolean("limit")) {
            const bool on = t.getBoolean("limit");
            revolute ? revolute->EnableLimit(on) : prismatic->EnableLimit(on);
            jt.setBoolean("limit", on);
        }
        // lowerLimit is applied first, and upperLimit is then compared with the new lower one.
        // With limits of 0 to 5, a lowerLimit of 3 passes; an upperLimit of 2 in the same call
        // then throws, as 3 is above 2.
        if (t.isNumber("lowerLimit")) {
            const float value = settingOr("setJointParameters", t, "lowerLimit", 0.f, PhysicsRange::MAGNITUDE);
            setLimits(value, upper(), "lowerLimit", value);
        }
        if (t.isNumber("upperLimit")) {
            const float value = settingOr("setJointParameters", t, "upperLimit", 0.f, PhysicsRange::MAGNITUDE);
            setLimits(lower(), value, "upperLimit", value);
        }
    } else if (kind == e_distanceJoint) {
        // This Box2D keeps stiffness and damping only: both follow from the pair.
        const bool hasFrequency = t.isNumber("frequency");
        const bool hasRatio = t.isNumber("dampingRatio");
        if (!hasFrequency && !hasRatio)
            return 0;
        // The one not given is the joint table's, which the script may have changed too.
        const float frequency =
            settingOr("setJointParameters", hasFrequency ? t : jt, "frequency", 4.f, PhysicsRange::MAGNITUDE);
        const float ratio =
            settingOr("setJointParameters", hasRatio ? t : jt, "dampingRatio", 0.5f, PhysicsRange::MAGNITUDE);
        // A table with 4 and 0.5 and a given ratio of 1 makes a spring of 4 and 1. A given
        // frequency of 0 turns the joint into a rod.
        setSpring(static_cast<b2DistanceJoint*>(joint), frequency, ratio);
        if (hasFrequency)
            jt.setNumber("frequency", frequency);
        if (hasRatio)
            jt.setNumber("dampingRatio", ratio);
    }
    return 0;
}

// Reverses the motor of a joint that has reached the limit it is moving towards. Box2D would only
// hold the joint there, so this has to be called again and again for a motion to and fro.
void GameLua::checkJointLimits(std::string name)
{
    // createJointLua does not refuse a name already in use, so the walk does not stop at the first
    // match.
    for (const jointData& record : joints) {
        if (record.name != name)
            continue;
        if (record.joint->GetType() == e_revoluteJoint) {
            auto* joint = static_cast<b2RevoluteJoint*>(record.joint);
            if (!joint->IsLimitEnabled() || !joint->IsMotorEnabled())
                continue;
            const float v = joint->GetJointAngle();
            const float s = joint->GetMotorSpeed();
            // With limits of 0 to 3, a speed of 2 and an angle of 3.1, the speed becomes -2. The
            // next call, still near 3, sees a negative speed and waits for the lower limit, so the
            // motor does not flip on every call. A speed of 0 is left alone.
            if ((s > 0.f && v >= joint->GetUpperLimit()) || (s < 0.f && v <= joint->GetLowerLimit()))
                joint->SetMotorSpeed(-s);
        } else if (record.joint->GetType() == e_prismaticJoint) {
            auto* joint = static_cast<b2PrismaticJoint*>(record.joint);
            if (!joint->IsLimitEnabled() || !joint->IsMotorEnabled())
                continue;
            const float v = joint->GetJointTranslation();
            const float s = joint->GetMotorSpeed();
            // The new speed is not written to the joint table, whose motorSpeed stays as it was.
            if ((s > 0.f && v >= joint->GetUpperLimit()) || (s < 0.f && v <= joint->GetLowerLimit()))
                joint->SetMotorSpeed(-s);
        }
    }
}

// Box2D joints are looked for first, then glue, which has only a table and a record to remove. An
// unknown name does nothing.
void GameLua::destroyJointLua(std::string name)
{
    requireUnlockedWorld("destroyJoint");
    const auto byName = [&](const jointData& j) { return j.name == name; };
    auto joint = std::find_if(joints.begin(), joints.end(), byName);
    if (joint != joints.end()) {
        removeJointTable(name);
        // This has to come before the erase, since the pointer is kept in the record.
        world->DestroyJoint(joint->joint);
        joints.erase(joint);
        return;
    }
    auto glue = std::find_if(glueJoints.begin(), glueJoints.end(), byName);
    if (glue != glueJoints.end()) {
        removeJointTable(name);
        glueJoints.erase(glue);
    }
}

// Destroys only a joint that has a record. Welds from createGlueJoints have none, so for them this
// returns without doing anything.
void GameLua::destroyJoint(b2Joint* joint)
{
    auto record =
        std::find_if(joints.begin(), joints.end(), [joint](const jointData& j) { return j.joint == joint; });
    if (record == joints.end())
        return;
    removeJointTable(record->name);
    world->DestroyJoint(joint);
    joints.erase(record);
}

// Has to run outside a step, since it destroys and creates joints, and the bodies in the queue
// must still exist.
void GameLua::createGlueJoints()
{
    for (const auto& [a, b] : glueQueue) {
        // Box2D asserts on a joint of one body with itself.
        if (!a || !b || a == b)
            continue;
        // b loses its recorded joints, while a keeps those to other bodies. Welds made here
        // earlier have no record and stay, so b can be glued to several bodies. next is read first
        // because the edge is part of the joint and goes with it.
        for (b2JointEdge* edge = b->GetJointList(); edge;) {
            b2JointEdge* next = edge->next;
            destroyJoint(edge->joint);
            edge = next;
        }
        b2WeldJointDef def;
        // Positions (0, 0) and (4, 2) put the anchor at (2, 1). The bodies are held at their
        // present distance and angle; they are not drawn together.
        def.Initialize(a, b, 0.5f * (a->GetPosition() + b->GetPosition()));
        def.collideConnected = false;
        world->CreateJoint(&def);
    }
    // Emptied so that the next call does not weld the same pairs again.
    glueQueue.clear();
}
