/*
 * Decides which Box2D fixtures may touch and turns their contacts into damage, script calls and
 * queued glue. setupCollisionTable fills a symmetric table indexed by two collider types;
 * ShouldCollide reads its flags, and the contact callbacks look up their handlers in it. Handlers
 * run through dispatchContact, which holds back the first exception until rethrowContactFailure is
 * called after the step. basicBeginContact fetches the script entries of both objects and passes
 * the pair on according to how many of them are characters. Since the world is locked during a
 * step, some effects are left in pendingVelocity, glueQueue and the deadBlocks table for later.
 */
#include "core/GameLua.h"
#include "core/GameLuaKeys.h"
#include "physics/GameObject.h"

#include "lang/log.h"
#include "lua/LuaTableView.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Null for a fixture that carries no object, so the callbacks test the result before they use it.
GameObject* objectOf(b2Fixture* fixture)
{
    return reinterpret_cast<GameObject*>(fixture->GetUserData().pointer);
}

bool isCharacter(const GameObject* object)
{
    return object->colliderType == 1 || object->colliderType == 3;
}

bool inTable(ColliderType type)
{
    // Guards the lookups in collisionTable, which take an object's own type as the index without a
    // further check.
    return type >= 0 && type < GameLua::COLLIDER_TYPES;
}

bool isTrue(const lua::LuaTable& entry, const char* key)
{
    // A missing key or a value of another type counts as false and never reaches getBoolean.
    return entry.isBoolean(key) && entry.getBoolean(key);
}

float numberOr(const lua::LuaTable& t, const std::string& key, float fallback)
{
    return t.isNumber(key) ? t.getNumber(key) : fallback;
}

} // namespace

void getBubbleAndCollider(b2Contact* contact, GameObject** bubble, GameObject** collider)
{
    GameObject* a = objectOf(contact->GetFixtureA());
    GameObject* b = objectOf(contact->GetFixtureB());
    // Box2D may report the pair in either order. Only A is tested: if it is not of type 11, B is
    // taken to be the bubble, so the contact must involve one. With two bubbles, A is the bubble
    // and B the collider.
    if (a->colliderType == 11) {
        *bubble = a;
        *collider = b;
    } else {
        *bubble = b;
        *collider = a;
    }
}

void GameLua::setDoesCollide(ColliderType a, ColliderType b, bool collide)
{
    // Both orders are written, here and in the setters below, so a lookup gives the same answer
    // whichever fixture Box2D calls A.
    collisionTable[a][b].doesCollide = collide;
    collisionTable[b][a].doesCollide = collide;
}

void GameLua::setBeginContactHandler(ColliderType a, ColliderType b, ContactHandler handler)
{
    collisionTable[a][b].begin = handler;
    collisionTable[b][a].begin = handler;
}

void GameLua::setEndContactHandler(ColliderType a, ColliderType b, ContactHandler handler)
{
    collisionTable[a][b].end = handler;
    collisionTable[b][a].end = handler;
}

void GameLua::setPreSolveHandler(ColliderType a, ColliderType b, PreSolveHandler handler)
{
    collisionTable[a][b].preSolve = handler;
    collisionTable[b][a].preSolve = handler;
    // Goes from false to true and is not taken back when a handler is cleared. It lets PreSolve,
    // which Box2D calls in every step for touching contacts, return at once when no pair needs it.
    anyPreSolveHandler = anyPreSolveHandler || !handler.empty();
}

// The order of the loops matters, because a later one overwrites pairs that an earlier one has
// set. Pair 5 and 6, for example, is set to collide by the loop for 5 and cleared by the loop for
// 6.
void GameLua::setupCollisionTable()
{
    const ContactHandler basic = lang::MakeDelegate(this, &GameLua::basicBeginContact);
    const ContactHandler bubble = lang::MakeDelegate(this, &GameLua::bubbleBeginContact);
    for (ColliderType a = 0; a <= 4; ++a)
        for (ColliderType b = 0; b <= 4; ++b) {
            // Types 1 and 2 pass through each other. Both orders are tested because the loops
            // visit (1, 2) and (2, 1), and each visit writes both cells; testing one order would
            // let the later visit undo the first.
            setDoesCollide(a, b, !((a == 1 && b == 2) || (a == 2 && b == 1)));
            setBeginContactHandler(a, b, basic);
        }
    for (ColliderType a = 0; a <= 4; ++a) {
        setDoesCollide(a, 7, true);
        setBeginContactHandler(a, 7, basic);
    }
    for (ColliderType a = 0; a < COLLIDER_TYPES; ++a) {
        setDoesCollide(a, 5, a != 3 && a != 4);
        setBeginContactHandler(a, 5, basic);
    }
    // Leaves type 6 colliding with type 2 alone at this point. The loops for 8 and 10 open it to
    // those types again, and the loop for 11 keeps it closed.
    for (ColliderType a = 0; a < COLLIDER_TYPES; ++a) {
        setDoesCollide(a, 6, a == 2);
        setBeginContactHandler(a, 6, basic);
    }
    const ContactHandler portalBegin = lang::MakeDelegate(this, &GameLua::portalBeginContact);
    const ContactHandler portalEnd = lang::MakeDelegate(this, &GameLua::portalEndContact);
    // Replaces the basic handler that the loops above gave to pairs 5 and 8 and 6 and 8, and makes
    // both pairs collide.
    for (ColliderType a = 0; a <= 7; ++a) {
        setDoesCollide(a, 8, true);
        setBeginContactHandler(a, 8, portalBegin);
        setEndContactHandler(a, 8, portalEnd);
    }
    // Has to follow the loop, which has just set this pair to collide.
    setDoesCollide(1, 8, false);
    // Also clears pair 5 and 9, set by the loop for 5. The loops for 10 and 11 come later and make
    // type 9 collide with those two.
    for (ColliderType a = 0; a <= 8; ++a)
        setDoesCollide(a, 9, false);
    for (ColliderType a = 0; a < COLLIDER_TYPES; ++a) {
        setDoesCollide(a, 10, true);
        setBeginContactHandler(a, 10, basic);
    }
    for (ColliderType a = 0; a < COLLIDER_TYPES; ++a) {
        // Among all partners of a bubble, only type 3 gets the bubble handler; the rest are
        // treated as ordinary contacts.
        setBeginContactHandler(a, 11, a == 3 ? bubble : basic);
        setDoesCollide(a, 11, a != 4 && a != 6);
    }
}

bool GameLua::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& fa = fixtureA->GetFilterData();
    const b2Filter& fb = fixtureB->GetFilterData();
    // A shared group other than 0 settles the matter before masks and table are looked at: two
    // fixtures in group 3 collide even if their objects have collides off, and two in group -3
    // never do.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0)
        return fa.groupIndex > 0;
    // Each side must accept the other. With category 2 and mask 4 against category 4 and mask 1,
    // the first accepts the second, but 1 & 2 is 0, so they do not collide.
    if ((fa.maskBits & fb.categoryBits) == 0 || (fb.maskBits & fa.categoryBits) == 0)
        return false;
    const GameObject* a = objectOf(fixtureA);
    const GameObject* b = objectOf(fixtureB);
    if (!a || !b)
        return true;
    // A kind outside the table collides and has no handler.
    if (!inTable(a->colliderType) || !inTable(b->colliderType))
        return a->collides && b->collides;
    return collisionTable[a->colliderType][b->colliderType].doesCollide && a->collides && b->collides;
}

// No exception may pass through Box2D: the first is kept, later handlers are skipped,
// and it is thrown again once the library call is over. While a handler runs, the
// world refuses changes (requireUnlockedWorld), in the step or outside it.
template <class F>
void GameLua::dispatchContact(F&& handler)
{
    if (contactFailure)
        return;
    // Raised for as long as the handler runs. The catch below takes every exception, so the
    // matching decrement is always reached.
    ++contactCalls;
    try {
        handler();
    } catch (...) {
        contactFailure = std::current_exception();
    }
    --contactCalls;
}

void GameLua::rethrowContactFailure()
{
    // The stored failure is cleared before it is thrown, so it is reported once and later contacts
    // are dispatched again.
    if (std::exception_ptr failure = std::exchange(contactFailure, nullptr))
        std::rethrow_exception(failure);
}

void GameLua::BeginContact(b2Contact* contact)
{
    if (levelLoading)
        return;
    const GameObject* a = objectOf(contact->GetFixtureA());
    const GameObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b || !inTable(a->colliderType) || !inTable(b->colliderType))
        return;
    const ContactHandler& handler = collisionTable[a->colliderType][b->colliderType].begin;
    if (handler)
        dispatchContact([&] { handler(contact); });
}

void GameLua::EndContact(b2Contact* contact)
{
    // Unlike BeginContact, this does not look at levelLoading, so an end handler can run while a
    // level loads.
    const GameObject* a = objectOf(contact->GetFixtureA());
    const GameObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b || !inTable(a->colliderType) || !inTable(b->colliderType))
        return;
    const ContactHandler& handler = collisionTable[a->colliderType][b->colliderType].end;
    if (handler)
        dispatchContact([&] { handler(contact); });
}

void GameLua::PreSolve(b2Contact* contact, const b2Manifold* manifold)
{
    if (!anyPreSolveHandler)
        return;
    const GameObject* a = objectOf(contact->GetFixtureA());
    const GameObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b || !inTable(a->colliderType) || !inTable(b->colliderType))
        return;
    const PreSolveHandler& handler = collisionTable[a->colliderType][b->colliderType].preSolve;
    if (handler)
        dispatchContact([&] { handler(contact, manifold); });
}

// The momentum of the faster body alone, divided by divisor; the slower body's mass plays no part,
// and at equal speed b is used. A body of mass 2 at speed 30 with divisor 10 gives 6.
float GameLua::countCollisionForce(const b2Body* a, const b2Body* b, float divisor)
{
    const b2Body* faster = a->GetLinearVelocity().LengthSquared() > b->GetLinearVelocity().LengthSquared() ? a : b;
    return faster->GetMass() * faster->GetLinearVelocity().Length() / divisor;
}

// Broken blocks wait here for the script; before a level is loaded there is no table.
void GameLua::addDeadBlock(const std::string& name, const lua::LuaTable& entry)
{
    if (isTable("deadBlocks"))
        getTable("deadBlocks").setTable(name, entry);
}

bool GameLua::isDeadBlock(const std::string& name) const
{
    return isTable("deadBlocks") && getTable("deadBlocks").isTable(name);
}

void GameLua::basicBeginContact(b2Contact* contact)
{
    if (levelLoading)
        return;
    GameObject* a = objectOf(contact->GetFixtureA());
    GameObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b)
        return;
    const lua::LuaTableView objects(m_state, objectsTable);
    const lua::LuaTableView world(objects, keys->world);
    if (!world.isTable())
        return;
    lua::LuaTableView viewA(world, a->nameKey);
    lua::LuaTableView viewB(world, b->nameKey);
    // An object without an entry in the world table makes the contact have no effect: no damage,
    // no script call and no glue.
    if (!viewA.isTable() || !viewB.isTable())
        return;

    if (!isCharacter(a) && !isCharacter(b))
        blockBeginContact(a, b, viewA, viewB);
    else if (isCharacter(a) && isCharacter(b))
        call("zazuCollision", a->name, b->name, countCollisionForce(a->body, b->body, 10.f), 0.f);
    else
        characterBeginContact(contact, a, b, viewA.table(), viewB.table());
    // Comes after the damage, so that an object broken by this very hit is already in deadBlocks,
    // where glueToGrabber finds it and leaves it alone.
    if (a->colliderType == 10 || b->colliderType == 10)
        glueToGrabber(contact, a, b, viewA.table(), viewB.table());
}

// Exactly one of a and b is a character: it damages the other and may break through.
void GameLua::characterBeginContact(b2Contact* contact, GameObject* a, GameObject* b, const lua::LuaTable& entryA,
                                    const lua::LuaTable& entryB)
{
    GameObject* c = isCharacter(a) ? a : b;
    GameObject* o = c == a ? b : a;
    const lua::LuaTable& entryC = c == a ? entryA : entryB;
    lua::LuaTable entryO = c == a ? entryB : entryA;
    const std::string material = entryO.getString("materialName");
    // A game without blocks.lua hits with multipliers of 1. With one, a row that is
    // missing fails here, before anything of the hit is applied; a row without
    // multipliers gives 1.
    float damageMultiplier = 1.f;
    float velocityMultiplier = 1.f;
    if (isTable("blockTable")) {
        const lua::LuaTable blocks = getTable("blockTable");
        const lua::LuaTable row = blocks.getTable("damageFactors").getTable(entryC.getString("damageFactors"));
        if (row.isTable("damageMultiplier"))
            damageMultiplier = numberOr(row.getTable("damageMultiplier"), material, 1.f);
        if (row.isTable("velocityMultiplier"))
            velocityMultiplier = numberOr(row.getTable("velocityMultiplier"), material, 1.f);
    }
    const bool legacy = entryC.isBoolean("useLegacyCollisionPath");
    const float mass = c->body->GetMass();
    // Mass 2 at speed 50 with a multiplier of 1.5 gives 15. Against defence 3 that is a damage of
    // 12, which breaks a block of strength 10.
    const float impact = mass * c->body->GetLinearVelocity().Length() / 10.f * damageMultiplier;
    float damage = 0.f;
    // An object without a numeric strength cannot be damaged; the script still hears of the hit,
    // with a damage of 0.
    if (entryO.isNumber("strength")) {
        damage = impact - numberOr(entryO, "defence", 0.f);
        const float s = entryO.getNumber("strength");
        if (s <= 0.f) {
            // Broken already, earlier in this step or before: its break was reported, and
            // a hit that would break it passes through.
            if (damage > 0.f) {
                addDeadBlock(o->name, entryO);
                contact->SetEnabled(false);
            }
            damage = 0.f;
        } else if (damage > 0.f) {
            const float strength = s - damage;
            entryO.setNumber("strength", strength);
            if (strength <= 0.f) {
                addDeadBlock(o->name, entryO);
                const b2Vec2 v = c->body->GetLinearVelocity();
                if (legacy) {
                    // The older formula works from the damage beyond the strength and changes the
                    // velocity at once. With impact 15, mass 2 and a strength of -2 it gives about
                    // 1.17, which is capped at 1 so that breaking through never speeds the
                    // character up.
                    const float f = std::min(1.f, -strength / mass / impact * 10.f * 1.75f);
                    setVelocity(c->name, f * v.x, f * v.y);
                } else {
                    // The share of the impact that the block did not absorb: impact 15 against
                    // strength 10 leaves a third of the velocity at a multiplier of 1. Defence is
                    // not subtracted here. The result waits in pendingVelocity instead of being
                    // set during the callback.
                    const float f = std::min(1.f, (impact - s) / impact * velocityMultiplier);
                    c->pendingVelocity = f * v;
                    c->hasPendingVelocity = true;
                }
                // Reports no more than the strength that was left, here 10 of the 12.
                damage = s;
                // Box2D enables a contact again at its next update, so this lets the character
                // through for the current step only.
                contact->SetEnabled(false);
            }
        }
    }
    call("zazuCollision", c->name, o->name, impact, std::floor(damage));
}

// Two objects that are not characters: each takes damage from the difference of
// their momenta, and the script hears of the hit.
void GameLua::blockBeginContact(GameObject* a, GameObject* b, lua::LuaTableView& entryA, lua::LuaTableView& entryB)
{
    const bool ground = a->colliderType == 2 || b->colliderType == 2 || a->name == "ground" || b->name == "ground";
    // One object with the flag is enough to spare both when either of them is ground.
    const bool harmless =
        ground && (entryA.isTrue(keys->ignoreGroundDamage) || entryB.isTrue(keys->ignoreGroundDamage));
    const bool noA = entryA.isTrue(keys->noCollisionDamage);
    const bool noB = entryB.isTrue(keys->noCollisionDamage);
    // The difference is taken between vectors, so direction counts: mass 2 at 10 to the right
    // against mass 3 at 5 to the left gives 20 + 15 = 35 and an impact of 3.5. Equal momenta in
    // the same direction give 0.
    const b2Vec2 momentum =
        a->body->GetMass() * a->body->GetLinearVelocity() - b->body->GetMass() * b->body->GetLinearVelocity();
    const float impact = momentum.Length() * 0.1f;
    float total = 0.f;
    const auto takeDamage = [&](GameObject* x, lua::LuaTableView& e) {
        float s = 0.f;
        if (!e.number(keys->strength, s))
            return;
        const float defence = e.numberOr(keys->defence, 0.f);
        if (defence > impact)
            return;
        // Broken already, earlier in this step or before: no further damage.
        if (s <= 0.f) {
            addDeadBlock(x->name, e.table());
            return;
        }
        // With impact 3.5 and defence 1, a strength of 6 falls to 3.5 and adds 2.5 to the total. A
        // strength of 2 falls to -0.5, which breaks the block and adds only the 2 it had.
        const float strength = s - (impact - defence);
        e.setNumber(keys->strength, strength);
        if (strength <= 0.f) {
            addDeadBlock(x->name, e.table());
            total += s;
        } else {
            total += impact - defence;
        }
    };
    if (!harmless) {
        // The flag belongs to the object that hits: noCollisionDamage on b spares a, and the other
        // way round.
        if (!noB)
            takeDamage(a, entryA);
        if (!noA)
            takeDamage(b, entryB);
    }
    lua_State* lua = m_state->getLuaState();
    const lua::LuaTableView self(m_state, *this);
    // Lua expects the function below its arguments, so it is pushed first, and the four pushes
    // that follow must match the count given to call. The script is called even when nothing was
    // damaged, with a total of 0.
    self.push(keys->blockCollision);
    a->nameKey.push(lua);
    b->nameKey.push(lua);
    lua_pushnumber(lua, impact);
    lua_pushnumber(lua, total);
    m_state->call(4, 0);
}

// A grabber (type 10) glues a character of type 3 or a grabbable object to its plunger.
void GameLua::glueToGrabber(b2Contact* contact, GameObject* a, GameObject* b, lua::LuaTable entryA,
                            lua::LuaTable entryB)
{
    if (isDeadBlock(a->name) || isDeadBlock(b->name))
        return;
    // If both are grabbers, a takes this role and b, being of type 10, is turned away by the type
    // check below.
    GameObject* g = a->colliderType == 10 ? a : b;
    GameObject* o = g == a ? b : a;
    lua::LuaTable& entryG = g == a ? entryA : entryB;
    lua::LuaTable& entryO = g == a ? entryB : entryA;
    // An object that already names its grabber is not caught a second time.
    if (entryO.isString("grabber") || (o->colliderType != 3 && o->colliderType != 6))
        return;
    const std::string plungerName = entryG.getString("plungerName");
    GameObject* plunger = getGameObject(plungerName);
    // Checked before anything is changed, so a grabber without its plunger leaves the other object
    // moving and unmarked.
    if (!plunger) {
        lang::log::log("GameLua", __FILE__, "basicBeginContact", __LINE__, 2, "Grabber %s has no plunger %s",
                       g->name.c_str(), plungerName.c_str());
        return;
    }
    // The link is recorded on both sides: the object names its plunger, and the plunger names the
    // object.
    if (o->colliderType == 6) {
        entryO.setString("grabber", plunger->name);
        plunger->luaEntry.setString("grabbedEgg", o->name);
    }
    if (o->body->GetType() != b2_staticBody)
        o->body->SetLinearVelocity(b2Vec2(0.f, 0.f));
    // Box2D creates no joints while the world is locked, so the two bodies wait in the queue until
    // the step is over.
    glueQueue.emplace_back(plunger->body, o->body);
    contact->SetEnabled(false);
    entryO.setBoolean("gluedToBlock", true);
}

void GameLua::bubbleBeginContact(b2Contact* contact)
{
    GameObject* bubble = nullptr;
    GameObject* other = nullptr;
    getBubbleAndCollider(contact, &bubble, &other);
    if (!objectsTable.isTable("world"))
        return;
    const lua::LuaTable world = objectsTable.getTable("world");
    if (!world.isTable(other->name) || !world.isTable(bubble->name))
        return;
    lua::LuaTable e = world.getTable(other->name);
    // A character not yet in a bubble uses this one up: its strength drops to 0 and it joins the
    // dead blocks. One that is already inside a bubble leaves the new one whole.
    if (!isTrue(e, "inBubble")) {
        lua::LuaTable bubbleEntry = world.getTable(bubble->name);
        bubbleEntry.setNumber("strength", 0.f);
        bubbleEntry.setBoolean("killSilently", true);
        addDeadBlock(bubble->name, bubble->luaEntry);
    }
    // Only an object that has been shot is stopped and put into the bubble. For one that has not,
    // the bubble is still used up above, but its motion stays as it is.
    if (e.getBoolean("shot")) {
        if (other->body->GetType() != b2_staticBody)
            other->body->SetLinearVelocity(b2Vec2(0.f, 0.f));
        e.setBoolean("inBubble", true);
        // Set on each such contact, so touching another bubble while inside one starts the timer
        // again at 5.
        e.setNumber("bubbleAntiGravityTimer", 5.f);
        e.setString("bubbleSprite", "BUBBLE_PARTICLE_6");
        e.setNumber("bubbleSpriteScale", 0.5f);
        call("zazuCollision", other->name, bubble->name, 1.f, 0.f);
    }
}
