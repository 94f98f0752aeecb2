/*
 * Draws one set of vertices, indexed or not, with whichever program is current. Construction
 * settles whether the data lives in the primitive's own buffer objects or is sent at each draw,
 * and allocate(), deallocate(), unlock() and render() all branch on that choice. With own buffers,
 * a write lock must be ended by unlock() before the change reaches GL. render() sorts triangles if
 * the shader asks for it, points each attribute the program reads at its data, issues one draw
 * call and disables the attributes again. A shader pass has to be begun first, since attribute
 * locations come from the current program.
 */
#include "gr/gles2/GL_Primitive.h"

#include "gr/GraphicsException.h"

#include "gr/Context.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_SortInputs.h"
#include "gr/gles2/GL_State.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gr::gles2 {

namespace {

// Types without a case of their own are drawn as points.
GLenum glMode(Primitive::PrimType type)
{
    switch (type) {
    case Primitive::PRIM_LINE:
        return GL_LINES;
    case Primitive::PRIM_LINESTRIP:
        return GL_LINE_STRIP;
    case Primitive::PRIM_TRI:
        return GL_TRIANGLES;
    case Primitive::PRIM_TRISTRIP:
        return GL_TRIANGLE_STRIP;
    case Primitive::PRIM_TRIFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_POINTS;
    }
}

// OpenGL ES 2.0 and later have buffer objects whatever the extension list says.
bool buffersCore()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char prefix[] = "OpenGL ES ";
    // The prefix is 10 characters long, so the character after it is the major version: "OpenGL ES
    // 3.0" gives '3'. "OpenGL ES-CM 1.1" differs at the tenth character and is refused. A match
    // proves the string has at least 10 characters, so reading index 10 finds a digit or the
    // terminator.
    if (!version || std::strncmp(version, prefix, sizeof(prefix) - 1) != 0)
        return false;
    const char major = version[sizeof(prefix) - 1];
    return major >= '2' && major <= '9';
}

// Gives -1 both when no program is current and when the program lacks the attribute; render()
// skips the element in either case.
int attributeLocation(VertexFormat::DataType type)
{
    const GL_Shader_Platform* program = GL_Shader_Platform::sm_currentPlatformShader;
    return program ? program->attributeLocation(type) : -1;
}

} // namespace

bool GL_Primitive::sm_vertexBuffers = false;
bool GL_Primitive::sm_streamBuffers = false;

GL_Primitive::GL_Primitive(GL_Context* context, PrimType type, const VertexFormat& format, int vertices,
                           int indices, int usage, bool interleaved)
    : m_link(context->link()), m_indexBuffer(0), m_vertexBuffers{}, m_type(type), m_lock(LOCK_NONE), m_usage(usage)
{
    // Both flags are static but recomputed by each construction, because the answer depends on the
    // GL context current at that moment.
    sm_vertexBuffers = GL_Context::isExtensionSupported("GL_ARB_vertex_buffer_object") ||
                       GL_Context::isExtensionSupported("GL_OES_vertex_buffer_object");
    sm_streamBuffers = sm_vertexBuffers || buffersCore();
    // Without the extension the requested usage is overridden, so no buffer names are generated
    // later. This has to precede setFormat(): allocate() and deallocate() must see the same usage,
    // or buffers would be created and not released.
    if (!sm_vertexBuffers)
        m_usage = Context::USAGE_DYNAMIC;
    VertexFormat aligned = format;
    aligned.setAlignEach(4);
    setInterleaved(interleaved);
    setFormat(aligned, vertices, indices);
}

GL_Primitive::~GL_Primitive()
{
    // A virtual call in a destructor reaches this class's version, so the buffers are released
    // here, before the base class is destroyed.
    deallocate();
}

void GL_Primitive::allocate(const VertexFormat& format, int vertices, int indices)
{
    DIPrimitive::allocate(format, vertices, indices);
    if (m_usage == Context::USAGE_DYNAMIC)
        return;
    // A primitive without indices keeps buffer name 0, which upload() takes as having no index
    // data to send.
    if (indices > 0)
        glGenBuffers(1, &m_indexBuffer);
    // Interleaved records share the one buffer in slot 0. Otherwise slot t belongs to element type
    // t, and slots of absent elements stay 0.
    if (interleaved()) {
        glGenBuffers(1, &m_vertexBuffers[0]);
        return;
    }
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        if (format.getDataFormat(VertexFormat::DataType(t)) != VertexFormat::DF_NONE)
            glGenBuffers(1, &m_vertexBuffers[t]);
}

void GL_Primitive::deallocate()
{
    DIPrimitive::deallocate();
    if (m_usage == Context::USAGE_DYNAMIC)
        return;
    // Deletion goes through GL_State, as binding does, because GL_State keeps a record of the
    // bound buffers that render() consults.
    GL_State::deleteBuffer(m_indexBuffer);
    for (GLuint& b : m_vertexBuffers)
        GL_State::deleteBuffer(b);
}

void GL_Primitive::unlock()
{
    // The upload comes before the lock is cleared, since upload() reads m_lock to decide whether
    // the indices need sending too. Dynamic data is read from the CPU copy at the next draw and
    // needs nothing here.
    if (m_usage != Context::USAGE_DYNAMIC && (m_lock & LOCK_WRITE))
        upload();
    m_lock = LOCK_NONE;
}

void GL_Primitive::upload()
{
    if (!isVertexOnlyLock(m_lock) && m_indexBuffer) {
        unsigned short* data;
        int stride;
        getIndexDataPtr(&data, &stride);
        GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        // Indices are 16-bit, hence the factor 2: 36 indices make 72 bytes. The whole array is
        // replaced, not just a changed part.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices()) * 2, data, GL_STATIC_DRAW);
        GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    const VertexFormat& format = vertexFormat();
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const auto type = VertexFormat::DataType(t);
        if (format.getDataFormat(type) == VertexFormat::DF_NONE)
            continue;
        unsigned char* data;
        int stride;
        getVertexDataPtr(type, &data, &stride);
        const GLuint buffer = interleaved() ? m_vertexBuffers[0] : m_vertexBuffers[t];
        GL_State::bindBuffer(GL_ARRAY_BUFFER, buffer);
        // The size is the vertex count times the stride: 4 records of 24 bytes make 96 bytes. For
        // interleaved data the pointer of the first element present is used as the start of the
        // records, so one upload covers all elements and the loop stops.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices()) * stride, data, GL_STATIC_DRAW);
        GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);
        if (interleaved())
            break;
    }
}

// Derives the component type from the bytes per component: a 12-byte format of 3 components gives
// 4, hence GL_FLOAT. One-byte components are unsigned for DT_DIFFUSE and signed for other
// elements. A format with no components yields 0, which also avoids dividing by zero.
GLenum GL_Primitive::attributeType(VertexFormat::DataType type, VertexFormat::DataFormat format)
{
    const int dim = VertexFormat::getDataDim(format);
    const int size = dim > 0 ? VertexFormat::getDataSize(format) / dim : 0;
    switch (size) {
    case 1:
        return type == VertexFormat::DT_DIFFUSE ? GL_UNSIGNED_BYTE : GL_BYTE;
    case 2:
        return GL_SHORT;
    case 4:
        return GL_FLOAT;
    default:
        return 0;
    }
}

GL_Context& GL_Primitive::context() const
{
    Context* c = m_link->context();
    if (!c) [[unlikely]]
        throw GraphicsException(lang::Format("The primitive's context is gone"));
    // The link came from a GL_Context in the constructor, so the downcast holds.
    return *static_cast<GL_Context*>(c);
}

void GL_Primitive::render()
{
    GL_Context& gl = context();
    const VertexFormat& format = vertexFormat();
    const bool dynamic = m_usage == Context::USAGE_DYNAMIC;

    const int sortMode = m_shader ? int(m_shader->sort()) : Shader::SORT_NONE;
    // Sorting works on separate triangles and needs at least one whole one. It runs before any
    // data pointer is fetched below, so the draw sees the new order, and the end of the write lock
    // uploads that order when the primitive has its own buffers.
    if (sortMode != Shader::SORT_NONE && m_type == PRIM_TRI) {
        const int count = indices() < 1 ? vertices() : indices();
        if (count / 3 > 0) {
            Lock lock(this, LOCK_READWRITE);
            GL_SortInputs& in = gl.sortInputs();
            const math::float3 eye(in.cameraPosition.x, in.cameraPosition.y, in.cameraPosition.z);
            const math::float4x4* bones = in.boneMatrices.empty() ? nullptr : in.boneMatrices.data();
            const int boneCount = int(in.boneMatrices.size());
            switch (sortMode) {
            case Shader::SORT_BACKTOFRONT:
                sortBackToFront(eye, in.worldTransform, bones, boneCount, gl.sortBuffer());
                break;
            case Shader::SORT_FRONTTOBACK:
                sortFrontToBack(eye, in.worldTransform, bones, boneCount, gl.sortBuffer());
                break;
            case Shader::SORT_INSIDEOUT:
                sortInsideOut(gl.sortBuffer());
                break;
            case Shader::SORT_OUTSIDEIN:
                sortOutsideIn(gl.sortBuffer());
                break;
            default:
                break;
            }
        }
    }

    // With buffer objects, dynamic data goes through the context's stream buffer: the
    // vertices a draw can reach, records in one piece or each stream in turn.
    const bool streamed = dynamic && sm_streamBuffers;
    // Never more than the primitive holds, whatever range a caller set.
    const GLsizeiptr streamedVertices = indices() != 0 ? vertices() : std::clamp(vertexRangeEnd(), 0, vertices());
    // An indexed draw may refer to any vertex, so all are streamed. Otherwise the copy runs from
    // vertex 0 to the range end: with 100 vertices and a range of 10 to 30, 30 are sent, and the
    // first vertex passed to glDrawArrays stays valid.
    const unsigned char* records = nullptr;
    GLintptr recordsAt = 0;
    if (streamed) {
        GLsizeiptr total = 0;
        for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
            const auto type = VertexFormat::DataType(t);
            if (format.getDataFormat(type) == VertexFormat::DF_NONE)
                continue;
            unsigned char* data;
            int stride;
            getVertexDataPtr(type, &data, &stride);
            if (interleaved()) {
                records = data;
                recordsAt = gl.streamVertices(data, streamedVertices * stride);
                break;
            }
            // Separate streams are measured here and copied in the attribute loop. Both loops must
            // skip the same elements, or the reserved total would not match what is written.
            if (attributeLocation(type) != -1)
                total += GL_Context::streamSize(streamedVertices * stride);
        }
        if (!interleaved())
            gl.reserveStream(total);
    } else if (dynamic) {
        // Client arrays read through no buffer, whatever an earlier draw left bound.
        GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);
    } else if (sm_vertexBuffers && interleaved()) {
        GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[0]);
    }

    const unsigned char* first = nullptr;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const auto type = VertexFormat::DataType(t);
        const VertexFormat::DataFormat f = format.getDataFormat(type);
        if (f == VertexFormat::DF_NONE)
            continue;
        const int location = attributeLocation(type);
        if (location == -1)
            continue;
        glEnableVertexAttribArray(GLuint(location));
        unsigned char* data;
        int stride;
        getVertexDataPtr(type, &data, &stride);
        const void* pointer = data;
        if (streamed) {
            // An element's distance from the record start is added to where the records landed:
            // records at 256 and an element 12 bytes in give 268.
            const GLintptr at = interleaved() ? recordsAt + (data - records)
                                              : gl.streamVertices(data, streamedVertices * stride);
            // While a buffer is bound to GL_ARRAY_BUFFER, glVertexAttribPointer takes its pointer
            // argument as a byte offset into that buffer.
            pointer = reinterpret_cast<const void*>(uintptr_t(at));
        } else if (!dynamic) {
            if (interleaved()) {
                if (!first)
                    first = data;
                pointer = reinterpret_cast<const void*>(uintptr_t(data - first));
            } else {
                GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[t]);
                pointer = nullptr;
            }
        }
        const GLenum glType = attributeType(type, f);
        // Byte components are scaled to the unit range, so a diffuse byte of 255 reads as 1.0 in
        // the shader. Shorts and floats arrive with their plain values.
        const bool normalized = glType == GL_BYTE || glType == GL_UNSIGNED_BYTE;
        glVertexAttribPointer(GLuint(location), VertexFormat::getDataDim(f), glType,
                              normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    }

    const GLenum mode = glMode(m_type);
    Context::Statistics& stats = gl.statistics;
    // The ranges are the caller's: GL reads no further than the primitive holds.
    const int vertexBegin = std::clamp(vertexRangeBegin(), 0, vertices());
    // Using vertexBegin as the lower bound keeps the count from going negative: with 100 vertices,
    // a range of 120 to 150 becomes 100 to 100 and draws nothing.
    const int vertexEnd = std::clamp(vertexRangeEnd(), vertexBegin, vertices());
    const int indexBegin = std::min(indexRangeBegin(), indices());
    const int indexEnd = std::clamp(indexRangeEnd(), indexBegin, indices());
    if (indices() != 0) {
        unsigned short* data = nullptr;
        int stride;
        if (dynamic)
            getIndexDataPtr(&data, &stride);
        // Dynamic indices are read from client memory, which GL does only while no element buffer
        // is bound; a leftover binding would turn the address into an offset.
        if (sm_vertexBuffers || streamed)
            GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynamic ? 0 : m_indexBuffer);
        const int count = indexEnd - indexBegin;
        // For indices in a buffer, data is still null and the sum is a plain byte offset: starting
        // at index 30 gives 60. For dynamic ones it is an address in the CPU copy.
        const void* start = reinterpret_cast<const void*>(uintptr_t(data) + uintptr_t(2 * indexBegin));
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, start);
        stats.verticesDrawn += vertexEnd - vertexBegin;
        stats.drawCalls += 1;
        stats.trianglesDrawn += count / 3;
    } else {
        if (sm_vertexBuffers && GL_State::sm_current.elementArrayBuffer != 0)
            GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const int n = vertexEnd - vertexBegin;
        glDrawArrays(mode, vertexBegin, n);
        stats.verticesDrawn += n;
        // Fewer than two vertices make no triangles, not a negative count.
        stats.trianglesDrawn += m_type == PRIM_TRI ? n / 3 : (n > 2 ? n - 2 : 0);
        stats.drawCalls += 1;
    }

    // Arrays left enabled would be read by a later draw through pointers that may no longer be
    // valid. The lookup relies on the same program still being current.
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const auto type = VertexFormat::DataType(t);
        if (format.getDataFormat(type) == VertexFormat::DF_NONE)
            continue;
        const int location = attributeLocation(type);
        if (location != -1)
            glDisableVertexAttribArray(GLuint(location));
    }
}

} // namespace gr::gles2
