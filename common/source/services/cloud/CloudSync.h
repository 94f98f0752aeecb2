#pragma once

#include "cloud/storage/StorageService.h"

#include <memory>
#include <string>

class CloudSyncListener;
class GameLua;

namespace cirrel {
class Identity;
class ZelvorIdentity;
} // namespace cirrel

namespace io {
class ByteArrayOutputStream;
}

namespace lua {
class LuaTable;
}

// The game's progress in the cloud storage: one value, the game state as Lua
// table text, under a per-user key. Requests run on the storage service's
// worker; the host polls once per frame. Game thread only.
class CloudSync
{
public:
    // The name of the game's state value.
    static const char* const STATE_NAME;

    // Neither is owned; the host may be null (nothing is published then).
    CloudSync(GameLua* host, cirrel::Identity* deviceIdentity);
    // Waits for a running request.
    ~CloudSync();
    CloudSync(const CloudSync&) = delete;
    CloudSync& operator=(const CloudSync&) = delete;

    void setKeys(const std::string& clientId, const std::string& clientVersion, const std::string& clientSecret);
    // Requests from now on run as this user.
    void setIdentity(cirrel::ZelvorIdentity* identity);
    // SDK-wide; 0 or less means 30000 ms.
    void setRequestTimeout(int ms);
    // "[my]/[client]/" and the name.
    static std::string key(const std::string& name);
    // False while a request runs (nothing changes then).
    bool cloudLoadValue(const std::string& name);
    bool cloudSaveValue(const std::string& name, io::ByteArrayOutputStream& value);
    bool isReady() const;
    bool hasFailed() const;
    int getErrorId() const;
    void clearState();
    // Throws std::out_of_range when nothing is stored under the name.
    std::string getLoadedValue(std::string name) const;

    // The host's side: the script's save and load of the game state, and the
    // per-frame poll that reports their outcome to the script.
    bool saveState(lua::LuaTable& table);
    bool loadState();
    // The listener, if any, hears of failures the script alone cannot mend.
    void poll(CloudSyncListener* listener);
    bool isLoadPending() const { return m_loadPending; }
    bool isSavePending() const { return m_savePending; }

private:
    void notify(const char* eventId);
    void readState();

    std::string m_clientVersion;
    std::string m_clientId;
    std::string m_clientSecret;
    GameLua* const m_host;
    cirrel::Identity* const m_deviceIdentity;
    std::unique_ptr<cirrel::StorageService> m_storage;
    bool m_loadPending = false;
    bool m_savePending = false;
};
