// The theme of a level: its colours, layers and the script's theme sprites.
#include "core/GameLua.h"

#include "game/Resources.h"
#include "game/Sprite.h"
#include "gr/Context.h"
#include "lua/LuaNumbers.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing entry and one of another type both give the fallback.
float numberOr(const lua::LuaTable& t, int index, float fallback)
{
    return t.isNumber(index) ? t.getNumber(index) : fallback;
}

float numberOr(const lua::LuaTable& t, const char* key, float fallback)
{
    return t.isNumber(key) ? t.getNumber(key) : fallback;
}

// Saturated to an int, then its low byte: 300 is 44 and -1 is 255.
unsigned char lowByte(float v)
{
    return static_cast<unsigned char>(static_cast<unsigned>(lua::detail::toInt(v)) & 0xFFu);
}

bool isParticlesEntry(const lua::LuaTable& entry)
{
    // Only a table holding nothing but this one word counts; a sprite layer named "particles" has
    // more entries and stays a sprite layer.
    return entry.size() == 1 && entry.getString(1) == "particles";
}

void readColour(const lua::LuaTable& t, float* out)
{
    out[0] = t.getNumber("r");
    out[1] = t.getNumber("g");
    out[2] = t.getNumber("b");
}

} // namespace

void GameLua::registerThemeFunctions()
{
    registerMethod("setTheme", this, &GameLua::setTheme);
    registerMethod("createThemeSprite", this, &GameLua::createThemeSprite);
    registerMethod("modifyThemeSprite", this, &GameLua::modifyThemeSprite);
    registerMethod("removeThemeSprite", this, &GameLua::removeThemeSprite);
    registerMethod("setThemeRectColour", this, &GameLua::setThemeRectColour);
    registerMethod("setThemeForegroundOffsetY", this, &GameLua::setThemeForegroundOffsetY);
    registerMethod("drawBackgroundNative", this, &GameLua::drawBackgroundNative);
    registerMethod("drawForegroundNative", this, &GameLua::drawForegroundNative);
    registerMethod("drawLayer", this, &GameLua::drawLayer);
}

// Replaces the colours and both layer lists. Theme sprites live inside the layers and go with
// them, so createThemeSprite has to be called after this, not before.
void GameLua::setTheme(std::string themeName)
{
    // The block table is loaded on first use only; later themes are read from the table already in
    // the script state.
    if (!isTable("blockTable"))
        loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
    const lua::LuaTable theme = getTable("blockTable").getTable("themes").getTable(themeName);
    readColour(theme.getTable("color"), themeColor);
    readColour(theme.getTable("groundColor"), groundColor);
    foregroundLayers.clear();
    backgroundLayers.clear();

    const lua::LuaTable bg = theme.getTable("bgLayers");
    // Reading stops at the first index that is not a table, so a gap ends the list.
    for (int i = 1; bg.isTable(i); ++i) {
        const lua::LuaTable entry = bg.getTable(i);
        ThemeLayerData layer;
        if (entry.isTable("rect")) {
            const lua::LuaTable rect = entry.getTable("rect");
            layer.isRect = true;
            layer.color = {lowByte(rect.getNumber("r")), lowByte(rect.getNumber("g")), lowByte(rect.getNumber("b")),
                           lowByte(rect.getNumber("a"))};
        } else if (isParticlesEntry(entry)) {
            // A particles entry keeps a place in the background list, so the layers after it keep
            // their numbers. The foreground loop below skips such entries instead: with A,
            // particles, B, the layer B ends up at index 1.
            layer.isParticles = true;
        } else {
            // Entries go by position: layer name, sprite name, parallax, scale, repeat and x
            // position; velocity and wobble have keys. Missing numbers take the defaults given
            // here.
            layer.layerName = entry.getString(1);
            layer.layerSpriteName = entry.getString(2);
            layer.spriteWidth = static_cast<float>(resources->getSpriteWidth(layer.layerSpriteName));
            layer.spritePivotX = static_cast<float>(resources->getSpritePivotX(layer.layerSpriteName));
            layer.parallax = numberOr(entry, 3, 1.f);
            layer.layerScale = numberOr(entry, 4, 1.f);
            // Anything but a boolean repeats.
            layer.repeat = entry.isBoolean(5) ? entry.getBoolean(5) : true;
            layer.positionX = numberOr(entry, 6, 4.f);
            layer.velocity = numberOr(entry, "v", 0.f);
            layer.scaleWobbleY = numberOr(entry, "scaleWobbleY", 0.f);
        }
        backgroundLayers.push_back(std::move(layer));
    }

    const lua::LuaTable fg = theme.getTable("fgLayers");
    for (int i = 1; fg.isTable(i); ++i) {
        const lua::LuaTable entry = fg.getTable(i);
        if (isParticlesEntry(entry))
            continue;
        ThemeLayerData layer;
        layer.layerName = entry.getString(1);
        layer.layerSpriteName = entry.getString(2);
        // Foreground layers also need height and vertical pivot, but read neither repeat nor x
        // position from the entry.
        layer.spriteHeight = static_cast<float>(resources->getSpriteHeight(layer.layerSpriteName));
        layer.spriteWidth = static_cast<float>(resources->getSpriteWidth(layer.layerSpriteName));
        layer.spritePivotX = static_cast<float>(resources->getSpritePivotX(layer.layerSpriteName));
        layer.spritePivotY = static_cast<float>(resources->getSpritePivotY(layer.layerSpriteName));
        layer.parallax = numberOr(entry, 3, 1.f);
        layer.layerScale = numberOr(entry, 4, 1.f);
        layer.water = entry.isBoolean("water") && entry.getBoolean("water");
        layer.velocity = numberOr(entry, "v", 0.f);
        layer.scaleWobbleY = numberOr(entry, "scaleWobbleY", 0.f);
        foregroundLayers.push_back(std::move(layer));
    }
}

// One number over both lists, background first.
GameLua::ThemeLayerData* GameLua::themeLayer(float index)
{
    // Not-a-number compares false with everything and would otherwise fall through to the
    // foreground list.
    if (std::isnan(index))
        return nullptr;
    const float background = static_cast<float>(backgroundLayers.size());
    std::vector<ThemeLayerData>& list = index < background ? backgroundLayers : foregroundLayers;
    // With 3 background layers, 2 is the last of them and 4 is the foreground layer at index 1.
    const int i = lua::detail::toInt(index < background ? index : index - background);
    if (i < 0 || i >= static_cast<int>(list.size()))
        return nullptr;
    // Points into the vector, so it holds only until setTheme rebuilds the lists; callers use it
    // at once.
    return &list[static_cast<size_t>(i)];
}

void GameLua::createThemeSprite(std::string name, std::string spriteName, float x, float y, float z, float scaleX,
                                float scaleY, float angle, float layerIndex)
{
    ThemeLayerData* layer = themeLayer(layerIndex);
    if (!layer)
        return;
    // The entry is added even when the sprite is not found, and scrollTheme then counts its pivot
    // and width as 0. Names are not checked for duplicates; modifyThemeSprite and
    // removeThemeSprite act on the first match.
    ThemeSpriteData data;
    data.sprite = resources->getSprite(spriteName);
    data.sheet = data.sprite ? data.sprite->getSheet() : nullptr;
    data.x = x;
    data.y = y;
    // Used as the sideways speed: scrollTheme moves the sprite by z per unit of time, and 0 keeps
    // it still.
    data.z = z;
    data.scaleX = scaleX;
    data.scaleY = scaleY;
    data.angle = angle;
    data.name = std::move(name);
    layer->sprites.push_back(std::move(data));
}

void GameLua::modifyThemeSprite(std::string name, float x, float y, float scaleX, float scaleY, float angle,
                                float layerIndex)
{
    ThemeLayerData* layer = themeLayer(layerIndex);
    if (!layer)
        return;
    const auto it = std::find_if(layer->sprites.begin(), layer->sprites.end(),
                                 [&](const ThemeSpriteData& s) { return s.name == name; });
    if (it == layer->sprites.end())
        return;
    // z and the sprite itself are not touched, so a drifting sprite keeps its speed from creation.
    it->x = x;
    it->y = y;
    it->scaleX = scaleX;
    it->scaleY = scaleY;
    it->angle = angle;
}

void GameLua::removeThemeSprite(std::string name, float layerIndex)
{
    ThemeLayerData* layer = themeLayer(layerIndex);
    if (!layer)
        return;
    const auto it = std::find_if(layer->sprites.begin(), layer->sprites.end(),
                                 [&](const ThemeSpriteData& s) { return s.name == name; });
    // Later entries of the same name stay, and an unknown name or layer is ignored without a
    // message.
    if (it != layer->sprites.end())
        layer->sprites.erase(it);
}

void GameLua::setThemeRectColour(int layer, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    // Counts background layers alone, from 0. The colour is stored whatever the layer's kind, and
    // isRect does not change.
    if (layer < 0 || layer >= static_cast<int>(backgroundLayers.size()))
        return;
    backgroundLayers[static_cast<size_t>(layer)].color = {r, g, b, a};
}

void GameLua::setThemeForegroundOffsetY(int layer, float offsetY)
{
    // Counts foreground layers alone, unlike the joined number of themeLayer: with 3 background
    // layers, foreground layer 0 here is number 3 for createThemeSprite.
    if (layer < 0 || layer >= static_cast<int>(foregroundLayers.size()))
        return;
    foregroundLayers[static_cast<size_t>(layer)].offsetY = offsetY;
}

// Theme sprites with a speed drift sideways and come back in on the other side once
// they have left the layer's span.
void GameLua::scrollTheme(float dt)
{
    // Sprite positions are in physics units; multiplied by S they compare with the bounds, which
    // are in the units of the layer and sprite sizes.
    const float S = physicsSimulationScale;
    const float screen = static_cast<float>(context->width());
    for (ThemeLayerData& layer : backgroundLayers) {
        for (ThemeSpriteData& entry : layer.sprites) {
            const float speed = entry.z;
            if (speed == 0.f)
                continue;
            const float k = entry.scaleX;
            const float pivotX = entry.sprite ? static_cast<float>(entry.sprite->getPivotX()) : 0.f;
            const float width = entry.sprite ? static_cast<float>(entry.sprite->getWidth()) : 0.f;
            // The sprite's left edge, taken before this frame's move, so a sprite wraps on the
            // call after the one that carried it over a bound.
            const float left = entry.x * S - pivotX * k;
            // Half the scaled layer to the left of its position, then 1.1 sprite widths more, so
            // the sprite is wholly past the layer's edge before it wraps. Position 4, layer width
            // 100 at scale 1 and a sprite 50 wide at scale 1 give 4 - 50 - 55 = -101.
            const float leftBound =
                layer.positionX - layer.spriteWidth * layer.layerScale * 0.5f - width * k * 1.1f;
            // For a nonzero layer width that width cancels out, leaving the position plus the
            // screen's width at the smallest world scale: 1000 pixels at 0.5 reach 2000 to the
            // right.
            const float rightBound =
                layer.positionX + layer.spriteWidth * (screen / minWorldScale / layer.spriteWidth);
            entry.x += dt * speed;
            // Wrapping replaces the move just made and puts the left edge exactly on the opposite
            // bound. With S 20, pivotX 10, k 1 and rightBound 1990, x becomes 100, and 100 * 20 -
            // 10 is 1990 again. Testing the direction as well keeps a sprite that enters from
            // beyond a bound from being sent back.
            if (leftBound > left && speed < 0.f)
                entry.x = (pivotX * k + rightBound) / S;
            else if (left > rightBound && speed > 0.f)
                entry.x = (pivotX * k + leftBound) / S;
        }
    }
}
