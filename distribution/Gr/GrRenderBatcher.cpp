/*
 * Puts gr::RenderBatcher within reach of Lua as the class RenderBatcher. Each bind::Row describes
 * one native function as text, and the method table pairs that row with the function to call. Only
 * render needs a wrapper, which measures the caller's arrays before the native call reads them;
 * the other methods are bound straight to the members. The class entry at the end joins
 * constructor, destructor and method table.
 */
#include "distribution/Gr/Gr.h"

namespace distribution::gr_module {

namespace {

using M = Gr;
using RB = gr::RenderBatcher;

// A line reads 2 vectors behind each array, a quad 4.
void render(lua_State* lua, RB* batcher, RB::Type type, gr::Shader* shader, const math::float3* positions,
            const math::float2* textureCoordinates, const math::float4* colors, gr::Image* image)
{
    // Every type but TYPE_LINE is measured as a quad.
    const long n = type == RB::TYPE_LINE ? 2 : 4;
    // The numbers 4, 5 and 6 are places in the Lua call: batcher 1, type 2, shader 3. The
    // lua_State parameter takes no place.
    needElements(lua, "RenderBatcher_render", 4, "math::float3", n);
    // A null array is left unmeasured, as the row lets arguments 5 and 6 be null.
    if (textureCoordinates)
        needElements(lua, "RenderBatcher_render", 5, "math::float2", n);
    if (colors)
        needElements(lua, "RenderBatcher_render", 6, "math::float4", n);
    batcher->render(type, shader, positions, textureCoordinates, colors, image);
}

constexpr bind::Row makeRow{.native = "gr::RenderBatcher::RenderBatcher",
                            .luaName = "new_RenderBatcher",
                            .types = {"gr::Context *"},
                            .owned = true};
// The bits of nullable count arguments from 0: shader 2, textureCoordinates 4, colors 5, image 6.
// Bit 3 stays clear, so positions are required, and render measures them without a null test.
constexpr bind::Row renderRow{.native = "gr::RenderBatcher::render",
                              .luaName = "RenderBatcher_render",
                              .types
                              = {"gr::RenderBatcher *", "gr::RenderBatcher::Type", "gr::Shader *",
                                 "math::float3 const *", "math::float2 const *", "math::float4 const *", "gr::Image *"},
                              .nullable = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6)};
constexpr bind::Row flushRow{
    .native = "gr::RenderBatcher::flush", .luaName = "RenderBatcher_flush", .types = {"gr::RenderBatcher *"}};
constexpr bind::Row enableFlushingRow{.native = "gr::RenderBatcher::enableFlushing",
                                      .luaName = "RenderBatcher_enableFlushing",
                                      .types = {"gr::RenderBatcher *", "bool"}};
constexpr bind::Row resetRow{
    .native = "gr::RenderBatcher::reset", .luaName = "RenderBatcher_reset", .types = {"gr::RenderBatcher *"}};
// The batch lets its image go at the flush; the result holds it on.
constexpr bind::Row getImageRow{.native = "gr::RenderBatcher::getImage",
                                .luaName = "RenderBatcher_getImage",
                                .types = {"gr::RenderBatcher const *"},
                                .owned = true};

// The null pair marks the end of the table, so new methods go above it.
constexpr bind::BindingMethod methods[] = {
    {"render", bind::fn<M, &render, renderRow>},
    {"flush", bind::fn<M, &RB::flush, flushRow>},
    {"enableFlushing", bind::fn<M, &RB::enableFlushing, enableFlushingRow>},
    {"reset", bind::fn<M, &RB::reset, resetRow>},
    {"getImage", bind::fn<M, &RB::getImage, getImageRow>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass renderBatcherClass = {"RenderBatcher",
                                         nullptr,
                                         bind::fn<M, &bind::make<RB, gr::Context*>, makeRow>,
                                         &bind::destroy<RB>,
                                         methods,
                                         nullptr,
                                         {},
                                         {}};

} // namespace distribution::gr_module
