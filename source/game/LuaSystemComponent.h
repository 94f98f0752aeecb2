#pragma once

#include "game/SystemComponent.h"
#include "lang/Ptr.h"
#include "util/JSON.h"

#include <string>

namespace lua {
class LuaState;
}

namespace game {

// The scene's scripting system: owns the interpreter with the binding modules open
// on it, the lazily loaded tree of script modules under the global "scripts", and
// drives the Lua components that joined it once per frame.
class LuaSystemComponent : public SystemComponent
{
public:
    static const char* TYPE;
    // void (float dt)
    static int UPDATE;
    // void ()
    static int REFRESH_SCRIPTS;
    // void (lua::LuaState** out)
    static int GET_LUA_STATE;
    // void (int oldIndex, int newIndex): stack indices of a replaced function and its replacement.
    static int METHOD_UPDATE_REGISTRY_REFS;

    class LuaLoader;

    LuaSystemComponent();
    ~LuaSystemComponent() override;

    void update(float dt);
    // Reads every cached script again and patches the cached tables in place.
    void refreshLuaScripts();
    // No reference is added: the state lives as long as the system.
    void getLuaState(lua::LuaState** out);
    void updateRegistryRefs(int oldIndex, int newIndex);
    // Scripts see object under name as if it were a global; a null object, or a type
    // no binding module knows, stores nil.
    void setGlobal(void* object, const char* typeName, const char* name);

    util::JSON getDescription() const override;
    util::JSON serialize() const override;
    // The folder is fixed at construction; nothing is read.
    void deserialize(const util::JSON& data) override;
    const char* type() const override;

private:
    std::string m_folder;
    lang::Ptr<lua::LuaState> m_luaState;
    lang::Ptr<LuaLoader> m_loader;
};

} // namespace game
