/*
 * Binds gr::Context to Lua as a class with methods and one attribute, plus two commands that need
 * no context object. Table entries pair an engine method or a local helper with a row, which holds
 * the names, the argument types in order and the flags for nil, ownership and views. Names with
 * several signatures go through an overload set with one candidate per signature. The helpers fill
 * in arguments that a shorter signature leaves out, and those taking texture, image or primitive
 * sizes check them first, so that a refused size does not reach the engine.
 */
#include "distribution/Gr/Gr.h"

#include <algorithm>
#include <string>

namespace distribution::gr_module {

namespace {

using M = Gr;
using Ctx = gr::Context;

// The levels below the base that a size has: halvings of its larger side down to 1.
int mipChain(int width, int height)
{
    int chain = 0;
    // The shift rounds down, as mip sizes do. A 256 by 64 texture halves 256 eight times and gives
    // 8; a side of 100 goes 50, 25, 12, 6, 3, 1 and gives 6; a 1 by 1 texture gives 0.
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++chain;
    return chain;
}

// Sizes no texture has, and levels its size does not have, are refused before GL is asked.
void checkTexture(const char* native, int width, int height, int mipLevels)
{
    // Argument numbers count the context as 1, so width is 2, height 3 and the level count 4. They
    // have to follow the order of the types in the rows of the sized forms. refuse does not
    // return, so the code after these tests works with sizes of at least 1.
    if (width < 1)
        refuse(native, 2, "int 1 or above", width);
    if (height < 1)
        refuse(native, 3, "int 1 or above", height);
    // The upper bound depends on the size, so the message is built for the case at hand: for 256
    // by 64 it reads "int 0 to 8", and 9 levels are refused. Zero is accepted and passed on. The
    // temporary string lives until the end of the full expression, which keeps its pointer valid
    // inside refuse.
    const int chain = mipChain(width, height);
    if (mipLevels < 0 || mipLevels > chain)
        refuse(native, 4, ("int 0 to " + std::to_string(chain)).c_str(), mipLevels);
}

// A script's primitive keeps its vertices within 64 MiB, far above what a 2D scene
// draws, and an indexed one within the vertices that 16-bit indices reach.
constexpr long kPrimitiveBytes = 64L << 20;

// Shared by the static and the dynamic primitive helpers; native is the name that the error
// carries. The argument numbers again count the context as 1: the primitive type is 2, the format
// 3, the vertices 4 and the indices 5. The type is not checked here. The indices are tested first,
// and whether there are any later decides the limit on vertices.
void checkPrimitive(const char* native, const gr::VertexFormat& format, int vertices, int indices)
{
    // The bound and the text in the message state the same range (0xFFFF is 65535), so change them
    // together. Zero is valid and means a primitive without indices.
    if (indices < 0 || indices > 0xFFFF)
        refuse(native, 5, "int 0 to 65535", indices);
    // Laid out as the primitive lays it: every element on 4 bytes.
    gr::VertexFormat laid = format;
    // Alignment is set on a copy, since format refers to the script's own object and must not
    // change. The size read from the copy then includes the padding, so the byte budget is
    // measured against what the primitive will really occupy.
    laid.setAlignEach(4);
    // Vertices of no bytes would pass any budget, and each still costs a draw.
    if (laid.vertexSize() == 0)
        refuse(native, 3, "a gr::VertexFormat with elements", "none");
    // The test above has ruled out a size of zero, which would divide by zero here. The quotient
    // rounds down: vertices of 32 bytes allow 67108864 / 32 = 2097152 of them, and vertices of 24
    // bytes allow 2796202.
    long limit = kPrimitiveBytes / laid.vertexSize();
    // 16-bit indices run from 0 to 65535 and so reach 65536 vertices, which is 0x10000. The
    // smaller limit wins: at 32 bytes a vertex it falls from 2097152 to 65536, while at 2000 bytes
    // the budget's 33554 stays. The L suffix gives std::min two arguments of the same type, which
    // its deduction requires.
    if (indices > 0)
        limit = std::min(limit, 0x10000L);
    // The limit itself is still allowed, and so is a count of zero. The message carries the limit
    // worked out for this format and index count, so two calls can be told different ranges.
    if (vertices < 0 || vertices > limit)
        refuse(native, 4, ("int 0 to " + std::to_string(limit)).c_str(), vertices);
}

// The forms whose trailing parameters the engine gives defaults.
gr::Shader* createShader(Ctx* c, const std::string& name)
{
    // A pointer to a member function carries no default arguments, so a call without flags needs a
    // function of its own with that many parameters. This one spells out the 0.
    return c->createShader(name, 0);
}

gr::Texture* createTexture(Ctx* c, int width, int height, int mipLevels, const img::SurfaceFormat& format, int usage)
{
    // Runs before the engine call, because a size that fails must not get as far as creating
    // anything. The form that loads by name has no such helper, as it takes no sizes from the
    // script.
    checkTexture("gr::Context::createTexture", width, height, mipLevels);
    return c->createTexture(width, height, mipLevels, format, usage);
}

// Both sized image forms end here, so the size check stands in one place. The error names
// gr::Context::createImage for either form, which is also the native name in their rows.
gr::Image* createImageUsage(Ctx* c, int width, int height, int mipLevels, const img::SurfaceFormat& format,
                            Ctx::UsageFlags usage)
{
    checkTexture("gr::Context::createImage", width, height, mipLevels);
    return c->createImage(width, height, mipLevels, format, usage);
}

gr::Image* createImage(Ctx* c, int width, int height, int mipLevels, const img::SurfaceFormat& format)
{
    // Going through the helper above, and not straight to the engine, is what gives this form its
    // size check.
    return createImageUsage(c, width, height, mipLevels, format, Ctx::USAGE_DEFAULT);
}

// Both createPrimitive forms pass through here and so share the check. It has to come before the
// engine call, since the vertex and index counts are handed on unchanged.
gr::Primitive* createPrimitiveUsage(Ctx* c, gr::Primitive::PrimType type, const gr::VertexFormat& format,
                                    int vertices, int indices, Ctx::UsageFlags usage)
{
    checkPrimitive("gr::Context::createPrimitive", format, vertices, indices);
    return c->createPrimitive(type, format, vertices, indices, usage);
}

gr::Primitive* createPrimitive(Ctx* c, gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices,
                               int indices)
{
    // The shorter form means USAGE_STATIC, whereas an image without a usage gets USAGE_DEFAULT.
    // Scripts that want another usage have to pass it as the sixth argument, counting the context.
    return createPrimitiveUsage(c, type, format, vertices, indices, Ctx::USAGE_STATIC);
}

// Takes the same limits as createPrimitive but no usage. The result is not the caller's to
// release: its row leaves owned unset, unlike the rows of createPrimitive.
gr::Primitive* getDynamicPrimitive(Ctx* c, gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices,
                                   int indices)
{
    checkPrimitive("gr::Context::getDynamicPrimitive", format, vertices, indices);
    return c->getDynamicPrimitive(type, format, vertices, indices);
}

void drawLine(Ctx* c, unsigned int color, int x0, int y0, int x1, int y1)
{
    // The closing 1 is the width, which the longer form takes from the script.
    c->drawLine2D(color, x0, y0, x1, y1, 1);
}

void drawLineArray(Ctx* c, unsigned int color, int* points, int count)
{
    c->drawLine2D(color, points, count, 1);
}

void drawCircle(Ctx* c, unsigned int color, int x, int y, int radius)
{
    // As with lines, the shorter form fixes the width at 1.
    c->drawCircle2D(color, x, y, radius, 1);
}

// The engine's clear takes the colour and three flags. The shorter forms pass true for the flags
// they lack, so leaving one out means clearing more, not less: a call with a colour and false for
// clearColor still clears depth.
void clear3(Ctx* c, unsigned int color, bool clearColor, bool clearDepth)
{
    c->clear(color, clearColor, clearDepth, true);
}

void clear2(Ctx* c, unsigned int color, bool clearColor)
{
    c->clear(color, clearColor, true, true);
}

void clear1(Ctx* c, unsigned int color)
{
    c->clear(color, true, true, true);
}

// With no arguments the colour is 0 and the three flags are true.
void clear0(Ctx* c)
{
    c->clear(0, true, true, true);
}

// The format arrives as a bound value; its value is passed.
void captureStream(Ctx* c, io::OutputStream& out, io::FileFormat* format)
{
    // The pointer is followed without a test, so the row of this form must not mark the format as
    // nullable.
    c->capture(out, *format);
}

// Without an image the capture makes one, which goes to the caller.
gr::Image* captureNew(Ctx* c)
{
    // nullptr selects the overload that takes a gr::Image pointer: a pointer conversion ranks
    // above building a std::string, so the form that takes a path does not compete.
    return c->capture(nullptr);
}

gr::Context::Statistics* statistics(Ctx* c)
{
    // Hands out the address of the member itself, not a copy. The script sees later changes to the
    // record and can write into it, and the pointer is good only as long as the context lives.
    // That is why the row marks the result as a view.
    return &c->statistics;
}

// A nil context assigns nothing.
void setStatistics(Ctx* c, gr::Context::Statistics* record)
{
    // Both pointers are tested because the row lets both be nil. The record is copied by value, so
    // the context keeps no link to the object that the script assigned.
    if (c && record)
        c->statistics = *record;
}

// A shader made again is a new copy that only its caller holds.
constexpr bind::Row createShaderFlagsRow{.native = "gr::Context::createShader",
                                         .luaName = "Context_createShader",
                                         .types = {"gr::Context *", "std::string const &", "int"},
                                         .owned = true};
// Both forms carry the same native and script name and differ in their types. The list has to
// match the parameters of the function that the row is paired with in the methods table, here the
// helper that takes no flags.
constexpr bind::Row createShaderRow{.native = "gr::Context::createShader",
                                    .luaName = "Context_createShader",
                                    .types = {"gr::Context *", "std::string const &"},
                                    .owned = true};
// The prototypes name the forms as C++ signatures without the context argument. A form added to
// the overload in the methods table needs its line here too, or the list no longer tells what the
// call accepts.
constexpr bind::OverloadRow createShaderSet{.luaName = "Context_createShader",
                                            .prototypes = {"gr::Context::createShader(std::string const &,int)",
                                                           "gr::Context::createShader(std::string const &)"}};
constexpr bind::Row createTextureFileRow{.native = "gr::Context::createTexture",
                                         .luaName = "Context_createTexture",
                                         .types = {"gr::Context *", "std::string const &"},
                                         .owned = true};
// The types follow the createTexture helper. Usage is a plain int here, while the image and
// primitive forms take the gr::Context::UsageFlags enumeration; the two must not be swapped
// without changing the helper as well.
constexpr bind::Row createTextureSizedRow{.native = "gr::Context::createTexture",
                                          .luaName = "Context_createTexture",
                                          .types
                                          = {"gr::Context *", "int", "int", "int", "img::SurfaceFormat const &", "int"},
                                          .owned = true};
// Counting the context, the forms take two and six arguments, so the number of arguments is enough
// to tell them apart.
constexpr bind::OverloadRow createTextureSet{
    .luaName = "Context_createTexture",
    .prototypes = {"gr::Context::createTexture(std::string const &)",
                   "gr::Context::createTexture(int,int,int,img::SurfaceFormat const &,int)"}};
constexpr bind::Row createCubeTextureRow{.native = "gr::Context::createCubeTexture",
                                         .luaName = "Context_createCubeTexture",
                                         .types = {"gr::Context *", "std::string const &"},
                                         .owned = true};
// The small f in Imagefrom is part of the engine method's name and of the name scripts call.
// Tidying it in one place would break the match with the methods table, and Lua names are
// case-sensitive.
constexpr bind::Row createImagefromBundleRow{.native = "gr::Context::createImagefromBundle",
                                             .luaName = "Context_createImagefromBundle",
                                             .types = {"gr::Context *", "std::string const &"},
                                             .owned = true};
constexpr bind::Row createImageFromAppDataRow{.native = "gr::Context::createImageFromAppData",
                                              .luaName = "Context_createImageFromAppData",
                                              .types = {"gr::Context *", "std::string const &"},
                                              .owned = true};
// This form goes straight to the engine without checkTexture, as it has no sizes to check. The
// stream is a reference and nullable is unset, so nil is not among the values the row allows.
constexpr bind::Row createImageStreamRow{.native = "gr::Context::createImage",
                                         .luaName = "Context_createImage",
                                         .types = {"gr::Context *", "io::InputStream &", "std::string const &"},
                                         .owned = true};
// Paired with the createImageUsage helper, not with the engine method, so that the size check
// runs. The usage is the sixth entry, and leaving it out leads to the next row.
constexpr bind::Row createImageUsageRow{
    .native = "gr::Context::createImage",
    .luaName = "Context_createImage",
    .types = {"gr::Context *", "int", "int", "int", "img::SurfaceFormat const &", "gr::Context::UsageFlags"},
    .owned = true};
constexpr bind::Row createImageRow{.native = "gr::Context::createImage",
                                   .luaName = "Context_createImage",
                                   .types = {"gr::Context *", "int", "int", "int", "img::SurfaceFormat const &"},
                                   .owned = true};
// Counting the context, the three forms take three, six and five arguments, so no two of them
// compete for the same call.
constexpr bind::OverloadRow createImageSet{
    .luaName = "Context_createImage",
    .prototypes = {"gr::Context::createImage(io::InputStream &,std::string const &)",
                   "gr::Context::createImage(int,int,int,img::SurfaceFormat const &,gr::Context::UsageFlags)",
                   "gr::Context::createImage(int,int,int,img::SurfaceFormat const &)"}};
// owned hands the new primitive to the script. The format is read through a const reference, and
// the check works on its own copy, so the script can use the same format again for further
// primitives.
constexpr bind::Row createPrimitiveUsageRow{
    .native = "gr::Context::createPrimitive",
    .luaName = "Context_createPrimitive",
    .types
    = {"gr::Context *", "gr::Primitive::PrimType", "gr::VertexFormat const &", "int", "int", "gr::Context::UsageFlags"},
    .owned = true};
constexpr bind::Row createPrimitiveRow{
    .native = "gr::Context::createPrimitive",
    .luaName = "Context_createPrimitive",
    .types = {"gr::Context *", "gr::Primitive::PrimType", "gr::VertexFormat const &", "int", "int"},
    .owned = true};
// Six arguments with a usage and five without, counting the context. The primitive type comes
// first after the context in both, so a missing usage does not shift the other arguments.
constexpr bind::OverloadRow createPrimitiveSet{
    .luaName = "Context_createPrimitive",
    .prototypes
    = {"gr::Context::createPrimitive(gr::Primitive::PrimType,gr::VertexFormat const &,int,int,gr::Context::UsageFlags)",
       "gr::Context::createPrimitive(gr::Primitive::PrimType,gr::VertexFormat const &,int,int)"}};
// owned is left unset on purpose of the contract: the script borrows this primitive and must not
// be made its owner. Setting the flag would have the script release something it was not given.
constexpr bind::Row getDynamicPrimitiveRow{
    .native = "gr::Context::getDynamicPrimitive",
    .luaName = "Context_getDynamicPrimitive",
    .types = {"gr::Context *", "gr::Primitive::PrimType", "gr::VertexFormat const &", "int", "int"}};
constexpr bind::Row begin2DRow{
    .native = "gr::Context::begin2D", .luaName = "Context_begin2D", .types = {"gr::Context *"}};
constexpr bind::Row end2DRow{.native = "gr::Context::end2D", .luaName = "Context_end2D", .types = {"gr::Context *"}};
// The engine's own form with an explicit width, seven arguments in all. Dropping the last one
// gives the next row, whose helper passes 1.
constexpr bind::Row drawLine2DWidthRow{.native = "gr::Context::drawLine2D",
                                       .luaName = "Context_drawLine2D",
                                       .types = {"gr::Context *", "unsigned int", "int", "int", "int", "int", "int"}};
constexpr bind::Row drawLine2DRow{.native = "gr::Context::drawLine2D",
                                  .luaName = "Context_drawLine2D",
                                  .types = {"gr::Context *", "unsigned int", "int", "int", "int", "int"}};
// The bits of nullable count the entries of types from 0, the context included. 1u << 2 is
// therefore the third entry, the int pointer, which may be nil. Inserting a type in front of it
// means moving the bit as well.
constexpr bind::Row drawLine2DArrayWidthRow{.native = "gr::Context::drawLine2D",
                                            .luaName = "Context_drawLine2D",
                                            .types = {"gr::Context *", "unsigned int", "int *", "int", "int"},
                                            .nullable = 1u << 2};
constexpr bind::Row drawLine2DArrayRow{.native = "gr::Context::drawLine2D",
                                       .luaName = "Context_drawLine2D",
                                       .types = {"gr::Context *", "unsigned int", "int *", "int"},
                                       .nullable = 1u << 2};
// Counting the context, the four forms take seven, six, five and four arguments, so the count
// alone separates the point form from the array form. A fifth form with one of these counts would
// have to be told apart by its argument types.
constexpr bind::OverloadRow drawLine2DSet{.luaName = "Context_drawLine2D",
                                          .prototypes = {"gr::Context::drawLine2D(unsigned int,int,int,int,int,int)",
                                                         "gr::Context::drawLine2D(unsigned int,int,int,int,int)",
                                                         "gr::Context::drawLine2D(unsigned int,int *,int,int)",
                                                         "gr::Context::drawLine2D(unsigned int,int *,int)"}};
constexpr bind::Row drawCircle2DWidthRow{.native = "gr::Context::drawCircle2D",
                                         .luaName = "Context_drawCircle2D",
                                         .types = {"gr::Context *", "unsigned int", "int", "int", "int", "int"}};
constexpr bind::Row drawCircle2DRow{.native = "gr::Context::drawCircle2D",
                                    .luaName = "Context_drawCircle2D",
                                    .types = {"gr::Context *", "unsigned int", "int", "int", "int"}};
// Six arguments with a width and five without, counting the context.
constexpr bind::OverloadRow drawCircle2DSet{.luaName = "Context_drawCircle2D",
                                            .prototypes = {"gr::Context::drawCircle2D(unsigned int,int,int,int,int)",
                                                           "gr::Context::drawCircle2D(unsigned int,int,int,int)"}};
// Three corners as x and y pairs make the six ints after the colour. The fill calls have a single
// signature each, so they need no overload set.
constexpr bind::Row fillTriangle2DRow{.native = "gr::Context::fillTriangle2D",
                                      .luaName = "Context_fillTriangle2D",
                                      .types
                                      = {"gr::Context *", "unsigned int", "int", "int", "int", "int", "int", "int"}};
constexpr bind::Row fillRect2DRow{.native = "gr::Context::fillRect2D",
                                  .luaName = "Context_fillRect2D",
                                  .types = {"gr::Context *", "unsigned int", "int", "int", "int", "int"}};
constexpr bind::Row fillCircle2DRow{.native = "gr::Context::fillCircle2D",
                                    .luaName = "Context_fillCircle2D",
                                    .types = {"gr::Context *", "unsigned int", "int", "int", "int"}};
// Bit 1 is the image, the second entry, so a script may pass nil for it in this and the next two
// rows. The float4 is a reference and stays required.
constexpr bind::Row texturizeTriangle2DRow{
    .native = "gr::Context::texturizeTriangle2D",
    .luaName = "Context_texturizeTriangle2D",
    .types = {"gr::Context *", "gr::Image *", "math::float4 const &", "int", "int", "int", "int", "int", "int"},
    .nullable = 1u << 1};
constexpr bind::Row texturizeRect2DRow{
    .native = "gr::Context::texturizeRect2D",
    .luaName = "Context_texturizeRect2D",
    .types = {"gr::Context *", "gr::Image *", "math::float4 const &", "int", "int", "int", "int"},
    .nullable = 1u << 1};
constexpr bind::Row texturizeCircle2DRow{
    .native = "gr::Context::texturizeCircle2D",
    .luaName = "Context_texturizeCircle2D",
    .types = {"gr::Context *", "gr::Image *", "math::float4 const &", "int", "int", "int"},
    .nullable = 1u << 1};
// view marks a result that refers to something held elsewhere, as the statistics getter does with
// a member of the context. Such a result is not the script's to free, so a row should not set view
// and owned together.
constexpr bind::Row getRenderState2DRow{.native = "gr::Context::getRenderState2D",
                                        .luaName = "Context_getRenderState2D",
                                        .types = {"gr::Context *"},
                                        .view = true};
constexpr bind::Row viewportRow{
    .native = "gr::Context::viewport", .luaName = "Context_viewport", .types = {"gr::Context const *"}, .view = true};
// The capital S is the engine method's own spelling, unlike width or height beside it. The entry
// in the methods table has to keep it, since Lua would take surfaceFormat for a different name.
constexpr bind::Row SurfaceFormatRow{
    .native = "gr::Context::SurfaceFormat", .luaName = "Context_SurfaceFormat", .types = {"gr::Context const *"}};
constexpr bind::Row widthRow{
    .native = "gr::Context::width", .luaName = "Context_width", .types = {"gr::Context const *"}};
constexpr bind::Row heightRow{
    .native = "gr::Context::height", .luaName = "Context_height", .types = {"gr::Context const *"}};
constexpr bind::Row timeRow{.native = "gr::Context::time", .luaName = "Context_time", .types = {"gr::Context const *"}};
constexpr bind::Row customModelTransformRow{.native = "gr::Context::customModelTransform",
                                            .luaName = "Context_customModelTransform",
                                            .types = {"gr::Context const *"},
                                            .view = true};
// The flag and the matrix have separate getters and separate setters, so a script that saves and
// restores the custom transform has to carry both values.
constexpr bind::Row customModelTransformEnabledRow{.native = "gr::Context::customModelTransformEnabled",
                                                   .luaName = "Context_customModelTransformEnabled",
                                                   .types = {"gr::Context const *"}};
constexpr bind::Row projectionTransformRow{.native = "gr::Context::projectionTransform",
                                           .luaName = "Context_projectionTransform",
                                           .types = {"gr::Context const *"},
                                           .view = true};
constexpr bind::Row viewTransformRow{.native = "gr::Context::viewTransform",
                                     .luaName = "Context_viewTransform",
                                     .types = {"gr::Context const *"},
                                     .view = true};
constexpr bind::Row getFovScaleBiasRow{.native = "gr::Context::getFovScaleBias",
                                       .luaName = "Context_getFovScaleBias",
                                       .types = {"gr::Context const *"},
                                       .view = true};
constexpr bind::Row platformRow{
    .native = "gr::Context::platform", .luaName = "Context_platform", .types = {"gr::Context const *"}};
constexpr bind::Row orientationRow{
    .native = "gr::Context::orientation", .luaName = "Context_orientation", .types = {"gr::Context const *"}};
constexpr bind::Row readyRow{
    .native = "gr::Context::ready", .luaName = "Context_ready", .types = {"gr::Context const *"}};
constexpr bind::Row shaderPathRow{
    .native = "gr::Context::shaderPath", .luaName = "Context_shaderPath", .types = {"gr::Context const *"}};
// The argument is a const reference and nullable is unset, as in the viewport, clip rectangle and
// transform setters below. A setter that accepts nil needs both a pointer parameter and its bit,
// as setRenderTarget has.
constexpr bind::Row setRenderState2DRow{.native = "gr::Context::setRenderState2D",
                                        .luaName = "Context_setRenderState2D",
                                        .types = {"gr::Context *", "gr::RenderState2D const &"}};
constexpr bind::Row setViewportRow{.native = "gr::Context::setViewport",
                                   .luaName = "Context_setViewport",
                                   .types = {"gr::Context *", "gr::Rect const &"}};
constexpr bind::Row setClipRectRow{.native = "gr::Context::setClipRect",
                                   .luaName = "Context_setClipRect",
                                   .types = {"gr::Context *", "gr::Rect const &"}};
// Bit 1 lets the texture be nil, and nil reaches the engine as a null pointer. The context in bit
// 0 stays required.
constexpr bind::Row setRenderTargetRow{.native = "gr::Context::setRenderTarget",
                                       .luaName = "Context_setRenderTarget",
                                       .types = {"gr::Context *", "gr::Texture *"},
                                       .nullable = 1u << 1};
constexpr bind::Row setWireframeEnabledRow{.native = "gr::Context::setWireframeEnabled",
                                           .luaName = "Context_setWireframeEnabled",
                                           .types = {"gr::Context *", "bool"}};
constexpr bind::Row setOrientationRow{.native = "gr::Context::setOrientation",
                                      .luaName = "Context_setOrientation",
                                      .types = {"gr::Context *", "gr::Context::OrientationType"}};
constexpr bind::Row setFovScaleBiasRow{.native = "gr::Context::setFovScaleBias",
                                       .luaName = "Context_setFovScaleBias",
                                       .types = {"gr::Context *", "math::float2 const &"}};
// The model transform is a float3x4, while the projection and view setters take a float4x4. The
// types have separate keys in Gr's type table, and its casts hold no conversion between them, so a
// script must build the right one.
constexpr bind::Row setCustomModelTransformRow{.native = "gr::Context::setCustomModelTransform",
                                               .luaName = "Context_setCustomModelTransform",
                                               .types = {"gr::Context *", "math::float3x4 const &"}};
constexpr bind::Row setCustomModelTransformEnabledRow{.native = "gr::Context::setCustomModelTransformEnabled",
                                                      .luaName = "Context_setCustomModelTransformEnabled",
                                                      .types = {"gr::Context *", "bool"}};
// Four floats after the context, with no shorter form: all of them have to be given. The
// orthographic call below takes none.
constexpr bind::Row setPerspectiveProjectionRow{.native = "gr::Context::setPerspectiveProjection",
                                                .luaName = "Context_setPerspectiveProjection",
                                                .types = {"gr::Context *", "float", "float", "float", "float"}};
constexpr bind::Row setOrthographicProjectionRow{.native = "gr::Context::setOrthographicProjection",
                                                 .luaName = "Context_setOrthographicProjection",
                                                 .types = {"gr::Context *"}};
constexpr bind::Row setProjectionRow{.native = "gr::Context::setProjection",
                                     .luaName = "Context_setProjection",
                                     .types = {"gr::Context *", "math::float4x4 const &"}};
constexpr bind::Row setViewTransformRow{.native = "gr::Context::setViewTransform",
                                        .luaName = "Context_setViewTransform",
                                        .types = {"gr::Context *", "math::float4x4 const &"}};
constexpr bind::Row setTimeRow{
    .native = "gr::Context::setTime", .luaName = "Context_setTime", .types = {"gr::Context *", "float"}};
constexpr bind::Row setShaderPathRow{.native = "gr::Context::setShaderPath",
                                     .luaName = "Context_setShaderPath",
                                     .types = {"gr::Context *", "std::string const &"}};
constexpr bind::Row resetRow{
    .native = "gr::Context::reset", .luaName = "Context_reset", .types = {"gr::Context *", "int", "int"}};
constexpr bind::Row beginSceneRow{
    .native = "gr::Context::beginScene", .luaName = "Context_beginScene", .types = {"gr::Context *"}};
constexpr bind::Row endSceneRow{
    .native = "gr::Context::endScene", .luaName = "Context_endScene", .types = {"gr::Context *"}};
constexpr bind::Row reloadShadersRow{
    .native = "gr::Context::reloadShaders", .luaName = "Context_reloadShaders", .types = {"gr::Context *"}};
constexpr bind::Row presentRow{
    .native = "gr::Context::present", .luaName = "Context_present", .types = {"gr::Context *"}};
// The one form that goes to the engine method directly. The four rows after it belong to the
// helpers clear3 to clear0, whose digit is the number of arguments after the context.
constexpr bind::Row clear4Row{.native = "gr::Context::clear",
                              .luaName = "Context_clear",
                              .types = {"gr::Context *", "unsigned int", "bool", "bool", "bool"}};
constexpr bind::Row clear3Row{.native = "gr::Context::clear",
                              .luaName = "Context_clear",
                              .types = {"gr::Context *", "unsigned int", "bool", "bool"}};
constexpr bind::Row clear2Row{
    .native = "gr::Context::clear", .luaName = "Context_clear", .types = {"gr::Context *", "unsigned int", "bool"}};
constexpr bind::Row clear1Row{
    .native = "gr::Context::clear", .luaName = "Context_clear", .types = {"gr::Context *", "unsigned int"}};
constexpr bind::Row clear0Row{.native = "gr::Context::clear", .luaName = "Context_clear", .types = {"gr::Context *"}};
// The counts run from five down to one, the context included, so a call matches one form by its
// length. The flags can only be left out from the end: to set the last one, a script has to pass
// those before it.
constexpr bind::OverloadRow clearSet{.luaName = "Context_clear",
                                     .prototypes = {"gr::Context::clear(unsigned int,bool,bool,bool)",
                                                    "gr::Context::clear(unsigned int,bool,bool)",
                                                    "gr::Context::clear(unsigned int,bool)",
                                                    "gr::Context::clear(unsigned int)", "gr::Context::clear()"}};
constexpr bind::Row capturePathRow{
    .native = "gr::Context::capture", .luaName = "Context_capture", .types = {"gr::Context *", "std::string const &"}};
// The row names the format as a value, which is what scripts pass, while the captureStream helper
// receives a pointer to it. Like the path form this one returns nothing, so owned has no place
// here.
constexpr bind::Row captureStreamRow{.native = "gr::Context::capture",
                                     .luaName = "Context_capture",
                                     .types = {"gr::Context *", "io::OutputStream &", "io::FileFormat"}};
// The image given comes back with a reference of its own, so that the result stays
// valid when the script drops the argument; nil makes a new image.
constexpr bind::Row captureIntoRow{.native = "gr::Context::capture",
                                   .luaName = "Context_capture",
                                   .types = {"gr::Context *", "gr::Image *"},
                                   .nullable = 1u << 1,
                                   .owned = true};
// Paired with captureNew, whose result is a fresh image that nobody else is handed, hence owned.
constexpr bind::Row captureRow{
    .native = "gr::Context::capture", .luaName = "Context_capture", .types = {"gr::Context *"}, .owned = true};
// The path and image forms both take two arguments, counting the context, so there the type of the
// second decides. nil belongs to the image form, whose row allows it in bit 1. The prototypes are
// listed in another order than the candidates in the methods table; the two lists need the same
// forms, not the same order.
constexpr bind::OverloadRow captureSet{.luaName = "Context_capture",
                                       .prototypes = {"gr::Context::capture(std::string const &)",
                                                      "gr::Context::capture(io::OutputStream &,io::FileFormat)",
                                                      "gr::Context::capture(gr::Image *)", "gr::Context::capture()"}};
constexpr bind::Row flipWindingOrderRow{
    .native = "gr::Context::flipWindingOrder", .luaName = "Context_flipWindingOrder", .types = {"gr::Context *"}};
constexpr bind::Row flushRow{.native = "gr::Context::flush", .luaName = "Context_flush", .types = {"gr::Context *"}};
constexpr bind::Row hibernateContextRow{
    .native = "gr::Context::hibernateContext", .luaName = "Context_hibernateContext", .types = {"gr::Context *"}};
constexpr bind::Row resumeContextRow{
    .native = "gr::Context::resumeContext", .luaName = "Context_resumeContext", .types = {"gr::Context *"}};
constexpr bind::Row saveCachedStateRow{.native = "gr::Context::saveCachedState",
                                       .luaName = "Context_saveCachedState",
                                       .types = {"gr::Context *", "std::string const &"}};
constexpr bind::Row restoreCachedStateRow{.native = "gr::Context::restoreCachedState",
                                          .luaName = "Context_restoreCachedState",
                                          .types = {"gr::Context *", "std::string const &"}};
constexpr bind::Row resetCachedStateRow{
    .native = "gr::Context::resetCachedState", .luaName = "Context_resetCachedState", .types = {"gr::Context *"}};
constexpr bind::Row aspectRow{
    .native = "gr::Context::aspect", .luaName = "Context_aspect", .types = {"gr::Context const *"}};
constexpr bind::Row platformStringRow{
    .native = "gr::Context::platformString", .luaName = "Context_platformString", .types = {"gr::Context const *"}};
// The two ints are non-const references, so the engine can write its result into them. They differ
// in this from the int arguments of the drawing calls, which go in by value and bring nothing
// back.
constexpr bind::Row transformPointToScreenRow{.native = "gr::Context::transformPointToScreen",
                                              .luaName = "Context_transformPointToScreen",
                                              .types = {"gr::Context const *", "int &", "int &"}};
constexpr bind::Row enableTextureShadowingRow{.native = "gr::Context::enableTextureShadowing",
                                              .luaName = "Context_enableTextureShadowing",
                                              .types = {"gr::Context *", "bool"}};
constexpr bind::Row isTextureShadowingEnabledRow{.native = "gr::Context::isTextureShadowingEnabled",
                                                 .luaName = "Context_isTextureShadowingEnabled",
                                                 .types = {"gr::Context const *"}};
// Neither owned nor view is set, as with getDynamicPrimitive: the script gets the batcher without
// becoming its owner.
constexpr bind::Row getBatcherRow{
    .native = "gr::Context::getBatcher", .luaName = "Context_getBatcher", .types = {"gr::Context *"}};
constexpr bind::Row getBackbufferRow{.native = "gr::Context::getBackbuffer",
                                     .luaName = "Context_getBackbuffer",
                                     .types = {"gr::Context const *"},
                                     .view = true};
// The getter half of an attribute, hence the suffix _get in the script name. The context is not
// const in the types, because the helper returns a pointer through which the record can be
// changed.
constexpr bind::Row statisticsGetRow{
    .native = "gr::Context::statistics", .luaName = "Context_statistics_get", .types = {"gr::Context *"}, .view = true};
// 3u sets bits 0 and 1, so both the context and the record may be nil. setStatistics relies on its
// own test for that; clearing the test means clearing these bits too.
constexpr bind::Row statisticsSetRow{.native = "gr::Context::statistics",
                                     .luaName = "Context_statistics_set",
                                     .types = {"gr::Context *", "gr::Context::Statistics *"},
                                     .nullable = 3u};
// The platform is the sole argument and there is no context in the types, so this is a static
// function. It is therefore bound as a command of the module and not as a method of the class.
constexpr bind::Row getStringRow{
    .native = "gr::Context::getString", .luaName = "Context_getString", .types = {"gr::Context::PlatformType"}};
constexpr bind::Row getDescriptionRow{.native = "gr::Context::getDescription",
                                      .luaName = "Context_getDescription",
                                      .types = {"gr::Context::PlatformType"}};

// An attribute names a getter and a setter, so a script reads and assigns statistics like a field.
// Reading gives the live record and assigning copies into it. The row of nulls ends the list.
constexpr bind::BindingAttribute attributes[] = {
    {"statistics", bind::fn<M, &statistics, statisticsGetRow>, bind::fn<M, &setStatistics, statisticsSetRow>},
    {nullptr, nullptr, nullptr},
};

// Names here are what a script calls on a context, without the Context_ prefix of the rows. An
// overloaded engine method needs the static_cast, because its bare name does not say which
// function is meant; a method taken without a cast would stop compiling once the engine gave it a
// second overload. bind::fn makes the entry for a single form, while bind::Fn describes one
// candidate inside bind::overload. The row of nulls ends the table, so new methods go above it.
constexpr bind::BindingMethod methods[] = {
    {"createShader",
     bind::overload<createShaderSet,
                    bind::Fn<M, static_cast<gr::Shader* (Ctx::*)(const std::string&, int)>(&Ctx::createShader),
                             createShaderFlagsRow>,
                    bind::Fn<M, &createShader, createShaderRow>>},
    {"createTexture",
     bind::overload<
         createTextureSet,
         bind::Fn<M, static_cast<gr::Texture* (Ctx::*)(const std::string&)>(&Ctx::createTexture), createTextureFileRow>,
         bind::Fn<M, &createTexture, createTextureSizedRow>>},
    {"createCubeTexture", bind::fn<M, &Ctx::createCubeTexture, createCubeTextureRow>},
    {"createImagefromBundle", bind::fn<M, &Ctx::createImagefromBundle, createImagefromBundleRow>},
    {"createImageFromAppData", bind::fn<M, &Ctx::createImageFromAppData, createImageFromAppDataRow>},
    {"createImage",
     bind::overload<
         createImageSet,
         bind::Fn<M, static_cast<gr::Image* (Ctx::*)(io::InputStream&, const std::string&)>(&Ctx::createImage),
                  createImageStreamRow>,
         bind::Fn<M, &createImageUsage, createImageUsageRow>,
         bind::Fn<M, &createImage, createImageRow>>},
    {"createPrimitive", bind::overload<createPrimitiveSet, bind::Fn<M, &createPrimitiveUsage, createPrimitiveUsageRow>,
                                       bind::Fn<M, &createPrimitive, createPrimitiveRow>>},
    {"getDynamicPrimitive", bind::fn<M, &getDynamicPrimitive, getDynamicPrimitiveRow>},
    {"begin2D", bind::fn<M, &Ctx::begin2D, begin2DRow>},
    {"end2D", bind::fn<M, &Ctx::end2D, end2DRow>},
    {"drawLine2D",
     bind::overload<drawLine2DSet,
                    bind::Fn<M, static_cast<void (Ctx::*)(unsigned int, int, int, int, int, int)>(&Ctx::drawLine2D),
                             drawLine2DWidthRow>,
                    bind::Fn<M, &drawLine, drawLine2DRow>,
                    bind::Fn<M, static_cast<void (Ctx::*)(unsigned int, int*, int, int)>(&Ctx::drawLine2D),
                             drawLine2DArrayWidthRow>,
                    bind::Fn<M, &drawLineArray, drawLine2DArrayRow>>},
    {"drawCircle2D", bind::overload<drawCircle2DSet, bind::Fn<M, &Ctx::drawCircle2D, drawCircle2DWidthRow>,
                                    bind::Fn<M, &drawCircle, drawCircle2DRow>>},
    {"fillTriangle2D", bind::fn<M, &Ctx::fillTriangle2D, fillTriangle2DRow>},
    {"fillRect2D", bind::fn<M, &Ctx::fillRect2D, fillRect2DRow>},
    {"fillCircle2D", bind::fn<M, &Ctx::fillCircle2D, fillCircle2DRow>},
    {"texturizeTriangle2D", bind::fn<M, &Ctx::texturizeTriangle2D, texturizeTriangle2DRow>},
    {"texturizeRect2D", bind::fn<M, &Ctx::texturizeRect2D, texturizeRect2DRow>},
    {"texturizeCircle2D", bind::fn<M, &Ctx::texturizeCircle2D, texturizeCircle2DRow>},
    {"getRenderState2D", bind::fn<M, &Ctx::getRenderState2D, getRenderState2DRow>},
    {"viewport", bind::fn<M, &Ctx::viewport, viewportRow>},
    {"SurfaceFormat", bind::fn<M, &Ctx::SurfaceFormat, SurfaceFormatRow>},
    {"width", bind::fn<M, &Ctx::width, widthRow>},
    {"height", bind::fn<M, &Ctx::height, heightRow>},
    {"time", bind::fn<M, &Ctx::time, timeRow>},
    {"customModelTransform", bind::fn<M, &Ctx::customModelTransform, customModelTransformRow>},
    {"customModelTransformEnabled", bind::fn<M, &Ctx::customModelTransformEnabled, customModelTransformEnabledRow>},
    {"projectionTransform", bind::fn<M, &Ctx::projectionTransform, projectionTransformRow>},
    {"viewTransform", bind::fn<M, &Ctx::viewTransform, viewTransformRow>},
    {"getFovScaleBias", bind::fn<M, &Ctx::getFovScaleBias, getFovScaleBiasRow>},
    {"platform", bind::fn<M, &Ctx::platform, platformRow>},
    {"orientation", bind::fn<M, &Ctx::orientation, orientationRow>},
    {"ready", bind::fn<M, &Ctx::ready, readyRow>},
    {"shaderPath", bind::fn<M, &Ctx::shaderPath, shaderPathRow>},
    {"setRenderState2D", bind::fn<M, &Ctx::setRenderState2D, setRenderState2DRow>},
    {"setViewport", bind::fn<M, &Ctx::setViewport, setViewportRow>},
    {"setClipRect", bind::fn<M, &Ctx::setClipRect, setClipRectRow>},
    {"setRenderTarget", bind::fn<M, &Ctx::setRenderTarget, setRenderTargetRow>},
    {"setWireframeEnabled", bind::fn<M, &Ctx::setWireframeEnabled, setWireframeEnabledRow>},
    {"setOrientation", bind::fn<M, &Ctx::setOrientation, setOrientationRow>},
    {"setFovScaleBias", bind::fn<M, &Ctx::setFovScaleBias, setFovScaleBiasRow>},
    {"setCustomModelTransform", bind::fn<M, &Ctx::setCustomModelTransform, setCustomModelTransformRow>},
    {"setCustomModelTransformEnabled",
     bind::fn<M, &Ctx::setCustomModelTransformEnabled, setCustomModelTransformEnabledRow>},
    {"setPerspectiveProjection", bind::fn<M, &Ctx::setPerspectiveProjection, setPerspectiveProjectionRow>},
    {"setOrthographicProjection", bind::fn<M, &Ctx::setOrthographicProjection, setOrthographicProjectionRow>},
    {"setProjection", bind::fn<M, &Ctx::setProjection, setProjectionRow>},
    {"setViewTransform", bind::fn<M, &Ctx::setViewTransform, setViewTransformRow>},
    {"setTime", bind::fn<M, &Ctx::setTime, setTimeRow>},
    {"setShaderPath", bind::fn<M, &Ctx::setShaderPath, setShaderPathRow>},
    {"reset", bind::fn<M, &Ctx::reset, resetRow>},
    {"beginScene", bind::fn<M, &Ctx::beginScene, beginSceneRow>},
    {"endScene", bind::fn<M, &Ctx::endScene, endSceneRow>},
    {"reloadShaders", bind::fn<M, &Ctx::reloadShaders, reloadShadersRow>},
    {"present", bind::fn<M, &Ctx::present, presentRow>},
    {"clear",
     bind::overload<clearSet, bind::Fn<M, &Ctx::clear, clear4Row>, bind::Fn<M, &clear3, clear3Row>,
                    bind::Fn<M, &clear2, clear2Row>, bind::Fn<M, &clear1, clear1Row>, bind::Fn<M, &clear0, clear0Row>>},
    {"capture",
     bind::overload<captureSet, bind::Fn<M, &captureNew, captureRow>,
                    bind::Fn<M, static_cast<gr::Image* (Ctx::*)(gr::Image*)>(&Ctx::capture), captureIntoRow>,
                    bind::Fn<M, static_cast<void (Ctx::*)(const std::string&)>(&Ctx::capture), capturePathRow>,
                    bind::Fn<M, &captureStream, captureStreamRow>>},
    {"flipWindingOrder", bind::fn<M, &Ctx::flipWindingOrder, flipWindingOrderRow>},
    {"flush", bind::fn<M, &Ctx::flush, flushRow>},
    {"hibernateContext", bind::fn<M, &Ctx::hibernateContext, hibernateContextRow>},
    {"resumeContext", bind::fn<M, &Ctx::resumeContext, resumeContextRow>},
    {"saveCachedState", bind::fn<M, &Ctx::saveCachedState, saveCachedStateRow>},
    {"restoreCachedState", bind::fn<M, &Ctx::restoreCachedState, restoreCachedStateRow>},
    {"resetCachedState", bind::fn<M, &Ctx::resetCachedState, resetCachedStateRow>},
    {"aspect", bind::fn<M, &Ctx::aspect, aspectRow>},
    {"platformString", bind::fn<M, &Ctx::platformString, platformStringRow>},
    {"transformPointToScreen", bind::fn<M, &Ctx::transformPointToScreen, transformPointToScreenRow>},
    {"enableTextureShadowing", bind::fn<M, &Ctx::enableTextureShadowing, enableTextureShadowingRow>},
    {"isTextureShadowingEnabled", bind::fn<M, &Ctx::isTextureShadowingEnabled, isTextureShadowingEnabledRow>},
    {"getBatcher", bind::fn<M, &Ctx::getBatcher, getBatcherRow>},
    {"getBackbuffer", bind::fn<M, &Ctx::getBackbuffer, getBackbufferRow>},
    {nullptr, nullptr},
};

} // namespace

// Stands outside the unnamed namespace because other units reach it through Gr.h. The extern
// declaration there also gives it external linkage, which a const array at namespace scope would
// otherwise lack. These names keep the Context_ prefix, as they are called without an object, and
// the null row ends the list.
const bind::BindingCommand contextCommands[] = {
    {"Context_getString", bind::fn<M, &Ctx::getString, getStringRow>},
    {"Context_getDescription", bind::fn<M, &Ctx::getDescription, getDescriptionRow>},
    {nullptr, nullptr},
};

// Scripts get the engine's context; they never make or own one.
bind::BindingClass contextClass = {"Context", nullptr, nullptr, &bind::destroy<Ctx>, methods, attributes, {}, {}};

} // namespace distribution::gr_module
