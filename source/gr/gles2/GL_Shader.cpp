/*
 * Stores material parameters by name and writes them to a GLSL program when a pass begins. A draw
 * runs begin(), which returns the number of passes, then beginPass(), the geometry and endPass()
 * for each pass. Setters touch just the stored lists, so a value set after beginPass() reaches the
 * program at the next one. While a sort mode is set, the typed setters for world matrix, camera
 * position and bones also fill the sort inputs that GL_Primitive::render() reads. Techniques own
 * the passes, and m_pass is a plain pointer into them that must be cleared before they go.
 */
#include "gr/gles2/GL_Shader.h"

#include "gr/Context.h"
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_EffectParser.h"
#include "gr/gles2/GL_Pass.h"
#include "gr/gles2/GL_SortInputs.h"
#include "gr/gles2/GL_TextureObject.h"
#include "lang/string.h"

#include <climits>
#include <cstring>

namespace gr::gles2 {

namespace {

// A linear search with an exact, case-sensitive comparison. The returned pointer lasts until the
// list next grows.
template <class T>
T* find(std::vector<std::pair<std::string, T>>& list, const char* name)
{
    for (auto& entry : list)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

template <class T>
const T* find(const std::vector<std::pair<std::string, T>>& list, const char* name)
{
    for (const auto& entry : list)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

// Overwrites in place, or appends a name set for the first time.
template <class T, class V>
void store(std::vector<std::pair<std::string, T>>& list, const char* name, V&& value)
{
    if (!name)
        return;
    // Replacing the value in its slot keeps the order of the list, on which the texture units in
    // beginPass() depend.
    if (T* existing = find(list, name))
        *existing = std::forward<V>(value);
    else
        list.emplace_back(name, std::forward<V>(value));
}

// strtol in base 10 as the "C" locale reads it: leading blanks, a sign, digits up to
// the first non-digit, saturating at the long range; no digits give 0.
long parseLong(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned long magnitude = 0;
    // The magnitude of LONG_MIN is one more than LONG_MAX; computing it in unsigned arithmetic
    // avoids a signed overflow.
    const unsigned long limit = negative ? 0ul - static_cast<unsigned long>(LONG_MIN) : LONG_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        // Tests for overflow before multiplying. If the limit were 127, then 12 followed by 7
        // would pass, as 12 is not above (127 - 7) / 10 = 12, while 12 followed by 8 would exceed
        // 11 and saturate. Once at the limit, further digits leave it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return negative ? static_cast<long>(0ul - magnitude) : static_cast<long>(magnitude);
}

} // namespace

GL_Shader::GL_Shader(Context* context, GL_SortInputs* sortInputs, const std::string& name,
                     const std::string& filePath, int value)
    : m_link(context ? context->link() : nullptr), m_sortInputs(sortInputs), m_name(name), m_filePath(filePath), m_value(value),
      m_sort(SORT_NONE), m_priority(0), m_technique(0), m_pass(nullptr), m_enabled(false)
{
    // The reader fills this object through its own methods, so all members are initialised
    // beforehand. The shader becomes enabled once reading has succeeded; an exception ends the
    // construction.
    GL_EffectParser::readEffect(context, name, filePath, this);
    m_enabled = true;
}

// Parameter values are copied and textures are shared by reference. The passes are cloned one by
// one, which gives the copy render states it can change alone. m_pass starts as null because the
// other shader's current pass belongs to that shader's techniques.
GL_Shader::GL_Shader(const GL_Shader& other)
    : Shader(), m_link(other.m_link), m_sortInputs(other.m_sortInputs), m_name(other.m_name),
      m_filePath(other.m_filePath), m_value(other.m_value), m_sort(other.m_sort), m_priority(other.m_priority),
      m_technique(other.m_technique), m_pass(nullptr), m_enabled(other.m_enabled), m_floats(other.m_floats),
      m_vectors(other.m_vectors), m_matrices(other.m_matrices), m_matrixArrays(other.m_matrixArrays),
      m_textures(other.m_textures)
{
    for (const lang::Ptr<GL_Technique>& source : other.m_techniques) {
        lang::Ptr<GL_Technique> copy = new GL_Technique(source->name());
        for (const lang::Ptr<GL_Pass>& pass : source->passes())
            copy->addPass(pass->clone());
        m_techniques.push_back(copy);
    }
}

GL_Shader::~GL_Shader() = default;

GL_SortInputs* GL_Shader::sortInputs() const
{
    // The context's inputs go with it; a shader made without a context has its maker's.
    return m_link && !m_link->context() ? nullptr : m_sortInputs;
}

GL_Technique* GL_Shader::technique() const
{
    // The index can be -1 after a failed setTechnique(), or too large after a reload: index 2 with
    // two techniques left gives null.
    if (m_technique < 0 || m_technique >= int(m_techniques.size()))
        return nullptr;
    return m_techniques[size_t(m_technique)].ptr();
}

void GL_Shader::setTechnique(const char* name)
{
    // A null or empty name selects "Default", whereas hasTechnique() answers false for it.
    if (!name || !*name)
        name = "Default";
    for (size_t i = 0; i < m_techniques.size(); ++i) {
        if (m_techniques[i]->name() == name) {
            m_technique = int(i);
            m_enabled = true;
            return;
        }
    }
    // An unknown name disables the shader, so begin() returns 0 and beginPass() does nothing until
    // a known name is set.
    m_technique = -1;
    m_enabled = false;
}

bool GL_Shader::hasTechnique(const char* name) const
{
    if (!name || !*name)
        return false;
    for (const lang::Ptr<GL_Technique>& t : m_techniques)
        if (t->name() == name)
            return true;
    return false;
}

void GL_Shader::setTexture(const char* name, BaseTexture* texture)
{
    store(m_textures, name, lang::Ptr<BaseTexture>(texture));
}

void GL_Shader::setMatrix(ParamType type, const math::float4x4& m)
{
    // The copy is made just while a sort mode is set, so the mode has to be chosen before the
    // matrix. The overload taking a name stores the matrix without feeding the sort.
    if (type == WORLDTM && m_sort != SORT_NONE)
        if (GL_SortInputs* in = sortInputs())
            in->worldTransform = m;
    setMatrix(toString(type), m);
}

void GL_Shader::setMatrix(const char* name, const math::float4x4& m)
{
    store(m_matrices, name, m);
}

void GL_Shader::setMatrixArray(ParamType type, math::float4x4** matrices, int count)
{
    // sortInsideOut() takes no bone matrices, so that mode does without the copy.
    GL_SortInputs* in = type == BONEWORLDTM && m_sort != SORT_NONE && m_sort != SORT_INSIDEOUT ? sortInputs() : nullptr;
    if (in) {
        // The argument points to a pointer to the first of count consecutive matrices. A null or
        // empty set clears the bones, so the sort does not use those of an earlier object.
        const math::float4x4* first = matrices && count > 0 ? *matrices : nullptr;
        if (first)
            in->boneMatrices.assign(first, first + count);
        else
            in->boneMatrices.clear();
    }
    setMatrixArray(toString(type), matrices, count);
}

void GL_Shader::setMatrixArray(const char* name, math::float4x4** matrices, int count)
{
    const math::float4x4* first = matrices && count > 0 ? *matrices : nullptr;
    std::vector<math::float4x4> list;
    if (first)
        list.assign(first, first + count);
    // An empty array is stored as well, replacing the earlier matrices under that name.
    store(m_matrixArrays, name, std::move(list));
}

void GL_Shader::setVector(ParamType type, const math::float4& v)
{
    // As with the world matrix, the camera position reaches the sort just when a mode is already
    // set.
    if (type == CAMERAP && m_sort != SORT_NONE)
        if (GL_SortInputs* in = sortInputs())
            in->cameraPosition = v;
    setVector(toString(type), v);
}

void GL_Shader::setVector(const char* name, const math::float4& v)
{
    store(m_vectors, name, v);
}

void GL_Shader::setFloat(const char* name, float v)
{
    store(m_floats, name, v);
}

// The caller gets a plain pointer, while the list keeps its own reference. A null result means
// either an unknown name or a stored null.
BaseTexture* GL_Shader::getTexture(const char* name) const
{
    const lang::Ptr<BaseTexture>* t = name ? find(m_textures, name) : nullptr;
    return t ? t->ptr() : nullptr;
}

math::float4x4 GL_Shader::getMatrix(const char* name) const
{
    const math::float4x4* m = name ? find(m_matrices, name) : nullptr;
    // An unset name gives a zero matrix, not an identity.
    return m ? *m : math::float4x4(0.f);
}

math::float4 GL_Shader::getVector(const char* name) const
{
    const math::float4* v = name ? find(m_vectors, name) : nullptr;
    return v ? *v : math::float4(0.f, 0.f, 0.f, 0.f);
}

float GL_Shader::getFloat(const char* name) const
{
    const float* v = name ? find(m_floats, name) : nullptr;
    return v ? *v : 0.f;
}

int GL_Shader::begin()
{
    // A result of 0 makes a loop over the passes draw nothing, which is how a disabled shader or a
    // missing technique is skipped.
    if (!m_enabled)
        return 0;
    // Batched 2D geometry of other shaders reaches GL before this one changes state.
    if (Context* context = m_link ? m_link->context() : nullptr)
        context->flush();
    GL_Technique* t = technique();
    return t ? int(t->passes().size()) : 0;
}

void GL_Shader::beginPass(int index)
{
    GL_Technique* t = m_enabled ? technique() : nullptr;
    if (!t || index < 0 || index >= int(t->passes().size()))
        return;
    m_pass = t->passes()[size_t(index)].ptr();
    // The pass begins before the parameters are written, because GL sets uniforms on the program
    // that is current.
    m_pass->begin();

    GL_Shader_Platform* program = m_pass->program();
    for (const auto& p : m_floats)
        program->setFloat(p.first.c_str(), p.second);
    for (const auto& p : m_vectors)
        program->setVector(p.first.c_str(), p.second);
    for (const auto& p : m_matrices)
        program->setMatrix(p.first.c_str(), p.second);
    // The k-th texture ever set always uses unit k.
    for (size_t unit = 0; unit < m_textures.size(); ++unit) {
        const auto& p = m_textures[unit];
        // A null texture, or one that is not a GL_TextureObject, is skipped but keeps its unit
        // number, so the textures after it do not move.
        if (const auto* texture = dynamic_cast<const GL_TextureObject*>(p.second.ptr()))
            program->setTexture(p.first.c_str(), texture, int(unit));
    }
    for (const auto& p : m_matrixArrays)
        program->setMatrixArray(p.first.c_str(), p.second.data(), int(p.second.size()));
}

void GL_Shader::endPass()
{
    if (!m_pass)
        return;
    // The exception is rethrown with the material's name added, since the pass does not know which
    // material it belongs to.
    try {
        m_pass->end();
    } catch (const GraphicsException& e) {
        throw GraphicsException(
            lang::Format("Rendering material \"{0}\" failed!\nReason: {1}", m_name, std::string(e.what())));
    }
    m_pass = nullptr;
}

void GL_Shader::addProperty(const std::string& key, const std::string& value)
{
    const std::string k = lang::string::tolower(key);
    // A value of 300 is stored as 44 and 200 as -56; text without digits gives 0.
    if (k == "priority") {
        // Low 8 bits, as a signed value.
        m_priority = int8_t(uint8_t(parseLong(value) & 0xFF));
    } else if (k == "sort") {
        // The position in this table is cast to SortType, so the order must match the enum:
        // "backtofront" is entry 1.
        static const char* const modes[] = {"none", "backtofront", "fronttoback", "insideout", "outsidein"};
        const std::string v = lang::string::tolower(value);
        for (int i = 0; i < 5; ++i) {
            if (v == modes[i]) {
                m_sort = SortType(i);
                return;
            }
        }
        throw GraphicsException(lang::Format("Unknown sort mode {0}", value));
    } else {
        throw GraphicsException(lang::Format("Unknown property for shader: {0}", key));
    }
}

void GL_Shader::reset()
{
    m_enabled = false;
    // The pass is owned by a technique, so the pointer is dropped before the list is cleared.
    // Parameters, sort mode and priority stay as they are.
    m_pass = nullptr;
    m_techniques.clear();
    m_technique = 0;
}

void GL_Shader::reload(Context* context)
{
    m_link = context ? context->link() : nullptr;
    m_pass = nullptr;
    // The reader appends techniques, so the old ones are removed first; otherwise a search by name
    // would find the outdated entry.
    m_techniques.clear();
    GL_EffectParser::readEffect(context, m_name, m_filePath, this);
    m_enabled = true;
}

} // namespace gr::gles2
