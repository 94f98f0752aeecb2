#pragma once

#include "gr/ContextLink.h"
#include "gr/DIPrimitive.h"
#include "gr/Shader.h"
#include "lang/Ptr.h"

#include <GLES2/gl2.h>

namespace gr::gles2 {

class GL_Context;

// A primitive drawn from its CPU data (USAGE_DYNAMIC), streamed at each draw through
// the context's stream buffer or, without buffer objects, from client-side arrays; or
// from GL buffer objects of its own that are refreshed from the CPU copy when a write
// lock ends.
class GL_Primitive : public DIPrimitive
{
public:
    // interleaved: one record per vertex, as the 2D batch writes it.
    GL_Primitive(GL_Context* context, PrimType type, const VertexFormat& format, int vertices, int indices,
                 int usage, bool interleaved = false);
    ~GL_Primitive() override;
    GL_Primitive(const GL_Primitive&) = delete;
    GL_Primitive& operator=(const GL_Primitive&) = delete;

    void allocate(const VertexFormat& format, int vertices, int indices) override;
    void deallocate() override;

    void lock(LockType type) override { m_lock = type; }
    void unlock() override;
    LockType locked() const override { return m_lock; }

    void setShader(Shader* shader) override { m_shader = shader; }
    Shader* shader() const override { return m_shader.ptr(); }
    PrimType type() const override { return m_type; }
    int usage() const { return m_usage; }

    void render() override;

    // Whether the last constructed primitive found a vertex-buffer-object extension.
    static bool vertexBuffersSupported() { return sm_vertexBuffers; }
    // Whether dynamic data goes through the context's stream buffer: buffer objects
    // are core in OpenGL ES 2.0, listed or not; set by each construction.
    static bool streamBuffersUsed() { return sm_streamBuffers; }

    // GL type of an element format's components, 0 for none.
    static GLenum attributeType(VertexFormat::DataType type, VertexFormat::DataFormat format);

private:
    void upload();
    // GraphicsException once the context is gone.
    GL_Context& context() const;

    static bool sm_vertexBuffers;
    static bool sm_streamBuffers;

    lang::Ptr<Shader> m_shader;
    lang::Ptr<ContextLink> m_link;
    GLuint m_indexBuffer;
    GLuint m_vertexBuffers[VertexFormat::DT_SIZE];
    PrimType m_type;
    LockType m_lock;
    int m_usage;
};

} // namespace gr::gles2
