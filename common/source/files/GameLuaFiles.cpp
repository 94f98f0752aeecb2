// The script host's files: encrypted bundle files and script loading, and the
// persistent tables the game saves on the device.
#include "core/GameLua.h"

#include "files/FileUtil.h"
#include "services/cloud/CloudSync.h"

#include "audio/AudioOutput.h"
#include "framework/App.h"
#include "game/Resources.h"
#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/PathName.h"
#include "io/ReplacingFileOutputStream.h"
#include "io/moveAside.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "lua/JSONExporter.h"
#include "lua/JSONImporter.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "util/AES.h"
#include "util/traverseJSON.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Names the script gives for files of its own must stay inside their folder.
void requireContained(const std::string& name)
{
    // Callers check the name before they build a path from it, so a refused name touches neither a
    // file nor a table.
    if (!io::PathName::isContained(name))
        throw lang::Exception(lang::Format("Refused file name {0}: absolute or climbing out of its folder", name));
}

// True for whatever stat can reach, a folder or a FIFO included. Any failure of stat counts as
// absent, not only a missing file.
bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Lines around the text of the files the game saves: a text that begins with the
// first and lacks the second was cut short. Table text holds no comments, and its
// strings hold no line feeds, so neither line can occur inside it.
const char TEXT_BEGINS[] = "-- saved table\n";
const char TEXT_ENDS[] = "-- end of saved table\n";

bool startsWith(const std::vector<unsigned char>& text, const char* line)
{
    const size_t n = std::strlen(line);
    return text.size() >= n && std::memcmp(text.data(), line, n) == 0;
}

// The line must be preceded by a line feed, so a text that holds nothing but the line gives false,
// and so does one where the same characters end a longer line.
bool endsWith(const std::vector<unsigned char>& text, const char* line)
{
    const size_t n = std::strlen(line);
    return text.size() > n && text[text.size() - n - 1] == '\n' &&
           std::memcmp(text.data() + text.size() - n, line, n) == 0;
}

// Removes PKCS#7 padding after checking every pad byte, which a cut file's last
// block passes only by chance where the count byte alone would often pass.
bool removePadding(std::vector<unsigned char>& plain)
{
    // AES blocks are 16 bytes, so PKCS#7 padding is 1 to 16 bytes that each hold the count. 32
    // bytes that end in five bytes of 5 shrink to 27; if one of those five differs, the result is
    // false and plain keeps its size. A text that filled its last block carries a whole block of
    // 16s, hence the upper limit of 16.
    if (plain.empty())
        return false;
    const unsigned char count = plain.back();
    if (count < 1 || count > 16 || count > plain.size())
        return false;
    for (size_t i = plain.size() - count; i < plain.size(); ++i)
        if (plain[i] != count)
            return false;
    plain.resize(plain.size() - count);
    return true;
}

} // namespace

void GameLua::registerDataFunctions()
{
    registerMethod("loadLuaFile", this, &GameLua::loadLuaFile);
    // Registered with the raw Lua state because its fourth and fifth arguments are optional and
    // are told apart by the height of the stack. The other methods here have fixed C++ parameters.
    registerLuaMethod("loadLuaFileToObject", this, &GameLua::loadLuaFileToObject);
    registerMethod("saveLuaFile", this, &GameLua::saveLuaFile);
    registerMethod("loadTableFromFile", this, &GameLua::loadTableFromFile);
    registerMethod("saveParticleFile", this, &GameLua::saveParticleFile);
    registerMethod("getDirectoryFileList", this, &GameLua::getDirectoryFileList);
    registerMethod("exportLuaTableAsJSON", this, &GameLua::exportLuaTableAsJSON);
    registerMethod("importJSONToLuaTable", this, &GameLua::importJSONToLuaTable);
    registerMethod("saveCloudSettings", this, &GameLua::saveCloudSettings);
    registerMethod("loadCloudSettings", this, &GameLua::loadCloudSettings);
}

void GameLua::loadLuaFile(std::string path, std::string tableName)
{
    // Stands outside the try, so a load nested too deep raises to the caller, while a
    // lang::Exception from reading or running the file ends in the handler below. The object must
    // live until the code has run, since that code may load further files.
    FileUtil::NestedLoad load(m_state->getLuaState(), "loadLuaFile");
    try {
        lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::read(app->path(path));
        // The unpacked size is known only once the archive is open, and it is counted before the
        // code runs. A negative size becomes 0, because the cast to size_t would turn it into a
        // huge charge.
        load.charge(static_cast<size_t>(std::max(entry->available(), 0)));
        // With an empty name the code runs on this object itself. Otherwise it fills a fresh table
        // that is set under the name only after readCode returns, so a file that fails leaves the
        // earlier table in place.
        if (tableName.empty()) {
            readCode(*entry);
        } else {
            lua::LuaTable table(m_state);
            table.readCode(*entry);
            setTable(tableName, table);
        }
    } catch (const lang::Exception& e) {
        lang::log::log("", __FILE__, "loadLuaFile", __LINE__, 1, "Unable to load lua file %s: %s", path.c_str(),
                       e.what());
        e.showExceptionDialog();
    }
}

int GameLua::loadLuaFileToObject(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string path = lua::detail::readString(lua, 1);
    lua::LuaTable target = lua::detail::readTable(lua, state, 2);
    const std::string key = lua::detail::readString(lua, 3);
    // The height of the stack shows which optional arguments were given. With three, errors are
    // logged and shown and the file name is not verified.
    const int given = lua_gettop(lua);
    const bool logErrors = given >= 4 ? lua::detail::readBoolean(lua, 4) : true;
    const bool verify = given >= 5 ? lua::detail::readBoolean(lua, 5) : false;

    FileUtil::NestedLoad load(lua, "loadLuaFileToObject");
    try {
        lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::read(app->path(path));
        load.charge(static_cast<size_t>(std::max(entry->available(), 0)));
        // Without a key the code works directly on the target, which may be partly filled when the
        // code fails. With a key it fills a new object that is attached only on success.
        if (key.empty()) {
            target.readCode(*entry);
        } else {
            lua::LuaObject member(m_state);
            // Set before the code runs, so the file's code can reach the host under this name
            // while it loads.
            member.setTable("gamelua", *this);
            member.readCode(*entry);
            target.setTable(key, member);
        }
    } catch (const lang::Exception& e) {
        // With logErrors false the failure leaves no trace. Either way nothing is returned to the
        // script, and the verification below is skipped.
        if (logErrors) {
            lang::log::log("", __FILE__, "loadLuaFileToObject", __LINE__, 1, "Unable to load lua file %s: %s",
                           path.c_str(), e.what());
            e.showExceptionDialog();
        }
        return 0;
    }
    // Runs after the try, so a mismatch reaches the caller instead of being logged. By then the
    // file's code has already taken effect.
    if (verify)
        verifyLuaTableFileName(target, io::PathName(path).filename());
    return 0;
}

void GameLua::verifyLuaTableFileName(const lua::LuaTable& table, const std::string& name)
{
    // A missing filename, or one that is not a string, gets its own message, so the two failures
    // can be told apart in the log.
    if (!table.isString("filename"))
        throw lang::Exception(lang::Format("no filename, not '{0}'", name));
    if (table.getString("filename") != name)
        throw lang::Exception(lang::Format("filename '{0}', not '{1}'", table.getString("filename"), name));
}

void GameLua::compile(const std::string& path)
{
    try {
        // The steps of FileUtil::read are written out here because the bundle stream is needed
        // afterwards: its toString() goes to the compiler along with the code.
        io::BundleInputStream in(path);
        std::vector<unsigned char> plain;
        FileUtil::decrypt(in, plain);
        io::ByteArrayInputStream bytes(plain.data(), static_cast<int>(plain.size()));
        lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::decompress(bytes);
        m_state->compile(*entry, in.toString(), this);
        // The flag below is set only after updateValues has returned, so a failure in compiling or
        // in this first call leaves scriptCompiled as it was.
        call("updateValues");
        scriptCompiled = true;
    } catch (const lang::Exception& e) {
        // Without its game logic the game cannot run: start-up fails with the cause.
        lang::log::log("", __FILE__, "compile", __LINE__, 1, "Unable to compile %s: %s", path.c_str(), e.what());
        e.showExceptionDialog();
        throw;
    }
}

void GameLua::createAssets()
{
    // loadLuaFile only logs a lang::Exception, so the table may be absent afterwards; the member
    // then becomes an empty default table. This comes before createStartUpAssets, so the script's
    // function can already use blockTable.
    loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
    blockTable = isTable("blockTable") ? getTable("blockTable") : lua::LuaTable();
    call("createStartUpAssets");
    // A game without sound makes no audio output.
    if (audio::AudioOutput* output = resources->getAudioOutput()) {
        output->setClipCountLimit(1, 4);
        output->setClipCountLimit(2, 6);
        output->setClipCountLimit(3, 3);
        output->setClipCountLimit(4, 3);
        output->setClipCountLimit(5, 3);
    }
}

// A missing or empty file, one that does not decrypt and one that was cut short all give an empty
// table. Text that decrypts but cannot be read as a table throws, after the file has been moved
// aside.
lua::LuaTable GameLua::loadPersistentFile(const std::string& name)
{
    FileUtil::NestedLoad load(m_state->getLuaState(), "loadTableFromFile");
    lua::LuaTable table(m_state);
    // The first start has none of the files yet.
    const std::string path = io::AppDataInputStream::appDataFilePath(name);
    if (!fileExists(path))
        return table;

    std::vector<unsigned char> cipher;
    {
        io::AppDataInputStream in(name);
        cipher.assign(static_cast<size_t>(std::max(in.available(), 0)), 0);
        size_t done = 0;
        // One read may deliver less than was asked for, so the loop goes on until the buffer is
        // full or the stream gives nothing more.
        while (done < cipher.size()) {
            const int n = in.read(cipher.data() + done, static_cast<int>(cipher.size() - done));
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // Drops the part that was never filled, so that its zeros are not decrypted as if they
        // came from the file.
        cipher.resize(done);
    }
    if (cipher.empty())
        return table;
    // Counted before decryption, so that a budget already used up stops the load ahead of the
    // expensive work.
    load.charge(cipher.size());

    // Kept aside, so that the next save does not overwrite what may still be recovered.
    auto keepAside = [&](const char* failure) {
        const io::KeptAside kept = io::moveAside(path, ".damaged");
        lang::log::log("", __FILE__, "loadPersistentFile", __LINE__, 1, "Damaged file %s (%s), kept as %s",
                       name.c_str(), failure, kept.name.c_str());
        if (kept.error)
            lang::log::log("", __FILE__, "loadPersistentFile", __LINE__, 1, "Failed to rename %s, errno %d (%s)",
                           path.c_str(), kept.error, std::strerror(kept.error));
    };

    std::vector<unsigned char> plain;
    // Decrypts without touching the padding, because removePadding checks each pad byte itself.
    // Key and key length must match those in saveLuaTable.
    util::AES aes(fileKey, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_NOPAD);
    if (!aes.decrypt(cipher, plain) || !removePadding(plain)) {
        keepAside("it does not decrypt");
        return table;
    }
    // Files of earlier versions have no markers.
    if (startsWith(plain, TEXT_BEGINS) && !endsWith(plain, TEXT_ENDS)) {
        keepAside("it was cut short");
        return table;
    }
    try {
        // The marker lines are still in the text at this point; both have the form of Lua
        // comments.
        table.read(plain);
    } catch (const lua::OuterLimitException&) {
        // The text around this read ran out, not the file.
        throw;
    } catch (const lua::LuaException& e) {
        // The file is moved first and the exception passed on after. loadStartUpTable turns it
        // into an empty table, while loadTableFromFile lets it reach the script's call.
        keepAside(e.what());
        throw;
    }
    return table;
}

lua::LuaTable GameLua::loadStartUpTable(const std::string& name)
{
    // Unlike loadTableFromFile, this answers both kinds of failure with an empty table, so a
    // damaged save does not stop the start.
    try {
        return loadPersistentFile(name);
    } catch (const lua::LuaException&) {
        // Logged and kept aside already; the game starts without it.
        return lua::LuaTable(m_state);
    } catch (const lang::Exception& e) {
        // No file the game could have written (a folder, a FIFO): it is left alone.
        lang::log::log("", __FILE__, "loadStartUpTable", __LINE__, 1, "Unable to load %s: %s", name.c_str(),
                       e.what());
        return lua::LuaTable(m_state);
    }
}

void GameLua::saveLuaTable(const std::string& name, lua::LuaTable& table, bool encrypted, const char* function)
{
    // The whole text is built before a file is opened, so a table that is refused as too large
    // leaves the earlier save untouched.
    const std::vector<unsigned char> text = FileUtil::savedText(table, function, TEXT_BEGINS, TEXT_ENDS);
    if (encrypted) {
        std::vector<unsigned char> cipher;
        // The padding added here is what removePadding checks on loading: a text of 30 bytes gets
        // two bytes of 2, and one of 32 bytes gets sixteen bytes of 16.
        util::AES aes(fileKey, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        aes.encrypt(text, cipher);
        io::AppDataOutputStream out(name);
        out.writeAll(cipher.data(), cipher.size());
        out.close();
    } else {
        // The plain form goes below the app's own path. loadPersistentFile does not read it back,
        // since it decrypts whatever it opens.
        io::ReplacingFileOutputStream out(app->path(name));
        out.writeAll(text.data(), text.size());
        out.close();
    }
}

void GameLua::saveLuaFile(std::string fileName, std::string tableName, bool encrypted)
{
    requireContained(fileName);
    // A name that holds no table is ignored without an error, and an existing file stays as it is.
    if (!isTable(tableName))
        return;
    lua::LuaTable table = getTable(tableName);
    saveLuaTable(fileName, table, encrypted, "saveLuaFile");
}

void GameLua::loadTableFromFile(std::string fileName, std::string tableName)
{
    requireContained(fileName);
    // The load finishes before the table is replaced, so a throw keeps the old one. A missing file
    // does replace it, with an empty table.
    setTable(tableName, loadPersistentFile(fileName));
}

void GameLua::saveParticleFile(std::string name)
{
    requireContained(name);
    // One name serves as both the key in the particles table and the file name: "smoke" is written
    // to particles/smoke.lua below the script path.
    lua::LuaTable table = getTable("particleTable").getTable("particles").getTable(name);
    saveLuaTable(getString("scriptPath") + "/particles/" + name + ".lua", table, false, "saveParticleFile");
}

// There is no cloud save without the user-identity service: nothing is sent.
bool GameLua::saveCloudSettings(std::string tableName)
{
    lua::LuaTable table = getTable(tableName);
    return cloudSync && cloudSync->saveState(table);
}

bool GameLua::loadCloudSettings()
{
    return cloudSync && cloudSync->loadState();
}

std::string GameLua::exportLuaTableAsJSON(std::string tableName)
{
    try {
        // The lookup is inside the try as well, so a lang::Exception from a bad table name also
        // ends as an empty string, which the script has to take as failure.
        lua::LuaTable table = getTable(tableName);
        lua::JSONExporter exporter;
        table.traverse(exporter);
        return exporter.getJSON();
    } catch (const lang::Exception&) {
        lang::log::log("", __FILE__, "exportLuaTableAsJSON", __LINE__, 1, "AN EXCEPTION WAS THROWN");
        return std::string();
    }
}

void GameLua::importJSONToLuaTable(std::string json, std::string tableName)
{
    lua::LuaTable table = getTable(tableName);
    lua::JSONImporter importer(table);
    // Nothing is caught here, in contrast to the export: an exception raised by the traversal
    // passes to the caller.
    util::traverseJSON(json.c_str(), importer);
}

lua::LuaTable GameLua::getDirectoryFileList(std::string)
{
    return lua::LuaTable(m_state);
}
