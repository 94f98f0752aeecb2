/*
 * Runs a scene's scripts in an interpreter of its own and reads them on demand. Indexing a folder
 * table with a name it lacks reads the matching .lua file from the bundle, or makes a subfolder
 * table when there is none. Modules are also kept by path, so a refresh can run their files again
 * and copy the results into existing tables. Each Lua function replaced that way is announced
 * through an event, which the system passes on to its components, as it does the frame's update.
 * The interpreter must outlive the loader, whose tables live in it.
 */
#include "game/LuaSystemComponent.h"

#include "bind/Binding.h"
#include "game/EntityEventComponent.h"
#include "game/LuaComponent.h"
#include "game/host.h"
#include "io/BundleInputStream.h"
#include "io/IOException.h"
#include "io/PathName.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"
#include "lang/Exception.h"
#include "lang/string.h"
#include "lua/LuaObject.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <lua.hpp>

#include <algorithm>
#include <map>

extern "C" int luaopen_Lang(lua_State* lua);
extern "C" int luaopen_Framework(lua_State* lua);
extern "C" int luaopen_Gr(lua_State* lua);
extern "C" int luaopen_Math(lua_State* lua);
extern "C" int luaopen_Game(lua_State* lua);

const char* const pathId = "_path";

namespace game {

const char* LuaSystemComponent::TYPE;
int LuaSystemComponent::UPDATE;
int LuaSystemComponent::REFRESH_SCRIPTS;
int LuaSystemComponent::GET_LUA_STATE;
int LuaSystemComponent::METHOD_UPDATE_REGISTRY_REFS;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new LuaSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(LuaSystemComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(LuaComponent::TYPE);
    host::getComponentFactory().registerCreator("game::LuaSystemComponent", host::ComponentCreator(&create));
    LuaSystemComponent::TYPE = "game::LuaSystemComponent";
    LuaSystemComponent::UPDATE = lang::event::detail::getNextID();
    LuaSystemComponent::REFRESH_SCRIPTS = lang::event::detail::getNextID();
    LuaSystemComponent::GET_LUA_STATE = lang::event::detail::getNextID();
    LuaSystemComponent::METHOD_UPDATE_REGISTRY_REFS = lang::event::detail::getNextID();
    return true;
}();

// lua_isfunction is also true for C functions, so the second test leaves functions written in Lua.
// C functions are therefore copied by a refresh without an event.
bool isLuaFunction(lua_State* lua, int index)
{
    return lua_isfunction(lua, index) && !lua_iscfunction(lua, index);
}

} // namespace

// The loader table: the Lua-visible loader functions and the globals set for
// scripts; module tables look names up here first, then among the globals.
class LuaSystemComponent::LuaLoader : public lua::LuaObject
{
public:
    LuaLoader(LuaSystemComponent* system, lua::LuaState* state, const std::string& folder)
        : lua::LuaObject(state), m_system(system), m_folder(folder)
    {
        registerMethod("print", this, &LuaLoader::print);
        registerMethod("reload", this, &LuaLoader::reload);
        registerMethod("reloadAll", this, &LuaLoader::reloadAll);
        registerMethod("refreshScript", this, &LuaLoader::refreshScript);
        lua_State* lua = state->getLuaState();
        lua::LuaStackRestore guard(state);
        getRef();
        lua_getfield(lua, -1, "_G");
        lua_setfield(lua, -2, "__index");
        lua_pushvalue(lua, -1);
        lua_setmetatable(lua, -2);
        initLuaFolder(state->globals(), m_folder);
    }

    // Puts a new, empty folder table at parent[name], replacing what was there, and gives it
    // folderIndex as its __index, so its contents are read at the first lookup. A parent without a
    // _path string gives just the name, as "scripts"; "ui" below that gives "scripts/ui".
    void initLuaFolder(lua::LuaTable& parent, const std::string& name)
    {
        lua::LuaTable folder(m_state);
        std::string path = name;
        if (parent.isString(pathId))
            path = io::PathName(parent.getString(pathId), name).toString();
        folder.setString(pathId, path);
        parent.setTable(name, folder);

        lua::LuaTable meta(m_state);
        lua_State* lua = m_state->getLuaState();
        lua::LuaStackRestore guard(m_state);
        meta.getRef();
        // The folder tables stay in the state after the loader: a chunk may run on past
        // the reset that releases the system.
        pushLuaMethod(this, &LuaLoader::folderIndex);
        lua_setfield(lua, -2, "__index");
        folder.getRef();
        lua_insert(lua, -2);
        lua_setmetatable(lua, -2);
    }

    // Lua calls this as __index with the folder and a key the folder lacks. Returning 0 gives the
    // script nil, which is the answer for keys that are neither strings nor numbers. A name
    // without a file, or with an empty one, becomes a subfolder table, so it reads as a table and
    // not as nil.
    int folderIndex(lua::LuaState* state)
    {
        const Hold held = hold();
        lua_State* lua = state->getLuaState();
        if (lua_gettop(lua) < 2)
            return 0;
        const int keyType = lua_type(lua, 2);
        if ((keyType != LUA_TSTRING && keyType != LUA_TNUMBER) || !lua_istable(lua, 1))
            return 0;
        // Every byte, after the state's type check: a key with a zero in it names no file.
        state->toString(2);
        size_t length = 0;
        const char* text = lua_tolstring(lua, 2, &length);
        const std::string key(text, length);
        lua::LuaTable folder = state->toTable(1);
        const std::string folderPath = folder.isString(pathId) ? folder.getString(pathId) : std::string();
        // For the folder "scripts/ui" and the key "menu" this is "scripts/ui/menu.lua"; a key such
        // as ".." throws here, before anything is read or created.
        const std::string file = insideFolder(folderPath + "/" + key, key, ".lua");
        lua::LuaTable module;
        if (readLuaFile(file, &folder, &module)) {
            module.getRef();
            return 1;
        }
        initLuaFolder(folder, key);
        folder.pushMember(key);
        return 1;
    }

    // Runs the script at path in a new module table and returns false when the file is missing,
    // empty or unreadable. The table goes into the cache, the parent and out only after its code
    // has run, so a read that throws leaves the earlier module in place. Only IOException becomes
    // false; other exceptions reach the caller.
    bool readLuaFile(const std::string& path, lua::LuaTable* parent, lua::LuaTable* out)
    {
        const Hold held = hold();
        // A path a script wrote into a table, as one it gave as a key, stays inside.
        insideFolder(path, path, "");
        try {
            io::BundleInputStream in(io::PathName("data", path).toString());
            if (in.available() <= 0)
                return false;
            const std::string base = io::PathName(path).basename();
            lang::Ptr<lua::LuaTable> module(new lua::LuaTable(m_state));
            // Set before the code is read, so that names the module lacks resolve through the
            // loader's table while the script runs.
            module->setTable("__index", *this);
            {
                lua::LuaStackRestore guard(m_state);
                module->getRef();
                lua_pushvalue(m_state->getLuaState(), -1);
                lua_setmetatable(m_state->getLuaState(), -2);
            }
            module->setString(pathId, path);
            module->readCode(in);
            m_loadedScripts[path] = module;
            if (parent)
                parent->setTable(base, *module);
            if (out)
                *out = *module;
            return true;
        } catch (const io::IOException&) {
            return false;
        }
    }

    // Accepts the path with or without the folder in front: "scripts/ui/menu.lua" and
    // "ui/menu.lua" both give rel "ui/menu.lua". Without force, a module already in the tree is
    // returned as it is; with force, the file is read again and a new table takes its place.
    bool loadLuaFile(const std::string& path, lua::LuaTable* out, bool force)
    {
        const Hold held = hold();
        const std::string prefix = m_folder + "/";
        const std::string rel = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
        // Checked before a folder table is made on the way.
        insideFolder(m_folder + "/" + rel, path, "");
        const std::string base = io::PathName(path).basename();
        const std::vector<std::string> parts = lang::string::split(rel, "/");
        lua::LuaTable table = m_state->globals().getTable(m_folder);
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!table.isTable(parts[i]))
                initLuaFolder(table, parts[i]);
            lua::LuaTable next = table.getTable(parts[i]);
            table = next;
        }
        if (!force && table.isTable(base)) {
            if (out)
                *out = table.getTable(base);
            return true;
        }
        return readLuaFile(io::PathName(m_folder, rel).toString(), &table, out);
    }

    // Puts a new module table into the tree when the file can be read, so code that holds the old
    // table keeps the old contents. refreshScript instead changes the table it is given.
    void reload(lua::LuaTable module)
    {
        // A table without a path names no file: nothing to read.
        if (module.isString(pathId))
            loadLuaFile(module.getString(pathId), nullptr, true);
    }

    // Only the root table is replaced; modules are read again as scripts look them up, and tables
    // already handed out stay as they are.
    void reloadAll() { initLuaFolder(m_state->globals(), m_folder); }

    bool refreshScript(lua::LuaTable module)
    {
        return refreshInto(module.isString(pathId) ? module.getString(pathId) : std::string(), module);
    }

    void refreshAll()
    {
        const Hold held = hold();
        // A script run here may load others and add entries. A std::map keeps its iterators valid
        // through that, and an added path that sorts after the current one is visited in the same
        // pass.
        for (auto& entry : m_loadedScripts) {
            // The read replaces the entry; the table patched is the one cached before.
            const lang::Ptr<lua::LuaTable> cached = entry.second;
            refreshInto(entry.first, *cached);
        }
    }

    // What a read uses while the module's script runs: the script may reset the host,
    // which releases the system, this loader and the interpreter. The loader goes first.
    struct Hold
    {
        lang::Ptr<lua::LuaState> state;
        lang::Ptr<LuaLoader> loader;
    };
    Hold hold() { return Hold{lang::holdIfCounted(m_state), lang::holdIfCounted(this)}; }

    // The system goes first; the loader may live on through a read in progress.
    void systemGone() { m_system = nullptr; }

    // Copies each pair of one table into the other and removes nothing: a function dropped from a
    // script's new text stays in the old table. Where one Lua function replaces another, listeners
    // first get the stack indices of both. With the tables at 1 and 2, the key is at 3, the new
    // function at 4 and the old at 5, so the event carries 5 and 4.
    void shallowCopyTable(int from, int to)
    {
        lua_State* lua = m_state->getLuaState();
        // The pushes below shift relative indices, so they are made absolute: with two values on
        // the stack, -2 becomes 2 - 2 + 1 = 1 and -1 becomes 2.
        if (from < 0)
            from = lua_gettop(lua) + from + 1;
        if (to < 0)
            to = lua_gettop(lua) + to + 1;
        lua_pushnil(lua);
        while (lua_next(lua, from)) {
            if (isLuaFunction(lua, -1)) {
                lua_pushvalue(lua, -2);
                // A raw read sees the target's own field; a plain one could find a function of the
                // same name through __index and announce it as replaced.
                lua_rawget(lua, to);
                if (isLuaFunction(lua, -1) && m_system) {
                    const int oldIndex = lua_gettop(lua);
                    // Listeners must leave the stack as they found it, since the pops that follow
                    // count on the old function being on top.
                    m_system->call<void(int, int)>(METHOD_UPDATE_REGISTRY_REFS, oldIndex, oldIndex - 1);
                }
                lua_pop(lua, 1);
            }
            // lua_settable takes a key and a value off the stack, so both are copied; the original
            // key must remain for lua_next.
            lua_pushvalue(lua, -2);
            lua_pushvalue(lua, -2);
            lua_settable(lua, to);
            lua_pop(lua, 1);
        }
    }

    // Stores the object in the loader's table, where modules find it through their __index, and
    // not in Lua's own globals. Storing nil removes an earlier object of that name.
    void setGlobal(void* object, const std::string& typeName, const std::string& name)
    {
        lua_State* lua = m_state->getLuaState();
        bind::BindingModule* head = bind::bindGetModule(lua);
        bind::BindingTypeInfo* type = head ? bind::bindQueryType(head, head, typeName.c_str()) : nullptr;
        lua::LuaStackRestore guard(m_state);
        getRef();
        lua_pushstring(lua, name.c_str());
        if (object && type)
            bind::bindPushPointer(lua, object, type, 0);
        else
            lua_pushnil(lua);
        lua_rawset(lua, -3);
    }

    // Scripts may print; the scene keeps quiet.
    void print(std::string) {}

private:
    // path + ending as the bundle reads it, when path names a file below the folder by
    // plain names: no empty part, no "." or "..", nothing the path rules of the bundle
    // would read as another file; without an ending, path itself ends in ".lua".
    // Otherwise a lang::Exception, whose text shows what.
    std::string insideFolder(const std::string& path, const std::string& what, const char* ending) const
    {
        const std::vector<std::string> folderParts = lang::string::split(m_folder, "/");
        const std::vector<std::string> parts = lang::string::split(path, "/");
        // Strictly more parts than the folder has, so the folder itself is refused and std::equal
        // does not read past the end of parts.
        bool plain = parts.size() > folderParts.size() && std::equal(folderParts.begin(), folderParts.end(), parts.begin());
        for (const std::string& part : parts)
            plain = plain && !part.empty() && part != "." && part != ".." && part.find('\\') == std::string::npos &&
                    part.find('\0') == std::string::npos;
        const std::string& name = parts.back();
        plain = plain && (*ending || (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0));
        const std::string file = path + ending;
        // The path must come through PathName unchanged, both alone and below "data", so the text
        // checked here is the text the bundle gets.
        if (!plain || io::PathName(file).toString() != file || io::PathName("data", file).toString() != "data/" + file) {
            // Shown whole: an error's text ends at its first zero.
            std::string shown;
            for (char c : what)
                shown += c ? std::string(1, c) : std::string("\\0");
            throw lang::Exception(
                lang::Format("\"{0}\" names no script file inside the folder \"{1}\"", shown, m_folder));
        }
        return file;
    }

    std::map<std::string, lang::Ptr<lua::LuaTable>> m_loadedScripts;
    // Not owned. Null once the system has gone; a refresh still copies then, but sends no event.
    LuaSystemComponent* m_system;
    std::string m_folder;

    bool refreshInto(const std::string& path, lua::LuaTable& target)
    {
        const Hold held = hold();
        lua::LuaTable fresh;
        // No path names no file (and "data" alone is a folder).
        if (path.empty() || !readLuaFile(path, nullptr, &fresh))
            return false;
        lua::LuaStackRestore guard(m_state);
        fresh.getRef();
        target.getRef();
        shallowCopyTable(-2, -1);
        return true;
    }
};

LuaSystemComponent::LuaSystemComponent() : m_folder("scripts")
{
    m_luaState = new lua::LuaState();
    m_loader = new LuaLoader(this, m_luaState.ptr(), m_folder);

    host::detail::addBindingInitFunc(&luaopen_Lang);
    host::detail::addBindingInitFunc(&luaopen_Framework);
    host::detail::addBindingInitFunc(&luaopen_Gr);
    host::detail::addBindingInitFunc(&luaopen_Math);
    host::detail::addBindingInitFunc(&luaopen_Game);
    // Opens what is registered so far, not just the five added above; the guard drops whatever
    // each function leaves on the stack.
    for (const auto& entry : host::getBindingInitFunctions()) {
        lua::LuaStackRestore guard(m_luaState.ptr());
        entry.second(m_luaState->getLuaState());
    }

    addDelegate(UPDATE_INPUT, lang::FastDelegate1<float>(this, &LuaSystemComponent::update));
    addDelegate(REFRESH_SCRIPTS, lang::FastDelegate0<>(this, &LuaSystemComponent::refreshLuaScripts));
    addDelegate(GET_LUA_STATE, lang::FastDelegate1<lua::LuaState**>(this, &LuaSystemComponent::getLuaState));
    addDelegate(METHOD_UPDATE_REGISTRY_REFS,
                lang::FastDelegate2<int, int>(this, &LuaSystemComponent::updateRegistryRefs));
}

LuaSystemComponent::~LuaSystemComponent()
{
    // The loader's tables live in the state, so they go first.
    m_loader->systemGone();
    m_loader = nullptr;
    m_luaState = nullptr;
}

void LuaSystemComponent::update(float dt)
{
    callComponents<void(float)>(UPDATE, dt);
}

void LuaSystemComponent::refreshLuaScripts()
{
    m_loader->refreshAll();
}

void LuaSystemComponent::getLuaState(lua::LuaState** out)
{
    *out = m_luaState.ptr();
}

// Reached by the event sent during shallowCopyTable, so the indices are good only until the call
// returns.
void LuaSystemComponent::updateRegistryRefs(int oldIndex, int newIndex)
{
    callComponents<void(int, int)>(METHOD_UPDATE_REGISTRY_REFS, oldIndex, newIndex);
}

void LuaSystemComponent::setGlobal(void* object, const char* typeName, const char* name)
{
    m_loader->setGlobal(object, typeName, name);
}

util::JSON LuaSystemComponent::getDescription() const
{
    util::JSON description;
    util::JSON& folder = description["folder"];
    folder["prettyname"] = "Folder";
    folder["type"] = "String";
    folder["datatype"] = "String";
    return description;
}

util::JSON LuaSystemComponent::serialize() const
{
    util::JSON data;
    data["folder"] = m_folder;
    return data;
}

void LuaSystemComponent::deserialize(const util::JSON&) {}

const char* LuaSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
