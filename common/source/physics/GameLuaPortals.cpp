// Portals: the contact handlers that make teleporters, the frame's pass over them,
// and the script functions around them.
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "physics/ObjectTeleporter.h"
#include "physics/PhysicsRange.h"
#include "core/PortalObjectTeleporter.h"

#include "lang/Math.h"
#include "lang/log.h"

#include <box2d/box2d.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

GameObject* objectOf(b2Fixture* fixture)
{
    return reinterpret_cast<GameObject*>(fixture->GetUserData().pointer);
}

// The portal P, the travelling object O and P's description, when the contact is a
// portal pass at all.
struct PortalContact
{
    GameObject* portal = nullptr;
    GameObject* traveller = nullptr;
    lua::LuaTable description;
};

bool readPortalContact(b2Contact* contact, const lua::LuaTable& objects, PortalContact& out)
{
    GameObject* a = objectOf(contact->GetFixtureA());
    GameObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b || !objects.isTable("world"))
        return false;
    const lua::LuaTable world = objects.getTable("world");
    if (!world.isTable(a->name) || !world.isTable(b->name))
        return false;
    const lua::LuaTable entryA = world.getTable(a->name);
    const lua::LuaTable entryB = world.getTable(b->name);
    if (entryA.isTable("portal")) {
        out.portal = a;
        out.traveller = b;
        out.description = entryA.getTable("portal");
    } else if (entryB.isTable("portal")) {
        out.portal = b;
        out.traveller = a;
        out.description = entryB.getTable("portal");
    } else {
        return false;
    }
    return true;
}

float numberOr(const lua::LuaTable& t, const char* key, float fallback)
{
    return t.isNumber(key) ? t.getNumber(key) : fallback;
}

} // namespace

void GameLua::portalBeginContact(b2Contact* contact)
{
    if (levelLoading)
        return;
    PortalContact c;
    if (!readPortalContact(contact, objectsTable, c))
        return;
    // Without a target or an effect table there is no teleport to build.
    GameObject* target = getGameObject(c.description.getString("target"));
    if (!target || !c.description.isTable("effect"))
        return;
    GameObject* p = c.portal;
    GameObject* o = c.traveller;
    // The exit speed reaches the body's velocity.
    const float minSpeedOut = PhysicsRange::check("portal", "minSpeedOut", numberOr(c.description, "minSpeedOut", 0.f),
                                                  PhysicsRange::SPEED);

    const float thetaP = lang::Math::PI + p->drawAngle;
    const float thetaT = lang::Math::PI + target->drawAngle;
    const float cP = std::cos(thetaP), sP = std::sin(thetaP);
    const float cT = std::cos(thetaT), sT = std::sin(thetaT);
    const float rel = clampedAcos(cP * cT + sP * sT);

    const b2Vec2 portalPosition = p->body->GetPosition();
    const b2Vec2 targetPosition = target->body->GetPosition();
    const b2Vec2 entryPoint = portalPosition + 0.3f * p->width * b2Vec2(cP, sP);

    const b2Vec2 d = o->body->GetPosition() - portalPosition;
    const float r = d.Length();
    b2Vec2 exit = targetPosition;
    if (r > 0.f) {
        float a = std::atan2(sP * d.x - cP * d.y, cP * d.x + sP * d.y);
        if (static_cast<double>(rel) > std::numbers::pi / 2.0)
            a = -a;
        const float ca = std::cos(a), sa = std::sin(a);
        exit = targetPosition + r * b2Vec2(ca * cT + sa * sT, ca * sT - sa * cT);
    }

    auto teleporter = std::make_unique<PortalObjectTeleporter>(
        o, exit, o->drawAngle, minSpeedOut, p->name, entryPoint, portalPosition,
        thetaP, target->name, targetPosition, thetaT, numberOr(c.description, "delay", 0.f), resources,
        particles.get(), objectsTable.getNumber("physicsToWorld"), c.description.getTable("effect"), this);
    const std::string key = teleporter->getIdentifier();
    storeTeleporter(key, std::move(teleporter));
    if (o->colliderType == 3)
        call("zazuTravellingThroughPortal", o->name);
}

void GameLua::portalEndContact(b2Contact* contact)
{
    if (levelLoading)
        return;
    PortalContact c;
    if (!readPortalContact(contact, objectsTable, c))
        return;
    const std::string key = c.traveller->name + "_" + c.portal->name + "_" + c.description.getString("target");
    // Inherited teleports sit under other keys with the same kind of identifier.
    int aborted = 0;
    for (auto it = teleporters.begin(); it != teleporters.end();) {
        const auto next = std::next(it);
        if (it->second && it->second->canBeAborted() && it->second->getIdentifier() == key) {
            dropTeleporter(it);
            ++aborted;
        }
        it = next;
    }
    // Told once the map is settled: the script may store teleporters itself.
    const std::string name = c.traveller->name;
    for (int i = 0; i < aborted; ++i)
        call("objectTeleportationAborted", name);
}

void GameLua::storeTeleporter(const std::string& key, std::unique_ptr<ObjectTeleporter> teleporter)
{
    auto [it, inserted] = teleporters.try_emplace(key);
    // The old one may be running in the pass: it is kept until the pass is over.
    if (!inserted && teleporterPass && it->second)
        droppedTeleporters.push_back(std::move(it->second));
    it->second = std::move(teleporter);
}

// During the pass the teleporter is kept until the pass is over and its entry stays,
// empty; otherwise both go at once.
void GameLua::dropTeleporter(std::map<std::string, std::unique_ptr<ObjectTeleporter>>::iterator it)
{
    if (teleporterPass) {
        if (it->second)
            droppedTeleporters.push_back(std::move(it->second));
    } else {
        teleporters.erase(it);
    }
}

// Every teleporter of the object, under any key, that does not outlive it by design.
// Those waiting at the object as their portal learn that it is gone: another object may
// take its name before the frame looks at them.
void GameLua::dropObjectTeleporters(const GameObject* object)
{
    for (auto it = teleporters.begin(); it != teleporters.end();) {
        const auto next = std::next(it);
        if (it->second && it->second->getObject() == object && it->second->removeOnObjectRemove()) {
            dropTeleporter(it);
        } else if (auto* portal = dynamic_cast<PortalObjectTeleporter*>(it->second.get())) {
            if (portal->getEntryPortalName() == object->name)
                portal->losePortal();
        }
        it = next;
    }
}

void GameLua::clearTeleporters()
{
    for (auto it = teleporters.begin(); it != teleporters.end();) {
        const auto next = std::next(it);
        dropTeleporter(it);
        it = next;
    }
}

// As portalEndContact finds the pass: the portal is still the object it was and still a
// portal to the same target, both objects have their world entries, and their kinds still
// meet through the portal's handlers.
bool GameLua::portalPassStands(const PortalObjectTeleporter& teleporter)
{
    const GameObject* portal = teleporter.isPortalLost() ? nullptr : getGameObject(teleporter.getEntryPortalName());
    const GameObject* traveller = teleporter.getObject();
    if (!portal)
        return false;
    const auto inTable = [](ColliderType type) { return type >= 0 && type < COLLIDER_TYPES; };
    if (!inTable(portal->colliderType) || !inTable(traveller->colliderType) ||
        !collisionTable[traveller->colliderType][portal->colliderType].end)
        return false;
    if (!objectsTable.isTable("world"))
        return false;
    const lua::LuaTable world = objectsTable.getTable("world");
    if (!world.isTable(portal->name) || !world.isTable(traveller->name))
        return false;
    const lua::LuaTable entry = world.getTable(portal->name);
    return entry.isTable("portal") && entry.getTable("portal").getString("target") == teleporter.getTargetName();
}

void GameLua::updateTeleporters(float physicsTime)
{
    if (teleporters.empty())
        return;
    struct Pass
    {
        GameLua& host;
        explicit Pass(GameLua& h) : host(h) { host.teleporterPass = true; }
        // Also when a script callback throws: the dropped ones go, their entries too.
        ~Pass()
        {
            host.teleporterPass = false;
            host.passTeleporters.clear();
            std::erase_if(host.teleporters, [](const auto& entry) { return !entry.second; });
            host.droppedTeleporters.clear();
        }
    } pass(*this);
    // Those stored meanwhile wait for the next frame, so that exits that hand their
    // teleport on cannot chain.
    for (auto it = teleporters.begin(); it != teleporters.end(); ++it)
        if (it->second)
            passTeleporters.emplace_back(it, it->second.get());
    for (size_t i = 0; i < passTeleporters.size(); ++i) {
        const auto [it, teleporter] = passTeleporters[i];
        // Dropped meanwhile, or replaced by one stored since.
        if (it->second.get() != teleporter)
            continue;
        if (teleporter->canBeAborted()) {
            const auto* waiting = dynamic_cast<const PortalObjectTeleporter*>(teleporter);
            if (waiting && !portalPassStands(*waiting)) {
                const std::string name = teleporter->getObject()->name;
                dropTeleporter(it);
                call("objectTeleportationAborted", name);
                continue;
            }
        }
        b2Body* body = teleporter->getBody();
        for (b2JointEdge* edge = body->GetJointList(); edge;) {
            b2JointEdge* next = edge->next;
            destroyJoint(edge->joint);
            edge = next;
        }
        // Only this entry can be the one the teleporter itself left.
        if (teleporter->update(physicsTime) && it->second.get() == teleporter)
            dropTeleporter(it);
    }
}

bool GameLua::callAbout(const GameObject* object, const char* function)
{
    const std::string name = object->name;
    return scriptAbout(object, [&] { call(function, name); });
}

void GameLua::setBodyEnabled(b2Body* body, bool enabled)
{
    body->SetEnabled(enabled);
    rethrowContactFailure();
}

void GameLua::inheritTeleportation(std::string key, lua::LuaTable names)
{
    const auto it = teleporters.find(key);
    if (it == teleporters.end() || !it->second)
        return;
    // All copies first: storing one may replace the source itself.
    std::vector<std::pair<std::string, std::unique_ptr<ObjectTeleporter>>> copies;
    for (int i = 1; names.isString(i); ++i) {
        const std::string name = names.getString(i);
        GameObject* object = getGameObject(name);
        if (!object) {
            lang::log::log("", __FILE__, "inheritTeleportation", __LINE__, 2,
                           "Object %s not found in GameLua::inheritTeleportation", name.c_str());
            continue;
        }
        copies.emplace_back(name, std::unique_ptr<ObjectTeleporter>(it->second->inheritCopy(object)));
    }
    for (auto& [name, copy] : copies)
        storeTeleporter(name, std::move(copy));
}

void GameLua::setAngularDamping(std::string name, float damping)
{
    PhysicsRange::checkNotNegative("setAngularDamping", "damping", damping, PhysicsRange::MAGNITUDE);
    if (GameObject* object = getGameObject(name))
        object->body->SetAngularDamping(damping);
    else
        lang::log::log("", __FILE__, "setAngularDamping", __LINE__, 2, "Body %s not found in GameLua::setAngularDamping",
                       name.c_str());
}
