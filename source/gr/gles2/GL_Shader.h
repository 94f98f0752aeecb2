#pragma once

#include "gr/BaseTexture.h"
#include "gr/ContextLink.h"
#include "gr/Shader.h"
#include "gr/gles2/GL_Technique.h"
#include "lang/Ptr.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gr {
class Context;
}

namespace gr::gles2 {

class GL_Pass;
struct GL_SortInputs;

// The GL ES 2 material: techniques read from an effect file, and parameter lists
// written to the pass's program at every beginPass. Clones share the programs.
class GL_Shader : public Shader
{
public:
    // Reads the effect at filePath (gr::GraphicsException, io::IOException on failure).
    // context is flushed before the shader changes GL state and sortInputs receives the
    // sorting inputs; neither is owned and either may be null.
    GL_Shader(Context* context, GL_SortInputs* sortInputs, const std::string& name, const std::string& filePath,
              int value);
    GL_Shader(const GL_Shader& other);
    GL_Shader& operator=(const GL_Shader&) = delete;
    ~GL_Shader() override;

    Shader* clone() const override { return new GL_Shader(*this); }
    void setTechnique(const char* name) override;
    bool hasTechnique(const char* name) const override;

    void setTexture(ParamType type, BaseTexture* texture) override { setTexture(toString(type), texture); }
    void setTexture(const char* name, BaseTexture* texture) override;
    void setMatrix(ParamType type, const math::float4x4& m) override;
    void setMatrix(const char* name, const math::float4x4& m) override;
    void setMatrixArray(ParamType type, math::float4x4** matrices, int count) override;
    void setMatrixArray(const char* name, math::float4x4** matrices, int count);
    void setVector(ParamType type, const math::float4& v) override;
    void setVector(const char* name, const math::float4& v) override;
    void setFloat(ParamType type, float v) override { setFloat(toString(type), v); }
    void setFloat(const char* name, float v) override;

    BaseTexture* getTexture(const char* name) const override;
    math::float4x4 getMatrix(const char* name) const override;
    math::float4 getVector(const char* name) const override;
    float getFloat(const char* name) const override;

    int begin() override;
    // An index outside the current technique's passes, or a disabled shader, does nothing.
    void beginPass(int pass) override;
    void endPass() override;
    void end() override {}

    void setName(const std::string& name) override { m_name = name; }
    void setSort(SortType sort) override { m_sort = sort; }
    int priority() const override { return m_priority; }
    SortType sort() const override { return m_sort; }
    bool enabled() const override { return m_enabled; }
    const std::string& name() const override { return m_name; }

    // Used by the effect reader.
    void addTechnique(GL_Technique* technique) { m_techniques.emplace_back(technique); }
    // A shader-level effect property: "priority" or "sort", in any letter case.
    void addProperty(const std::string& key, const std::string& value);
    void setFilePath(const std::string& path) { m_filePath = path; }
    // Drops the techniques and disables the shader.
    void reset();
    // Reads the effect again; parameters and the technique index stay.
    void reload(Context* context);
    void validateHandles() {}

    const std::string& filePath() const { return m_filePath; }
    int value() const { return m_value; }
    const std::vector<lang::Ptr<GL_Technique>>& techniques() const { return m_techniques; }
    // -1 when no technique is selected.
    int currentTechnique() const { return m_technique; }
    GL_Pass* currentPass() const { return m_pass; }

private:
    GL_Technique* technique() const;
    GL_SortInputs* sortInputs() const;

    // Null for a shader made without a context.
    lang::Ptr<ContextLink> m_link;
    GL_SortInputs* m_sortInputs;
    std::vector<lang::Ptr<GL_Technique>> m_techniques;
    std::string m_name;
    std::string m_filePath;
    int m_value;
    SortType m_sort;
    int8_t m_priority;
    int m_technique;
    GL_Pass* m_pass;
    bool m_enabled;
    std::vector<std::pair<std::string, float>> m_floats;
    std::vector<std::pair<std::string, math::float4>> m_vectors;
    std::vector<std::pair<std::string, math::float4x4>> m_matrices;
    std::vector<std::pair<std::string, std::vector<math::float4x4>>> m_matrixArrays;
    std::vector<std::pair<std::string, lang::Ptr<BaseTexture>>> m_textures;
};

} // namespace gr::gles2
