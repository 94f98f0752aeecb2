/*
 * Compiles GLSL shaders, links them into a program and sends uniform values to it, skipping those
 * already sent. compileVertexShader and compilePixelShader yield shader names, createShaderProgram
 * links a pair and records the attribute and uniform locations, and the setters then work by
 * location. glUniform calls act on the program in use, so this program must be current in GL
 * before a setter runs; begin only sets a static pointer. A failed compile or link throws
 * GraphicsException with GL's log.
 */
#include "gr/gles2/GL_Shader_Platform.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_State.h"
#include "gr/gles2/GL_TextureObject.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace gr::gles2 {

// setMatrixArray hands an array of these to GL through a cast, so padding or an extra member would
// shift each matrix after the first.
static_assert(sizeof(math::float4x4) == 16 * sizeof(float), "matrices are sent to GL as packed floats");

GL_Shader_Platform* GL_Shader_Platform::sm_currentPlatformShader = nullptr;

namespace {

// Elements in GL's column-major order.
void toGL(const math::float4x4& m, float out[16])
{
    // Element (row 1, column 2) lands at out[2 * 4 + 1], which is out[9]. GL ES 2 accepts only
    // GL_FALSE for the transpose argument, so the reordering has to happen here.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[col * 4 + row] = m.get(row, col);
}

GLuint compile(GLenum type, const std::vector<char>& source, const std::string& name, const char* message)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.empty() ? "" : source.data();
    // The closing NUL is left out of the length: five bytes holding four characters and a NUL give
    // 4. An empty vector needs its own case, as size() - 1 would wrap around.
    const GLint length = source.empty() ? 0 : GLint(source.size() - 1);
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;

    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<char> log(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
    if (logLength > 0)
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    glDeleteShader(shader);
    throw GraphicsException(lang::Format(message, name, std::string(log.data())));
}

} // namespace

GL_Shader_Platform::GL_Shader_Platform() : m_vertexShader(0), m_pixelShader(0), m_program(0)
{
    for (int& a : m_attributes)
        a = -1;
}

GL_Shader_Platform::~GL_Shader_Platform()
{
    if (sm_currentPlatformShader == this)
        sm_currentPlatformShader = nullptr;
    replaceShader(m_vertexShader, 0);
    replaceShader(m_pixelShader, 0);
    if (m_program)
        glDeleteProgram(m_program);
}

void GL_Shader_Platform::replaceShader(GLuint& slot, GLuint shader)
{
    // Setting the same name again must not delete it. GL only marks an attached shader for
    // deletion, so the old one is detached first.
    if (slot && slot != shader) {
        if (m_program)
            glDetachShader(m_program, slot);
        glDeleteShader(slot);
    }
    slot = shader;
}

void GL_Shader_Platform::setVertexShader(GLuint shader)
{
    replaceShader(m_vertexShader, shader);
}

void GL_Shader_Platform::setPixelShader(GLuint shader)
{
    replaceShader(m_pixelShader, shader);
}

GLuint GL_Shader_Platform::compileVertexShader(const std::vector<char>& source, const std::string& name)
{
    return compile(GL_VERTEX_SHADER, source, name, "Failed to compile vertex shader: {0}\n\n{1}");
}

GLuint GL_Shader_Platform::compilePixelShader(const std::vector<char>& source, const std::string& name)
{
    return compile(GL_FRAGMENT_SHADER, source, name, "Failed to compile fragment shader: {0}\n\n{1}");
}

void GL_Shader_Platform::createShaderProgram(GLuint vertexShader, GLuint pixelShader)
{
    // Nothing in the object changes until the link has succeeded, so a link failure leaves the
    // earlier program and locations in place. The two shaders are not stored here; ownership
    // passes through setVertexShader and setPixelShader.
    const GLuint program = glCreateProgram();
    glAttachShader(program, pixelShader);
    glAttachShader(program, vertexShader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::vector<char> log(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
        if (logLength > 0)
            glGetProgramInfoLog(program, logLength, nullptr, log.data());
        // The shaders stay with their owner; only the program is ours to drop.
        glDeleteProgram(program);
        throw GraphicsException(lang::Format("Failed to link shader!\n\n{0}", std::string(log.data())));
    }
    glValidateProgram(program);
    GLint valid = GL_FALSE;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &valid);

    for (int& a : m_attributes)
        a = -1;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        m_attributes[t] = glGetAttribLocation(program, VertexFormat::toString(VertexFormat::DataType(t)));

    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    m_uniforms.clear();
    for (GLint i = 0; i < count; ++i) {
        // At most 31 characters of a name arrive; a longer name gets no location.
        char name[32] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        // GL reports an array by its first element, for example bones[0]. Cutting at the bracket
        // stores it as bones, which GL resolves to the same location.
        if (char* bracket = std::strchr(name, '['))
            *bracket = '\0';
        m_uniforms.emplace_back(glGetUniformLocation(program, name), name);
    }
    m_program = program;
}

int GL_Shader_Platform::getUniformLocation(const char* name) const
{
    if (!name)
        return -1;
    for (const auto& u : m_uniforms)
        if (u.second == name)
            return u.first;
    return -1;
}

void GL_Shader_Platform::setFloat(int location, float x)
{
    if (location == -1)
        return;
    // A linked program starts with its uniforms at 0, so an entry begins at 0 too: a first value
    // of 0 sends nothing, a first 0.5 is stored and sent.
    float& cached = m_floats.try_emplace(uint32_t(location), 0.f).first->second;
    if (cached == x)
        return;
    cached = x;
    glUniform1f(location, x);
}

void GL_Shader_Platform::setVector(int location, const math::float4& v)
{
    if (location == -1)
        return;
    math::float4& cached = m_vectors.try_emplace(uint32_t(location), 0.f, 0.f, 0.f, 0.f).first->second;
    if (cached == v)
        return;
    cached = v;
    glUniform4f(location, v.x, v.y, v.z, v.w);
}

void GL_Shader_Platform::setMatrix(int location, const math::float4x4& m)
{
    if (location == -1)
        return;
    math::float4x4& cached = m_matrices.try_emplace(uint32_t(location), 0.f).first->second;
    if (cached == m)
        return;
    cached = m;
    float e[16];
    toGL(m, e);
    glUniformMatrix4fv(location, 1, GL_FALSE, e);
}

void GL_Shader_Platform::setMatrixArray(int location, const math::float4x4* matrices, int count)
{
    if (location == -1 || count <= 0)
        return;
    glUniformMatrix4fv(location, count, GL_FALSE, reinterpret_cast<const float*>(matrices));
}

void GL_Shader_Platform::setTexture(int location, const GL_TextureObject* texture, int unit)
{
    if (location == -1 || !texture)
        return;
    // The texture is bound even when the sampler already points at this unit, since the cache
    // below knows only unit numbers. Samplers start at unit 0, so a first call with unit 0 needs
    // no glUniform1i.
    if (!GL_State::bindTexture(unit, texture->textureObject()))
        return;
    uint32_t& cached = m_textureUnits.try_emplace(uint32_t(location), 0u).first->second;
    if (cached == uint32_t(unit))
        return;
    cached = uint32_t(unit);
    glUniform1i(location, unit);
}

void GL_Shader_Platform::readUniform(int location, float (&value)[16]) const
{
    // GL writes the uniform's whole value, whatever its type: a mat4 is the largest.
    std::fill(std::begin(value), std::end(value), 0.f);
    if (location != -1 && m_program)
        glGetUniformfv(m_program, location, value);
}

float GL_Shader_Platform::getFloat(int location) const
{
    float e[16];
    readUniform(location, e);
    return e[0];
}

math::float4 GL_Shader_Platform::getVector(int location) const
{
    float e[16];
    // A vec2 fills only e[0] and e[1]; the other components come back as 0 from readUniform's
    // fill.
    readUniform(location, e);
    return math::float4(e[0], e[1], e[2], e[3]);
}

math::float4x4 GL_Shader_Platform::getMatrix(int location) const
{
    float e[16];
    readUniform(location, e);
    math::float4x4 m(0.f);
    // Inverse of toGL: e[9] goes back to row 1, column 2.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m.set(row, col, e[col * 4 + row]);
    return m;
}

} // namespace gr::gles2
