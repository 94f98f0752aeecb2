/*
 * Keeps the dots and puffs left behind by flying characters and draws them as sprites. The lists
 * fall into two groups of three, and trailGroupBase, 0 or 3, says which group takes new points.
 * Starting a trajectory switches groups and clears the new one, while drawing covers both.
 * Positions come through the caller's delegate, and each object's Lua entry remembers where its
 * last dot fell.
 */
#include "core/GameLua.h"
#include "physics/GameObject.h"

#include "game/Anchor.h"
#include "game/Resources.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"

#include <box2d/box2d.h>

namespace {

constexpr float PIXELS_PER_METRE = 20.f;
// A new dot only beyond about 31.6 world units from the last one.
constexpr float MIN_DOT_DISTANCE_SQUARED = 1000.f;

// The first three names take turns for dots and the fourth is for puffs, so drawTrajectories skips
// a group with fewer than four.
const std::vector<std::string>& defaultTrailSprites()
{
    static const std::vector<std::string> names = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3",
                                                   "ZAZU_SPECIAL"};
    return names;
}

// A missing last position counts as the origin, so an object's first dot waits until it is far
// enough from (0, 0).
float numberOrZero(const lua::LuaTable& table, const char* name)
{
    return table.isNumber(name) ? table.getNumber(name) : 0.f;
}

} // namespace

void GameLua::registerTrailFunctions()
{
    registerMethod("startNewTrajectory", this, &GameLua::startNewTrajectory);
    registerMethod("addToTrajectory", this, &GameLua::addToTrajectory);
    registerMethod("addPuffToTrajectory", this, &GameLua::addPuffToTrajectory);
}

// The groups alternate; the one left keeps its trails on screen.
void GameLua::startNewTrajectory()
{
    // From 0 the base becomes 3; from 3 it becomes 6 and wraps to 0.
    trailGroupBase += 3;
    if (trailGroupBase > 3)
        trailGroupBase = 0;
    for (int t = trailGroupBase; t < trailGroupBase + 3; ++t) {
        trailDots[t].clear();
        trailPuffs[t].clear();
    }
    trailSpriteNames[trailGroupBase / 3] = defaultTrailSprites();
}

// An index outside 1..3 would write past the six lists or into the other group.
void GameLua::addTrailPoint(std::vector<math::float2>* lists, const char* function, float index, float x, float y)
{
    const int i = lua::detail::toInt(index);
    if (i < 1 || i > 3) {
        lang::log::log("", __FILE__, function, __LINE__, 2, "Trail index %d is not 1, 2 or 3; ignored", i);
        return;
    }
    // With base 3, index 2 lands in list 4.
    lists[trailGroupBase + i - 1].emplace_back(x, y);
}

void GameLua::addToTrajectory(float index, float x, float y)
{
    addTrailPoint(trailDots, "addToTrajectory", index, x, y);
}

void GameLua::addPuffToTrajectory(float index, float x, float y)
{
    addTrailPoint(trailPuffs, "addPuffToTrajectory", index, x, y);
}

void GameLua::drawTrajectories()
{
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    for (int t = 0; t < TRAILS; ++t) {
        const std::vector<std::string>& names = trailSpriteNames[t / 3];
        // A group without names (group 1 before its first start) has nothing to draw with.
        if (names.size() < 4)
            continue;
        // The count restarts for each trail, and a trail's fourth dot uses the first name again.
        size_t k = 0;
        for (const math::float2& dot : trailDots[t])
            resources->drawSprite(names[k++ % 3], dot.x, dot.y, pivot);
        for (const math::float2& puff : trailPuffs[t])
            resources->drawSprite(names[3], puff.x, puff.y, pivot);
    }
}

void GameLua::addTrajectoryPositionsForZazuv(lang::FastDelegate1<GameObject*, b2Vec2> positionOf)
{
    // At most the flying character and two others.
    lua::LuaTable characters[3];
    int count = 0;
    if (!isNil("flyingZazu"))
        characters[count++] = getTable("flyingZazu");
    if (!isNil("otherZazuv")) {
        const lua::LuaTable others = getTable("otherZazuv");
        for (int i = 1; i <= 2; ++i) {
            // A gap takes no slot: with a flying character and only entry 2 present, that entry
            // becomes characters[1] and records on trail 2.
            if (others.isNil(i))
                continue;
            const std::string name = others.getString(i);
            if (!objectsTable.isTable("world"))
                continue;
            const lua::LuaTable worldEntries = objectsTable.getTable("world");
            if (worldEntries.isNil(name))
                continue;
            characters[count++] = worldEntries.getTable(name);
        }
    }
    // A character skipped here still takes its trail number.
    for (int k = 0; k < count; ++k) {
        const lua::LuaTable& character = characters[k];
        // Only an explicit false stops recording; a missing flag means record.
        if (character.isBoolean("recordTrajectory") && !character.getBoolean("recordTrajectory"))
            continue;
        GameObject* object = getGameObject(character.getString("name"));
        if (!object)
            continue;
        lua::LuaTable& entry = object->luaEntry;
        const float lastX = numberOrZero(entry, "lastTrajectoryX");
        const float lastY = numberOrZero(entry, "lastTrajectoryY");
        const b2Vec2 at = positionOf(object);
        const float px = at.x * PIXELS_PER_METRE, py = at.y * PIXELS_PER_METRE;
        const float dx = px - lastX, dy = py - lastY;
        // Squared lengths avoid a root: a move of (30, 10) gives exactly 1000 and adds nothing,
        // (30, 11) gives 1021 and adds a dot. The stored position changes only with a dot, so slow
        // movement adds up until it passes the limit.
        if (dx * dx + dy * dy > MIN_DOT_DISTANCE_SQUARED) {
            addToTrajectory(static_cast<float>(k + 1), px, py);
            entry.setNumber("lastTrajectoryX", px);
            entry.setNumber("lastTrajectoryY", py);
        }
    }
}
