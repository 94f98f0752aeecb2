/*
 * Offers sprite drawing to Lua and draws single glyphs in a colour. The constructor publishes the
 * object as a script global and loads the shaders once; callers fetch one through a getter and
 * pass it to customGlyphRenderer.
 */
#include "drawing/DrawUtils.h"

#include "game/Anchor.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "gr/Context.h"
#include "gr/Shader.h"
#include "io/PathName.h"
#include "math/Transform.h"

namespace {

gr::Shader* loadShader(gr::Context* context, const char* name)
{
    return context->createShader(io::PathName(context->shaderPath(), name).toString(), 0);
}

} // namespace

DrawUtils::DrawUtils(lua::LuaState* state, gr::Context* context_, game::Resources* resources_)
    : lua::LuaObject(state), resources(*resources_), context(*context_)
{
    registerMethod("customDrawSprite", this, &DrawUtils::customDrawSprite);
    // The object is itself the Lua table stored here, so scripts reach the method registered above
    // through it.
    state->globals().setTable("drawUtils", *this);
    multiplyShader = loadShader(context_, "2d-sprite-modulate");
    invertedMultiplyShader = loadShader(context_, "2d-sprite-modulate-inverted");
    fillShader = loadShader(context_, "2d-sprite-fill");
}

DrawUtils::~DrawUtils() = default;

void DrawUtils::customDrawSprite(std::string spriteName, float x, float y)
{
    resources.drawSprite(spriteName, x, y, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
}

void DrawUtils::customGlyphRenderer(gr::Context* on, game::Sprite* glyph, float x, float y, math::float4 colour,
                                    gr::Shader* shader)
{
    const math::float2 s = on->getRenderState2D().scale;
    // The pivot is subtracted before scaling, so it grows with the glyph: x = 10, pivot 4 and
    // scale 2 put the left edge at 12.
    const math::Transform transform(math::float2((x - static_cast<float>(glyph->getPivotX())) * s.x,
                                                 (y - static_cast<float>(glyph->getPivotY())) * s.y),
                                    0.f, s);
    const float w = static_cast<float>(glyph->getWidth());
    const float h = static_cast<float>(glyph->getHeight());
    const math::float2 corners[4] = {{0.f, 0.f}, {w, 0.f}, {0.f, h}, {w, h}};
    // One colour per corner; four equal ones tint the glyph evenly.
    math::float4 colours[4] = {colour, colour, colour, colour};
    glyph->draw(on, transform, corners, shader, colours);
}
