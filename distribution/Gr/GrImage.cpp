/*
 * Binds gr::Image to Lua. The draw overloads that take arrays, and blt, go through small adapters
 * that first check that the Lua value behind a pointer records enough elements or bytes; a
 * shortfall throws before the engine is called. The other methods are bound straight to the
 * engine's members. Argument numbers in the checks are Lua positions, where the image itself is 1.
 */
#include "distribution/Gr/Gr.h"

#include <limits>

namespace distribution::gr_module {

namespace {

using M = Gr;
using I = gr::Image;

// Corner arrays hold the quad's 4 vectors.
void drawCorners(lua_State* lua, I* image, gr::Context* context, const math::float3* corners,
                 const math::float2* textureCoordinates, gr::Shader* shader)
{
    // The corners have no null test because their row does not mark them nullable, unlike the
    // texture coordinates.
    needElements(lua, "Image_draw", 3, "math::float3", 4);
    if (textureCoordinates)
        needElements(lua, "Image_draw", 4, "math::float2", 4);
    image->draw(context, corners, textureCoordinates, shader);
}

void drawColored(lua_State* lua, I* image, gr::Context* context, const math::float3* corners,
                 const math::float2* textureCoordinates, const math::float4* colors, gr::Shader* shader)
{
    needElements(lua, "Image_draw", 3, "math::float3", 4);
    if (textureCoordinates)
        needElements(lua, "Image_draw", 4, "math::float2", 4);
    if (colors)
        needElements(lua, "Image_draw", 5, "math::float4", 4);
    image->draw(context, corners, textureCoordinates, colors, shader);
}

void drawPlaced(lua_State* lua, I* image, gr::Context* context, float x, float y, float width, float height,
                const math::float2* textureCoordinates)
{
    // Position 7 follows the image, the context and four floats. A null array skips the check and
    // is passed on as null.
    if (textureCoordinates)
        needElements(lua, "Image_draw", 7, "math::float2", 4);
    image->draw(context, x, y, width, height, textureCoordinates);
}

// The bytes an upload reads: tight rows, or the blocks of a compressed level. Past the
// int range no buffer holds them anyway.
long uploadBytes(const img::SurfaceFormat& format, int width, int height)
{
    // Each row is rounded up to whole bytes before the height multiplies it: 3 pixels at 4 bits
    // are 12 bits, (12 + 7) / 8 gives 2 bytes, so 2 rows need 4. Rounding the total of 24 bits
    // instead would give 3.
    if (!format.isCompressed())
        return static_cast<long>(height) * ((static_cast<long>(width) * format.bitsPerPixel() + 7) / 8);
    constexpr int kLargestSide = 1 << 14;
    // A side of 16384 is still measured; anything larger skips getMemoryUsage and asks for the
    // greatest long, which needBytes refuses for a buffer that records less.
    if (width > kLargestSide || height > kLargestSide)
        return std::numeric_limits<long>::max();
    return format.getMemoryUsage(width, height);
}

void blt(lua_State* lua, I* image, int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
         const img::SurfaceFormat& format)
{
    // Negative numbers have to be caught here, because needBytes lets a count of zero or below
    // pass. As refuse throws, control does not run on to the next test.
    if (pitch < 0)
        refuse("gr::Image::blt", 5, "int 0 or above", pitch);
    if (width < 0)
        refuse("gr::Image::blt", 7, "int 0 or above", width);
    if (height < 0)
        refuse("gr::Image::blt", 8, "int 0 or above", height);
    // An empty area ends here without its buffer being checked. A negative side next to a zero one
    // has already been refused.
    if (width == 0 || height == 0)
        return;
    needBytes(lua, "Image_blt", 4, uploadBytes(format, width, height));
    image->blt(x, y, data, pitch, mipLevel, width, height, format);
}

// A bit in nullable is a zero-based index into types, so bit 1 is the context. Lua positions are
// one higher: the texture coordinates of drawPlaced are position 7 but bit 6. The lua_State that
// an adapter takes is not counted.
constexpr bind::Row drawRectRow{
    .native = "gr::Image::draw",
    .luaName = "Image_draw",
    .types = {"gr::Image *", "gr::Context *", "float", "float", "int", "int", "int", "int", "float", "float"},
    .nullable = 1u << 1};
constexpr bind::Row drawPlacedRow{
    .native = "gr::Image::draw",
    .luaName = "Image_draw",
    .types = {"gr::Image *", "gr::Context *", "float", "float", "float", "float", "math::float2 const *"},
    .nullable = (1u << 1) | (1u << 6)};
constexpr bind::Row drawCornersRow{
    .native = "gr::Image::draw",
    .luaName = "Image_draw",
    .types = {"gr::Image *", "gr::Context *", "math::float3 const *", "math::float2 const *", "gr::Shader *"},
    .nullable = (1u << 1) | (1u << 3) | (1u << 4)};
constexpr bind::Row drawColoredRow{.native = "gr::Image::draw",
                                   .luaName = "Image_draw",
                                   .types = {"gr::Image *", "gr::Context *", "math::float3 const *",
                                             "math::float2 const *", "math::float4 const *", "gr::Shader *"},
                                   .nullable = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5)};
constexpr bind::OverloadRow draw{
    .luaName = "Image_draw",
    .prototypes = {"gr::Image::draw(gr::Context *,float,float,int,int,int,int,float,float)",
                   "gr::Image::draw(gr::Context *,float,float,float,float,math::float2 const *)",
                   "gr::Image::draw(gr::Context *,math::float3 const *,math::float2 const *,gr::Shader *)",
                   "gr::Image::draw(gr::Context *,math::float3 const *,math::float2 const *,math::float4 const "
                   "*,gr::Shader *)"}};
constexpr bind::Row bltRow{
    .native = "gr::Image::blt",
    .luaName = "Image_blt",
    .types = {"gr::Image *", "int", "int", "void const *", "int", "int", "int", "int", "img::SurfaceFormat const &"}};
constexpr bind::Row clearRow{.native = "gr::Image::clear", .luaName = "Image_clear", .types = {"gr::Image *"}};
constexpr bind::Row widthRow{.native = "gr::Image::width", .luaName = "Image_width", .types = {"gr::Image const *"}};
constexpr bind::Row heightRow{.native = "gr::Image::height", .luaName = "Image_height", .types = {"gr::Image const *"}};
constexpr bind::Row formatRow{.native = "gr::Image::format", .luaName = "Image_format", .types = {"gr::Image const *"}};
constexpr bind::Row getDataRow{.native = "gr::Image::getData",
                               .luaName = "Image_getData",
                               .types = {"gr::Image *", "void **", "int *"},
                               .nullable = (1u << 1) | (1u << 2)};
// The texture is the image's; the result holds it when the image goes.
constexpr bind::Row getTextureRow{.native = "gr::Image::getTexture",
                                  .luaName = "Image_getTexture",
                                  .types = {"gr::Image const *"},
                                  .owned = true};

// The bind::Fn entries stand in the same order as the prototypes in draw. Their rows list 10, 7, 5
// and 6 types, so no two share an argument count. The static_cast names one member of the
// overloaded draw, which &I::draw alone would leave ambiguous.
constexpr bind::BindingMethod methods[] = {
    {"draw",
     bind::overload<
         draw,
         bind::Fn<M, static_cast<void (I::*)(gr::Context*, float, float, int, int, int, int, float, float)>(&I::draw),
                  drawRectRow>,
         bind::Fn<M, &drawPlaced, drawPlacedRow>, bind::Fn<M, &drawCorners, drawCornersRow>,
         bind::Fn<M, &drawColored, drawColoredRow>>},
    {"blt", bind::fn<M, &blt, bltRow>},
    {"clear", bind::fn<M, &I::clear, clearRow>},
    {"width", bind::fn<M, &I::width, widthRow>},
    {"height", bind::fn<M, &I::height, heightRow>},
    {"format", bind::fn<M, &I::format, formatRow>},
    {"getData", bind::fn<M, &I::getData, getDataRow>},
    {"getTexture", bind::fn<M, &I::getTexture, getTextureRow>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass imageClass
    = {"Image", nullptr, nullptr, &bind::destroy<I>, methods, nullptr, {}, {"gr::ContextObject *"}};

} // namespace distribution::gr_module
