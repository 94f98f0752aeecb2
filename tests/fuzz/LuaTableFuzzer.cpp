// Reads arbitrary text with lua::LuaTable::read into a table of a fresh state, as
// cloud values and downloaded files are read. Whatever the text left in the table
// is written out again, and that text must read back.
#include "io/ByteArrayOutputStream.h"
#include "lang/Exception.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 16))
        return 0;
    lua::LuaState state;
    lua::LuaTable table(&state);
    try {
        table.read(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const lang::Exception&) {
    }
    std::string text;
    try {
        io::ByteArrayOutputStream out;
        table.write(out, 0, false);
        text.assign(out.data().begin(), out.data().end());
    } catch (const lua::LuaException&) {
        // A table that holds itself is not written.
        return 0;
    }
    lua::LuaTable back(&state);
    try {
        back.read(text);
    } catch (const lang::Exception& e) {
        std::fprintf(stderr, "fuzz fault: written text does not read back: %s\n%s\n", e.what(), text.c_str());
        std::abort();
    }
    if (state.top() != 0)
        std::abort();
    return 0;
}
