// Drawing of the theme layers: tiles that scroll with the camera at their parallax,
// drift at their speed, shift with the tilt and wobble; water rises to the level's
// water line.
#include "core/GameLua.h"

#include "game/Anchor.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "gr/Context.h"
#include "gr/RenderState2D.h"
#include "lua/LuaNumbers.h"

#include <cmath>

namespace {

constexpr float TILT_SHIFT = 500.f;
const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

uint32_t colourChannel(float v)
{
    const float c = v * 255.f;
    if (!(c > 0.f))
        return 0;
    if (c >= 255.f)
        return 255;
    return static_cast<uint32_t>(c);
}

// A screen rectangle in colour components of 0..1, drawn from the default render
// state. Components are clamped, so one out of range never spills into the next.
void fillScreenRect(gr::Context* context, float r, float g, float b, float a, float x1, float y1, float x2, float y2)
{
    using lua::detail::toInt;
    context->getRenderState2D() = gr::RenderState2D();
    const uint32_t colour =
        colourChannel(a) << 24 | colourChannel(r) << 16 | colourChannel(g) << 8 | colourChannel(b);
    context->fillRect2D(colour, toInt(x1), toInt(y1), toInt(x2 - x1), toInt(y2 - y1));
}

void resetRotation(gr::RenderState2D& rs)
{
    rs.rotationAngle = 0.f;
    rs.rotationMatrix = {1.f, 0.f, -0.f, 1.f};
}

// Layer-space scroll of a layer with speed or offset, within one parallax period.
double scroll(const GameLua::ThemeLayerData& layer, float time)
{
    if (layer.scrollOffset == 0.f && layer.velocity == 0.f)
        return 0.0;
    const double period = double(layer.spriteWidth * layer.layerScale);
    return std::fmod(double(layer.velocity) * time + layer.scrollOffset, period / layer.parallax);
}

// The screen y of the bottom of the first foreground layer's sprite.
float groundLine(const std::vector<GameLua::ThemeLayerData>& foreground, float ty, float scale)
{
    float h = 0.f, s0 = 0.f;
    if (!foreground.empty()) {
        h = std::trunc(foreground.front().spriteHeight - foreground.front().spritePivotY);
        s0 = foreground.front().layerScale;
    }
    return (h * s0 - ty) * scale;
}

} // namespace

// Tile i at start + i * step while it is left of the screen's right edge. The count
// comes first, so a loop that would never end (a bound or step that is not finite, a
// step too small to move x) or would draw more tiles than the screen has pixels
// draws none at all.
void GameLua::drawTiles(const ThemeLayerData& layer, float start, float step)
{
    gr::RenderState2D& rs = context->getRenderState2D();
    const float bound =
        layer.spritePivotX + static_cast<float>(context->width()) / (layer.layerScale * worldScale);
    if (!std::isfinite(start) || !std::isfinite(bound) || !std::isfinite(step) || !(step > 0.f) ||
        start + step == start || !(start < bound))
        return;
    const double count = std::ceil((double(bound) - start) / step);
    if (count > double(context->width()) + 2.0)
        return;
    const float position = std::trunc(start);
    rs.translation.x = start - position;
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i)
        resources->drawSprite(layer.layerSpriteName, position + static_cast<float>(i) * step, 0.f, PIVOT);
}

void GameLua::drawThemeSprites(const ThemeLayerData& layer, float parallax)
{
    gr::RenderState2D& rs = context->getRenderState2D();
    const float k = physicsSimulationScale;
    for (const ThemeSpriteData& s : layer.sprites) {
        if (!s.sprite)
            continue;
        rs.scale = {worldScale * s.scaleX, worldScale * s.scaleY};
        rs.translation = {-topLeft[0] * parallax / s.scaleX, -topLeft[1] / s.scaleY};
        rs.pivot = {static_cast<float>(s.sprite->getPivotX()), static_cast<float>(s.sprite->getPivotY())};
        rs.rotationAngle = s.angle;
        const float c = std::cos(s.angle), sn = std::sin(s.angle);
        rs.rotationMatrix = {c, sn, -sn, c};
        s.sprite->draw(context, s.x * k / s.scaleX, s.y * k / s.scaleY, PIVOT);
    }
}

// The ground colour below the bottom of the first foreground layer's sprite.
void GameLua::drawGround()
{
    const float top = std::floor(groundLine(foregroundLayers, topLeft[1], worldScale));
    fillScreenRect(context, groundColor[0] / 255.f, groundColor[1] / 255.f, groundColor[2] / 255.f, 1.f, 0.f, top,
                   static_cast<float>(context->width()), static_cast<float>(context->height() + 1));
}

void GameLua::drawBackgroundNative()
{
    setBGColor(themeColor[0], themeColor[1], themeColor[2]);
    gr::RenderState2D& rs = context->getRenderState2D();
    const float W = worldScale, Tx = topLeft[0], Ty = topLeft[1];
    rs.translation = {-Tx, -Ty};
    for (const ThemeLayerData& layer : backgroundLayers) {
        resetRotation(rs);
        if (layer.isRect) {
            if (layer.color.a == 0)
                continue;
            rs.scale = {1.f, 1.f};
            rs.translation = {0.f, 0.f};
            fillScreenRect(context, layer.color.r / 255.f, layer.color.g / 255.f, layer.color.b / 255.f,
                           layer.color.a / 255.f, 0.f, 0.f, static_cast<float>(context->width()),
                           static_cast<float>(context->height()));
            continue;
        }
        if (layer.isParticles) {
            drawMenuParticlesInAdvance();
            continue;
        }
        const float s = layer.layerScale, p = layer.parallax;
        const float P = layer.spriteWidth * s;
        const float D = TILT_SHIFT * filteredTiltX * (1.f - p);
        rs.scale = {W * s, W * s};
        const double u = scroll(layer, levelTime);
        if (layer.scaleWobbleY != 0.f)
            rs.scale.y = (std::sin(levelTime) * layer.scaleWobbleY + s) * W;
        const double X = std::fmod(double(p) * (u + Tx) + D, double(P));
        const bool translucent = layer.color.a != 255;
        if (translucent)
            rs.alphaFactor = layer.color.a / 255.f;
        rs.translation.y = -Ty / s;
        if (layer.repeat) {
            drawTiles(layer, static_cast<float>(-(X + P) / s), layer.spriteWidth);
        } else {
            const float x = -Tx * p / s + layer.positionX - D / s;
            const float position = std::trunc(x);
            rs.translation.x = x - position;
            resources->drawSprite(layer.layerSpriteName, position, 0.f, PIVOT);
        }
        drawThemeSprites(layer, p);
        if (translucent)
            rs.alphaFactor = 1.f;
    }
}

void GameLua::drawForegroundNative()
{
    drawGround();
    const bool hasWater = objectsTable.isNumber("waterLevel");
    const float L = hasWater ? objectsTable.getNumber("waterLevel") : 0.f;
    bool water = false;
    gr::RenderState2D& rs = context->getRenderState2D();
    const float W = worldScale, Tx = topLeft[0], Ty = topLeft[1];
    for (const ThemeLayerData& layer : foregroundLayers) {
        const float s = layer.layerScale, p = layer.parallax;
        const float P = layer.spriteWidth * s;
        const float D = TILT_SHIFT * filteredTiltX * (1.f - p);
        rs.scale = {W * s, W * s};
        if (layer.water && !hasWater)
            continue;
        // A rotated theme sprite of the layer before must not turn these tiles.
        resetRotation(rs);
        const double u = scroll(layer, levelTime);
        const double X = std::fmod((u + Tx) * p + D, double(P));
        float ty = (layer.offsetY - Ty) / s;
        if (layer.water) {
            ty -= L * physicsSimulationScale / s;
            rs.scale = {s * W, (std::sin(levelTime) * layer.scaleWobbleY + s) * W};
            water = true;
        }
        rs.translation.y = ty;
        drawTiles(layer, static_cast<float>(-(X + P) / s), std::trunc(layer.spriteWidth));
        drawThemeSprites(layer, 1.f);
    }
    if (water)
        fillScreenRect(context, 110 / 255.f, 160 / 255.f, 172 / 255.f, 0.99f, 0.f,
                       std::floor(groundLine(foregroundLayers, Ty, W)), static_cast<float>(context->width()),
                       static_cast<float>(context->height() + 1));
}

void GameLua::drawLayer(float index)
{
    if (std::isnan(index))
        return;
    gr::RenderState2D& rs = context->getRenderState2D();
    const float W = worldScale, Tx = topLeft[0], Ty = topLeft[1];
    const float background = static_cast<float>(backgroundLayers.size());
    if (index < background) {
        // -0.5 truncates to 0, which an empty list does not have.
        const int i = lua::detail::toInt(index);
        if (i < 0 || i >= static_cast<int>(backgroundLayers.size()))
            return;
        ThemeLayerData& layer = backgroundLayers[static_cast<size_t>(i)];
        setBGColor(themeColor[0], themeColor[1], themeColor[2]);
        resetRotation(rs);
        const float s = layer.layerScale;
        const float P = layer.spriteWidth * s;
        rs.scale = {W * s, W * s};
        if (layer.scrollOffset != 0.f)
            layer.scrollOffset = static_cast<float>(std::fmod(double(layer.scrollOffset), double(P)));
        const double X = std::fmod(double(layer.scrollOffset) + Tx, double(P));
        rs.translation = {0.f, -Ty / s};
        // Whole tile positions here, with nothing in the translation.
        drawTiles(layer, std::floor(static_cast<float>(-(X + P) / s)), layer.spriteWidth);
        drawThemeSprites(layer, 1.f);
        return;
    }
    const int i = lua::detail::toInt(index - background);
    if (i < 0 || i >= static_cast<int>(foregroundLayers.size()))
        return;
    ThemeLayerData& layer = foregroundLayers[static_cast<size_t>(i)];
    drawGround();
    const float s = layer.layerScale, p = layer.parallax;
    const float P = layer.spriteWidth * s;
    rs.scale = {W * s, W * s};
    if (layer.scrollOffset != 0.f)
        layer.scrollOffset = static_cast<float>(std::fmod(double(layer.scrollOffset), double(P) / p));
    const double X = std::fmod((double(layer.scrollOffset) + Tx) * p, double(P));
    rs.translation.y = -Ty / s;
    drawTiles(layer, static_cast<float>(-(X + P) / s), std::trunc(layer.spriteWidth));
    drawThemeSprites(layer, 1.f);
}
