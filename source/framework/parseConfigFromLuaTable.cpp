/*
 * Copies start-up settings from a Lua table into the configuration. Scalar values go through small
 * readers that check the type before they touch the field, so defaults have to be in place
 * beforehand. The two lists are appended to what the configuration already holds, so parsing twice
 * into the same object doubles their entries.
 */
#include "framework/parseConfigFromLuaTable.h"

#include "lua/LuaNumbers.h"
#include "lua/LuaTable.h"

namespace framework {

namespace {

using gr::Context;

void readString(lua::LuaTable& table, const char* key, std::string& field)
{
    if (table.isString(key))
        field = table.getString(key);
}

void readInt(lua::LuaTable& table, const char* key, int& field)
{
    // Lua hands numbers over as floating point, hence the conversion.
    if (table.isNumber(key))
        field = lua::detail::toInt(table.getNumber(key));
}

void readBool(lua::LuaTable& table, const char* key, bool& field)
{
    if (table.isBoolean(key))
        field = table.getBoolean(key);
}

Context::OrientationType toOrientation(float degrees)
{
    // Only exact quarter turns are known; 45 or 360 ends up as ORIENTATION_0.
    switch (lua::detail::toInt(degrees)) {
    case 90:
        return Context::ORIENTATION_90;
    case 180:
        return Context::ORIENTATION_180;
    case 270:
        return Context::ORIENTATION_270;
    default:
        return Context::ORIENTATION_0;
    }
}

} // namespace

void parseConfigFromLuaTable(App::Configuration& config, lua::LuaTable& table)
{
    readString(table, "name", config.name);
    readInt(table, "width", config.width);
    readInt(table, "height", config.height);
    readInt(table, "bits", config.bits);
    readBool(table, "fullscreen", config.fullscreen);
    readBool(table, "showCursor", config.showCursor);
    readBool(table, "depthbuffer", config.depthbuffer);
    readBool(table, "stencilbuffer", config.stencilbuffer);
    readBool(table, "captureMouse", config.captureMouse);
    readString(table, "dllPath", config.dllPath);
    readInt(table, "iconResourceID", config.iconResourceID);
    readBool(table, "debugMemoryAllocs", config.debugMemoryAllocs);
    if (table.isNumber("orientation"))
        config.orientation = toOrientation(table.getNumber("orientation"));
    if (table.isTable("autoOrientations")) {
        const lua::LuaTable list = table.getTable("autoOrientations");
        // Lua lists start at 1, and the first entry that is no number ends the walk: {90, true,
        // 270} adds only ORIENTATION_90.
        for (int i = 1; list.isNumber(i); ++i)
            config.autoOrientations.push_back(toOrientation(list.getNumber(i)));
    }
    readInt(table, "framerate", config.framerate);
    readString(table, "publisher", config.publisher);
    readString(table, "product", config.product);
    if (table.isTable("renderer")) {
        const lua::LuaTable list = table.getTable("renderer");
        // The order is kept, as start-up tries the renderers in this order.
        for (int i = 1; list.isString(i); ++i) {
            const std::string name = list.getString(i);
            // A name that matches no platform is skipped and the list goes on; if none matches,
            // start-up falls back to its default renderer.
            for (int p = 0; p < Context::PLATFORM_COUNT; ++p) {
                const auto platform = static_cast<Context::PlatformType>(p);
                if (name == Context::getString(platform)) {
                    config.renderer.push_back(platform);
                    break;
                }
            }
        }
    }
    readBool(table, "singleton", config.singleton);
}

} // namespace framework
