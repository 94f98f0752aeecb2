// Level files: the reset of the physics side with the read of a packed level, and
// the editor's plain-text writer.
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "drawing/Particles.h"

#include "files/FileUtil.h"
#include "files/KeyProviders.h"

#include "framework/App.h"
#include "io/ByteArrayInputStream.h"
#include "io/InputStream.h"
#include "io/PathName.h"
#include "io/ReplacingFileOutputStream.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "lua/LuaState.h"
#include "util/AES.h"

#include <box2d/box2d.h>
#include <lua.hpp>

void GameLua::registerLevelFunctions()
{
    registerMethod("inheritTeleportation", this, &GameLua::inheritTeleportation);
    registerMethod("setAngularDamping", this, &GameLua::setAngularDamping);
    registerMethod("loadLevel", this, &GameLua::loadLevel);
    registerMethod("saveLevel", this, &GameLua::saveLevel);
}

// Each world in the current level is torn down first and the file is read last. Errors from the
// read are logged and swallowed, so a bad level leaves the world empty and loadedObjects as it
// was; an exception from before the try block goes to the caller.
void GameLua::loadLevel(std::string path, std::string key)
{
    // A level loaded from its own callback: refused past the depth before any reset.
    FileUtil::NestedLoad load(m_state->getLuaState(), "loadLevel");
    // Destroying bodies inside the step ends the process on the library's assertions.
    requireUnlockedWorld("loadLevel");
    physicsAccumulator = 0.f;
    levelTime = 0.f;
    levelLoading = true;
    // Cleared however the load ends: a flag left set would mute every contact.
    struct Loading
    {
        // A reference, so the destructor writes the member itself and not a copy of it.
        bool& flag;
        ~Loading() { flag = false; }
    } loading{levelLoading};

    loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
    call("loadParticles", false);
    // Without a world entry the handle becomes a default table, so it does not go on pointing at
    // the last level's.
    worldTable = objectsTable.isTable("world") ? objectsTable.getTable("world") : lua::LuaTable();
    deadBlocksTable = isTable("deadBlocks") ? getTable("deadBlocks") : lua::LuaTable();
    // Read after blocks.lua has been loaded under this same name, or it would hold the previous
    // table.
    blockTable = isTable("blockTable") ? getTable("blockTable") : lua::LuaTable();
    setMaxTranslation(2.f);
    // The trails of the last level go; the current group and its sprite names stay.
    for (int t = 0; t < TRAILS; ++t) {
        trailDots[t].clear();
        trailPuffs[t].clear();
    }

    // What names an object goes with the objects, after loadParticles, which may have
    // made or removed some; a load that its error stops leaves them all as they were.
    for (const auto& [name, object] : gameObjects)
        world->DestroyBody(object->body);
    // Holds bare pointers to records owned by gameObjects, so it must be empty before those are
    // freed.
    velocityCarryObjects.clear();
    // Box2D frees the joints of a body along with it, so the joint pointers in these records are
    // already dead here.
    joints.clear();
    glueJoints.clear();
    // Pairs of the destroyed bodies must not be welded later.
    glueQueue.clear();
    clearTeleporters();
    // Needs the record alive, so it has to come before gameObjects.clear().
    if (walkedObject)
        forgetWalked(walkedObject);
    // The records outlive their bodies because each fixture's user data points at its record while
    // DestroyBody ends the contacts.
    gameObjects.clear();
    zOrderLists.clear();
    // Raised once for the whole level, while removeObject raises it for each object.
    ++objectRemovals;
    // Placed after the containers are emptied, so an exception leaving here finds no list that
    // still names a destroyed object.
    rethrowContactFailure();
    particles->clearAll();
    particles->setSoftLimit(40.f, 0.5f);
    particles->setHardLimit(125.f);

    try {
        // A given key is used byte for byte, so 16 characters make a 128-bit key; an empty one
        // selects getStaticKey().
        const std::vector<unsigned char> keyBytes =
            key.empty() ? getStaticKey() : std::vector<unsigned char>(key.begin(), key.end());
        // The path comes without its extension: "levels/a" opens "levels/a.lua".
        lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI(path + ".lua"));
        const std::string fileName = io::PathName(in->toString()).filename();
        const std::vector<uint8_t> cipher = io::toVector(*in);
        // Counts the encrypted size, before the work of decrypting and unpacking begins.
        load.charge(cipher.size());
        // readLevel has to return before the table is set, so a half-read level is not published.
        setTable("loadedObjects", readLevel(m_state, cipher, keyBytes, fileName));
    } catch (const std::exception& e) {
        lang::log::log("", __FILE__, "loadLevel", __LINE__, 2, "Unable to load level. %s.lua: %s", path.c_str(),
                       e.what());
    } catch (...) {
        lang::log::log("", __FILE__, "loadLevel", __LINE__, 2, "Unable to load level. %s.lua", path.c_str());
    }
}

// Undoes the packing in order: decrypt, unzip the entry, run it as Lua into a new table, then
// compare the file name. Failure at any stage must leave by exception, since the caller publishes
// whatever is returned.
lua::LuaTable GameLua::readLevel(lua::LuaState* state, const std::vector<uint8_t>& cipher,
                                const std::vector<unsigned char>& key, const std::string& fileName)
{
    std::vector<uint8_t> plain;
    util::AES aes(key, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
    if (cipher.empty() || !aes.decrypt(cipher, plain))
        throw lang::Exception(lang::Format("it does not decrypt"));
    // plain and bytes stay in scope until readCode is done, as the entry is still being read from
    // them.
    io::ByteArrayInputStream bytes(plain.data(), static_cast<int>(plain.size()));
    lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::decompress(bytes);
    lua::LuaTable level(state);
    level.readCode(*entry);
    // Has to follow readCode, which fills the table being checked.
    verifyLuaTableFileName(level, fileName);
    return level;
}

namespace {

// Copies the key only if the source holds it with the expected type; a missing or mistyped one is
// left out of the target. Any type other than string, number or boolean is handled as a table.
void copyKey(lua::LuaTable& to, const lua::LuaTable& from, const char* key, int type)
{
    switch (type) {
    case LUA_TSTRING:
        if (from.isString(key))
            to.setString(key, from.getString(key));
        break;
    case LUA_TNUMBER:
        if (from.isNumber(key))
            to.setNumber(key, from.getNumber(key));
        break;
    case LUA_TBOOLEAN:
        if (from.isBoolean(key))
            to.setBoolean(key, from.getBoolean(key));
        break;
    default:
        if (from.isTable(key))
            to.setTable(key, from.getTable(key));
        break;
    }
}

} // namespace

// Builds a fresh table from chosen keys instead of writing objects whole, so state that scripts
// add while playing stays out of the file.
void GameLua::saveLevel(std::string name)
{
    if (!io::PathName::isContained(name))
        throw lang::Exception(lang::Format("Refused file name {0}: absolute or climbing out of its folder", name));
    lua::LuaTable level(m_state);
    // With no objects table an empty one stands in, and the file is still written with an empty
    // world.
    const lua::LuaTable objects = isTable("objects") ? getTable("objects") : lua::LuaTable(m_state);
    // A new level-wide key must be listed here with its type, or saving drops it.
    static const struct
    {
        const char* key;
        int type;
    } copied[] = {
        {"theme", LUA_TSTRING},       {"zazuCameraData", LUA_TTABLE},     {"castleCameraData", LUA_TTABLE},
        {"BoomBoxSpawnRect", LUA_TTABLE}, {"physicsToWorld", LUA_TNUMBER}, {"joints", LUA_TTABLE},
        {"counts", LUA_TTABLE},       {"doNotWaitForMovingObjects", LUA_TBOOLEAN}, {"themeSprites", LUA_TTABLE},
        {"levelParticles", LUA_TTABLE}, {"worldGravity", LUA_TNUMBER},  {"waterLevel", LUA_TNUMBER},
    };
    for (const auto& c : copied)
        copyKey(level, objects, c.key, c.type);

    lua::LuaTable world(m_state);
    if (objects.isTable("world")) {
        const lua::LuaTable source = objects.getTable("world");
        lua_State* lua = m_state->getLuaState();
        const int top = lua_gettop(lua);
        // Leaves the table on the stack, where lua_next expects it below the key.
        source.getRef();
        // A nil key starts the traversal at the first entry.
        lua_pushnil(lua);
        while (lua_next(lua, -2) != 0) {
            // Names are strings; a key of another kind is not an object of the level.
            if (lua_type(lua, -2) == LUA_TSTRING && lua_type(lua, -1) == LUA_TTABLE) {
                // Reached for string keys only: lua_tostring would turn a number key into a string
                // in place and confuse lua_next.
                const std::string key = lua_tostring(lua, -2);
                const lua::LuaTable from = lua::detail::readTable(lua, m_state, lua_gettop(lua));
                lua::LuaTable to(m_state);
                // Position, angle, name and definition are written even when absent, as 0 or an
                // empty string; owner and startNumber are left out instead.
                to.setNumber("angle", from.isNumber("angle") ? from.getNumber("angle") : 0.f);
                to.setNumber("x", from.isNumber("x") ? from.getNumber("x") : 0.f);
                to.setNumber("y", from.isNumber("y") ? from.getNumber("y") : 0.f);
                to.setString("name", from.isString("name") ? from.getString("name") : std::string());
                to.setString("definition", from.isString("definition") ? from.getString("definition") : std::string());
                if (from.isNumber("owner"))
                    to.setNumber("owner", from.getNumber("owner"));
                if (from.isNumber("startNumber"))
                    to.setNumber("startNumber", from.getNumber("startNumber"));
                world.setTable(key, to);
            }
            // Drops the value and keeps the key, from which lua_next continues.
            lua_pop(lua, 1);
        }
        lua_settop(lua, top);
    }
    level.setTable("world", world);

    // The text is complete before the file is opened, so an error while making it does not touch
    // the saved level.
    const std::vector<unsigned char> text = FileUtil::savedText(level, "saveLevel", nullptr, nullptr);
    // A failed write keeps the previous level.
    io::ReplacingFileOutputStream out(app->path(name + ".lua"));
    out.writeAll(text.data(), text.size());
    out.close();
}
