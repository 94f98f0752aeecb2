/*
 * Covers primitives from filling to drawing: which usage they get, when their data goes to GL,
 * which draw call results and how dynamic ones are pooled and streamed. Static primitives send
 * their buffers when a write lock is released, dynamic ones stream their vertices at each draw
 * through a buffer the context owns. Most checks count recorded GL calls, so where a CallRecorder
 * is created decides what is counted. Two helpers fill the left half of the screen and draw with
 * the built-in shader, which lets a test compare pixels as well.
 */
#include "GlContextTest.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Primitive.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "support/gl/GlCalls.h"

#include <cstring>

using gr::Primitive;
using gr::VertexFormat;
using gr::gles2::GL_Primitive;
using testgl::Call;
using testgl::CallRecorder;
using testgl::Rgba;

namespace glctxtest {
namespace {

using GL_PrimitiveTest = GlContextTest;

// Two vertex streams: a position of three floats, 12 bytes, and a colour of four bytes. The upload
// counts and stream sizes expected below follow from this.
const VertexFormat kColoured = VertexFormat().addPosition(VertexFormat::DF_V3_32).addDiffuse(VertexFormat::DF_V4_8);

// Draws p with the built-in vertex-colour shader in clip space.
void drawWithPlainShader(gr::gles2::GL_Context& gl, Primitive* p)
{
    // The shader is attached to p before its parameters are set, and render() runs between
    // beginPass() and endPass(), so that the pass's program and state are in force when the draw
    // call goes out.
    gr::Shader* s = gl.getPlainShader();
    p->setShader(s);
    // With the identity matrix the vertex positions are taken as clip space directly.
    s->setMatrix(gr::Shader::TOTALTM, math::float4x4(1.f));
    s->setFloat("COLOR_SATURATION", 1.f);
    s->setFloat("ALPHA_FACTOR", 1.f);
    const int passes = s->begin();
    for (int i = 0; i < passes; ++i) {
        s->beginPass(i);
        p->render();
        s->endPass();
    }
    s->end();
}

// The left half of the screen as two indexed triangles, in one colour.
void fillLeftHalf(Primitive* p, const math::float4& color)
{
    // x from -1 to 0 is the left half, y from -1 to 1 the full height.
    const math::float4 positions[4] = {{-1, 1, 0, 1}, {0, 1, 0, 1}, {-1, -1, 0, 1}, {0, -1, 0, 1}};
    const math::float4 colors[4] = {color, color, color, color};
    // Both triangles run clockwise, which the context takes as front-facing; in the other order
    // they would be culled.
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    // Held until the function returns. Releasing this write lock is what uploads a static
    // primitive, so a caller who wants to count uploads must start recording before calling.
    gr::ContextObject::Lock lock(p, gr::ContextObject::LOCK_WRITE);
    p->setVertexPositions(0, positions, 4);
    p->setVertexDiffuseColors(0, colors, 4);
    p->setIndices(0, indices, 6);
}

TEST_F(GL_PrimitiveTest, ClientArraysAndBufferObjectsDrawTheSamePixels)
{
    struct Case
    {
        const char* name;
        const char* extensions;
        gr::Context::UsageFlags usage;
        int expectedUsage;
        size_t uploads;
    };
    // A static primitive makes three uploads: the indices, the positions and the colours. Either
    // name of the buffer extension will do; with neither listed, the static request falls back to
    // dynamic usage and nothing is uploaded on unlock.
    const Case cases[] = {
        {"client arrays", "GL_OES_vertex_buffer_object", gr::Context::USAGE_DYNAMIC, gr::Context::USAGE_DYNAMIC, 0},
        {"buffers", "GL_OES_vertex_buffer_object", gr::Context::USAGE_STATIC, gr::Context::USAGE_STATIC, 3},
        {"ARB buffers", "GL_ARB_vertex_buffer_object", gr::Context::USAGE_STATIC, gr::Context::USAGE_STATIC, 3},
        {"no extension", "GL_OES_texture_npot", gr::Context::USAGE_STATIC, gr::Context::USAGE_DYNAMIC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the previous case's green, which would otherwise let a case that draws nothing
        // pass.
        context->clear(0xff000000, true, false, false);
        // Must be in place before the primitive is created, since the usage is settled there.
        testgl::ExtensionOverride extensions(c.extensions);
        lang::Ptr<Primitive> p = context->createPrimitive(Primitive::PRIM_TRI, kColoured, 4, 6, c.usage);
        EXPECT_EQ(static_cast<GL_Primitive*>(p.ptr())->usage(), c.expectedUsage);
        CallRecorder calls;
        fillLeftHalf(p.ptr(), {0, 255, 0, 255});
        // Read before the draw, so that it counts only what releasing the lock in fillLeftHalf()
        // sent.
        EXPECT_EQ(calls.count("glBufferData"), c.uploads);
        drawWithPlainShader(gl(), p.ptr());
        EXPECT_EQ(pixel(10, 10), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(pixel(40, 10), (Rgba{0, 0, 0, 255}));
    }
}

TEST_F(GL_PrimitiveTest, UploadsOnlyAfterWriteLocks)
{
    testgl::ExtensionOverride extensions("GL_OES_vertex_buffer_object");
    lang::Ptr<Primitive> p = context->createPrimitive(Primitive::PRIM_TRI, kColoured, 4, 6, gr::Context::USAGE_STATIC);
    struct Case
    {
        gr::ContextObject::LockType lock;
        size_t elementUploads, vertexUploads;
    };
    // A read lock sends nothing, a vertex-only lock the two vertex streams, and a full write lock
    // the indices as well.
    for (const Case& c : {Case{gr::ContextObject::LOCK_READ, 0, 0}, Case{gr::ContextObject::LOCK_WRITE_VERTEXONLY, 0, 2},
                          Case{gr::ContextObject::LOCK_READWRITE, 1, 2}}) {
        SCOPED_TRACE(c.lock);
        CallRecorder calls;
        { gr::ContextObject::Lock lock(p.ptr(), c.lock); }
        size_t element = 0, vertex = 0;
        // The first argument of glBufferData is the target, which tells index uploads from vertex
        // uploads.
        for (const Call& call : calls.calls("glBufferData"))
            (call.args[0] == GL_ELEMENT_ARRAY_BUFFER ? element : vertex) += 1;
        EXPECT_EQ(element, c.elementUploads);
        EXPECT_EQ(vertex, c.vertexUploads);
        // The lock must be gone once its scope has ended, whatever its type.
        EXPECT_EQ(p->locked(), gr::ContextObject::LOCK_NONE);
    }
}

TEST_F(GL_PrimitiveTest, DrawsTheRangesAndCountsThem)
{
    struct Case
    {
        const char* name;
        Primitive::PrimType type;
        int vertices, indices, indexBegin;
        Call draw;
        int triangles;
        // Range ends set by the caller; -1 leaves them at the whole primitive.
        int vertexEnd = -1, indexEnd = -1, vertexBegin = 0;
    };
    // Triangles follow from the count and the type: 7 vertices make 7 / 3 = 2 triangles, though GL
    // is still passed all 7; a strip of 5 makes 5 - 2 = 3, a fan of 4 makes 2, and lines and
    // points none. With 6 indices and a start of 3, three are left for one triangle. A start of 9
    // is past the end, so the draw call goes out with a count of 0.
    const Case cases[] = {
        {"indexed range", Primitive::PRIM_TRI, 4, 6, 3, {"glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT}}, 1},
        {"strip", Primitive::PRIM_TRISTRIP, 5, 0, 0, {"glDrawArrays", {GL_TRIANGLE_STRIP, 0, 5}}, 3},
        {"line", Primitive::PRIM_LINE, 2, 0, 0, {"glDrawArrays", {GL_LINES, 0, 2}}, 0},
        {"triangles", Primitive::PRIM_TRI, 7, 0, 0, {"glDrawArrays", {GL_TRIANGLES, 0, 7}}, 2},
        {"fan", Primitive::PRIM_TRIFAN, 4, 0, 0, {"glDrawArrays", {GL_TRIANGLE_FAN, 0, 4}}, 2},
        // One point is no triangle, not minus one.
        {"point", Primitive::PRIM_POINT, 1, 0, 0, {"glDrawArrays", {GL_POINTS, 0, 1}}, 0},
        // Ranges past what the primitive holds draw what it holds.
        {"vertex range past the end", Primitive::PRIM_TRI, 3, 0, 0, {"glDrawArrays", {GL_TRIANGLES, 0, 3}}, 1, 1000},
        {"vertex range before the start", Primitive::PRIM_TRI, 3, 0, 0, {"glDrawArrays", {GL_TRIANGLES, 0, 3}}, 1,
         -1, -1, -5},
        {"index range past the end", Primitive::PRIM_TRI, 4, 6, 0,
         {"glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}}, 2, -1, 600},
        {"index range starting past the end", Primitive::PRIM_TRI, 4, 6, 9,
         {"glDrawElements", {GL_TRIANGLES, 0, GL_UNSIGNED_SHORT}}, 0, -1, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<Primitive> p =
            context->createPrimitive(c.type, kColoured, c.vertices, c.indices, gr::Context::USAGE_DYNAMIC);
        // The begins may lie outside the primitive, as 9 and -5 do; they are brought into range
        // when drawing, not refused here.
        p->setIndexRangeBegin(c.indexBegin);
        p->setVertexRangeBegin(c.vertexBegin);
        if (c.vertexEnd >= 0)
            p->setVertexRangeEnd(c.vertexEnd);
        if (c.indexEnd >= 0)
            p->setIndexRangeEnd(c.indexEnd);
        // Cleared just before the draw, so the totals checked below belong to this case alone.
        context->statistics.reset();
        CallRecorder calls;
        drawWithPlainShader(gl(), p.ptr());
        const auto draws = calls.calls(c.draw.name);
        // Stops here if the expected kind of draw call was not made, before draws[0] is read.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0], c.draw);
        EXPECT_EQ(context->statistics.trianglesDrawn, c.triangles);
        // Indexed draws count the primitive's vertices too, not its indices: the first case
        // expects 4 although 3 indices are drawn.
        EXPECT_EQ(context->statistics.verticesDrawn, c.vertices);
        EXPECT_EQ(context->statistics.drawCalls, 1);
    }
}

TEST_F(GL_PrimitiveTest, BindsOnlyTheProgramsAttributesWithTheirTypes)
{
    lang::Ptr<gr::gles2::GL_Shader_Platform> program = new gr::gles2::GL_Shader_Platform();
    // The + 1 takes in the terminating NUL, which the compile functions expect as part of the
    // source.
    auto source = [](const char* text) { return std::vector<char>(text, text + std::strlen(text) + 1); };
    const GLuint vs = gr::gles2::GL_Shader_Platform::compileVertexShader(
        source("attribute vec4 DT_POSITION; attribute vec3 DT_NORMAL; attribute vec4 DT_DIFFUSE;\n"
               "varying vec4 c; void main() { c = DT_DIFFUSE + vec4(DT_NORMAL, 0.0); gl_Position = DT_POSITION; }"),
        "t.vsh");
    const GLuint fs = gr::gles2::GL_Shader_Platform::compilePixelShader(
        source("precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }"), "t.fsh");
    program->createShaderProgram(vs, fs);
    // GL assigns the locations at link time, so they are looked up rather than assumed.
    const GLint position = program->attributeLocation(VertexFormat::DT_POSITION);
    const GLint normal = program->attributeLocation(VertexFormat::DT_NORMAL);
    const GLint diffuse = program->attributeLocation(VertexFormat::DT_DIFFUSE);

    // One element more than the program reads: the texture coordinate has no matching attribute
    // and must not be bound.
    const VertexFormat format = VertexFormat()
                                    .addPosition(VertexFormat::DF_V3_16)
                                    .addNormal(VertexFormat::DF_V3_8)
                                    .addDiffuse(VertexFormat::DF_V4_8)
                                    .addTextureCoordinate(VertexFormat::DF_V2_32);
    lang::Ptr<Primitive> p = context->createPrimitive(Primitive::PRIM_TRI, format, 3, 0, gr::Context::USAGE_DYNAMIC);
    // No shader is set on p. The program is made current by hand and begun directly, so render()
    // has only the program's own attributes to go by.
    glUseProgram(program->getProgramObject());
    program->begin();
    CallRecorder calls;
    p->render();
    program->end();

    std::vector<std::vector<double>> pointers;
    for (Call call : calls.calls("glVertexAttribPointer")) {
        // Stride and pointer are cut off, since they depend on how the data is laid out and not on
        // the attribute's type.
        call.args.resize(4); // location, size, type, normalised
        pointers.push_back(call.args);
    }
    // Positions are passed as plain shorts, while the byte normals and colours are normalised, so
    // that a colour byte of 255 reaches the shader as 1.0.
    EXPECT_EQ(pointers, (std::vector<std::vector<double>>{{double(position), 3, GL_SHORT, 0},
                                                          {double(normal), 3, GL_BYTE, 1},
                                                          {double(diffuse), 4, GL_UNSIGNED_BYTE, 1}}));
    EXPECT_EQ(calls.count("glEnableVertexAttribArray"), 3u);
    // As many disabled as enabled: an array left on would be read by later draws that have no data
    // for it.
    EXPECT_EQ(calls.count("glDisableVertexAttribArray"), 3u);
    EXPECT_EQ(GL_Primitive::attributeType(VertexFormat::DT_POSITION, VertexFormat::DF_V4_5), 0u);
    EXPECT_EQ(GL_Primitive::attributeType(VertexFormat::DT_TEX0, VertexFormat::DF_V2_16F), GLenum(GL_SHORT));
    // The program was bound with a raw GL call, so it is unbound the same way before the test's
    // objects go.
    glUseProgram(0);
}

// The shader's sort mode reorders the triangles with the camera the shader was given,
// and buffer mode sends the whole primitive, new order included, to GL again.
TEST_F(GL_PrimitiveTest, SortsTrianglesByTheShadersModeBeforeDrawing)
{
    testgl::ExtensionOverride extensions("GL_OES_vertex_buffer_object");
    lang::Ptr<Primitive> p = context->createPrimitive(Primitive::PRIM_TRI, kColoured, 6, 6, gr::Context::USAGE_STATIC);
    const math::float4 positions[6] = {{0, 0, 5, 1}, {1, 0, 5, 1}, {0, 1, 5, 1},  // near the camera
                                       {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}; // far from it
    const int indices[6] = {0, 1, 2, 3, 4, 5};
    {
        // The scope ends the lock, and with it the first upload, before recording starts.
        gr::ContextObject::Lock lock(p.ptr(), gr::ContextObject::LOCK_WRITE);
        p->setVertexPositions(0, positions, 6);
        p->setIndices(0, indices, 6);
    }
    struct Case
    {
        gr::Shader::SortType sort;
        std::vector<int> order;
        size_t uploads;
    };
    // The camera is at z = 10, so the triangles are 5 and 10 away. Back to front puts the far one,
    // 3 4 5, first. The cases run in this order on one primitive: front to back starts from the
    // swapped indices and has to swap them again, so its result is not simply the untouched order.
    // Each sort sends indices, positions and colours, three uploads.
    for (const Case& c : {Case{gr::Shader::SORT_NONE, {0, 1, 2, 3, 4, 5}, 0},
                          Case{gr::Shader::SORT_BACKTOFRONT, {3, 4, 5, 0, 1, 2}, 3},
                          Case{gr::Shader::SORT_FRONTTOBACK, {0, 1, 2, 3, 4, 5}, 3}}) {
        SCOPED_TRACE(c.sort);
        // A clone, so that the sort mode and camera do not stay behind on the context's built-in
        // shader.
        lang::Ptr<gr::Shader> shader = gl().getPlainShader()->clone();
        shader->setSort(c.sort);
        shader->setVector(gr::Shader::CAMERAP, {0, 0, 10, 1});
        p->setShader(shader.ptr());
        CallRecorder calls;
        // Called without beginning the shader, as only the new index order and the uploads are
        // checked.
        p->render();
        std::vector<int> order(6);
        p->getIndices(0, order.data(), 6);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(calls.count("glBufferData"), c.uploads);
    }
}

TEST_F(GL_PrimitiveTest, DynamicPrimitivesArePooledInStepsOf32)
{
    // 10 vertices are rounded up to 32, while 0 indices stay 0. A request for 20 also comes to 32
    // and gets the same primitive back; 40 comes to 64 and needs a new one.
    Primitive* a = context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 10, 0);
    EXPECT_EQ(a->vertices(), 32);
    EXPECT_EQ(a->indices(), 0);
    EXPECT_EQ(context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 20, 0), a);
    Primitive* b = context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 40, 0);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->vertices(), 64);
    // The type has to match as well: a line primitive cannot reuse a triangle one, however few
    // vertices it needs.
    EXPECT_NE(context->getDynamicPrimitive(Primitive::PRIM_LINE, kColoured, 2, 0), a);
    EXPECT_EQ(gl().dynamicPrimitives().size(), 3u);
    EXPECT_EQ(static_cast<GL_Primitive*>(a)->usage(), gr::Context::USAGE_DYNAMIC);
}

// A count of indices is 16 bits wide: rounding stops at 65,535, and more cannot be held.
TEST_F(GL_PrimitiveTest, DynamicIndexCountsStayWithinTheirField)
{
    // 65,520 rounded up to a multiple of 32 is 65,536, one more than 16 bits can hold and 0 if cut
    // down to them, so the count stops at 65,535.
    Primitive* a = context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 4, 65520);
    EXPECT_EQ(a->indices(), 65535);
    // Repeated requests must find the pooled primitive. If the size looked for and the size stored
    // differed, each request would add another one.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 4, 65520), a);
    EXPECT_EQ(context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 4, 65535), a);
    EXPECT_EQ(gl().dynamicPrimitives().size(), 1u);
    unsigned short* data = nullptr;
    int stride = 0;
    a->getIndexDataPtr(&data, &stride);
    EXPECT_NE(data, nullptr);
    try {
        context->getDynamicPrimitive(Primitive::PRIM_TRI, kColoured, 4, 65536);
        // Reached only if the call above did not throw.
        ADD_FAILURE() << "65,536 indices were taken";
    } catch (const gr::GraphicsException& e) {
        EXPECT_STREQ(e.what(), "Dynamic primitive of 65536 indices requested: at most 65535");
    }
    // The refused request must leave no entry in the pool.
    EXPECT_EQ(gl().dynamicPrimitives().size(), 1u);
}

} // namespace
} // namespace glctxtest

namespace glctxtest {
namespace {

// Dynamic primitives share one buffer object of the context: each draw appends its
// streams, and a draw that does not fit orphans the buffer and starts again, never
// between the streams of one draw. Buffer objects are core in OpenGL ES 2.0, so this
// holds whether the extension list names them or not (static primitives follow the list).
TEST_F(GL_PrimitiveTest, DynamicPrimitivesStreamThroughTheContextsBuffer)
{
    // The number of draws includes the last one, which is made after the clear. The writes come to
    // two for each draw, one for positions and one for colours; the indices are not among them.
    struct Case
    {
        const char* name;
        const char* extensions;
        int draws;
        size_t orphanings, writes;
    };
    // The first draw writes one stream of 64 bytes, each later one two: the 2,048th
    // finds room for one stream only, and orphans before writing either.
    const Case cases[] = {
        {"buffer objects", "GL_OES_vertex_buffer_object", 2, 0, 4},
        {"one orphaning", "GL_OES_vertex_buffer_object", 2048, 1, 2 * 2048},
        {"not listed", "GL_OES_texture_npot", 2, 0, 4},
    };
    // Each of the 4 positions takes 12 bytes, 48 together, and the 4 colours 16, yet either stream
    // occupies 64. When the 2,048th draw begins, 64 + 2,047 x 128 = 262,080 bytes are in use, and
    // one more stream brings that to 262,144.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first so that the old context is gone before the new one is created; a plain
        // assignment would have both alive at once. The new context starts with no stream buffer,
        // so the byte counts begin at zero for each case.
        context = nullptr;
        context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        {
            // The draw that makes the buffer.
            const VertexFormat positions = VertexFormat().addPosition(VertexFormat::DF_V3_32);
            lang::Ptr<Primitive> first =
                context->createPrimitive(Primitive::PRIM_TRI, positions, 3, 0, gr::Context::USAGE_DYNAMIC);
            // Runs before recording, so the buffer's creation is not counted. Its single stream
            // also shifts the later ones by 64 bytes, which is what makes a draw's two streams
            // fall on either side of the buffer's end.
            drawWithPlainShader(gl(), first.ptr());
        }
        testgl::ExtensionOverride extensions(c.extensions);
        lang::Ptr<Primitive> p =
            context->createPrimitive(Primitive::PRIM_TRI, kColoured, 4, 6, gr::Context::USAGE_DYNAMIC);
        fillLeftHalf(p.ptr(), {0, 255, 0, 255});
        CallRecorder calls;
        // Starts at 1 because the final draw follows separately.
        for (int i = 1; i < c.draws; ++i)
            drawWithPlainShader(gl(), p.ptr());
        // Only the last draw shows.
        context->clear(0xff000000, true, false, false);
        // In the long case this is the draw that orphans the buffer, so its pixels show that both
        // streams were read from where they were written.
        drawWithPlainShader(gl(), p.ptr());
        EXPECT_TRUE(GL_Primitive::streamBuffersUsed());
        EXPECT_EQ(calls.count("glGenBuffers"), 0u) << "the buffer of the first draw is reused";
        // Creation is left out by the recorder's place, so each glBufferData seen here is an
        // orphaning.
        EXPECT_EQ(calls.count("glBufferData"), c.orphanings);
        EXPECT_EQ(calls.count("glBufferSubData"), c.writes);
        EXPECT_EQ(pixel(10, 10), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(pixel(40, 10), (Rgba{0, 0, 0, 255}));
    }
}

// A vertex range set past the end streams no byte beyond what the primitive holds.
TEST_F(GL_PrimitiveTest, StreamsNoMoreThanThePrimitiveHolds)
{
    lang::Ptr<Primitive> p = context->createPrimitive(Primitive::PRIM_TRI, kColoured, 3, 0, gr::Context::USAGE_DYNAMIC);
    // The range end is kept as given and limited when the primitive is drawn.
    p->setVertexRangeEnd(1000);
    CallRecorder calls;
    drawWithPlainShader(gl(), p.ptr());
    std::vector<double> sizes;
    // The third argument of glBufferSubData is the size in bytes. It is the true length of the
    // data, 36 and 12, not the 64 bytes a stream occupies.
    for (const Call& call : calls.calls("glBufferSubData"))
        sizes.push_back(call.args[2]);
    EXPECT_EQ(sizes, (std::vector<double>{3 * 12, 3 * 4})) << "positions, then colours";
}

} // namespace
} // namespace glctxtest
