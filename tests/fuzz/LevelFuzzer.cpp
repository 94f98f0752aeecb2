// Reads arbitrary bytes as a level file through the script host's level reader
// (GameLua::readLevel: decryption, the 7z archive, the level's text run as the game's
// code, the file-name check) into a state made as the game makes its own. The
// first byte picks the form: even, the rest is the level's table text, packed as
// entry 0 of a 7z archive (libarchive's writer) and encrypted with the test key
// here, so mutations reach the table reader; odd, the rest is the decrypted file
// (the archive) as it stands. A level that was read is written out as the editor
// writes levels, and that text must read back and write out the same.
#include "core/GameLua.h"

#include "io/ByteArrayOutputStream.h"
#include "lang/Exception.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "util/AES.h"

#include <archive.h>
#include <archive_entry.h>
#include <lua.hpp>

#include <algorithm>
#include <charconv>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const FILE_NAME = "level1.lua";

const std::vector<unsigned char>& testKey()
{
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(32);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = static_cast<unsigned char>(0x30 + i);
        return k;
    }();
    return key;
}

[[noreturn]] void fault(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz fault: %s\n%s\n", what, text.substr(0, 600).c_str());
    std::abort();
}

// A 7z archive whose one entry holds text, stored without compression.
std::vector<uint8_t> pack(const std::string& text)
{
    std::vector<uint8_t> out(text.size() + 4096);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "copy");
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        std::abort();
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, FILE_NAME);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
    if (archive_write_header(a, entry) != ARCHIVE_OK ||
        (!text.empty() && archive_write_data(a, text.data(), text.size()) != static_cast<la_ssize_t>(text.size())))
        std::abort();
    archive_entry_free(entry);
    if (archive_write_close(a) != ARCHIVE_OK)
        std::abort();
    archive_write_free(a);
    out.resize(used);
    return out;
}

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> cipher;
    util::AES(testKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7)
        .encrypt(plain.data(), plain.data() + plain.size(), cipher);
    return cipher;
}

// A level is the game's own code and runs without budgets; fuzzed code is a game of its
// own, which the target bounds as a test would: no string methods (whose matching no
// count reaches), so many instructions, so much memory.
constexpr int MAX_INSTRUCTIONS = 10000000;
constexpr size_t MAX_MEMORY = size_t(256) << 20;

struct Memory
{
    lua_Alloc alloc;
    void* data;
    ptrdiff_t growth; // since the bound was set; blocks made before it free below 0
};

void* boundedAlloc(void* data, void* block, size_t oldSize, size_t newSize)
{
    Memory* memory = static_cast<Memory*>(data);
    const ptrdiff_t change = static_cast<ptrdiff_t>(newSize) - static_cast<ptrdiff_t>(oldSize);
    if (change > 0 && (newSize > MAX_MEMORY || memory->growth + change > static_cast<ptrdiff_t>(MAX_MEMORY)))
        return nullptr;
    void* result = memory->alloc(memory->data, block, oldSize, newSize);
    if (result || newSize == 0)
        memory->growth += change;
    return result;
}

void ranTooLong(lua_State* lua, lua_Debug*)
{
    luaL_error(lua, "the level's code ran too long");
}

std::string written(lua::LuaTable& table)
{
    io::ByteArrayOutputStream out;
    table.write(out, 0, false);
    return std::string(out.data().begin(), out.data().end());
}

std::string scalar(lua_State* lua, int index)
{
    switch (lua_type(lua, index)) {
    case LUA_TNUMBER: {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, lua_tonumber(lua, index)).ptr;
        return "n" + std::string(buf, end);
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(lua, index, &length);
        return "s" + std::to_string(length) + ":" + std::string(text, length);
    }
    case LUA_TBOOLEAN: return lua_toboolean(lua, index) ? "true" : "false";
    default: return lua_typename(lua, lua_type(lua, index));
    }
}

// The table on top of the stack as text that does not depend on Lua's traversal order.
std::string canonical(lua_State* lua)
{
    std::vector<std::string> entries;
    lua_pushnil(lua);
    while (lua_next(lua, -2)) {
        std::string entry = scalar(lua, -2) + "=";
        entry += lua_istable(lua, -1) ? "{" + canonical(lua) + "}" : scalar(lua, -1);
        entries.push_back(std::move(entry));
        lua_pop(lua, 1);
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries)
        out += e + ",";
    return out;
}

std::string canonical(lua::LuaState& state, const lua::LuaTable& table)
{
    lua_State* lua = state.getLuaState();
    table.getRef();
    std::string text = canonical(lua);
    lua_pop(lua, 1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<uint8_t> plain =
        data[0] & 1 ? std::vector<uint8_t>(rest.begin(), rest.end()) : pack(rest);
    // Outlives the state, which frees through it.
    Memory memory{nullptr, nullptr, 0};
    lua::LuaState state;
    lua_State* lua = state.getLuaState();
    memory.alloc = lua_getallocf(lua, &memory.data);
    lua_setallocf(lua, boundedAlloc, &memory);
    lua_pushliteral(lua, "");
    lua_pushnil(lua);
    lua_setmetatable(lua, -2);
    lua_pop(lua, 1);
    lua::LuaTable level;
    lua_sethook(lua, ranTooLong, LUA_MASKCOUNT, MAX_INSTRUCTIONS);
    try {
        level = GameLua::readLevel(&state, encrypt(plain), testKey(), FILE_NAME);
    } catch (const lang::Exception&) {
        lua_sethook(lua, nullptr, 0, 0);
        return 0;
    }
    lua_sethook(lua, nullptr, 0, 0);
    if (!level.isString("filename") || level.getString("filename") != FILE_NAME)
        fault("level accepted under another name", rest);
    std::string text;
    try {
        text = written(level);
    } catch (const lua::LuaException&) {
        // A table that holds itself is not written.
        return 0;
    }
    // What was read back is what is written again.
    lua::LuaTable back(&state), again(&state);
    try {
        back.read(text);
        again.read(written(back));
    } catch (const lang::Exception& e) {
        fault("written level does not read back", std::string(e.what()) + "\n" + text);
    }
    if (canonical(state, again) != canonical(state, back))
        fault("written level reads back otherwise", text);
    return 0;
}
