#pragma once

#include "lua/LuaObject.h"
#include "lua/LuaTable.h"
#include "lua/LuaTableVisitor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace game {
class Resources;
}

namespace lua {
class LuaState;
}

// Loads and releases the game's sprite sheets and composite sprite sets in groups.
// The script names requirement ids, each a list of load groups; the script's load
// list gives each group's files per asset profile, and every file is reference
// counted, so what two loaded ids share stays in memory until the last goes.
// Game thread only.
class DynamicHandler : public lua::LuaObject
{
public:
    struct Asset
    {
        int32_t count = 0;
        // 0 sprite sheet, 1 composite sprite set, 2 counted only; -1 until loaded.
        int32_t type = -1;
    };
    struct empty
    {
    };

    // Collects the string keys of a table's top-level entries whose values are tables.
    class GetKeys : public lua::LuaTableVisitor
    {
    public:
        std::vector<std::string> keys;

        void visit(const char*, const char*) override {}
        void visit(const char*, double) override {}
        void visit(const char*, bool) override {}
        void visit(const char*) override {}
        void visit(int, const char*) override {}
        void visit(int, double) override {}
        void visit(int, bool) override {}
        void visit(int) override {}
        void openTable(const char* key) override;
        void closeTable() override { --depth; }
        void start() override {}
        void end() override {}

    private:
        int depth = 0;
    };

    // gamelua: the script host's table, which holds the script's profile functions
    // and load lists; resources is not owned and must outlive the handler.
    DynamicHandler(const lua::LuaTable& gamelua, game::Resources& resources, const std::string& imagePath);
    // Releases every asset it ever counted, whatever its count.
    ~DynamicHandler() override;

    int load(lua::LuaState* state);
    int queueLoad(lua::LuaState* state);
    int loadQueued(lua::LuaState* state);
    int release(lua::LuaState* state);
    // The reference count's release, beside the script's.
    using lua::LuaObject::release;
    int delayRelease(lua::LuaState* state);
    void clear();
    void delayClear();
    void reloadAssets();
    void printLoaded();
    int addRequirements(lua::LuaState* state);

    bool validID(const std::string& id) const;
    bool isLoaded(const std::string& id) const { return current.count(id) != 0; }
    const std::map<std::string, Asset>& getAssets() const { return assets; }
    const std::map<std::string, std::vector<std::string>>& getRequirements() const { return requirements; }

private:
    // One file of a load group, read from the script's load list.
    struct Entry
    {
        std::string path;
        int32_t type;
    };

    std::string selectAssetProfile(const std::string& group);
    bool getSheets(const std::string& profile, const std::string& group, lua::LuaTable& out);
    void addRequirement(const std::string& id, const lua::LuaTable& groups);
    // Every file of every group of the id, each type checked, before anything is
    // counted: a bad entry leaves all counts as they were.
    std::vector<Entry> readGroups(const std::string& id);
    std::vector<std::string> readIds(lua::LuaState* state);
    void loadImpl(const std::vector<std::string>& ids, bool queued);
    void releaseImpl(const std::vector<std::string>& ids, bool delay);
    void addToCurrent(const std::string& id);
    void removeFromCurrent(const std::string& id, bool delay);
    void releaseUnused();
    void clearImpl(bool delay);
    static void releaseAssetByType(game::Resources& resources, const std::string& path, int32_t type);

    game::Resources& resources;
    std::string imagePath;
    std::map<std::string, std::vector<std::string>> requirements;
    std::map<std::string, Asset> assets;
    std::map<std::string, empty> current;
};
