#pragma once

#include "io/ZipEntryInputStream.h"
#include "lang/Ptr.h"

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

namespace io {
class BundleInputStream;
class ByteArrayInputStream;
} // namespace io

namespace lua {
class LuaTable;
}

// Reads the game's encrypted bundle files: AES (static key, PKCS#7) over a 7z archive
// whose first entry is the payload.
class FileUtil
{
public:
    // The first entry of the bundle file at path (no further resolution); null, with
    // "Unable to load file %s" logged, when any step fails.
    static lang::Ptr<io::ZipEntryInputStream> loadFile(const char* path);
    // Reads the whole stream and decrypts it into out; lang::Exception when it does not decrypt.
    static void decrypt(io::BundleInputStream& in, std::vector<unsigned char>& out);
    // The first entry of the 7z archive in the bytes; lang::Exception when there is none.
    static lang::Ptr<io::ZipEntryInputStream> decompress(io::ByteArrayInputStream& in);
    // The three steps together; throws what they throw.
    static lang::Ptr<io::ZipEntryInputStream> read(const std::string& path);

    // The longest text a saved table (a save, a level the editor writes) may have.
    static constexpr size_t MAX_SAVED_TEXT = size_t(64) << 20;
    // The text of table in its top-level form between the lines begins and ends (none
    // when null), refused with a lua::LuaException naming function when it would pass
    // MAX_SAVED_TEXT bytes: at once where the table's shape shows it (a subtable met
    // along paths that double), else as soon as the text grows past.
    static std::vector<unsigned char> savedText(lua::LuaTable& table, const char* function, const char* begins,
                                                const char* ends);

    // Loads of game files that run inside each other: a loaded file that loads
    // another, a level loaded from its own callback.
    static constexpr int MAX_NESTED_LOADS = 8;

    // One load by the script host, for as long as it runs. A load nested deeper than
    // MAX_NESTED_LOADS on the thread raises lua::LuaException naming the function,
    // before anything is read. Inside table text that the interpreter of lua is
    // reading, each load counts what opening a file costs, and charge() the bytes
    // that it decrypts and unpacks, against that read's budget.
    class NestedLoad
    {
    public:
        NestedLoad(lua_State* lua, const char* function);
        ~NestedLoad();
        NestedLoad(const NestedLoad&) = delete;
        NestedLoad& operator=(const NestedLoad&) = delete;

        // Counts bytes decrypted and unpacked at about four instructions each.
        void charge(size_t bytes);

    private:
        lua_State* m_lua;
    };
};
