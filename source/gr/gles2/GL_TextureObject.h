#pragma once

#include <GLES2/gl2.h>

namespace gr::gles2 {

// What programs need of a texture of this back end: its GL texture name.
// GL textures derive from it beside gr::Texture.
class GL_TextureObject
{
public:
    virtual ~GL_TextureObject() = default;
    virtual GLuint textureObject() const = 0;
};

} // namespace gr::gles2
