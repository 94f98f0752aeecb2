#pragma once

#include "gr/Shader.h"
#include "gr/VertexFormat.h"
#include "lang/Object.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gr::gles2 {

class GL_TextureObject;

// One linked GLSL program of a pass: attribute locations by vertex data type, the
// active uniforms, and uniform setters that skip values the program already holds.
class GL_Shader_Platform : public lang::Object
{
public:
    GL_Shader_Platform();
    ~GL_Shader_Platform() override;
    GL_Shader_Platform(const GL_Shader_Platform&) = delete;
    GL_Shader_Platform& operator=(const GL_Shader_Platform&) = delete;

    // source ends with a NUL that is not part of the text; name is quoted in the
    // gr::GraphicsException of a failed compile.
    static GLuint compileVertexShader(const std::vector<char>& source, const std::string& name);
    static GLuint compilePixelShader(const std::vector<char>& source, const std::string& name);

    // The program owns the shaders it is given: one it is given in place of another
    // deletes the other.
    void setVertexShader(GLuint shader);
    void setPixelShader(GLuint shader);
    void setProgramObject(GLuint program) { m_program = program; }
    // Links the two shaders and learns the attribute and uniform locations.
    void createShaderProgram(GLuint vertexShader, GLuint pixelShader);
    GLuint getProgramObject() const { return m_program; }

    // -1 where the program has no attribute of that data type's name.
    int attributeLocation(VertexFormat::DataType type) const { return m_attributes[type]; }
    const std::vector<std::pair<int, std::string>>& uniforms() const { return m_uniforms; }
    // The location of the first uniform of exactly that name, or -1.
    int getUniformLocation(const char* name) const;

    // The program being drawn with; no GL call.
    void begin() { sm_currentPlatformShader = this; }
    void end() { sm_currentPlatformShader = nullptr; }

    // Location -1 does nothing.
    void setFloat(int location, float x);
    void setFloat(const char* name, float x) { setFloat(getUniformLocation(name), x); }
    void setFloat(Shader::ParamType type, float x) { setFloat(Shader::toString(type), x); }
    void setVector(int location, const math::float4& v);
    void setVector(const char* name, const math::float4& v) { setVector(getUniformLocation(name), v); }
    void setVector(Shader::ParamType type, const math::float4& v) { setVector(Shader::toString(type), v); }
    void setMatrix(int location, const math::float4x4& m);
    void setMatrix(const char* name, const math::float4x4& m) { setMatrix(getUniformLocation(name), m); }
    void setMatrix(Shader::ParamType type, const math::float4x4& m) { setMatrix(Shader::toString(type), m); }
    // Sent as stored, without the cache.
    void setMatrixArray(int location, const math::float4x4* matrices, int count);
    void setMatrixArray(const char* name, const math::float4x4* matrices, int count)
    {
        setMatrixArray(getUniformLocation(name), matrices, count);
    }
    void setMatrixArray(Shader::ParamType type, const math::float4x4* matrices, int count)
    {
        setMatrixArray(Shader::toString(type), matrices, count);
    }
    // Binds texture to unit through the GL state shadow and points the sampler at the
    // unit. A null texture or a unit outside the shadow's eight does nothing.
    void setTexture(int location, const GL_TextureObject* texture, int unit);
    void setTexture(const char* name, const GL_TextureObject* texture, int unit)
    {
        setTexture(getUniformLocation(name), texture, unit);
    }
    void setTexture(Shader::ParamType type, const GL_TextureObject* texture, int unit)
    {
        setTexture(Shader::toString(type), texture, unit);
    }

    // Read back from GL; zero values for a name the program lacks.
    float getFloat(int location) const;
    float getFloat(const char* name) const { return getFloat(getUniformLocation(name)); }
    math::float4 getVector(int location) const;
    math::float4 getVector(const char* name) const { return getVector(getUniformLocation(name)); }
    math::float4x4 getMatrix(int location) const;
    math::float4x4 getMatrix(const char* name) const { return getMatrix(getUniformLocation(name)); }
    GL_TextureObject* getTexture(int) const { return nullptr; }
    GL_TextureObject* getTexture(const char*) const { return nullptr; }

    // The program of the pass being drawn; primitives take attribute locations from it.
    static GL_Shader_Platform* sm_currentPlatformShader;

private:
    void replaceShader(GLuint& slot, GLuint shader);
    void readUniform(int location, float (&value)[16]) const;

    int m_attributes[VertexFormat::DT_SIZE];
    GLuint m_vertexShader;
    GLuint m_pixelShader;
    GLuint m_program;
    std::vector<std::pair<int, std::string>> m_uniforms;
    std::map<uint32_t, float> m_floats;
    std::map<uint32_t, math::float4> m_vectors;
    std::map<uint32_t, math::float4x4> m_matrices;
    std::map<uint32_t, uint32_t> m_textureUnits;
};

} // namespace gr::gles2
