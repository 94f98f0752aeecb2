/*
 * Checks how a Lua table is read into an application configuration. Each case compiles a script
 * that assigns the global "config", parses that table over a configuration already filled with
 * unusual values, and compares the result with a second filled copy to which the expected changes
 * were applied. Both are turned into text first, so one comparison covers the fields and a failure
 * shows which one differs.
 */
#include "framework/parseConfigFromLuaTable.h"

#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using framework::App;
using gr::Context;
using Config = App::Configuration;

namespace {

// A field added to the configuration must be added here as well, or no test will notice it. Flags
// and enumerators are printed as numbers, and each list entry is followed by a comma, so an empty
// list prints nothing.
std::string describe(const Config& c)
{
    std::string s = "name=" + c.name + " width=" + std::to_string(c.width) + " height=" + std::to_string(c.height) +
                    " bits=" + std::to_string(c.bits) + " fullscreen=" + std::to_string(c.fullscreen) +
                    " showCursor=" + std::to_string(c.showCursor) + " depthbuffer=" + std::to_string(c.depthbuffer) +
                    " stencilbuffer=" + std::to_string(c.stencilbuffer) +
                    " captureMouse=" + std::to_string(c.captureMouse) +
                    " iconResourceID=" + std::to_string(c.iconResourceID) +
                    " debugMemoryAllocs=" + std::to_string(c.debugMemoryAllocs) +
                    " orientation=" + std::to_string(c.orientation) + " autoOrientations=";
    for (auto o : c.autoOrientations)
        s += std::to_string(o) + ",";
    s += " framerate=" + std::to_string(c.framerate) + " publisher=" + c.publisher + " product=" + c.product +
         " dllPath=" + c.dllPath + " renderer=";
    for (auto r : c.renderer)
        s += std::to_string(r) + ",";
    return s + " singleton=" + std::to_string(c.singleton);
}

TEST(Configuration, Defaults)
{
    EXPECT_EQ("name= width=0 height=0 bits=16 fullscreen=1 showCursor=1 depthbuffer=0 stencilbuffer=0 captureMouse=0 "
              "iconResourceID=0 debugMemoryAllocs=0 orientation=0 autoOrientations= framerate=60 publisher= "
              "product= dllPath= renderer= singleton=0",
              describe(Config()));
}

// A configuration with every field away from its default, so that a key read
// into the wrong field or a field reset by mistake shows.
Config prefilled()
{
    Config c;
    c.name = "before";
    c.width = 1;
    c.height = 2;
    c.bits = 3;
    c.fullscreen = false;
    c.showCursor = false;
    c.depthbuffer = true;
    c.stencilbuffer = true;
    c.captureMouse = true;
    c.iconResourceID = 4;
    c.debugMemoryAllocs = true;
    c.orientation = Context::ORIENTATION_180;
    // The list starts with one entry, so the cases can tell appending from replacing. The renderer
    // list below does the same.
    c.autoOrientations = {Context::ORIENTATION_270};
    c.framerate = 5;
    c.publisher = "pub";
    c.product = "prod";
    c.dllPath = "dll";
    c.renderer = {Context::PLATFORM_XNA};
    c.singleton = true;
    return c;
}

// Orientation takes a number cut to whole degrees, so 270.9 gives 270. A number that is no known
// orientation, such as 45 or -90, resets the field to 0, whereas a value of another type leaves it
// alone.
TEST(Configuration, ParsedFromScriptTables)
{
    const struct
    {
        const char* table;
        // States just the differences from prefilled(); an empty function means the table must
        // change nothing.
        std::function<void(Config&)> change; // applied to prefilled()
    } cases[] = {
        {"{}", [](Config&) {}},
        {"{name='Catapax', width=800.7, height=-3.9, bits=32, fullscreen=true, showCursor=true, "
         "depthbuffer=false, stencilbuffer=false, captureMouse=false, iconResourceID=101, "
         "debugMemoryAllocs=false, framerate=30, publisher='Zelvor', product='Morvane', dllPath='lib', "
         "singleton=false}",
         [](Config& c) {
             c.name = "Catapax";
             // Fractions are cut towards zero: 800.7 becomes 800 and -3.9 becomes -3, not -4.
             c.width = 800;
             c.height = -3;
             c.bits = 32;
             c.fullscreen = true;
             c.showCursor = true;
             c.depthbuffer = false;
             c.stencilbuffer = false;
             c.captureMouse = false;
             c.iconResourceID = 101;
             c.debugMemoryAllocs = false;
             c.framerate = 30;
             c.publisher = "Zelvor";
             c.product = "Morvane";
             c.dllPath = "lib";
             c.singleton = false;
         }},
        // Values of other types leave their fields alone.
        {"{name={}, width=true, height='tall', bits={}, fullscreen=1, showCursor='yes', depthbuffer={}, "
         "iconResourceID=false, orientation='west', autoOrientations=90, renderer='gles2', framerate={}, "
         "publisher=true, product=false, dllPath={}, singleton=0}",
         [](Config&) {}},
        {"{width=1e20, height=-1e20, framerate=0/0}",
         [](Config& c) {
             // Numbers beyond the range of int stop at its limits: 1e20 becomes INT_MAX and -1e20
             // INT_MIN. 0/0 is not a number and gives 0, which replaces the earlier framerate of
             // 5.
             c.width = INT_MAX;
             c.height = INT_MIN;
             c.framerate = 0;
         }},
        {"{orientation=90}", [](Config& c) { c.orientation = Context::ORIENTATION_90; }},
        {"{orientation=270.9}", [](Config& c) { c.orientation = Context::ORIENTATION_270; }},
        {"{orientation=45}", [](Config& c) { c.orientation = Context::ORIENTATION_0; }},
        {"{orientation=-90}", [](Config& c) { c.orientation = Context::ORIENTATION_0; }},
        {"{autoOrientations={90, 'x', 180}}",
         [](Config& c) { c.autoOrientations = {Context::ORIENTATION_270, Context::ORIENTATION_90}; }},
        {"{autoOrientations={0, 180, 360, 270}}",
         [](Config& c) {
             // Entries are added behind the 270 already there, repeats included, and 360 is stored
             // as orientation 0 rather than skipped. Reading goes from index 1 up to the first
             // entry that is not a number: {90, 'x', 180} adds just 90, and {[2]=90} adds nothing.
             c.autoOrientations = {Context::ORIENTATION_270, Context::ORIENTATION_0, Context::ORIENTATION_180,
                                   Context::ORIENTATION_0, Context::ORIENTATION_270};
         }},
        {"{autoOrientations={[2]=90}}", [](Config&) {}},
        {"{renderer={'gles2', 'metal', 'gl1'}}",
         [](Config& c) { c.renderer = {Context::PLATFORM_XNA, Context::PLATFORM_GLES2, Context::PLATFORM_GL1}; }},
        {"{renderer={'gles1', 'gl2', 'dx11', 'xna', 'GLES2', {}, 'gles2'}}",
         [](Config& c) {
             // Names are case-sensitive, and an unknown string such as 'GLES2' or 'metal' is
             // skipped while reading goes on. An entry that is not a string ends the list, so the
             // 'gles2' after {} is never reached. The leading XNA is the prefilled entry, the last
             // one comes from the table.
             c.renderer = {Context::PLATFORM_XNA, Context::PLATFORM_GLES1, Context::PLATFORM_GL2,
                           Context::PLATFORM_DX11, Context::PLATFORM_XNA};
         }},
    };
    // One state serves all cases; each script assigns "config" anew, so no key of an earlier table
    // is left over.
    lua::LuaState state;
    for (const auto& c : cases) {
        const std::string code = std::string("config = ") + c.table;
        state.compile(code.data(), static_cast<int>(code.size()), "config", nullptr);
        lua::LuaTable table = state.globals().getTable("config");
        Config parsed = prefilled();
        framework::parseConfigFromLuaTable(parsed, table);
        // A fresh copy, independent of the parsed one, so a field the parser changed without being
        // asked to stands out.
        Config expected = prefilled();
        c.change(expected);
        EXPECT_EQ(describe(expected), describe(parsed)) << c.table;
    }
}

} // namespace
