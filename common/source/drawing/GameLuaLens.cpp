// The aiming lens (the dotted flight path while the sling is pulled) and the sling's
// rubber band.
#include "core/GameLua.h"
#include "physics/GameObject.h"

#include "game/Anchor.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/RenderState2D.h"
#include "math/float2.h"
#include "math/float3.h"

#include <box2d/box2d.h>

#include <cmath>

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr float DOT_SPACING = 0.2f;
constexpr float LENS_SECONDS = 3.0f;

} // namespace

void GameLua::registerLensFunctions()
{
    registerMethod("drawAimLensNative", this, &GameLua::drawAimLens);
    registerMethod("drawRubberband", this, &GameLua::drawRubberband);
}

// The dots are the positions of the physics' own integration (velocity first, then
// position) after a fractional number of steps, in closed form.
void GameLua::drawAimLens(float velocityX, float velocityY, float force)
{
    const lua::LuaTable launch = getTable("rubberBandPos");
    const float bx = launch.getNumber("x");
    const float by = launch.getNumber("y");

    // Box2D moves a body by at most b2_maxTranslation in one step, so a faster launch is held to
    // that speed here too; uncapped, the dots would run ahead of the real flight.
    const b2Vec2 v = capSpeed(b2Vec2(velocityX, velocityY), b2_maxTranslation / STEP);
    const float dx = v.x * STEP;
    const float dy = v.y * STEP;
    // The phase shifts the first dot: 0.25 starts the loop at 0.05 s, and so does 1.25, so a
    // growing value slides the dots along the path and wraps round.
    const float phase = isNumber("g_aim_lens_animation") ? getNumber("g_aim_lens_animation") : 0.f;
    const float toWorld = isNumber("physicsToWorld") ? getNumber("physicsToWorld") : 0.f;

    gr::RenderState2D& rs = context->getRenderState2D();
    const math::float2 translation = rs.translation;
    const math::float2 scale = rs.scale;

    const float stepSquared = STEP * STEP;
    const float g = world->GetGravity().y * stepSquared;
    // Vertical pull of a constant force, as distance per step squared like g. It stays 0 when the
    // force is negligible or the current object is not found.
    float q = 0.f;
    if (std::fabs(force) > 0.01f) {
        if (const GameObject* zazu = getGameObject(getString("currentZazuName")))
            q = force * stepSquared / zazu->body->GetMass();
    }

    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    // Within (-0.2, 0.2), so every pass moves s on; a phase that is not finite draws nothing.
    for (float s = std::fmod(DOT_SPACING * phase, DOT_SPACING); s < LENS_SECONDS; s += DOT_SPACING) {
        const float n = s / STEP;
        const float k = std::floor(n);
        const float fr = n - k;
        auto X = [&](float j) { return bx + dx * j; };
        // Velocity grows before each move, so step i adds i * g and j steps add g * (1 + 2 + ... +
        // j) = g * (j * j + j) / 2, which is 6g for j = 3.
        auto Y = [&](float j) { return by + dy * j + g * (j * j + j) / 2.f + q * (j * j + j) / 2.f; };
        // A straight line joins whole steps: at s = 0.05, n is 1.5, so the dot lies halfway
        // between steps 1 and 2.
        const float x = (X(k) + (X(k + 1.f) - X(k)) * fr) * toWorld;
        const float y = (Y(k) + (Y(k + 1.f) - Y(k)) * fr) * toWorld;
        // Dots shrink with time, to half size at 1.5 s. Translation and position are divided by f
        // so that the smaller scale changes a dot's size but not its place; s staying below
        // LENS_SECONDS keeps f above 0.
        const float f = 1.f - s / LENS_SECONDS;
        rs.translation = {translation.x / f, translation.y / f};
        rs.scale = {scale.x * f, scale.y * f};
        if (s == 0.f)
            continue;
        resources->drawSprite("PARTICLE_SLINGDOT", x / f, y / f, anchor);
    }
    // The loop overwrites the shared render state, so the caller's transform is put back.
    rs.scale = scale;
    rs.translation = translation;
}

// A quad in screen pixels along the band: the sprite's height runs from the start to
// the end, its width across the band.
void GameLua::drawRubberband(float x1, float y1, float x2, float y2, float width, std::string spriteName)
{
    game::SpriteSheet* sheet = resources->findSpriteSheet(spriteName);
    gr::Image* image = sheet ? sheet->getImage() : nullptr;
    const game::Sprite* sprite = sheet ? sheet->getSprite(spriteName) : nullptr;
    if (!image || !sprite)
        return;
    const float W = static_cast<float>(image->width());
    const float H = static_cast<float>(image->height());
    const float px = static_cast<float>(sprite->getPositionInSheetX());
    const float py = static_cast<float>(sprite->getPositionInSheetY());
    const float left = px / W, top = py / H;
    const float right = (px + static_cast<float>(sprite->getWidth())) / W;
    const float bottom = (py + static_cast<float>(sprite->getHeight())) / H;

    const float theta = std::atan2(y2 - y1, x2 - x1);
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const float h = width * 0.5f;
    // Adding three quarters of a turn gives the direction (sin theta, -cos theta), at right angles
    // to the band. A band from (0, 0) to (10, 0) of width 4 gets p0 (0, -2), p1 (10, -2), p2 (0,
    // 2) and p3 (10, 2).
    const float side = theta + 4.712389f;
    const math::float2 start(x1, y1);
    const math::float2 p0 = start + math::float2(std::cos(side), std::sin(side)) * h;
    const math::float2 p1 = p0 + math::float2(std::cos(theta), std::sin(theta)) * length;
    const math::float2 p2 = start * 2.f - p0;
    const math::float2 p3 = p1 - (p0 - start) * 2.f;
    const math::float3 corners[4] = {{p0.x, p0.y, 0.001f}, {p1.x, p1.y, 0.001f}, {p2.x, p2.y, 0.001f},
                                     {p3.x, p3.y, 0.001f}};
    const math::float2 uv[4] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
    image->draw(context, corners, uv, static_cast<const math::float4*>(nullptr), static_cast<gr::Shader*>(nullptr));
}
