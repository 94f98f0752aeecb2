/*
 * Runs short Lua scripts against the Gr bindings on a 64 x 64 GL surface and checks the answers,
 * the error texts and the drawn pixels. The fixture lends native arrays and the plain shader to
 * the script state as globals, because scripts cannot build such arrays themselves. Most tests are
 * tables of a script and its expected text, run in order on one context, so a setting made by one
 * row is still there for the next. Where text is not proof enough, a test fetches the native
 * object behind a global, or reads the context directly, and compares that.
 */
#include "GlScript.h"

#include "gr/gles2/GL_Texture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bindtest::Case;
using testgl::Rgba;

// The probes compare all four channels. Alpha is 255 because the scripts clear and fill with
// colours whose top byte is 0xFF; a clear without arguments leaves alpha 0 and equals none of
// these.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kYellow{255, 255, 0, 255};

// The Python that has PIL (Debian's).
std::string python()
{
    // Without a file at the fixed path, the bare name leaves the search to the command's own
    // lookup.
    return testsupport::fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Adds drawing data to the base fixture. The arrays are members and the script gets borrowed
// pointers to them, which stay valid because TearDown closes the script state before the fixture
// object is destroyed.
class GrModule : public bindtest::GlScript
{
protected:
    void SetUp() override
    {
        // Has to come first: global() needs the script state and gl() needs the context, and the
        // base makes both.
        GlScript::SetUp();
        // Arrays a script cannot build itself, handed over as native code would.
        global("triangle", triangle, 3);
        // The count travels with the handle, and the bindings compare it with what a call would
        // read. Three elements are enough for a three-vertex call; a handle with fewer is refused,
        // as the cases in Errors show.
        global("greens", greens, 3);
        // The corners go upper left, upper right, lower left, lower right. The batcher's TYPE_TEX
        // and TYPE_PLAIN calls take four of them.
        global("quad", quad, 4);
        global("yellows", yellows, 4);
        // Twelve elements of one byte. An image blt of 2 x 2 pixels at three bytes each needs
        // exactly 12, so this array just passes, while 2 x 3 needs 18 and is refused.
        global("reds", reds.data(), static_cast<uint32_t>(reds.size()));
        // The context's own vertex-colour shader, lent so that scripts can hand it to the batcher
        // or to a primitive.
        global("plain", gl().getPlainShader());
    }

    // Draws the primitive in the global name with the built-in vertex-colour shader in clip space.
    void renderPrimitive(const char* name)
    {
        // native() gives null when the global holds no bound object. ASSERT_NE needs a function
        // that returns void, and it leaves this helper, not the test that called it.
        gr::Primitive* p = native<gr::Primitive>(name);
        ASSERT_NE(p, nullptr);
        gr::Shader* s = gl().getPlainShader();
        p->setShader(s);
        // The identity matrix passes the positions through unchanged, which is why the triangle is
        // given in clip space with w = 1. The two factors of 1 are there so that the vertex
        // colours come out as they went in.
        s->setMatrix(gr::Shader::TOTALTM, math::float4x4(1.f));
        s->setFloat("COLOR_SATURATION", 1.f);
        s->setFloat("ALPHA_FACTOR", 1.f);
        // begin() tells how many passes the shader has. Each draw sits between beginPass and
        // endPass, and end() closes what begin() opened, so the uniforms above are set before it.
        const int passes = s->begin();
        for (int i = 0; i < passes; ++i) {
            s->beginPass(i);
            p->render();
            s->endPass();
        }
        s->end();
    }

    // The lower-left half of the surface, in clip space.
    math::float4 triangle[3] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}};
    // Colour components run from 0 to 255 although they are floats: {0, 255, 0, 255} reads back as
    // kGreen.
    math::float4 greens[3] = {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    // The upper-left quarter, in the batcher's device space.
    math::float3 quad[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    // One colour for each corner of quad, in the same order and on the same 0 to 255 scale.
    math::float4 yellows[4] = {{255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}};
    // 2 x 2 pixels of three bytes.
    std::vector<uint8_t> reds = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
};

// Each row runs its script, renders a primitive if the row names one, and then reads single
// pixels. The surface is not cleared between rows, so every script begins with its own clear.
TEST_F(GrModule, ScriptsDrawWhereExpected)
{
    struct Probe
    {
        // Counted from the top left; pixel() turns y round for GL, so y = 5 is read from GL row
        // 58.
        int x, y;
        Rgba color;
    };
    // One row of the table: what to run, and which pixels prove that it drew in the right place
    // and nowhere beyond.
    struct Draw
    {
        const char* script;
        std::vector<Probe> probes;
        // Name of a global primitive that the script filled but did not draw; null when the script
        // does its own drawing.
        const char* primitive = nullptr;
    };
    // Colours are 0xAARRGGBB. The probes sit on both sides of an edge: a rectangle at 10 with side
    // 8 covers 10 to 17, so 17 is red and 19 is black. The image drawn at 8 with side 16 covers 8
    // to 23, so 20 is red and 30 is black. The quad covers 0 to 31 both ways. In the third row the
    // second clear has its colour flag false, so the red of the first one must stay.
    const Draw draws[] = {
        {"ctx:clear(0xFF0000FF)", {{5, 5, kBlue}, {60, 60, kBlue}}},
        {"ctx:clear(0xFF00FF00, true, false, false)", {{5, 5, kGreen}}},
        {"ctx:clear(0xFFFF0000, true, false) ctx:clear(0xFF0000FF, false)", {{5, 5, kRed}}},
        {"ctx:clear(0xFFFFFFFF) ctx:clear()", {{5, 5, Rgba{0, 0, 0, 0}}}},
        {"ctx:clear(0xFF000000) ctx:fillRect2D(0xFFFF0000, 10, 10, 8, 8) ctx:flush()",
         {{12, 12, kRed}, {17, 17, kRed}, {19, 12, kBlack}, {30, 30, kBlack}}},
        {"ctx:clear(0xFF000000) ctx:fillCircle2D(0xFF00FF00, 32, 32, 10) ctx:flush()",
         {{32, 32, kGreen}, {38, 32, kGreen}, {32, 50, kBlack}, {5, 5, kBlack}}},
        {"ctx:clear(0xFF000000)"
         " local vf = Gr.VertexFormat():addPosition():addDiffuse()"
         " prim = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, vf, 3, 0)"
         " prim:lock(Gr.ContextObject_LOCK_WRITE)"
         " prim:setVertexPositions(0, triangle, 3) prim:setVertexDiffuseColors(0, greens, 3)"
         " prim:unlock()",
         {{5, 58, kGreen}, {20, 40, kGreen}, {58, 5, kBlack}},
         "prim"},
        {"ctx:clear(0xFF000000)"
         " local image = ctx:createImage(2, 2, 0, ctx:SurfaceFormat())"
         " image:blt(0, 0, reds, 6, 0, 2, 2, image:format())"
         " image:draw(ctx, 8, 8, 0, 0, 2, 2, 16, 16) ctx:flush()",
         {{12, 12, kRed}, {20, 20, kRed}, {30, 30, kBlack}}},
        {"ctx:clear(0xFF000000)"
         " ctx:getBatcher():render(Gr.RenderBatcher_TYPE_PLAIN, plain, quad, nil, yellows, nil) ctx:flush()",
         {{10, 10, kYellow}, {30, 30, kYellow}, {40, 10, kBlack}, {10, 40, kBlack}}},
    };
    for (const Draw& d : draws) {
        // Puts the script's text into each failure below, also into those raised inside
        // renderPrimitive, which does not know the script.
        SCOPED_TRACE(d.script);
        // A script that returns nothing gives "nil", while one that fails gives a text starting
        // with "error: ", so this also proves that the script ran to its end.
        ASSERT_EQ(run(d.script), "nil");
        if (d.primitive)
            renderPrimitive(d.primitive);
        for (const Probe& p : d.probes)
            EXPECT_EQ(pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    }
}

// Reads values back through the bindings and then checks three of them in C++. The rows share one
// context, so their order matters where one row writes what another reads.
TEST_F(GrModule, ValuesMatchTheContext)
{
    // Several answers join many values. "0463truenil" is class 0, 4 vertices, 6 indices, type 3,
    // an equal vertex format and no shader; "267" is the y of the lower bound, the z of the upper
    // one and the radius. Fractions are cut off, so getString(2.7) answers for platform 2. The
    // batcher row shows that two calls give two different userdata for one native object:
    // bind_equals holds although ~= is true as well. For isVertexOnlyLock the bit of value 4
    // decides, so 12 counts too.
    const Case cases[] = {
        {"return ctx:width() .. 'x' .. ctx:height()", "64x64"},
        {"return ctx:platform() .. ctx:platformString()", "1gles2"},
        {"return ctx:ready()", "true"},
        {"return ctx:getBackbuffer()", "nil"},
        {"return ctx:aspect()", "1"},
        {"return Gr.Context_getString(4) .. '|' .. Gr.Context_getDescription(5) .. '|' .. Gr.Context_getString(2.7)",
         "dx11|XNA (interop)|gl1"},
        {"return '[' .. Gr.Context_getString(6) .. Gr.Context_getDescription(6) .. ']'", "[]"},
        {"return Gr.Context_getDescription(-1)",
         "error: Error in Context_getDescription (arg 1), expected 'gr::Context::PlatformType' got '-1'"},
        {"return bind_type(ctx:getRenderState2D()) .. '|' .. bind_type(ctx:viewport())",
         "gr::RenderState2D *|gr::Rect *"},
        {"return bind_type(ctx:getFovScaleBias()) .. '|' .. bind_type(ctx:customModelTransform())",
         "math::float2 *|math::float3x4 *"},
        {"return bind_type(ctx.statistics)", "gr::Context::Statistics *"},
        {"local b = ctx:getBatcher() return bind_equals(b, ctx:getBatcher()) and b ~= ctx:getBatcher()", "true"},
        {"return ctx:getBatcher():getImage()", "nil"},
        {"ctx:setTime(2.5) return ctx:time()", "2.5"},
        {"ctx:setShaderPath('x\\0y') return #ctx:shaderPath()", "3"},
        {"ctx:enableTextureShadowing(true) return ctx:isTextureShadowingEnabled()", "true"},
        {"local f = ctx:getFovScaleBias() f.x = 3 return ctx:getFovScaleBias().x", "3"},
        {"ctx:setFovScaleBias(Math.float2(5, 6)) local f = ctx:getFovScaleBias() return f.x + f.y", "11"},
        {"local vf = Gr.VertexFormat():addPosition() local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, vf, 4, 6)"
         " return p:classId() .. p:vertices() .. p:indices() .. p:type() .. tostring(p:vertexFormat() == vf)"
         " .. tostring(p:shader())",
         "0463truenil"},
        {"local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
         " p:setVertexPositions(0, triangle, 3) local out = Math.float4() p:getVertexPositions(2, out, 1)"
         " return out.x .. ',' .. out.y",
         "-1,1"},
        {"local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
         " p:setBound(Math.float3(1, 2, 3), Math.float3(4, 5, 6), 7)"
         " local a, b = p:boundMin(), p:boundMin() return bind_equals(a, b) and a.y .. p:boundMax().z .. "
         "p:boundRadius()",
         "267"},
        {"local i = ctx:createImage(3, 2, 0, ctx:SurfaceFormat()) return i:width() .. i:height() .. i:classId()"
         " .. bind_type(i) .. bind_type(i:format())",
         "324gr::Image *img::SurfaceFormat *"},
        {"local o = Gr.ContextObject(4) o:lock(1) o:unlock() return o:classId() .. o:locked()", "43"},
        {"local r = {} for _, v in ipairs({0, 3, 4, 5, 6, 7, 12, 6.9}) do"
         " r[#r + 1] = tostring(Gr.ContextObject_isVertexOnlyLock(v)) end return table.concat(r, ' ')",
         "false false true true true true true true"},
        {"return bind_type(Gr.RenderBatcher(ctx)) .. tostring(Gr.RenderBatcher(ctx):getImage())",
         "gr::RenderBatcher *nil"},
        {"return Gr.Context == nil and Gr.Image == nil and Gr.Primitive == nil", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
    // Two rows write x through different ways, first 3 through the borrowed handle and then 5
    // through the setter, so 5 is what must remain.
    EXPECT_FLOAT_EQ(context->getFovScaleBias().x, 5.f);
    EXPECT_FLOAT_EQ(context->time(), 2.5f);
    // The length is given because the path holds a zero byte; built from the literal alone, the
    // string would end after "x".
    EXPECT_EQ(context->shaderPath(), std::string("x\0y", 3));
}

// Reading ctx.statistics gives a view of the context's record, and assigning to it copies values
// into that record. The test tells this apart from swapping a pointer by keeping a view taken
// before the assignment.
TEST_F(GrModule, StatisticsAreTheContextsOwnRecord)
{
    gr::Context::Statistics other;
    other.drawCalls = 7;
    other.imagesCreated = 3;
    other.textureMemory = 4096;
    // Lent, not copied: the script sees later changes to this local, which the second half of the
    // test relies on.
    global("other", &other);
    // stats is taken before the assignment on purpose. It must still point at the context's record
    // afterwards, now with the values 7, 3 and 4096 in it.
    ASSERT_EQ(run("stats = ctx.statistics ctx.statistics = other"), "nil");
    EXPECT_EQ(native<gr::Context::Statistics>("stats"), &context->statistics);
    EXPECT_EQ(context->statistics.drawCalls, 7);
    EXPECT_EQ(context->statistics.imagesCreated, 3);
    EXPECT_EQ(context->statistics.textureMemory, 4096);
    // Without a context nothing is assigned.
    other.drawCalls = 9;
    // The setter is taken out of the metatable because the plain assignment cannot pass nil as the
    // context. other now holds 9, so finding 7 in the context shows that this call wrote nothing
    // and that the earlier assignment had made a copy.
    EXPECT_EQ(run("rawmetatable(ctx)['.set'].statistics(nil, other)"), "nil");
    EXPECT_EQ(context->statistics.drawCalls, 7);
}

// transformPointToScreen changes its arguments in place, so the script gets pointers to two C++
// ints and the result is read from those.
TEST_F(GrModule, PointsTurnWithTheOrientation)
{
    // The context's own answer is not a reference: the expectations are the orientation rules.
    int x = 10, y = 20;
    // Bound as one int each, by address: what the engine writes lands in the local variables.
    global("x", &x);
    global("y", &y);
    // Worked out for the 64 x 64 surface and the point (10, 20): a quarter turn gives (20, 54), a
    // half turn (54, 44) and three quarters (44, 10).
    const struct
    {
        const char* orientation;
        int x, y;
    } cases[] = {
        {"Gr.Context_ORIENTATION_0", 10, 20},
        {"Gr.Context_ORIENTATION_90", 20, 64 - 10},
        {"Gr.Context_ORIENTATION_180", 64 - 10, 64 - 20},
        {"Gr.Context_ORIENTATION_270", 64 - 20, 10},
    };
    for (const auto& c : cases) {
        // Set again in each round, since the call before has overwritten both; otherwise the turns
        // would add up.
        x = 10;
        y = 20;
        ASSERT_EQ(run(std::string("ctx:setOrientation(") + c.orientation + ") ctx:transformPointToScreen(x, y)"),
                  "nil");
        EXPECT_EQ(x, c.x) << c.orientation;
        EXPECT_EQ(y, c.y) << c.orientation;
    }
    context->setOrientation(gr::Context::ORIENTATION_0);
}

// Bytes held by the shadow copies of the image in the global name.
size_t shadowBytes(gr::Image* image)
{
    size_t bytes = 0;
    // The cast to a reference throws if the texture is not the GL kind, so a wrong type fails the
    // test instead of reading as 0 bytes. The size comes from each copy's own format and sides, so
    // block-compressed copies count by their blocks: an 8 x 8 ETC1 level counts 32 bytes.
    for (const auto& s : dynamic_cast<gr::gles2::GL_Texture&>(*image->getTexture()).shadows())
        bytes += size_t(s->format.getMemoryUsage(s->width, s->height));
    return bytes;
}

// blt checks the tightly packed rows that the upload and the shadow copy read, for
// every format; a side below 0 is refused before anything is read, a side of 0 reads
// nothing, and a later upload that covers an earlier one replaces its shadow.
TEST_F(GrModule, BltReadsWhatItChecks)
{
    // Switched on before any image is made here, as the sizes checked below are those of the
    // copies kept from the uploads.
    context->enableTextureShadowing(true);
    // ETC1 stores each 4 x 4 block in 8 bytes, so an 8 x 8 level has four blocks and needs 32
    // bytes.
    img::SurfaceFormat etc1(img::SurfaceFormat::ETC1_RGB_4BPP);
    global("etc1", &etc1);
    // The content does not matter, as the compressed image is never drawn; only the length is
    // tested.
    std::vector<uint8_t> blocks(32, 0x55);
    global("blocks", blocks.data(), 32);
    // The same memory with a shorter count. The refusal below must therefore come from the count
    // in the handle, not from where the memory ends.
    global("halfBlocks", blocks.data(), 16);
    // A 2 x 4 blt needs 2 * 4 * 3 = 24 bytes and reds has 12. With sides of -8 and -8 the product
    // is positive, and with -4 and 0 it is 0, so looking at the byte count alone would not catch
    // them; each side is judged by itself, the width first.
    const Case refused[] = {
        {"local i = ctx:createImage(2, 4, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 0, 0, 2, 4, i:format())",
         "Error in Image_blt (arg 4), expected '24 bytes' got 'uint8_t *'"},
        {"local i = ctx:createImage(8, 8, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 0, 0, -8, -8, i:format())",
         "Error in gr::Image::blt (arg 7), expected 'int 0 or above' got '-8'"},
        {"local i = ctx:createImage(8, 8, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 0, 0, 4, -4, i:format())",
         "Error in gr::Image::blt (arg 8), expected 'int 0 or above' got '-4'"},
        {"local i = ctx:createImage(8, 8, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 0, 0, -4, 0, i:format())",
         "Error in gr::Image::blt (arg 7), expected 'int 0 or above' got '-4'"},
        {"local i = ctx:createImage(8, 8, 0, etc1) i:blt(0, 0, halfBlocks, 0, 0, 8, 8, etc1)",
         "Error in Image_blt (arg 4), expected '32 bytes' got 'uint8_t *'"},
        // Layouts with no elements would count vertices at no cost.
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat(), 67108864, 0)",
         "Error in gr::Context::createPrimitive (arg 3), expected 'a gr::VertexFormat with elements' got 'none'"},
        {"ctx:getDynamicPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat(), 3, 0)",
         "Error in gr::Context::getDynamicPrimitive (arg 3), expected 'a gr::VertexFormat with elements' got 'none'"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(error(c.script), c.expected) << c.script;

    // A tight 2 x 2 with a wide pitch, and an ETC1 level with its loader's pitch.
    ASSERT_EQ(run("ctx:clear(0xFF000000) image = ctx:createImage(2, 2, 0, ctx:SurfaceFormat())"
                  " image:blt(0, 0, reds, 64, 0, 2, 2, image:format())"
                  " image:blt(0, 0, reds, 0, 0, 0, 2, image:format()) image:blt(0, 0, reds, 0, 0, 2, 0, image:format())"
                  " image:draw(ctx, 8, 8, 0, 0, 2, 2, 16, 16) ctx:flush()"
                  " compressed = ctx:createImage(8, 8, 0, etc1) compressed:blt(0, 0, blocks, 16, 0, 8, 8, etc1)"),
              "nil");
    // The pitch given was 64, but the rows lie 6 bytes apart in reds. Red here means the rows were
    // read as tightly packed, and that the two empty uploads after it did no harm.
    EXPECT_EQ(pixel(12, 12), kRed);
    gr::Image* image = native<gr::Image>("image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(shadowBytes(image), 12u) << "sides of 0 keep nothing";
    // The whole 8 x 8 ETC1 level: four blocks of 8 bytes.
    EXPECT_EQ(shadowBytes(native<gr::Image>("compressed")), 32u);

    // Every frame's update of a whole image replaces the last one.
    std::vector<uint8_t> frame(64 * 64 * 3, 0);
    // 64 * 64 * 3 = 12288 bytes, one full picture.
    global("frame", frame.data(), static_cast<uint32_t>(frame.size()));
    // Were each upload kept, 600 of them would hold 7372800 bytes. Each one covers the one before
    // completely, so a single copy of 12288 bytes must be left.
    ASSERT_EQ(run("big = ctx:createImage(64, 64, 0, ctx:SurfaceFormat())"
                  " for n = 1, 600 do big:blt(0, 0, frame, 0, 0, 64, 64, big:format()) end"),
              "nil");
    gr::Image* big = native<gr::Image>("big");
    EXPECT_EQ(shadowBytes(big), frame.size());
    // Small updates that overlap without covering one another stay within the image's size,
    // and a lost context comes back with the last pixels each one gave.
    for (size_t i = 0; i < frame.size(); i += 3)
        frame[i] = 255;
    // A block of 2 x 2 green pixels in 12 bytes, despite the name; the loop below sets the middle
    // byte of each pixel.
    std::vector<uint8_t> greenRow(2 * 2 * 3, 0);
    for (size_t i = 1; i < greenRow.size(); i += 3)
        greenRow[i] = 255;
    global("greenRow", greenRow.data(), static_cast<uint32_t>(greenRow.size()));
    // The small uploads step by one pixel, so each overlaps its neighbours but covers none of them
    // fully. There are 63 * 63 = 3969 of 12 bytes, 47628 bytes together. The green block comes
    // last and must win over the red ones beneath it.
    ASSERT_EQ(run("big:blt(0, 0, frame, 0, 0, 64, 64, big:format())"
                  " for y = 0, 62 do for x = 0, 62 do big:blt(x, y, reds, 0, 0, 2, 2, big:format()) end end"
                  " big:blt(40, 40, greenRow, 0, 0, 2, 2, big:format())"),
              "nil");
    // The limit is 24576 bytes, well under the 47628 that the small uploads alone would take if
    // each were kept, so the test fails if the copies merely pile up.
    EXPECT_LE(shadowBytes(big), 2 * frame.size());
    // After this round trip the image's pixels can be right only if they were restored in the
    // order they were given.
    gl().hibernateContext();
    gl().resumeContext();
    ASSERT_EQ(run("ctx:clear(0xFF000000) big:draw(ctx, 0, 0, 0, 0, 64, 64, 64, 64) ctx:flush()"), "nil");
    EXPECT_EQ(pixel(3, 3), kRed);
    // The image is drawn at its own size from the corner, so surface and image pixels match. Green
    // fills 40 and 41 both ways and 42 is red again; a restore in the wrong order would show red
    // at 40.
    EXPECT_EQ(pixel(40, 40), kGreen);
    EXPECT_EQ(pixel(41, 41), kGreen);
    EXPECT_EQ(pixel(42, 42), kRed);
    context->enableTextureShadowing(false);
}

// capture(image) converts the frame into the image's own format and keeps to its size;
// a format the frame cannot be converted into is refused before anything is read.
TEST_F(GrModule, CaptureIntoAnImageKeepsItsFormatAndSize)
{
    using SF = img::SurfaceFormat;
    // One image to capture into, with the bytes its shadow copy should start with.
    struct Target
    {
        SF::SurfaceFormatType type;
        int width, height;
        // The first pixel as it lies in memory. Its length also serves as the bytes per pixel when
        // the second pixel is looked up.
        std::vector<uint8_t> firstPixel;
    };
    // Full red in R5G6B5 is 0xF800, stored low byte first as 00 f8. The sizes differ on purpose: 1
    // x 1 has no second pixel, and 3 x 2 is not square.
    const Target targets[] = {
        {SF::R5G6B5, 2, 2, {0x00, 0xf8}},
        // Held by GL as A8B8G8R8.
        {SF::A8R8G8B8, 2, 2, {0xff, 0x00, 0x00, 0xff}},
        {SF::A8B8G8R8, 1, 1, {0xff, 0x00, 0x00, 0xff}},
        {SF::B8G8R8, 3, 2, {0xff, 0x00, 0x00}},
    };
    context->enableTextureShadowing(true);
    for (const Target& t : targets) {
        SF format(t.type);
        SCOPED_TRACE(format.toString());
        // Bound anew in each round, because the handle borrows a local that ends with the round.
        global("format", &format);
        // The green rectangle starts at x = 1, so column 0 alone stays red. A target of any width
        // above 1 must then begin with red and go on with green, which a frame scaled down to the
        // target's size would not give. Each row of the frame is the same, so the order of rows
        // plays no part. bind_equals shows that the image handed in is the one handed back.
        ASSERT_EQ(run("ctx:clear(0xFFFF0000) ctx:fillRect2D(0xFF00FF00, 1, 0, 63, 64) ctx:flush()"
                      " target = ctx:createImage(" + std::to_string(t.width) + ", " + std::to_string(t.height)
                      + ", 0, format) return bind_equals(ctx:capture(target), target)"),
                  "true");
        gr::Image* target = native<gr::Image>("target");
        ASSERT_NE(target, nullptr);
        const auto& shadows = dynamic_cast<gr::gles2::GL_Texture&>(*target->getTexture()).shadows();
        // The new image had no upload before, so the capture is its one copy. The check has to
        // stop the test, since the next line takes the first element.
        ASSERT_EQ(shadows.size(), 1u);
        const auto& s = *shadows[0];
        EXPECT_EQ(s.format, target->format());
        EXPECT_EQ(s.width, t.width);
        EXPECT_EQ(s.height, t.height);
        const size_t pixelBytes = t.firstPixel.size();
        EXPECT_EQ(std::vector<uint8_t>(s.data.get(), s.data.get() + pixelBytes), t.firstPixel);
        // For the 1 x 1 target the copy ends after one pixel, and reading a second would go past
        // its data.
        if (t.width > 1) {
            // The second pixel is green in every format.
            EXPECT_NE(std::vector<uint8_t>(s.data.get() + pixelBytes, s.data.get() + 2 * pixelBytes),
                      t.firstPixel);
        }
    }
    SF etc1(SF::ETC1_RGB_4BPP);
    global("etc1", &etc1);
    EXPECT_EQ(error("ctx:capture(ctx:createImage(8, 8, 0, etc1))"),
              "gr::Context::capture: the frame cannot be converted into an image of format ETC1_RGB_4BPP");
    context->enableTextureShadowing(false);
}

// Writes the frame to a PNG and has Python decode it, so that an error shared by the engine's own
// writer and reader could not hide.
TEST_F(GrModule, CapturesTheFrame)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("frame.png");
    // The path is pasted between single quotes, here for Lua and below for Python, so it must hold
    // no quote or backslash.
    ASSERT_EQ(
        run("ctx:clear(0xFF000000) ctx:fillRect2D(0xFF00FF00, 0, 0, 16, 8) ctx:flush() ctx:capture('" + path + "')"),
        "nil");
    std::string out;
    // (4, 4) lies inside the 16 x 8 rectangle and (4, 20) below it. An upside-down file would have
    // the green at rows 56 to 63 and give black for the first. Converting to RGB drops the alpha,
    // so that three numbers are printed for each pixel.
    ASSERT_EQ(
        testsupport::runCommand(python() + " -c \"from PIL import Image; i = Image.open('" + path
                                    + "').convert('RGB'); print(i.size, i.getpixel((4, 4)), i.getpixel((4, 20)))\"",
                                &out),
        0);
    EXPECT_EQ(out, "(64, 64) (0, 255, 0) (0, 0, 0)\n");

    // Without an argument the capture comes back as a new image with the size of the surface.
    EXPECT_EQ(run("local i = ctx:capture() return i:width() .. 'x' .. i:height()"), "64x64");
}

// A handle that owns its object lets go of it when Lua collects the handle; a borrowed one must
// not. The test reads the flag in the userdata first and then follows the reference count of one
// image.
TEST_F(GrModule, NewObjectsAreOwnedAndBorrowedOnesAreNot)
{
    lua_State* L = script->L();
    // Calls the chunk directly, because the userdata itself is needed and run() gives back text.
    // The answer is the own flag, or -1 when the script fails or returns something that is not
    // bound. Each way out leaves the stack as it was.
    auto own = [&](const std::string& code) {
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return -1;
        }
        const bind::BindingUserdata* ud = bind::bindUserdata(L, -1);
        const int result = ud ? ud->own : -1;
        lua_pop(L, 1);
        return result;
    };
    // Owning covers new objects and also handles of what another object may drop, such as a
    // primitive's shader. Objects the context keeps for itself, like its batcher, are borrowed. A
    // chained addPosition() is borrowed too, since it hands back the format it was called on.
    const struct
    {
        const char* script;
        int own;
    } cases[] = {
        {"return ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)", 1},
        {"return ctx:createImage(2, 2, 0, ctx:SurfaceFormat())", 1},
        {"return ctx:createImage(2, 2, 0, ctx:SurfaceFormat(), Gr.Context_USAGE_STATIC)", 1},
        {"return ctx:createTexture(2, 2, 0, ctx:SurfaceFormat(), 0)", 1},
        {"return ctx:capture()", 1},
        {"return ctx:capture(nil)", 1},
        {"return ctx:createShader('shaders/gles2/2d-sprite')", 1},
        // Handles of what a script's objects hold, which may let go of them.
        {"return ctx:createImage(2, 2, 0, ctx:SurfaceFormat()):getTexture()", 1},
        {"local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
         " p:setShader(plain) return p:shader()", 1},
        {"local b = Gr.RenderBatcher(ctx) b:render(Gr.RenderBatcher_TYPE_TEX, plain, quad, nil, nil,"
         " ctx:createImage(2, 2, 0, ctx:SurfaceFormat())) return b:getImage()", 1},
        {"return Gr.RenderBatcher(ctx)", 1},
        {"return Gr.VertexFormat()", 1},
        {"return ctx:SurfaceFormat()", 1},
        {"return ctx:getBatcher()", 0},
        {"return ctx:getFovScaleBias()", 0},
        {"return ctx:getDynamicPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)", 0},
        {"return Gr.VertexFormat():addPosition()", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(own(c.script), c.own) << c.script;

    // The userdata holds the one reference: collection frees the new objects.
    const int imagesBefore = context->statistics.imagesCreated;
    // Stored in a global so that the image survives the collection below; the handle there is its
    // one reference.
    ASSERT_EQ(luaL_dostring(L, "made = ctx:createImage(2, 2, 0, ctx:SurfaceFormat())"), 0);
    gr::Image* made = native<gr::Image>("made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(context->statistics.imagesCreated, imagesBefore + 1);
    EXPECT_EQ(made->references(), 1);
    // capture(image) hands the argument back with a reference of its own.
    EXPECT_EQ(own("return ctx:capture(made)"), 1);
    EXPECT_EQ(run("return bind_equals(ctx:capture(made), made)"), "true");
    // One reference from the global and one from each of the two captures above. Their handles are
    // already off the stack but not yet collected, so they still count until collect() runs, which
    // brings the number back to 1.
    EXPECT_EQ(made->references(), 3);
    script->collect();
    EXPECT_EQ(made->references(), 1);
}

// The user part runs last and leaves the stack as luaopen_Gr hands it back: the
// module table on top, the globals below it.
TEST_F(GrModule, UserPartRunsLastOnTheStackAsFound)
{
    lua_State* L = script->L();
    const int top = lua_gettop(L);
    EXPECT_STREQ(luaopen_Gr_luacode, "");
    // A marker value: if it is still on top afterwards, at the same height, the user part has
    // neither pushed nor popped nor changed anything.
    lua_pushinteger(L, 5);
    luaopen_Gr_user(L);
    ASSERT_EQ(lua_gettop(L), top + 1);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    lua_settop(L, top);

    // The return value counts one result although two values are added to the stack, the globals
    // table and above it the module table.
    ASSERT_EQ(luaopen_Gr(L), 1);
    ASSERT_EQ(lua_gettop(L), top + 2);
    lua_getglobal(L, "Gr");
    // With the global Gr pushed on top, the module table is at -2 and the globals table at -3.
    // LUA_GLOBALSINDEX is Lua 5.1's pseudo-index for the latter.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_TRUE(lua_rawequal(L, -3, LUA_GLOBALSINDEX));
    lua_settop(L, top);
    // SetUp had opened the module already, so this shows that opening it a second time leaves it
    // usable.
    EXPECT_EQ(run("return type(Gr.VertexFormat)"), "function");
}

// Sizes follow from the elements: a position of 12 bytes and a diffuse colour of 4 make 16.
// setAlign(32) rounds the sum up to 32, while setAlignEach(8) rounds each element, 12 to 16 and 4
// to 8, which makes 24.
TEST_F(GrModule, VertexFormats)
{
    // Names are looked up differently: toDataFormat knows "V3_32" as 7 but answers 17, the value
    // of DF_SIZE, for "DF_V3_32"; toDataType wants the prefix and answers 12, DT_SIZE, without it.
    // getDataSize with a count rounds up to a multiple of 4, so five elements of 3 bytes give 16.
    // A fifth texture coordinate is not taken, as 4 is the most. Equality looks past the
    // alignment. Format 10 has 16 bytes, and 134217727 of them make 2147483632, the last multiple
    // of 16 that an int holds.
    const Case cases[] = {
        {"local f = Gr.VertexFormat() return f:vertexSize() .. f:textureCoordinates() .. f:align() .. f:alignEach()",
         "0011"},
        {"local f = Gr.VertexFormat() for t = 0, 11 do if f:hasData(t) then return t end end return 'none'", "none"},
        {"local f = Gr.VertexFormat():addPosition():addDiffuse() return f:vertexSize()", "16"},
        {"local f = Gr.VertexFormat():addPosition():addDiffuse() f:setAlign(32) return f:vertexSize()", "32"},
        {"local f = Gr.VertexFormat():addPosition():addDiffuse() f:setAlignEach(8) return f:vertexSize()", "24"},
        {"local f = Gr.VertexFormat() for i = 1, 5 do f:addTextureCoordinate(4) end"
         " return f:textureCoordinates() .. f:getTextureCoordinateFormat(4)",
         "40"},
        {"local f = Gr.VertexFormat() f:setDataFormat(Gr.VertexFormat_DT_TEX1, 4) local n = f:textureCoordinates()"
         " f:addTextureCoordinate(5) return n .. f:getDataFormat(Gr.VertexFormat_DT_TEX0)",
         "05"},
        {"return Gr.VertexFormat():addPosition(7.9):getDataFormat(0)", "7"},
        {"local f = Gr.VertexFormat():addNormal() return tostring(f:hasData(Gr.VertexFormat_DT_NORMAL)) .. "
         "f:getDataFormat(4)",
         "true7"},
        {"local a, b = Gr.VertexFormat():addPosition(), Gr.VertexFormat():addPosition() b:setAlign(16) return a == b",
         "true"},
        {"return Gr.VertexFormat():addPosition() == Gr.VertexFormat():addNormal()", "false"},
        {"local f = Gr.VertexFormat() local g = f:addTangent() g:addSpecular() return bind_equals(f, g) and "
         "f:getDataFormat(Gr.VertexFormat_DT_SPECULAR)",
         "12"},
        {"local f = Gr.VertexFormat():addWeights(4, 12) return f:getDataFormat(2) .. f:getDataFormat(3)", "412"},
        {"return Gr.VertexFormat_toDataFormat('V3_32') .. Gr.VertexFormat_toDataFormat('DF_V3_32')", "717"},
        {"return Gr.VertexFormat_toDataType('DT_NORMAL') .. Gr.VertexFormat_toDataType('NORMAL')", "412"},
        {"return Gr.VertexFormat_getDataSize(9, 5) .. Gr.VertexFormat_getDataSize(3, 1) .. "
         "Gr.VertexFormat_getDataSizeAligned(9, 4) .. Gr.VertexFormat_getDataSize(17)",
         "16440"},
        {"return Gr.VertexFormat_getDataSize(-1)",
         "error: Error in VertexFormat_getDataSize (arg 1), expected 'gr::VertexFormat::DataFormat' got '-1'"},
        // The largest that an int holds.
        {"return Gr.VertexFormat_getDataSize(10, 134217727) .. ',' .. Gr.VertexFormat_getDataSizeAligned(10, 2^30) .. "
         "',' .. Gr.VertexFormat_getDataSize(3, 0)",
         "2147483632,1073741824,0"},
        {"local f = Gr.VertexFormat():addPosition() f:setAlign(128) f:setAlignEach(1) return f:vertexSize() .. f:align()",
         "128128"},
        {"return Gr.VertexFormat_toString(7) .. Gr.VertexFormat_toString(0) .. Gr.VertexFormat_toString(5)",
         "V3_32NONEV2_16"},
        {"return Gr.VertexFormat_toString(Gr.VertexFormat():addPosition())",
         gr::VertexFormat().addPosition(gr::VertexFormat::DF_V3_32).toString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;

    // The tables of formats, as data.
    const int dims[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 2, 3, 4, 0};
    // Bytes of one element, without rounding: V3_8 is 3 here. V4_5 packs its four parts into 2
    // bytes, so the size is not always parts times width.
    const int sizes[] = {0, 4, 2, 1, 8, 4, 2, 12, 6, 3, 16, 8, 4, 2, 4, 6, 8, 0};
    // The position in the list is the format's number, and the three lists run in step: entry 7 is
    // V3_32 with 3 parts and 12 bytes.
    const char* const names[] = {"NONE", "S_32",  "S_16",  "S_8",  "V2_32", "V2_16",  "V2_8",   "V3_32",  "V3_16",
                                 "V3_8", "V4_32", "V4_16", "V4_8", "V4_5",  "V2_16F", "V3_16F", "V4_16F", "SIZE"};
    // Runs to 17 inclusive, so that the end marker SIZE is checked as well; it has 0 parts and 0
    // bytes.
    for (int f = 0; f <= 17; ++f) {
        const std::string n = std::to_string(f);
        EXPECT_EQ(run("return Gr.VertexFormat_DF_" + std::string(names[f])), n);
        EXPECT_EQ(run("return Gr.VertexFormat_getDataDim(" + n + ") .. ',' .. Gr.VertexFormat_getDataSize(" + n + ")"),
                  std::to_string(dims[f]) + "," + std::to_string(sizes[f]));
    }
}

// Scripts may carry these numbers as plain literals, as several tests here do, so each listed
// value is pinned and the total is counted.
TEST_F(GrModule, ConstantsHoldTheirValues)
{
    const Case cases[] = {
        {"VertexFormat_MAX_TEXCOORDS", "4"},
        {"VertexFormat_DT_POSITION", "0"},
        {"VertexFormat_DT_TANGENT", "11"},
        {"VertexFormat_DT_SIZE", "12"},
        {"ContextObject_CLASSID_IMAGE", "4"},
        {"ContextObject_CLASSID_COUNT", "5"},
        {"ContextObject_LOCK_READWRITE_VERTEXONLY", "7"},
        {"ContextObject_LOCK_VERTEXONLY_FLAG", "4"},
        {"Primitive_PRIM_SPRITE", "6"},
        {"Primitive_PRIM_INVALID", "7"},
        {"Primitive_MAX_BONES", "255"},
        {"RenderBatcher_TYPE_TEX", "2"},
        {"Context_PLATFORM_XNA", "5"},
        {"Context_PLATFORM_COUNT", "6"},
        {"Context_FILTER_LINEAR", "2"},
        {"Context_USAGE_RENDERTARGET_NO_ROTATE", "16"},
        {"Context_ORIENTATION_270", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("return Gr.") + c.script), c.expected) << c.script;
    // Constants are ordinary fields of the module table, so a script can overwrite them. The
    // change stays in this test's script state, and the field still holds a number for the count
    // that follows.
    EXPECT_EQ(run("Gr.VertexFormat_DF_V4_8 = 3 return Gr.VertexFormat_DF_V4_8"), "3");
    // Counts the number fields in the module table itself. Binding one more constant, or dropping
    // one, changes the 77.
    EXPECT_EQ(run("local n = 0 for k, v in pairs(Gr) do if type(v) == 'number' then n = n + 1 end end return n"), "77");
    // Static functions appear under a flat name, class and function joined by an underscore, next
    // to the constructors, which go by the class name alone.
    const char* const functions[] = {"VertexFormat_getDataDim",
                                     "VertexFormat_getDataSizeAligned",
                                     "VertexFormat_getDataSize",
                                     "VertexFormat_getData",
                                     "VertexFormat_setData",
                                     "VertexFormat_copyData",
                                     "VertexFormat_getBound",
                                     "VertexFormat_toString",
                                     "VertexFormat_toDataFormat",
                                     "VertexFormat_toDataType",
                                     "ContextObject_isVertexOnlyLock",
                                     "Context_getString",
                                     "Context_getDescription",
                                     "ContextObject",
                                     "RenderBatcher",
                                     "VertexFormat",
                                     "string",
                                     "FloatVector",
                                     "IntVector"};
    for (const char* f : functions)
        EXPECT_EQ(run(std::string("return type(Gr.") + f + ")"), "function") << f;
}

// The texts are compared whole, so changed wording, a renamed type or a different order of the
// prototypes fails here.
TEST_F(GrModule, Errors)
{
    // When no overload fits, the message names the flat function and then lists the candidates,
    // one on each line, in a fixed order. These two pieces are joined around the name.
    const std::string overload = "Wrong arguments for overloaded function '";
    const std::string prototypes = "'\n  Possible C/C++ prototypes are:\n";
    // A method's own object counts as argument 1, so in ctx:enableTextureShadowing(1) the wrong
    // value is argument 2, and ctx:width(1) got 2 arguments. Static functions count from their
    // first real argument. In the range cases, positions 1 to 3 of a three-vertex primitive fail
    // because 1 + 3 is above 3, and 134217728 elements of 16 bytes are 2^31, one more than an int
    // holds. Format 16 exists as a constant, but a layout takes 0 to 15.
    const Case cases[] = {
        {"ctx:drawLine2D(1, {}, 2, 3)", overload + "Context_drawLine2D" + prototypes
                                            + "    gr::Context::drawLine2D(unsigned int,int,int,int,int,int)\n"
                                              "    gr::Context::drawLine2D(unsigned int,int,int,int,int)\n"
                                              "    gr::Context::drawLine2D(unsigned int,int *,int,int)\n"
                                              "    gr::Context::drawLine2D(unsigned int,int *,int)\n"},
        {"ctx:capture(1, 2, 3, 4)", overload + "Context_capture" + prototypes
                                        + "    gr::Context::capture(std::string const &)\n"
                                          "    gr::Context::capture(io::OutputStream &,io::FileFormat)\n"
                                          "    gr::Context::capture(gr::Image *)\n"
                                          "    gr::Context::capture()\n"},
        {"local i = ctx:createImage(2, 2, 0, ctx:SurfaceFormat()) i:draw(ctx, 1, 2, 3, 4, 5, 6, 7)",
         overload + "Image_draw" + prototypes
             + "    gr::Image::draw(gr::Context *,float,float,int,int,int,int,float,float)\n"
               "    gr::Image::draw(gr::Context *,float,float,float,float,math::float2 const *)\n"
               "    gr::Image::draw(gr::Context *,math::float3 const *,math::float2 const *,gr::Shader *)\n"
               "    gr::Image::draw(gr::Context *,math::float3 const *,math::float2 const *,math::float4 const "
               "*,gr::Shader *)\n"},
        {"Gr.VertexFormat_toString(true)", overload + "VertexFormat_toString" + prototypes
                                               + "    gr::VertexFormat::toString() const\n"
                                                 "    gr::VertexFormat::toString(gr::VertexFormat::DataFormat)\n"
                                                 "    gr::VertexFormat::toString(gr::VertexFormat::DataType)\n"},
        {"ctx:clear(1, 1)",
         overload + "Context_clear" + prototypes
             + "    gr::Context::clear(unsigned int,bool,bool,bool)\n    gr::Context::clear(unsigned int,bool,bool)\n"
               "    gr::Context::clear(unsigned int,bool)\n    gr::Context::clear(unsigned int)\n"
               "    gr::Context::clear()\n"},
        {"ctx:createPrimitive(0, nil, 3, 0)",
         overload + "Context_createPrimitive" + prototypes
             + "    gr::Context::createPrimitive(gr::Primitive::PrimType,gr::VertexFormat const "
               "&,int,int,gr::Context::UsageFlags)\n"
               "    gr::Context::createPrimitive(gr::Primitive::PrimType,gr::VertexFormat const &,int,int)\n"},
        {"Gr.VertexFormat():addPosition('x')", overload + "VertexFormat_addPosition" + prototypes
                                                   + "    gr::VertexFormat::addPosition(gr::VertexFormat::DataFormat)\n"
                                                     "    gr::VertexFormat::addPosition()\n"},
        {"ctx:clear(-1)", "number must not be negative"},
        {"ctx:fillRect2D(-1, 0, 0, 1, 1)", "number must not be negative"},
        {"ctx:width(1)", "Error in gr::Context::width expected 1..1 args, got 2"},
        {"ctx:getDynamicPrimitive(1, 2, 3)", "Error in gr::Context::getDynamicPrimitive expected 5..5 args, got 4"},
        {"ctx:enableTextureShadowing(1)",
         "Error in gr::Context::enableTextureShadowing (arg 2), expected 'bool' got 'number'"},
        {"ctx:getBatcher():render(0, 1, nil, nil, nil, nil)",
         "Error in gr::RenderBatcher::render (arg 3), expected 'gr::Shader *' got 'number'"},
        {"ctx.getBatcher(Gr.VertexFormat())",
         "Error in Context_getBatcher (arg 1), expected 'gr::Context *' got 'gr::VertexFormat *'"},
        {"Gr.RenderBatcher(Gr.VertexFormat())",
         "Error in new_RenderBatcher (arg 1), expected 'gr::Context *' got 'gr::VertexFormat *'"},
        {"Gr.Context_getString('x')", "Error in gr::Context::getString (arg 1), expected 'gr::Context::PlatformType' "
                                      "got 'string'"},
        {"ctx:setViewport(nil)", "Error in gr::Context::setViewport (arg 2), expected 'gr::Rect const &' got 'nil'"},
        {"ctx:createCubeTexture('a.png')", "Cube textures not supported"},
        {"Gr.VertexFormat_toDataFormat(nil)",
         "Error in VertexFormat_toDataFormat (arg 1), expected 'char const *' got 'nil'"},
        {"ctx:createImage(2, 2, 0, ctx:SurfaceFormat()):getData(nil, nil)",
         "Texture readback is not supported by OpenGL ES"},
        {"Gr.VertexFormat(1)", "Error in gr::VertexFormat::VertexFormat expected 0..0 args, got 1"},
        {"Gr.VertexFormat():setDataFormat(1)", "Error in gr::VertexFormat::setDataFormat expected 3..3 args, got 2"},
        {"Gr.VertexFormat():addWeights('x', 1)",
         "Error in gr::VertexFormat::addWeights (arg 2), expected 'gr::VertexFormat::DataFormat' got 'string'"},
        {"Gr.VertexFormat().hasData(ctx, 0)",
         "Error in VertexFormat_hasData (arg 1), expected 'gr::VertexFormat *' got 'gr::Context *'"},
        {"Gr.VertexFormat():__eq(1)",
         "Error in gr::VertexFormat::operator == (arg 2), expected 'gr::VertexFormat const &' got 'number'"},
        {"Gr.ContextObject()", "Error in gr::ContextObject::ContextObject expected 1..1 args, got 0"},
        {"Gr.ContextObject_isVertexOnlyLock(true)",
         "Error in gr::ContextObject::isVertexOnlyLock (arg 1), expected 'gr::ContextObject::LockType' got 'boolean'"},
        {"local p = ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0) "
         "p.boundMin(ctx:createImage(2, 2, 0, ctx:SurfaceFormat()))",
         "Error in Primitive_boundMin (arg 1), expected 'gr::Primitive *' got 'gr::Image *'"},
        {"Gr.ContextObject(4).classId(1)",
         "Error in gr::ContextObject::classId (arg 1), expected 'gr::ContextObject const *' got 'number'"},
        {"local p = ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0) "
         "ctx:createImage(2, 2, 0, ctx:SurfaceFormat()).width(p)",
         "Error in Image_width (arg 1), expected 'gr::Image *' got 'gr::Primitive *'"},
        {"Gr.VertexFormat_getData(7, 'x', nil)",
         "Error in gr::VertexFormat::getData (arg 2), expected 'void const *' got 'string'"},
        // Codes the layout cannot hold, and arrays shorter than what is read.
        {"Gr.VertexFormat():addPosition(Gr.VertexFormat_DF_V4_16F)",
         "Error in gr::VertexFormat::addPosition (arg 2), expected 'gr::VertexFormat::DataFormat 0..15' got '16'"},
        {"Gr.VertexFormat():setDataFormat(12, 1)",
         "Error in gr::VertexFormat::setDataFormat (arg 2), expected 'gr::VertexFormat::DataType 0..11' got '12'"},
        {"Gr.VertexFormat():setDataFormat(0, -1)",
         "Error in gr::VertexFormat::setDataFormat (arg 3), expected 'gr::VertexFormat::DataFormat 0..15' got '-1'"},
        {"Gr.VertexFormat():hasData(-1)",
         "Error in gr::VertexFormat::hasData (arg 2), expected 'gr::VertexFormat::DataType 0..11' got '-1'"},
        {"ctx:getBatcher():render(1, plain, Math.float3(), nil, nil, nil)",
         "Error in RenderBatcher_render (arg 4), expected '4 x math::float3' got 'math::float3 *'"},
        {"ctx:getBatcher():render(0, plain, quad, nil, Math.float4(), nil)",
         "Error in RenderBatcher_render (arg 6), expected '2 x math::float4' got 'math::float4 *'"},
        // A number outside an enumeration is no value of it.
        {"ctx:getBatcher():render(7, plain, quad, nil, nil, nil)",
         "Error in RenderBatcher_render (arg 2), expected 'gr::RenderBatcher::Type' got '7'"},
        {"ctx:createPrimitive(8, Gr.VertexFormat():addPosition(), 3, 0)",
         "Error in Context_createPrimitive (arg 2), expected 'gr::Primitive::PrimType' got '8'"},
        {"ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0, 1)",
         "Error in Context_createPrimitive (arg 6), expected 'gr::Context::UsageFlags' got '1'"},
        {"local p = ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0) p:setVertexPositions(0, "
         "Math.float4(), 2)",
         "Error in Primitive_setVertexPositions (arg 3), expected '2 x math::float4' got 'math::float4 *'"},
        {"local p = ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0) p:setVertexPositions(1, triangle, "
         "3)",
         "Error in Primitive_setVertexPositions (arg 2), expected 'first plus count within the elements' got '3'"},
        {"local p = ctx:createPrimitive(3, Gr.VertexFormat():addPosition(), 3, 0) p:getVertexPositions(0, nil, 1)",
         "Error in Primitive_getVertexPositions (arg 3), expected 'math::float4 *' got 'nil'"},
        {"local i = ctx:createImage(2, 2, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 6, 0, 2, 3, i:format())",
         "Error in Image_blt (arg 4), expected '18 bytes' got 'uint8_t *'"},
        // Sizes an int cannot hold, and alignments the layout cannot keep or mask with.
        {"Gr.VertexFormat_getDataSize(10, 134217728)",
         "Error in gr::VertexFormat::getDataSize (arg 2), expected 'int 0 to 134217727' got '134217728'"},
        {"Gr.VertexFormat_getDataSize(10, -1)",
         "Error in gr::VertexFormat::getDataSize (arg 2), expected 'int 0 to 134217727' got '-1'"},
        {"Gr.VertexFormat_getDataSizeAligned(10, 2147483647)",
         "Error in gr::VertexFormat::getDataSizeAligned (arg 2), expected 'a power of two from 1 to 1073741824' got "
         "'2147483647'"},
        {"Gr.VertexFormat_getDataSizeAligned(10, 0)",
         "Error in gr::VertexFormat::getDataSizeAligned (arg 2), expected 'a power of two from 1 to 1073741824' got "
         "'0'"},
        {"Gr.VertexFormat():setAlign(256)",
         "Error in gr::VertexFormat::setAlign (arg 2), expected 'a power of two from 1 to 128' got '256'"},
        {"Gr.VertexFormat():setAlign(3)",
         "Error in gr::VertexFormat::setAlign (arg 2), expected 'a power of two from 1 to 128' got '3'"},
        {"Gr.VertexFormat():setAlignEach(-4)",
         "Error in gr::VertexFormat::setAlignEach (arg 2), expected 'a power of two from 1 to 128' got '-4'"},
    };
    // error() gives the bare message, without the "error: " that run() puts before it.
    for (const Case& c : cases)
        EXPECT_EQ(error(c.script), c.expected) << c.script;
}

// Counts and sizes that no buffer or texture can hold are refused, naming the argument,
// before anything is made or copied; the largest ones that fit still work.
TEST_F(GrModule, CountsAndSizesNoResourceHolds)
{
    // Pasted into the scripts below. Such a vertex takes 12 bytes, which is what the limits are
    // worked out from.
    const std::string position = "Gr.VertexFormat():addPosition()";
    // 64 MiB of 12-byte positions; 16-bit indices reach 65536 vertices.
    const std::string budget = "5592405";
    // Owns both texts, since many are joined at run time from the position and budget strings.
    struct Text
    {
        std::string script, expected;
    };
    // 5592406 vertices of 12 bytes are 67108872 bytes, 8 above 64 MiB, so 5592405 is the limit.
    // With indices it drops to 65536, which is why 65537 fails as soon as 3 indices are asked for.
    // The level argument is bounded by how often the larger side can be halved: 4 to 2 to 1 allows
    // 2, and a side of 2 allows 1.
    const Text refused[] = {
        {"Gr.VertexFormat_copyData(triangle, 16, Gr.VertexFormat_DF_V4_32, greens, 16, Gr.VertexFormat_DF_V4_32, -5)",
         "Error in gr::VertexFormat::copyData (arg 7), expected 'int 0 or above' got '-5'"},
        {"Gr.VertexFormat_copyData(triangle, 16, 10, greens, 16, 10, Math.float4(1, 1, 1, 1), Math.float4(), -1)",
         "Error in gr::VertexFormat::copyData (arg 9), expected 'int 0 or above' got '-1'"},
        {"ctx:createImage(4, 4, 40, ctx:SurfaceFormat())",
         "Error in gr::Context::createImage (arg 4), expected 'int 0 to 2' got '40'"},
        {"ctx:createImage(4, 4, -1, ctx:SurfaceFormat())",
         "Error in gr::Context::createImage (arg 4), expected 'int 0 to 2' got '-1'"},
        {"ctx:createImage(4, 4, 3, ctx:SurfaceFormat(), Gr.Context_USAGE_DEFAULT)",
         "Error in gr::Context::createImage (arg 4), expected 'int 0 to 2' got '3'"},
        {"ctx:createImage(-4, -4, 0, ctx:SurfaceFormat())",
         "Error in gr::Context::createImage (arg 2), expected 'int 1 or above' got '-4'"},
        {"ctx:createImage(4, 0, 0, ctx:SurfaceFormat())",
         "Error in gr::Context::createImage (arg 3), expected 'int 1 or above' got '0'"},
        {"ctx:createTexture(2, 2, 2147483647, ctx:SurfaceFormat(), 0)",
         "Error in gr::Context::createTexture (arg 4), expected 'int 0 to 1' got '2147483647'"},
        {"ctx:createTexture(0, 2, 0, ctx:SurfaceFormat(), 0)",
         "Error in gr::Context::createTexture (arg 2), expected 'int 1 or above' got '0'"},
        {"ctx:getDynamicPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 2147483647, 0)",
         "Error in gr::Context::getDynamicPrimitive (arg 4), expected 'int 0 to " + budget + "' got '2147483647'"},
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 2147483647, 0)",
         "Error in gr::Context::createPrimitive (arg 4), expected 'int 0 to " + budget + "' got '2147483647'"},
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 5592406, 0, Gr.Context_USAGE_STATIC)",
         "Error in gr::Context::createPrimitive (arg 4), expected 'int 0 to " + budget + "' got '5592406'"},
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", -3, 0)",
         "Error in gr::Context::createPrimitive (arg 4), expected 'int 0 to " + budget + "' got '-3'"},
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 65537, 3)",
         "Error in gr::Context::createPrimitive (arg 4), expected 'int 0 to 65536' got '65537'"},
        {"ctx:getDynamicPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 3, -1)",
         "Error in gr::Context::getDynamicPrimitive (arg 5), expected 'int 0 to 65535' got '-1'"},
        {"ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 3, 65536)",
         "Error in gr::Context::createPrimitive (arg 5), expected 'int 0 to 65535' got '65536'"},
    };
    // A copy, not a reference, so that the counters can be compared after the refused calls.
    const gr::Context::Statistics before = context->statistics;
    for (const Text& c : refused)
        EXPECT_EQ(error(c.script), c.expected) << c.script;
    EXPECT_EQ(context->statistics.imagesCreated, before.imagesCreated) << "nothing was made";
    EXPECT_EQ(context->statistics.texturesCreated, before.texturesCreated);
    // The refused copies had triangle as their target and greens as their source. A copied element
    // would have put 0 here.
    EXPECT_EQ(triangle[0].x, -1.f) << "nothing was copied";

    // The other side of each limit: 5 x 3 still halves twice, 65536 vertices go with 65535
    // indices, and a count of 0 is allowed both for vertices and for copying.
    const Text accepted[] = {
        {"local i = ctx:createImage(5, 3, 2, ctx:SurfaceFormat()) return i:width() .. 'x' .. i:height()", "5x3"},
        {"return ctx:createImage(1, 1, 0, ctx:SurfaceFormat()):width()", "1"},
        {"return ctx:getDynamicPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 65536, 65535):vertices()", "65536"},
        {"return ctx:createPrimitive(Gr.Primitive_PRIM_TRI, " + position + ", 0, 0):vertices()", "0"},
        {"Gr.VertexFormat_copyData(triangle, 16, 10, greens, 16, 10, 0) return 'copied none'", "copied none"},
    };
    for (const Text& c : accepted)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

} // namespace
