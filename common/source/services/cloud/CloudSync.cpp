/*
 * Saves a script table to cloud storage under one key and loads it back. saveState and loadState
 * only start a request and mark it as pending; poll must then be called repeatedly to notice the
 * end and tell the script. Loaded data is placed in the script's CloudSync table, while other
 * outcomes are mostly reported as events. The storage starts without an identity, so setIdentity
 * comes before the first request.
 */
#include "services/cloud/CloudSync.h"

#include "core/GameLua.h"
#include "cloud/Cloud.h"
#include "services/cloud/CloudSyncListener.h"
#include "cloud/ZelvorIdentity.h"
#include "io/ByteArrayOutputStream.h"
#include "lang/Format.h"
#include "lang/log.h"
#include "lua/LuaException.h"
#include "lua/LuaTable.h"

#include <stdexcept>

const char* const CloudSync::STATE_NAME = "CatapaxState";

namespace {

const char* const kTag = "CloudSync";

} // namespace

CloudSync::CloudSync(GameLua* host, cirrel::Identity* deviceIdentity)
    : m_host(host), m_deviceIdentity(deviceIdentity), m_storage(std::make_unique<cirrel::StorageService>(nullptr))
{
    (void)m_deviceIdentity;
    // The host may be null, here and in the methods below; nothing is then reported to the script.
    if (cirrel::Cloud::isEnabled() && m_host)
        m_host->setBoolean("g_cloudsync_available", true);
}

CloudSync::~CloudSync() = default;

void CloudSync::setKeys(const std::string& clientId, const std::string& clientVersion,
                        const std::string& clientSecret)
{
    m_clientId = clientId;
    m_clientVersion = clientVersion;
    m_clientSecret = clientSecret;
}

void CloudSync::setIdentity(cirrel::ZelvorIdentity* identity)
{
    m_storage->setIdentity(identity);
}

void CloudSync::setRequestTimeout(int ms)
{
    cirrel::Cloud::setRequestTimeout(ms);
}

std::string CloudSync::key(const std::string& name)
{
    return lang::Format("[my]/[client]/{0}", name).format();
}

bool CloudSync::cloudLoadValue(const std::string& name)
{
    cirrel::StorageService::Values values;
    // Only the key matters here; the empty value is there to name the entry wanted.
    values.emplace(key(name), cirrel::StoredValue(std::string()));
    return m_storage->load(values, false);
}

bool CloudSync::cloudSaveValue(const std::string& name, io::ByteArrayOutputStream& value)
{
    // Starts from everything the storage holds, so the save passes on the other entries along with
    // the changed one.
    cirrel::StorageService::Values values = m_storage->getData();
    const std::vector<uint8_t>& bytes = value.data();
    // The entry keeps the server's hash of the last load and its flags.
    values[key(name)].value.assign(bytes.begin(), bytes.end());
    return m_storage->save(values, false);
}

bool CloudSync::isReady() const
{
    return m_storage->getStatus() == cirrel::StorageService::Ok;
}

bool CloudSync::hasFailed() const
{
    return m_storage->getStatus() == cirrel::StorageService::Failed;
}

int CloudSync::getErrorId() const
{
    return m_storage->getHTTPStatus();
}

void CloudSync::clearState()
{
    m_storage->clear();
}

std::string CloudSync::getLoadedValue(std::string name) const
{
    // Throws when the key is not there; readState catches this and reports a sync failure.
    return m_storage->getData().at(key(name)).value;
}

bool CloudSync::saveState(lua::LuaTable& table)
{
    io::ByteArrayOutputStream out;
    table.write(out, 0, false);
    // When the request is not accepted the pending flag is left as it was, and the caller learns
    // of it only from the result.
    if (!cloudSaveValue(STATE_NAME, out))
        return false;
    m_savePending = true;
    return true;
}

bool CloudSync::loadState()
{
    if (!cloudLoadValue(STATE_NAME))
        return false;
    m_loadPending = true;
    return true;
}

void CloudSync::notify(const char* eventId)
{
    if (m_host)
        m_host->notify(eventId, lua::LuaTable());
}

void CloudSync::readState()
{
    try {
        const std::string text = getLoadedValue(STATE_NAME);
        // Data only: the read refuses precompiled chunks and runs under an
        // instruction and a memory budget.
        lua::LuaTable data(m_host->luaState());
        // The text is read into a separate table first, so a read that throws leaves the script's
        // previous cloudData in place.
        data.read(text);
        m_host->getTable("CloudSync").setTable("cloudData", data);
    } catch (const std::exception& e) {
        lang::log::log(kTag, __FILE__, "readState", __LINE__, 1, "<cloud sync> Cloud load to lua table failed: %s",
                       e.what());
        notify("EID_SYNC_FAILURE");
    }
}

// Meant to be called again and again: while a request runs it does nothing. A finished load is
// handled first, then a finished save, and last a failure. A load that succeeds sends no event;
// the script finds the data in cloudData.
void CloudSync::poll(CloudSyncListener* listener)
{
    if (m_loadPending && isReady()) {
        m_loadPending = false;
        if (m_host)
            readState();
    }
    // Cleared before the report: its handler may start the next save.
    if (m_savePending && isReady()) {
        m_savePending = false;
        notify("EID_SYNC_SUCCESS");
    }
    if (!hasFailed())
        return;
    // Fetched first, since the storage is cleared before the switch uses it. Clearing also keeps
    // the same failure from being handled again at the next poll.
    const int status = getErrorId();
    clearState();
    // The failure is not matched to a load or a save, so both are given up.
    m_loadPending = false;
    m_savePending = false;
    switch (status) {
    case 404:
        // Nothing stored yet.
        if (m_host)
            m_host->getTable("CloudSync").setTable("cloudData", lua::LuaTable(m_host->luaState()));
        break;
    case 401:
    case 403:
        notify("EID_ZELVOR_PROFILE_FORCE_LOGOUT");
        break;
    // The stored state conflicts with the one sent. The script is asked to sync again with a load
    // first, and the listener is not told.
    case 409:
        if (m_host) {
            lua::LuaTable arguments(m_host->luaState());
            arguments.setBoolean("loadFirst", true);
            m_host->notify("EID_START_CLOUD_SYNC", arguments);
        }
        break;
    default:
        lang::log::log(kTag, __FILE__, "poll", __LINE__, 1, "Cloud sync failed with error: %i", status);
        notify("EID_SYNC_FAILURE");
        // The listener is optional and hears only of failures without a case of their own above.
        if (listener)
            listener->handleSyncFailure();
        break;
    }
}
