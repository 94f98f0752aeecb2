#pragma once

#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/gles2/GL_Context.h"
#include "lang/Ptr.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace glctxtest {

// The surface of the test binary's GL context.
constexpr int kSize = 64;

// Every test gets a fresh GL state that the shadow agrees with, and a context of the
// surface's size whose shaders are the engine's own effect files.
class GlContextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    gr::gles2::GL_Context& gl() { return *static_cast<gr::gles2::GL_Context*>(context.ptr()); }

    // An image holding the given pixels, in the layout of format.
    gr::Image* image(int w, int h, img::SurfaceFormat format, const std::vector<uint8_t>& pixels);
    // The pixel at (x, y) counted from the top-left, as the engine counts.
    testgl::Rgba pixel(int x, int y) const { return testgl::readPixel(x, kSize - 1 - y); }

    lang::Ptr<gr::Context> context;
};

} // namespace glctxtest
