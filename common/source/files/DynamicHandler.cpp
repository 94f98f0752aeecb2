/*
 * Turns requirement ids from the script into reference counts on asset files, and those counts
 * into create and release calls on the resources. An id passes through its load groups, the asset
 * profile chosen for each and that profile's load list, which gives paths with types. Requirements
 * must be added before an id can be loaded or released. Loading counts the files and queues new
 * ones, and the queue is then emptied at once or in steps. Releasing lowers the counts, either
 * freeing files at zero or leaving them for the next load to sweep up.
 */
#include "files/DynamicHandler.h"

#include "game/Resources.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"

#include <lua.hpp>

#include <algorithm>

namespace {

constexpr int WARNING = 2;

} // namespace

void DynamicHandler::GetKeys::openTable(const char* key)
{
    // The depth rises even for tables that are skipped, because closeTable lowers it for each one.
    // An id's own list of groups opens at level 0 and gives a key; a table nested inside it opens
    // at level 1 and is ignored.
    const int level = depth++;
    if (level != 0)
        return;
    if (key)
        keys.emplace_back(key);
    else
        lang::log::log("", __FILE__, "openTable", __LINE__, WARNING,
                       "Invalid requirement id in dynamic asset profile, should be a string");
}

DynamicHandler::DynamicHandler(const lua::LuaTable& gamelua, game::Resources& resources_,
                               const std::string& imagePath_)
    : lua::LuaObject(gamelua.luaState()), resources(resources_), imagePath(imagePath_)
{
    // Methods that read their own arguments from the Lua state and return a result count use
    // registerLuaMethod; those without arguments or results use registerMethod.
    registerLuaMethod("load", this, &DynamicHandler::load);
    registerLuaMethod("queueload", this, &DynamicHandler::queueLoad);
    registerLuaMethod("loadqueued", this, &DynamicHandler::loadQueued);
    registerLuaMethod("release", this, &DynamicHandler::release);
    registerLuaMethod("delayrelease", this, &DynamicHandler::delayRelease);
    registerMethod("clear", this, &DynamicHandler::clear);
    registerMethod("delayclear", this, &DynamicHandler::delayClear);
    registerMethod("reload", this, &DynamicHandler::reloadAssets);
    registerMethod("printloaded", this, &DynamicHandler::printLoaded);
    registerLuaMethod("addreq", this, &DynamicHandler::addRequirements);
    // Keeps the script's table as a member of this object, where selectAssetProfile and getSheets
    // fetch it by the same name.
    setTable("gamelua", gamelua);
}

DynamicHandler::~DynamicHandler()
{
    for (const auto& [path, asset] : assets) {
        // An exception leaving a destructor would end the program, so each failure is logged here
        // and the remaining assets still get their release.
        try {
            releaseAssetByType(resources, path, asset.type);
        } catch (const std::exception& e) {
            lang::log::log("", __FILE__, "~DynamicHandler", __LINE__, 1, "Releasing %s failed: %s", path.c_str(),
                           e.what());
        }
    }
}

std::string DynamicHandler::selectAssetProfile(const std::string& group)
{
    lua_State* lua = m_state->getLuaState();
    lua::LuaStackRestore guard(lua);
    const lua::LuaTable gamelua = getTable("gamelua");
    gamelua.pushMember("selectAssetProfile");
    m_state->checkType(lua_gettop(lua), lua::LuaState::TYPE_FUNCTION);
    m_state->pushString(group);
    m_state->call(1, 1);
    m_state->checkType(lua_gettop(lua), lua::LuaState::TYPE_STRING);
    // The result is built as a std::string before guard and gamelua are destroyed, so it doesn't
    // depend on the Lua stack afterwards.
    return m_state->toString(lua_gettop(lua));
}

bool DynamicHandler::getSheets(const std::string& profile, const std::string& group, lua::LuaTable& out)
{
    lua_State* lua = m_state->getLuaState();
    lua::LuaStackRestore guard(lua);
    const lua::LuaTable gamelua = getTable("gamelua");
    // The script's loadLoadList runs first, with no results taken; the list is then read from the
    // global-like member loadlist as loadlist[profile][group].
    gamelua.pushMember("loadLoadList");
    m_state->checkType(lua_gettop(lua), lua::LuaState::TYPE_FUNCTION);
    m_state->pushString(profile);
    m_state->call(1, 0);

    gamelua.pushMember("loadlist");
    m_state->checkType(lua_gettop(lua), lua::LuaState::TYPE_TABLE);
    m_state->pushString(profile);
    // The key just pushed is on top, so the table being indexed is at -2; the value takes the
    // key's place, and the next lookup works the same way one level deeper.
    m_state->rawGet(-2);
    m_state->checkType(lua_gettop(lua), lua::LuaState::TYPE_TABLE);
    m_state->pushString(group);
    m_state->rawGet(-2);
    if (lua_type(lua, -1) == LUA_TTABLE) {
        out = m_state->toTable(lua_gettop(lua));
        return true;
    }
    lang::log::log("", __FILE__, "getSheets", __LINE__, WARNING, "Load group %s is empty for profile %s",
                   group.c_str(), profile.c_str());
    return false;
}

bool DynamicHandler::validID(const std::string& id) const
{
    // Uses count because operator[] would insert an empty list and make an unknown id valid.
    return requirements.count(id) != 0;
}

void DynamicHandler::addRequirement(const std::string& id, const lua::LuaTable& groups)
{
    // Adding an id again appends to its groups instead of replacing them. Reading stops at the
    // first entry that isn't a string.
    std::vector<std::string>& list = requirements[id];
    for (int i = 1; groups.isString(i); ++i)
        list.push_back(groups.getString(i));
}

int DynamicHandler::addRequirements(lua::LuaState* state)
{
    lua::LuaTable table = state->toTable(1);
    GetKeys keys;
    table.traverse(keys);
    for (const std::string& id : keys.keys)
        addRequirement(id, table.getTable(id));
    return 0;
}

std::vector<DynamicHandler::Entry> DynamicHandler::readGroups(const std::string& id)
{
    std::vector<Entry> entries;
    // A copy: the script's functions may add requirements while they run.
    const std::vector<std::string> groups = requirements[id];
    for (const std::string& group : groups) {
        const std::string profile = selectAssetProfile(group);
        lua::LuaTable sheets;
        // A group that the profile's load list lacks is skipped, and the id's other groups still
        // count.
        if (!getSheets(profile, group, sheets))
            continue;
        // With image path "images", profile "hd" and file "a", the asset key is "images/hd/a", so
        // the same file under two profiles is two assets.
        const std::string prefix = imagePath + "/" + profile + "/";
        for (int i = 1; sheets.isTable(i); ++i) {
            const lua::LuaTable entry = sheets.getTable(i);
            const std::string file = entry.getString(1);
            // An entry without a numeric second field is a sprite sheet, type 0.
            const int32_t type = entry.isNumber(2) ? lua::detail::toInt(entry.getNumber(2)) : 0;
            // The unsigned cast rejects negative types in the same test: -1 becomes 4294967295,
            // which is above 2.
            if (static_cast<uint32_t>(type) > 2)
                throw lang::Exception(lang::Format(
                    "Unrecognized file type in load group {0} in {1} loadlist: [ {2}, {3} ]", group, profile, file,
                    type));
            entries.push_back({prefix + file, type});
        }
    }
    return entries;
}

std::vector<std::string> DynamicHandler::readIds(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    std::vector<std::string> ids;
    // Accepts one id or a list of ids. Lua also counts a number as a string here, so 7 becomes the
    // id "7".
    if (lua_isstring(lua, 1)) {
        ids.emplace_back(lua_tostring(lua, 1));
        return ids;
    }
    const lua::LuaTable list = state->toTable(1);
    for (int i = 1; list.isString(i); ++i)
        ids.push_back(list.getString(i));
    return ids;
}

void DynamicHandler::addToCurrent(const std::string& id)
{
    if (!validID(id)) {
        lang::log::log("", __FILE__, "addToCurrent", __LINE__, WARNING, "Asset requirements missing for %s",
                       id.c_str());
        return;
    }
    // An id counts its files once however often it is loaded, so two loads are undone by one
    // release.
    if (current.count(id))
        return;
    const std::vector<Entry> entries = readGroups(id);
    // The script's profile functions may have loaded the id meanwhile.
    if (current.count(id))
        return;
    for (const Entry& e : entries) {
        Asset& asset = assets[e.path];
        asset.type = e.type;
        // Only the step from 0 to 1 queues a file. If ids A and B share a sheet, loading A queues
        // it at count 1 and loading B just raises it to 2. Type 2 is counted but never queued.
        if (++asset.count != 1)
            continue;
        if (e.type == 0)
            resources.queueCreateSpriteSheet(e.path);
        else if (e.type == 1)
            resources.queueCreateCompoSpriteSet(e.path);
    }
    current[id] = empty();
}

void DynamicHandler::removeFromCurrent(const std::string& id, bool delay)
{
    if (!validID(id)) {
        lang::log::log("", __FILE__, "removeFromCurrent", __LINE__, WARNING, "Asset requirements missing for %s",
                       id.c_str());
        return;
    }
    if (!current.count(id))
        return;
    // The files are worked out from the script again, so the counts balance only while it gives
    // the same entries as at load time.
    const std::vector<Entry> entries = readGroups(id);
    // Or released it.
    if (!current.count(id))
        return;
    for (const Entry& e : entries) {
        Asset& asset = assets[e.path];
        // With delay, a file that reaches zero keeps its entry and stays loaded until
        // releaseUnused runs in the next load.
        if (--asset.count == 0 && !delay)
            releaseAssetByType(resources, e.path, e.type);
    }
    current.erase(id);
}

void DynamicHandler::releaseUnused()
{
    for (const auto& [path, asset] : assets)
        if (asset.count == 0)
            releaseAssetByType(resources, path, asset.type);
}

void DynamicHandler::loadImpl(const std::vector<std::string>& ids, bool queued)
{
    // New ids are counted before the unused files are released, so a file left at zero by a
    // delayed release and needed again is back at 1 and survives the sweep.
    for (const std::string& id : ids)
        addToCurrent(id);
    releaseUnused();
    if (!queued)
        resources.loadAllQueued();
}

void DynamicHandler::releaseImpl(const std::vector<std::string>& ids, bool delay)
{
    for (const std::string& id : ids)
        removeFromCurrent(id, delay);
}

// Drops all ids at once by zeroing the counts, without asking the script for their files. The
// entries stay in assets, which lets a later load release those it doesn't count again.
void DynamicHandler::clearImpl(bool delay)
{
    for (auto& [path, asset] : assets) {
        asset.count = 0;
        if (!delay)
            releaseAssetByType(resources, path, asset.type);
    }
    current.clear();
}

void DynamicHandler::releaseAssetByType(game::Resources& resources, const std::string& path, int32_t type)
{
    if (type == 2)
        return;
    if (type == 1)
        resources.releaseCompoSpriteSet(path);
    else
        resources.releaseSpriteSheet(path, false);
}

int DynamicHandler::load(lua::LuaState* state)
{
    loadImpl(readIds(state), false);
    return 0;
}

int DynamicHandler::queueLoad(lua::LuaState* state)
{
    loadImpl(readIds(state), true);
    return 0;
}

int DynamicHandler::loadQueued(lua::LuaState* state)
{
    // Taken before loading, since loading empties the queue. Without arguments everything is
    // loaded and this number is returned.
    const int queued = resources.queueSize();
    if (state->top() == 0) {
        resources.loadAllQueued();
        state->pushNumber(static_cast<float>(queued));
        return 1;
    }
    state->checkType(1, lua::LuaState::TYPE_NUMBER);
    const int n = lua::detail::toInt(lua::detail::toNumber(state->getLuaState(), 1));
    // With 5 queued, asking for 3 loads 3 and returns 3; asking for 9 loads 5 and returns 5.
    const int k = std::min(queued, n);
    for (int i = 0; i < k; ++i)
        resources.loadQueued();
    state->pushNumber(static_cast<float>(k));
    return 1;
}

int DynamicHandler::release(lua::LuaState* state)
{
    releaseImpl(readIds(state), false);
    return 0;
}

int DynamicHandler::delayRelease(lua::LuaState* state)
{
    releaseImpl(readIds(state), true);
    return 0;
}

void DynamicHandler::clear()
{
    clearImpl(false);
}

void DynamicHandler::delayClear()
{
    clearImpl(true);
}

void DynamicHandler::reloadAssets()
{
    // Everything is released before the first asset is created again. Creation is direct, not
    // queued, and counts and loaded ids stay as they are, so later releases still match.
    for (const auto& [path, asset] : assets)
        releaseAssetByType(resources, path, asset.type);
    for (const auto& [path, asset] : assets) {
        if (asset.type == 2)
            continue;
        if (asset.type == 1)
            resources.createCompoSpriteSet(path, false);
        else
            resources.createSpriteSheet(path, false, true);
    }
}

// The loaded state is for tests to read; nothing is printed on this platform.
void DynamicHandler::printLoaded()
{
}
