#pragma once

#include "gr/Rect.h"

#include <GLES2/gl2.h>

#include <map>
#include <string>

namespace gr::gles2 {

// The GL state of one pass (culling, depth, blending, program), and the record of the
// live GL state that the back end compares against before every GL call.
//
// sm_current is that record for the whole process. Owners of the shadow-only fields
// (viewport, scissor, textures, buffers, front face, clear colour) read and write them
// there directly, calling GL only when a value changes.
class GL_State
{
public:
    static constexpr int TEXTURE_UNITS = 8;

    GL_State();

    // Sets the field of an effect-file state key. Throws gr::GraphicsException for an
    // unknown key or value and leaves the record unchanged then.
    void parse(const std::string& key, const std::string& value);

    // Applies this pass state against sm_current. force resends every value but the
    // capabilities, which follow the shadow alone.
    void begin(bool force);

    // Switches a capability through sm_current: GL is called only when it disagrees.
    static void setCapability(GLenum cap, bool enabled);
    // Makes unit the active texture unit and binds texture to it, through sm_current.
    // Units outside 0..TEXTURE_UNITS-1 are refused (false, no GL call).
    static bool bindTexture(int unit, GLuint texture);
    // Shadow-only fields set through sm_current: GL is called only when they change.
    static void setDepthMask(bool on);
    static void setFrontFace(GLenum face);
    static void setClearColor(float r, float g, float b, float a);
    // Binds buffer to GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER through sm_current.
    static void bindBuffer(GLenum target, GLuint buffer);
    // Deletes the buffer (none when 0) and zeroes name; where it was bound, sm_current
    // reverts to 0, as GL does.
    static void deleteBuffer(GLuint& name);

    // sm_current becomes a fresh record, as for a new GL context.
    static void reset();

    static GL_State sm_current;

    bool cullingEnabled;
    GLenum cullFace;
    bool depthTestEnabled;
    bool depthMask;
    GLenum depthFunc;
    bool blendingEnabled;
    GLenum blendEquation;
    GLenum blendSrc;
    GLenum blendDst;
    GLuint program;

    // Shadow only from here on.
    std::map<GLenum, bool> capabilities;
    // (x, y, x + w, y + h) of the last glViewport / glScissor.
    Rect viewport;
    Rect scissor;
    GLenum activeTexture;
    GLuint boundTextures[TEXTURE_UNITS];
    GLenum frontFace;
    GLuint arrayBuffer;
    GLuint elementArrayBuffer;
    float clearColor[4];
};

} // namespace gr::gles2
