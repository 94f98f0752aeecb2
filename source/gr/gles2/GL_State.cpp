/*
 * Turns effect-file keys into the fields of a pass state and applies such a state to GL, calling
 * GL where the record in sm_current disagrees or where begin is forced. The static setters share
 * that record with begin, so GL state changed around them makes later comparisons wrong and a
 * needed call can be skipped. Capabilities are tracked in the record's map rather than in its bool
 * fields: begin takes the bools of the pass and compares them with the map. reset replaces the
 * record without touching GL.
 */
#include "gr/gles2/GL_State.h"

#include "gr/GraphicsException.h"

#include <cstring>

namespace gr::gles2 {

namespace {

// Value names with their GL enums at the same position; null ends a table.
const char* const s_cullFaceNames[] = {"FRONT", "BACK", "FRONT_AND_BACK", nullptr};
// Positions must stay in step with the name table: lookup returns the value at the index of the
// matching name and stops only at the null.
const GLenum s_cullFaceValues[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};

const char* const s_depthFuncNames[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL",
                                        "GREATER", "GEQUAL", "NOTEQUAL", nullptr};
const GLenum s_depthFuncValues[] = {GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL,
                                    GL_EQUAL, GL_GREATER, GL_GEQUAL, GL_NOTEQUAL};

// Effect files cannot hold a value with blanks, so the underscore form is accepted too.
const char* const s_blendEquationNames[] = {"FUNC_ADD", "FUNC_SUBTRACT", "FUNC REVERSE SUBTRACT",
                                            "FUNC_REVERSE_SUBTRACT", nullptr};
const GLenum s_blendEquationValues[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                        GL_FUNC_REVERSE_SUBTRACT};

const char* const s_blendSrcNames[] = {"ZERO",      "ONE",           "DST_COLOR", "ONE_MINUS_DST_COLOR",
                                       "SRC_ALPHA_SATURATE", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA",
                                       "ONE_MINUS_DST_ALPHA", nullptr};
const GLenum s_blendSrcValues[] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA};

const char* const s_blendDstNames[] = {"ZERO",      "ONE",           "SRC_COLOR", "ONE_MINUS_SRC_COLOR",
                                       "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA", "ONE_MINUS_DST_ALPHA",
                                       nullptr};
const GLenum s_blendDstValues[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};

// Each of these gets a false entry in the constructor; setCapability adds a capability missing
// from the list as false on first use.
const GLenum s_initialCapabilities[] = {
    GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, 0x80AB,
    GL_TEXTURE_2D, 0x0DE2, 0x0DE3, 0x0DE4, 0x0DE5, 0x0DE6, 0x0DE7, 0x0DE8,
    GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND, GL_DITHER,
};

// Never returns, which is why lookup and flag can end in this call without a return value.
[[noreturn]] void unsupportedValue(const std::string& value)
{
    throw GraphicsException(lang::Format("Unsupported value \"{0}\"", value));
}

GLenum lookup(const char* const* names, const GLenum* values, const std::string& value)
{
    for (int i = 0; names[i]; ++i)
        if (value == names[i])
            return values[i];
    unsupportedValue(value);
}

// Matching is exact and case-sensitive: "true" or "1" throws.
bool flag(const std::string& value)
{
    if (value == "TRUE")
        return true;
    if (value == "FALSE")
        return false;
    unsupportedValue(value);
}

} // namespace

GL_State GL_State::sm_current;

// The pass fields serve both as the defaults of a pass and as the record of a new context. A pass
// wants culling and depth testing on while the capability map says off, so the first begin really
// calls glEnable for both.
GL_State::GL_State()
    : cullingEnabled(true), cullFace(GL_BACK), depthTestEnabled(true), depthMask(true), depthFunc(GL_LESS),
      blendingEnabled(false), blendEquation(GL_FUNC_ADD), blendSrc(GL_ONE), blendDst(GL_ZERO), program(0),
      viewport(-10000, -10000, 10000, 10000), scissor(-10000, -10000, 10000, 10000), activeTexture(GL_TEXTURE0),
      boundTextures{}, frontFace(GL_CCW), arrayBuffer(0), elementArrayBuffer(0), clearColor{0.f, 0.f, 0.f, 0.f}
{
    for (GLenum cap : s_initialCapabilities)
        capabilities[cap] = false;
}

void GL_State::parse(const std::string& key, const std::string& value)
{
    // Each helper throws before its assignment happens, so a bad value leaves the field as it was.
    if (key == "EnableCulling")
        cullingEnabled = flag(value);
    else if (key == "CullFace")
        cullFace = lookup(s_cullFaceNames, s_cullFaceValues, value);
    else if (key == "EnableDepthTest")
        depthTestEnabled = flag(value);
    else if (key == "EnableDepthMask")
        depthMask = flag(value);
    else if (key == "DepthFunc")
        depthFunc = lookup(s_depthFuncNames, s_depthFuncValues, value);
    else if (key == "EnableBlending")
        blendingEnabled = flag(value);
    else if (key == "BlendEquation")
        blendEquation = lookup(s_blendEquationNames, s_blendEquationValues, value);
    else if (key == "BlendFuncSrc")
        blendSrc = lookup(s_blendSrcNames, s_blendSrcValues, value);
    else if (key == "BlendFuncDst")
        blendDst = lookup(s_blendDstNames, s_blendDstValues, value);
    else
        throw GraphicsException(lang::Format("Unsupported key \"{0}\"", key));
}

void GL_State::setCapability(GLenum cap, bool enabled)
{
    bool& current = sm_current.capabilities[cap];
    if (current == enabled)
        return;
    current = enabled;
    if (enabled)
        glEnable(cap);
    else
        glDisable(cap);
}

bool GL_State::bindTexture(int unit, GLuint texture)
{
    if (unit < 0 || unit >= TEXTURE_UNITS)
        return false;
    GL_State& s = sm_current;
    const GLenum active = GL_TEXTURE0 + GLenum(unit);
    // glBindTexture acts on the active unit, so the switch comes first. It happens even if the
    // texture is already bound there, because callers go on to set parameters or upload through
    // the active unit. Unit 3 means GL_TEXTURE3.
    if (s.activeTexture != active) {
        s.activeTexture = active;
        glActiveTexture(active);
    }
    if (s.boundTextures[unit] != texture) {
        s.boundTextures[unit] = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    return true;
}

void GL_State::setDepthMask(bool on)
{
    if (sm_current.depthMask == on)
        return;
    sm_current.depthMask = on;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GL_State::bindBuffer(GLenum target, GLuint buffer)
{
    GLuint& bound = target == GL_ARRAY_BUFFER ? sm_current.arrayBuffer : sm_current.elementArrayBuffer;
    if (bound == buffer)
        return;
    bound = buffer;
    glBindBuffer(target, buffer);
}

void GL_State::deleteBuffer(GLuint& name)
{
    if (!name)
        return;
    // GL may hand a deleted name out again. If the record still held 7, binding a new buffer 7
    // would look done already and be skipped.
    for (GLuint* bound : {&sm_current.arrayBuffer, &sm_current.elementArrayBuffer})
        if (*bound == name)
            *bound = 0;
    glDeleteBuffers(1, &name);
    name = 0;
}

void GL_State::setFrontFace(GLenum face)
{
    if (sm_current.frontFace == face)
        return;
    sm_current.frontFace = face;
    glFrontFace(face);
}

void GL_State::setClearColor(float r, float g, float b, float a)
{
    float* c = sm_current.clearColor;
    if (c[0] == r && c[1] == g && c[2] == b && c[3] == a)
        return;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    glClearColor(r, g, b, a);
}

// Works from the pass's own fields and leaves viewport, textures and buffers alone. With force a
// value is sent even if the record agrees, but setCapability takes no such flag.
void GL_State::begin(bool force)
{
    GL_State& s = sm_current;

    setCapability(GL_CULL_FACE, cullingEnabled);
    if (force || s.cullFace != cullFace) {
        s.cullFace = cullFace;
        glCullFace(cullFace);
    }

    setCapability(GL_DEPTH_TEST, depthTestEnabled);
    if (force || s.depthMask != depthMask) {
        s.depthMask = depthMask;
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
    }
    if (force || s.depthFunc != depthFunc) {
        s.depthFunc = depthFunc;
        glDepthFunc(depthFunc);
    }

    setCapability(GL_BLEND, blendingEnabled);
    // glBlendFunc takes both factors, so a change in one sends the pair.
    if (force || s.blendSrc != blendSrc || s.blendDst != blendDst) {
        s.blendSrc = blendSrc;
        s.blendDst = blendDst;
        glBlendFunc(blendSrc, blendDst);
    }

    if (force || s.program != program) {
        s.program = program;
        glUseProgram(program);
    }
    if (force || s.blendEquation != blendEquation) {
        s.blendEquation = blendEquation;
        glBlendEquation(blendEquation);
    }
}

void GL_State::reset()
{
    // Makes no GL call, so it must go with a context whose state is fresh. Kept across contexts,
    // old texture or buffer names could match new ones and suppress their binding.
    sm_current = GL_State();
}

} // namespace gr::gles2
