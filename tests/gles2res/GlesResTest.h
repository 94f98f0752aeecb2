#pragma once

#include "gr/Context.h"
#include "gr/gles2/GL_Context.h"
#include "lang/Ptr.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace glrestest {

using Bytes = std::vector<uint8_t>;

// The surface of the test binary's GL context.
constexpr int kSize = 64;

// Every test starts from the GL defaults with a shadow that agrees, and a context of
// the surface's size whose shaders are the engine's own effect files.
class GlesResTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    gr::gles2::GL_Context& gl() { return *static_cast<gr::gles2::GL_Context*>(context.ptr()); }
    // Replaces the context by one of another size over the same surface.
    void makeContext(int width, int height);
    // Clears the whole surface to opaque black.
    void clearBlack();
    // The pixel at (x, y) counted from the top-left of the surface, as the engine counts.
    testgl::Rgba pixel(int x, int y) const { return testgl::readPixel(x, kSize - 1 - y); }

    lang::Ptr<gr::Context> context;
    testsupport::TempDir dir;
};

// Runs a shell command in folder dir; false (the command and its output in the log)
// when it fails. Standard output goes to *out when given.
bool run(const std::string& dir, const std::string& command, std::string* out = nullptr);

// Debian's Python, which has PIL.
std::string python();

} // namespace glrestest
