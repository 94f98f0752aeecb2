/*
 * Draws the level's objects in z order and gives the script its calls for world scale, viewport,
 * render state, rectangles and object looks. Objects hold raw sprite and texture pointers next to
 * the names they came from; the setters store both, and drawGame first has refreshObjectLooks look
 * the names up again if the resources' version has changed. The context's 2D render state is
 * shared by all the drawing here: drawGame sets it anew for each object it draws and leaves it
 * changed, setRenderState writes parts of it, and the rectangle calls can reset it.
 */
#include "core/GameApp.h"
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "drawing/MaskedImage.h"
#include "drawing/Particles.h"

#include "game/CompoSprite.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Rect.h"
#include "gr/Texture.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaState.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// World pixels per physics metre.
constexpr float PIXELS_PER_METRE = 20.f;

const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

// Angle and matrix describe the same rotation, so they are set together here; changing one alone
// would leave the state contradicting itself.
void rotate(gr::RenderState2D& rs, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    rs.rotationAngle = angle;
    rs.rotationMatrix = {c, s, -s, c};
}

// The object must have a sprite or a composite sprite, since the second branch does not test its
// pointer; drawGame skips objects with neither before it gets here.
void drawLook(const GameObject& object, gr::Context* context, float x, float y)
{
    if (object.sprite)
        object.sprite->draw(context, x, y, PIVOT);
    else
        object.compoSprite->draw(context, x, y, PIVOT);
}

// Truncated, then held in a byte: a colour outside 0..1 stays in its own channel.
uint32_t colourByte(float c)
{
    // For example 0.5 gives 127, 1.5 gives 382 and is held at 255, and -1 gives 0.
    return static_cast<uint32_t>(std::clamp(lua::detail::toInt(c * 255.f), 0, 255));
}

} // namespace

void GameLua::registerSceneFunctions()
{
    registerMethod("drawGameNative", this, &GameLua::drawGame);
    registerMethod("setWorldScale", this, &GameLua::setWorldScale);
    registerMethod("setOffsetedViewport", this, &GameLua::setOffsetedViewport);
    // Registered with the raw Lua state because the number of arguments varies and decides which
    // fields are set.
    registerLuaMethod("setRenderState", this, &GameLua::setRenderState);
    registerMethod("captureScreen", this, &GameLua::captureScreen);
    registerMethod("drawRect", this, &GameLua::drawRect);
    registerMethod("drawTexturedRect", this, &GameLua::drawTexturedRect);
    registerMethod("setSprite", this, &GameLua::setSprite);
    registerMethod("setTexture", this, &GameLua::setTexture);
    registerMethod("setRollingSound", this, &GameLua::setRollingSound);
    registerMethod("native_reloadIngameSprites", this, &GameLua::reloadIngameSprites);
}

// Objects by z key, in creation order within a key; the textured static ones of a key
// follow as one masked batch.
void GameLua::drawGame()
{
    // Must come before the loop, which follows the objects' sprite and texture pointers without
    // looking up their names.
    refreshObjectLooks();
    gr::RenderState2D& rs = context->getRenderState2D();
    const float ws = worldScale;
    const float tlx = topLeft[0], tly = topLeft[1];
    rs.scale = math::float2(ws, ws);
    bool trailsDrawn = false;
    for (const auto& [key, names] : zOrderLists) {
        bool maskedPending = false;
        for (const std::string& name : names) {
            const auto found = gameObjects.find(name);
            if (found == gameObjects.end())
                continue;
            const GameObject& object = *found->second;
            if ((!object.sprite && !object.compoSprite) || !object.visible)
                continue;
            const int type = object.colliderType;
            if (type == 7 && !editing)
                continue;
            // Set again for each object, because the scaled branches below leave their own
            // translation and scale behind.
            rs.translation = math::float2(-tlx, -tly);
            rs.scale = math::float2(ws, ws);
            float px = PIXELS_PER_METRE * object.drawX;
            float py = PIXELS_PER_METRE * object.drawY;
            const bool character = type == 3 || type == 4;
            // The trails are drawn once a frame, just before the first visible object of type 3 or
            // 4, so they lie beneath it and above what was drawn earlier. They need the plain
            // world transform, hence the rotation of 0; the object's own rotation is set
            // afterwards.
            if (character && !trailsDrawn) {
                rotate(rs, 0.f);
                drawTrajectories();
                trailsDrawn = true;
            }
            rotate(rs, object.drawAngle);
            rs.pivot = object.sprite ? math::float2(static_cast<float>(object.sprite->getPivotX()),
                                                    static_cast<float>(object.sprite->getPivotY()))
                                     : math::float2(static_cast<float>(object.compoSprite->getPivotX()),
                                                    static_cast<float>(object.compoSprite->getPivotY()));
            // Box2D reports a mass of 0 for static bodies. These objects are only collected here
            // and rendered after the loop over the key's names, so they cover the key's other
            // objects.
            if (object.body->GetMass() == 0.f && object.textureImage && object.sprite) {
                maskedImage->add(px, py, object.textureImage, object.sprite);
                maskedPending = true;
                continue;
            }
            // Drawn twice, 5 world pixels to either side of the position along passThroughAngle:
            // at angle 0 the copies stand at px - 5 and px + 5.
            if (type == 5) {
                const float dx = 5.f * std::cos(object.passThroughAngle);
                const float dy = 5.f * std::sin(object.passThroughAngle);
                drawLook(object, context, px - dx, py - dy);
                drawLook(object, context, px + dx, py + dy);
                continue;
            }
            // A divisor scale of 0 has no size: drawing would send infinite vertices.
            if (character && object.drawScaled) {
                const math::float2 s = object.drawScale;
                if (s.x == 0.f || s.y == 0.f)
                    continue;
                // Dividing the position by the same factor that multiplies the scale changes the
                // size but not the place. With px 300, tlx 100, s.x 2 and ws 0.5, the position is
                // 100 and the scale 1, which gives 100 on screen, the same as (300 - 100) * 0.5.
                rs.translation = math::float2(0.f, 0.f);
                rs.scale = math::float2(ws * s.x, ws * s.y);
                drawLook(object, context, (px - tlx) / s.x, (py - tly) / s.y);
                continue;
            }
            const math::float2 s = object.scale;
            if (s.x == 1.f && s.y == 1.f) {
                // Type 1 at unit scale is drawn at twice its size in the same place: translation
                // and position are halved while the scale is doubled. With any other scale it
                // takes the general branch below and is not doubled.
                if (type == 1) {
                    rs.translation = math::float2(-tlx * 0.5f, -tly * 0.5f);
                    px *= 0.5f;
                    py *= 0.5f;
                    rs.scale = math::float2(2.f * ws, 2.f * ws);
                }
            } else {
                if (s.x == 0.f || s.y == 0.f)
                    continue;
                // The object's own scale cancels out of its place as above, this time with the
                // camera offset kept in the translation.
                rs.translation = math::float2(-tlx / s.x, -tly / s.y);
                rs.scale = math::float2(ws * s.x, ws * s.y);
                px /= s.x;
                py /= s.y;
            }
            drawLook(object, context, px, py);
        }
        if (maskedPending)
            maskedImage->render();
    }
    // The game's particles last, in the world transform; rotation and pivot stay as the
    // last object left them.
    rs.translation = math::float2(-tlx, -tly);
    rs.scale = math::float2(ws, ws);
    if (particles)
        particles->draw(context, worldScale, topLeft, false);
}

void GameLua::setWorldScale(float scale)
{
    // Read from the script again on each call, with 1 when it is not a number. scrollTheme divides
    // by this value to find how wide the visible world can get.
    minWorldScale = isNumber("minWorldScale") ? getNumber("minWorldScale") : 1.f;
    worldScale = scale;
    // A pinch goes on from the new scale, and the next frame reports no zoom change.
    if (auto* game = dynamic_cast<GameApp*>(app)) {
        game->setZoom(scale);
        game->setReferenceZoom(scale);
    }
}

// Held far past any screen, so that no back end's sums of edges and sizes leave the
// int range.
void GameLua::setOffsetedViewport(float x, float y)
{
    constexpr int LIMIT = 1 << 30;
    const int left = std::clamp(lua::detail::toInt(x), -LIMIT, LIMIT);
    const int top = std::clamp(lua::detail::toInt(y), -LIMIT, LIMIT);
    // Only the corner moves; the viewport keeps the context's width and height, unless an edge
    // would pass the int range and saturates.
    context->setViewport(gr::Rect(left, top, lang::Math::addSaturated(left, context->width()),
                                  lang::Math::addSaturated(top, context->height())));
}

// Arguments in order: translation x and y, scale x and y, angle, pivot x and y, alpha factor. A
// pair is taken only when both values are there, so with three arguments the scale stays as it
// was, and with six the pivot does. One argument or none changes nothing.
int GameLua::setRenderState(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const int n = lua_gettop(lua);
    if (n <= 1)
        return 0;
    // lua_tonumber yields 0 for a value that is not convertible, so such an argument sets its
    // field to 0 instead of leaving it alone.
    const auto at = [lua](int i) { return lua::detail::toFloat(lua_tonumber(lua, i)); };
    gr::RenderState2D& rs = context->getRenderState2D();
    rs.translation = math::float2(at(1), at(2));
    if (n >= 4)
        rs.scale = math::float2(at(3), at(4));
    if (n >= 5)
        rotate(rs, at(5));
    if (n >= 7)
        rs.pivot = math::float2(at(6), at(7));
    if (n >= 8)
        rs.alphaFactor = at(8);
    return 0;
}

void GameLua::captureScreen(std::string path)
{
    requestCapture(path);
}

// Without keepState the shared state goes back to its defaults and stays so for later drawing too,
// dropping what setRenderState had set.
void GameLua::drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2, bool keepState)
{
    using lua::detail::toInt;
    if (!keepState)
        context->getRenderState2D() = gr::RenderState2D{};
    // Packed with alpha in the top byte, then red, green and blue: opaque red is 0xFFFF0000.
    const uint32_t colour = colourByte(a) << 24 | colourByte(r) << 16 | colourByte(g) << 8 | colourByte(b);
    // The size is truncated from the difference, not from the far corner: x1 = 0.6 and x2 = 2.4
    // give left 0 and width 1.
    context->fillRect2D(colour, toInt(x1), toInt(y1), toInt(x2 - x1), toInt(y2 - y1));
}

// The last argument is drawRect's keepState in form only: the state is always reset.
void GameLua::drawTexturedRect(std::string spriteName, float x1, float y1, float x2, float y2, bool)
{
    using lua::detail::toInt;
    // The reset comes before the lookup, so it happens even when the sprite is missing and nothing
    // is drawn.
    context->getRenderState2D() = gr::RenderState2D{};
    const game::Sprite* sprite = resources->getSprite(spriteName);
    gr::Image* image = sprite && sprite->getSheet() ? sprite->getSheet()->getImage() : nullptr;
    if (!image)
        return;
    const gr::Texture* texture = image->getTexture();
    const float tw = static_cast<float>(texture ? texture->width() : image->width());
    const float th = static_cast<float>(texture ? texture->height() : image->height());
    // Texture size, then an offset that follows the camera less the sprite's place in its sheet:
    // topLeft 50 and a sprite at 20 give 30.
    const math::float4 rect(tw, th, topLeft[0] - static_cast<float>(sprite->getPositionInSheetX()),
                            topLeft[1] - static_cast<float>(sprite->getPositionInSheetY()));
    context->texturizeRect2D(image, rect, toInt(x1), toInt(y1), toInt(x2 - x1), toInt(y2 - y1));
}

// A plain sprite wins over a composite one of the same name, so at most one of the two pointers is
// set. The name is kept even when neither is found; the failure is logged under the calling
// function's name.
void GameLua::resolveSprite(GameObject& object, const std::string& spriteName, const char* function)
{
    object.lookName = spriteName;
    object.sprite = resources->getSprite(spriteName);
    object.compoSprite = object.sprite ? nullptr : resources->getCompoSprite(spriteName);
    if (!object.sprite && !object.compoSprite)
        lang::log::log("", __FILE__, function, __LINE__, 2, "Sprite %s not found for game object %s",
                       spriteName.c_str(), object.name.c_str());
}

// The creation name stays: a sprite reload goes back to it.
void GameLua::setSprite(std::string objectName, std::string spriteName)
{
    // The script's table is written before the object is looked up, so it changes even when there
    // is no such object.
    objectsTable.getTable("world").getTable(objectName).setString("sprite", spriteName);
    GameObject* object = getGameObject(objectName);
    if (!object)
        return;
    // Cleared first, so that an empty name leaves the object without a look, and drawGame then
    // skips it.
    object->sprite = nullptr;
    object->compoSprite = nullptr;
    object->lookName.clear();
    if (spriteName.empty())
        return;
    resolveSprite(*object, spriteName, "setSprite");
}

void GameLua::setTexture(std::string objectName, std::string sheetName)
{
    GameObject* object = getGameObject(objectName);
    if (!object)
        return;
    const game::SpriteSheet* sheet = resources->getSpriteSheet(sheetName);
    // An unknown sheet removes the texture, but its name is stored all the same, so
    // reloadIngameSprites can find it once the sheet exists.
    object->textureImage = sheet ? sheet->getImage() : nullptr;
    object->textureName = sheetName;
}

void GameLua::setRollingSound(std::string objectName, std::string soundName)
{
    if (GameObject* object = getGameObject(objectName))
        object->rollingSound = soundName;
}

// After sheets were released and loaded again, no object may keep a sprite, composite
// sprite or texture of a released one. An object with a creation name goes back to it;
// one that has only the name setSprite gave looks that one up.
void GameLua::reloadIngameSprites()
{
    // An object created as A and switched to B by setSprite shows A again after this. Unlike in
    // resolveSprite, both kinds of look are fetched; where both exist, drawing takes the plain
    // sprite.
    for (const auto& [name, object] : gameObjects) {
        if (!object->spriteName.empty())
            object->lookName = object->spriteName;
        if (!object->lookName.empty()) {
            object->sprite = resources->getSprite(object->lookName);
            object->compoSprite = resources->getCompoSprite(object->lookName);
        }
        if (!object->textureName.empty()) {
            const game::SpriteSheet* sheet = resources->getSpriteSheet(object->textureName);
            object->textureImage = sheet ? sheet->getImage() : nullptr;
        }
    }
    // Noting the version here spares the next drawGame from repeating the lookups.
    objectLooksVersion = resources->spriteNamesVersion();
    if (particles)
        particles->clearAll();
}

// Only what an object holds is looked up: one left without a sprite stays so until
// the script sets or reloads it.
void GameLua::refreshObjectLooks()
{
    const unsigned version = resources->spriteNamesVersion();
    // Runs each frame, so the usual case is this single comparison.
    if (version == objectLooksVersion)
        return;
    for (const auto& [name, object] : gameObjects) {
        // Uses lookName, so a look given by setSprite survives, which it does not in a reload of
        // an object with a creation name.
        if (object->sprite || object->compoSprite) {
            object->sprite = resources->getSprite(object->lookName);
            object->compoSprite = object->sprite ? nullptr : resources->getCompoSprite(object->lookName);
        }
        if (object->textureImage) {
            const game::SpriteSheet* sheet = resources->getSpriteSheet(object->textureName);
            object->textureImage = sheet ? sheet->getImage() : nullptr;
        }
    }
    objectLooksVersion = version;
}
