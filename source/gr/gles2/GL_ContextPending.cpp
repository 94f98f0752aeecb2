// Operations whose back-end work is not written yet: each fails loudly instead of
// pretending to draw, load or capture.
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Context.h"

namespace gr::gles2 {

namespace {

[[noreturn]] void notAvailable(const char* operation)
{
    throw GraphicsException(lang::Format("{0} is not available in the OpenGL ES 2.0 context yet", operation));
}

} // namespace

Texture* GL_Context::createTexture(const std::string&)
{
    notAvailable("createTexture from a file");
}

Image* GL_Context::createImage(io::InputStream&, const std::string&)
{
    notAvailable("createImage from a stream");
}

void GL_Context::drawLine2D(unsigned int, int, int, int, int, int)
{
    notAvailable("drawLine2D");
}

void GL_Context::fillRect2D(unsigned int, int, int, int, int)
{
    notAvailable("fillRect2D");
}

void GL_Context::fillCircle2D(unsigned int, int, int, int)
{
    notAvailable("fillCircle2D");
}

void GL_Context::capture(const std::string&)
{
    notAvailable("capture");
}

void GL_Context::capture(io::OutputStream&, io::FileFormat)
{
    notAvailable("capture");
}

void GL_Context::capture(Image*)
{
    notAvailable("capture");
}

} // namespace gr::gles2
