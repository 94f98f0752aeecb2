/*
 * Lets tests inspect what drawing code would send to a device. Such code asks the context for a
 * dynamic primitive and a shader, sets values on the shader and renders the primitive; render()
 * then copies the vertex range, the clip rectangle and the shader's current values into draws.
 * Frame and camera calls go to a separate text journal, and clip rectangles to a list of their
 * own. The recording flag gates these lists, while statistics, matrices and the current clip
 * rectangle are kept up to date either way.
 */
#pragma once

#include "gr/Context.h"
#include "gr/DIPrimitive.h"
#include "gr/Image.h"
#include "gr/RenderBatcher.h"
#include "gr/Shader.h"
#include "gr/Texture.h"
#include "support/gr/StubContext.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A context without a device for code that draws through the batcher: dynamic
// primitives are pooled as the GL back end pools them, and each primitive render is
// kept as a Draw (with its vertices read back) while recording is on.
namespace testgr {

// A snapshot taken by RecordingPrimitive::render(). Vertices, clip and matrix are copies, so
// reusing the pooled primitive or changing the shader later does not alter it. basemap and shader
// are plain pointers that keep nothing alive; follow them only while their objects exist.
struct Draw
{
    gr::Primitive::PrimType type;
    gr::VertexFormat format;
    int vertices;
    // Each is empty when the format lacks that element, otherwise it has one entry per drawn
    // vertex.
    std::vector<math::float4> positions, textureCoordinates, colors;
    gr::Rect clip;
    // -1 when a RecordingShader was never given the value, 0 when the primitive has no shader or
    // one of another class.
    float alphaFactor, saturation;
    gr::BaseTexture* basemap;
    gr::Shader* shader;
    math::float4x4 total;
};

class RecordingContext;

// Keeps the last value of the few parameters that tests look at and drops the rest. Values stay
// until they are set again; begin() and end() do not reset them.
class RecordingShader : public gr::Shader
{
public:
    explicit RecordingShader(int passes = 1) : m_passes(passes) {}

    // begin() answers this many passes.
    int m_passes;
    // Makes beginPass() throw. begin() has been counted by then, so comparing begun with ended
    // shows whether the caller still reaches end() after a failed pass.
    bool throwInPass = false;
    int begun = 0, ended = 0;
    float alphaFactor = -1.f, saturation = -1.f;
    gr::BaseTexture* basemap = nullptr;
    math::float4x4 total{0.f};

    // Only the pass count carries over; counters, recorded values and throwInPass start afresh in
    // the copy.
    Shader* clone() const override { return new RecordingShader(m_passes); }
    void setTechnique(const char*) override {}
    bool hasTechnique(const char*) const override { return true; }
    // The parameter type is ignored, so any texture set this way becomes the basemap. The overload
    // by name takes BASEMAP only.
    void setTexture(ParamType, gr::BaseTexture* t) override { basemap = t; }
    void setTexture(const char* name, gr::BaseTexture* t) override
    {
        if (std::string_view(name) == "BASEMAP")
            basemap = t;
    }
    void setMatrix(ParamType type, const math::float4x4& m) override
    {
        if (type == TOTALTM)
            total = m;
    }
    void setMatrix(const char*, const math::float4x4&) override {}
    void setMatrixArray(ParamType, math::float4x4**, int) override {}
    void setVector(ParamType, const math::float4&) override {}
    void setVector(const char*, const math::float4&) override {}
    void setFloat(ParamType, float) override {}
    void setFloat(const char* name, float v) override
    {
        // Compares the text; comparing the plain char pointers would compare addresses.
        const std::string_view n(name);
        if (n == "ALPHA_FACTOR")
            alphaFactor = v;
        else if (n == "COLOR_SATURATION")
            saturation = v;
    }
    // The name is ignored here and in getMatrix(): both answer the one value that is kept,
    // whichever parameter is asked for.
    gr::BaseTexture* getTexture(const char*) const override { return basemap; }
    math::float4x4 getMatrix(const char*) const override { return total; }
    math::float4 getVector(const char*) const override { return {}; }
    float getFloat(const char*) const override { return 0.f; }
    int begin() override
    {
        ++begun;
        return m_passes;
    }
    void beginPass(int) override
    {
        if (throwInPass)
            throw std::runtime_error("pass failed");
    }
    void endPass() override {}
    void end() override { ++ended; }
    void setName(const std::string&) override {}
    void setSort(SortType) override {}
    int priority() const override { return 0; }
    SortType sort() const override { return SORT_NONE; }
    bool enabled() const override { return true; }
    const std::string& name() const override { return m_name; }

private:
    std::string m_name;
};

// A 16 by 16 texture without pixels. getData() leaves its output arguments untouched, so callers
// must not rely on them being filled.
class RecordingTexture : public gr::Texture
{
public:
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    gr::Rect rect() const override { return gr::Rect(0, 0, 16, 16); }
    void getData(void**, int*) const override {}
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& n) override { m_name = n; }
    int width() const override { return 16; }
    int height() const override { return 16; }
    img::SurfaceFormat format() const override { return img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8); }

private:
    std::string m_name;
};

// Stands for an image in batches: only its texture is looked at.
class RecordingImage : public gr::Image
{
public:
    // Each image makes its own texture, so a Draw's basemap pointer tells which image was drawn.
    RecordingImage() : m_texture(new RecordingTexture) {}
    void draw(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float, float, float, float, const math::float2*) override {}
    void draw(gr::Context*, const math::float3*, const math::float2*, gr::Shader*) override {}
    void draw(gr::Context*, const math::float3*, const math::float2*, const math::float4*, gr::Shader*) override {}
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    int width() const override { return 16; }
    int height() const override { return 16; }
    img::SurfaceFormat format() const override { return m_texture->format(); }
    void getData(void**, int*) const override {}
    gr::Texture* getTexture() const override { return m_texture.ptr(); }

private:
    lang::Ptr<gr::Texture> m_texture;
};

// Uses the inherited vertex storage, so vertices written by drawing code can be read back, and
// replaces the device draw with a record in the context. The context is held by plain pointer and
// must outlive every render() call.
class RecordingPrimitive : public gr::DIPrimitive
{
public:
    RecordingPrimitive(RecordingContext* context, PrimType type, const gr::VertexFormat& format, int vertices)
        : m_context(context), m_type(type)
    {
        setFormat(format, vertices, 0);
    }
    void setShader(gr::Shader* shader) override { m_shader = shader; }
    gr::Shader* shader() const override { return m_shader.ptr(); }
    PrimType type() const override { return m_type; }
    // Defined after RecordingContext because the body needs that class complete; inline allows
    // several sources to include this header.
    inline void render() override;

    // Counters rather than a flag, so that a test can check that every lock() had its unlock().
    int locks = 0, unlocks = 0;
    void lock(LockType) override { ++locks; }
    void unlock() override { ++unlocks; }

private:
    RecordingContext* m_context;
    PrimType m_type;
    lang::Ptr<gr::Shader> m_shader;
};

// Owns the pool, the shaders and the records. The pointers it hands out stay owned by it through
// pool and shaders, so callers that keep one past the context's life need a reference of their
// own.
class RecordingContext : public StubContext
{
public:
    RecordingContext(int w = 480, int h = 320) : StubContext(w, h) { m_viewport = gr::Rect(0, 0, 480, 320); }

    bool recording = true;
    std::vector<Draw> draws;
    std::vector<gr::Rect> clipRects;
    std::vector<lang::Ptr<RecordingPrimitive>> pool;
    PlatformType platformType = PLATFORM_GLES2;
    math::float4x4 projection{1.f}, view{1.f};

    gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices,
                                       int indices) override
    {
        // The first match wins, and it may be larger than the request. This is why render() counts
        // the vertex range and not the capacity. A primitive is not marked as taken, so a second
        // request of the same kind can get the same one.
        for (const auto& p : pool)
            if (p->type() == type && p->vertexFormat() == format && p->vertices() >= vertices &&
                p->indices() >= indices)
                return p.ptr();
        // Rounds the capacity up to a multiple of 32 so that slightly larger requests can reuse
        // it: 33 vertices give 64 / 32 * 32 = 64, while 32 give 63 / 32 * 32 = 32.
        pool.emplace_back(new RecordingPrimitive(this, type, format, (vertices + 31) / 32 * 32));
        return pool.back().ptr();
    }

    const math::float4x4& projectionTransform() const override { return projection; }
    const math::float4x4& viewTransform() const override { return view; }
    PlatformType platform() const override { return platformType; }
    void setClipRect(const gr::Rect& r) override
    {
        // Stored even while recording is off, because render() reads it for the first draw after
        // recording is switched on again.
        m_clip = r;
        if (recording)
            clipRects.push_back(r);
    }
    void flush() override { getBatcher()->flush(); }

    const gr::Rect& currentClip() const { return m_clip; }

    // The frame and camera calls, one text each, while recording: "setRenderTarget
    // null", "setViewTransform", "setPerspectiveProjection 60 0.5 100 1.33",
    // "setOrthographicProjection", "setProjection", "clear ff0000ff 1 1 1",
    // "present", "createShader NAME". view and projection keep the last matrices.
    std::vector<std::string> calls;
    // One shader per name, kept for the context's life.
    std::map<std::string, lang::Ptr<RecordingShader>> shaders;

    gr::Shader* createShader(const std::string& name, int) override
    {
        if (recording)
            calls.push_back("createShader " + name);
        // A new name gets an empty entry, filled just below. Later calls with the same name return
        // the same shader, with the values set on it earlier.
        lang::Ptr<RecordingShader>& s = shaders[name];
        if (!s)
            s = new RecordingShader();
        return s.ptr();
    }
    void setRenderTarget(gr::Texture* target) override { journal(target ? "setRenderTarget texture" : "setRenderTarget null"); }
    void setViewTransform(const math::float4x4& m) override
    {
        view = m;
        journal("setViewTransform");
    }
    void setPerspectiveProjection(float fov, float front, float back, float aspect) override
    {
        // Done before the recording check, so that projectionTransform() is right in frames that
        // are not recorded.
        projection.setPerspectiveProjection(fov, front, back, aspect);
        if (!recording)
            return;
        char text[128];
        // %g drops trailing zeros, so 60.f is written as 60 and 0.5f as 0.5; expected texts in
        // tests must follow that form.
        std::snprintf(text, sizeof text, "setPerspectiveProjection %g %g %g %g", fov, front, back, aspect);
        journal(text);
    }
    void setOrthographicProjection() override
    {
        projection = math::float4x4(1.f);
        journal("setOrthographicProjection");
    }
    void setProjection(const math::float4x4& m) override
    {
        projection = m;
        journal("setProjection");
    }
    void clear(unsigned int colour, bool c, bool d, bool s) override
    {
        if (!recording)
            return;
        char text[64];
        // The colour is padded to eight hex digits and the flags print as 0 or 1: 0xff with only
        // the first flag set gives "clear 000000ff 1 0 0".
        std::snprintf(text, sizeof text, "clear %08x %d %d %d", colour, c, d, s);
        journal(text);
    }
    void present() override
    {
        // Pending batches are flushed first, so their draws are already in the list when "present"
        // is journaled.
        flush();
        journal("present");
    }
    const std::string& shaderPath() const override { return m_shaderPath; }
    void setShaderPath(const std::string& path) override { m_shaderPath = path; }

private:
    // Nothing is made while recording is off, so steady frames allocate nothing here.
    void journal(const char* text)
    {
        if (recording)
            calls.emplace_back(text);
    }

    gr::Rect m_clip;
    std::string m_shaderPath;
};

void RecordingPrimitive::render()
{
    // The end is exclusive: a range from 6 to 12 counts 6 vertices, read back from index 6 on.
    const int n = vertexRangeEnd() - vertexRangeBegin();
    // Counted before the recording check, so statistics also cover frames that are not recorded.
    m_context->statistics.verticesDrawn += n;
    m_context->statistics.drawCalls += 1;
    if (!m_context->recording)
        return;
    Draw d;
    d.type = m_type;
    d.format = vertexFormat();
    d.vertices = n;
    // Skips elements that the format does not have, which leaves their vector empty instead of
    // filled with made-up values.
    auto read = [&](gr::VertexFormat::DataType t, std::vector<math::float4>& out) {
        if (vertexFormat().getDataFormat(t) == gr::VertexFormat::DF_NONE)
            return;
        out.resize(size_t(n));
        getVertexData(t, vertexRangeBegin(), out.data(), n);
    };
    read(gr::VertexFormat::DT_POSITION, d.positions);
    read(gr::VertexFormat::DT_TEX0, d.textureCoordinates);
    read(gr::VertexFormat::DT_DIFFUSE, d.colors);
    d.clip = m_context->currentClip();
    // Gives null both for a missing shader and for one of another class; the values below then
    // fall back to zero.
    auto* shader = dynamic_cast<RecordingShader*>(m_shader.ptr());
    d.alphaFactor = shader ? shader->alphaFactor : 0.f;
    d.saturation = shader ? shader->saturation : 0.f;
    d.basemap = shader ? shader->basemap : nullptr;
    d.total = shader ? shader->total : math::float4x4(0.f);
    d.shader = m_shader.ptr();
    m_context->draws.push_back(d);
}

} // namespace testgr
