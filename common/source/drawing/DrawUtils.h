#pragma once

#include "lang/Ptr.h"
#include "lua/LuaObject.h"
#include "math/float4.h"

#include <string>

namespace game {
class Resources;
class Sprite;
} // namespace game

namespace gr {
class Context;
class Shader;
} // namespace gr

// The script's global "drawUtils" (customDrawSprite) and the tinting of bitmap glyphs
// through one of three sprite shaders.
class DrawUtils : public lua::LuaObject
{
public:
    DrawUtils(lua::LuaState* state, gr::Context* context, game::Resources* resources);
    ~DrawUtils() override;

    // The registered sprite or composite sprite with its pivot at (x, y).
    void customDrawSprite(std::string spriteName, float x, float y);

    gr::Shader* getMultiplyTextureShader() const { return multiplyShader.ptr(); }
    gr::Shader* getInvertedMultiplyTextureShader() const { return invertedMultiplyShader.ptr(); }
    gr::Shader* getFillTextureShader() const { return fillShader.ptr(); }

    // One glyph, its pivot at (x, y) times the render state's scale, tinted by colour.
    void customGlyphRenderer(gr::Context* context, game::Sprite* glyph, float x, float y, math::float4 colour,
                             gr::Shader* shader);

private:
    lang::Ptr<gr::Shader> invertedMultiplyShader;
    lang::Ptr<gr::Shader> multiplyShader;
    lang::Ptr<gr::Shader> fillShader;
    game::Resources& resources;
    [[maybe_unused]] gr::Context& context;
};
