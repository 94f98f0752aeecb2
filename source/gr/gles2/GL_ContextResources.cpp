#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Image.h"
#include "gr/gles2/GL_Primitive.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_Texture.h"
#include "io/PathName.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gr::gles2 {

namespace {

// The format in which GL receives the pixels of a requested format.
img::SurfaceFormat uploadFormat(const img::SurfaceFormat& requested)
{
    using SF = img::SurfaceFormat;
    switch (requested.type()) {
    case SF::R8G8B8:
        return SF::B8G8R8;
    case SF::A8R8G8B8:
    case SF::P4:
    case SF::P8:
        return SF::A8B8G8R8;
    case SF::ETC1_RGB_4BPP:
        return GL_Context::isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture") ? requested : SF::R5G6B5;
    default:
        return requested;
    }
}

// Rounded up to a multiple of 32, but never past what the count's field holds.
int roundUp32(int n, int max)
{
    return int(std::min<long long>((std::max<long long>(n, 0) + 31) / 32 * 32, max));
}

} // namespace

Texture* GL_Context::createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format, int usage)
{
    auto* texture = new GL_Texture(this, width, height, mipLevels, uploadFormat(format), usage);
    statistics.texturesCreated += 1;
    statistics.textureMemory += texture->format().getMemoryUsage(width, height);
    if (isTextureShadowingEnabled())
        m_textures.push_back(texture);
    return texture;
}

Image* GL_Context::createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                               UsageFlags usage)
{
    auto* image = new GL_Image(this, width, height, mipLevels, uploadFormat(format), usage);
    statistics.imagesCreated += 1;
    statistics.imageMemory += image->format().getMemoryUsage(width, height);
    return image;
}

BaseTexture* GL_Context::createCubeTexture(const std::string&)
{
    throw GraphicsException(lang::Format("Cube textures not supported"));
}

Primitive* GL_Context::createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                       int indices, UsageFlags usage)
{
    return new GL_Primitive(this, type, format, vertices, indices, usage);
}

Primitive* GL_Context::getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                           int indices)
{
    // Indices are 16 bits wide, and so is a primitive's count of them.
    constexpr int maxIndices = 0xFFFF;
    if (indices > maxIndices)
        throw GraphicsException(lang::Format("Dynamic primitive of {0} indices requested: at most {1}", indices,
                                             maxIndices));
    for (const auto& p : m_dynamicPrimitives)
        if (p->vertexFormat() == format && p->type() == type && p->vertices() >= vertices && p->indices() >= indices)
            return p.ptr();
    m_dynamicPrimitives.emplace_back(new GL_Primitive(this, type, format,
                                                      roundUp32(vertices, std::numeric_limits<int>::max()),
                                                      roundUp32(indices, maxIndices), USAGE_DYNAMIC, true));
    return m_dynamicPrimitives.back().ptr();
}

GLintptr GL_Context::streamVertices(const void* data, GLsizeiptr bytes)
{
    reserveStream(bytes);
    const GLintptr at = m_streamOffset;
    glBufferSubData(GL_ARRAY_BUFFER, at, bytes, data);
    m_streamOffset += streamSize(bytes);
    return at;
}

void GL_Context::reserveStream(GLsizeiptr bytes)
{
    // Room for several batches of this size before the buffer is orphaned again.
    constexpr GLsizeiptr kMinCapacity = 256 * 1024;
    const GLsizeiptr size = streamSize(bytes);
    if (!m_streamBuffer)
        glGenBuffers(1, &m_streamBuffer);
    GL_State::bindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    if (m_streamOffset + size <= m_streamCapacity)
        return;
    while (m_streamCapacity < std::max(kMinCapacity, 4 * size))
        m_streamCapacity = std::max(kMinCapacity, 2 * m_streamCapacity);
    glBufferData(GL_ARRAY_BUFFER, m_streamCapacity, nullptr, GL_STREAM_DRAW);
    m_streamOffset = 0;
}

void GL_Context::releaseStreamBuffer()
{
    GL_State::deleteBuffer(m_streamBuffer);
    m_streamCapacity = 0;
    m_streamOffset = 0;
}

Shader* GL_Context::createShader(const std::string& name, int value)
{
    const io::PathName path(name);
    const std::string key = path.basename();
    // Callers get clones only, so that what one caller sets reaches no other.
    auto it = m_shaders.find(key);
    if (it != m_shaders.end() && it->second)
        return it->second->clone();
    const io::PathName file(path.parent().toString(), key + ".fx");
    lang::Ptr<GL_Shader> shader = new GL_Shader(this, &m_sortInputs, key, file.toString(), value);
    m_shaders[key] = shader;
    return shader->clone();
}

Shader* GL_Context::builtinShader(lang::Ptr<Shader>& slot, const char* name)
{
    if (!slot)
        slot = createShader(io::PathName(m_shaderPath, name).toString(), 0);
    return slot.ptr();
}

Shader* GL_Context::getPlainShader()
{
    return builtinShader(m_plainShader, "2d-vertexcolor");
}

Shader* GL_Context::makeSpriteShader()
{
    return builtinShader(m_spriteShader, "2d-sprite");
}

Shader* GL_Context::makeSpriteAlphaShader()
{
    return builtinShader(m_spriteAlphaShader, "2d-sprite-alpha");
}

bool GL_Context::isExtensionSupported(const char* name)
{
    if (!name || !*name || std::strchr(name, ' '))
        return false;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == '\0' || p[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

void GL_Context::removeTexture(Texture* t)
{
    for (size_t i = m_textures.size(); i-- > 0;)
        if (m_textures[i] == t)
            m_textures.erase(m_textures.begin() + std::ptrdiff_t(i));
}

} // namespace gr::gles2
