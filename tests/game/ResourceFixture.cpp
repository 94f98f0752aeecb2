/*
 * Gives resource tests a running Java VM, a square GL context and helpers to look at the outcome.
 * SetUp puts the static GL tracking back to its defaults before it creates the context, and
 * TearDown drops the context before it checks that Java was left without a pending exception or a
 * warning. The pixel helpers flush first and count rows from the top, while GL counts them from
 * the bottom.
 */
#include "ResourceFixture.h"

#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "java/StringRef.h"
#include "support/Files.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace restest {

namespace {

// What the VM printed since the last call, without the -Xcheck:jni warnings about the
// JDK's own font code: its FreeType scaler calls Java without checking for exceptions.
std::string complaints()
{
    const std::string out = testjvm::takeOutput();
    const std::string marker = "WARNING in native method:";
    std::string kept;
    size_t pos = 0;
    while (pos < out.size()) {
        // Starts one past pos, so the marker that opens this block is not found again. Text before
        // the first marker forms a block of its own and is kept.
        size_t next = out.find(marker, pos + 1);
        if (next == std::string::npos)
            next = out.size();
        const std::string block = out.substr(pos, next - pos);
        const std::string_view frame = "\tat sun.font.";
        // Only the first stack frame decides: a warning whose font code frames come further down
        // is kept.
        const size_t at = block.find("\tat ");
        const bool jdkFonts = block.rfind(marker, 0) == 0 && at != std::string::npos &&
                              block.compare(at, frame.size(), frame) == 0;
        if (!jdkFonts)
            kept += block;
        pos = next;
    }
    return kept;
}

void resetJava()
{
    callStatic<void>("com/zelvor/morvane/ServiceCalls", "reset", "()V");
    callStatic<void>("com/zelvor/morvane/SystemFontRenderer", "reset", "()V");
}

} // namespace

void ResourceTest::SetUp()
{
    testjvm::JvmTest::SetUp();
    testgl::restoreDefaults();
    gr::gles2::GL_State::reset();
    // GL starts with dithering enabled, so the tracked state has to say so after the reset.
    gr::gles2::GL_State::sm_current.capabilities[GL_DITHER] = true;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testjvm::setBundleFolder(testsupport::sourceDir() + "/assets");
    context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
    resetJava();
}

void ResourceTest::TearDown()
{
    context = nullptr;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    resetJava();
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck()) << "a Java exception was left pending";
    EXPECT_EQ("", complaints()) << "the VM complained";
    testjvm::JvmTest::TearDown();
}

std::string ResourceTest::takeCalls()
{
    java::StringRef<java::LocalRef> calls(
        callStatic<jstring>("com/zelvor/morvane/ServiceCalls", "take", "()Ljava/lang/String;"));
    // Copies the text by size, since the Java string reference ends with this function.
    return std::string(calls.c_str(), calls.size());
}

void ResourceTest::setFailing(const std::string& method, bool fail)
{
    java::StringRef<java::LocalRef> name(method);
    callStatic<void>("com/zelvor/morvane/ServiceCalls", "setFailing", "(Ljava/lang/String;Z)V", name.get(), fail);
}

void ResourceTest::clear()
{
    context->clear(0x00000000, true, false, false);
}

testgl::Rgba ResourceTest::pixel(int x, int y)
{
    context->flush();
    return testgl::readPixel(x, kSize - 1 - y);
}

// Returns the smallest rectangle around all pixels that are not black, ignoring alpha. Right and
// bottom are exclusive: a single lit pixel at (5, 7) gives (5, 7, 6, 8).
gr::Rect ResourceTest::litArea()
{
    context->flush();
    const std::vector<uint8_t> rgba = testgl::readPixels(0, 0, kSize, kSize);
    // Starts inside out, so if no pixel is lit left stays greater than right and the result is an
    // empty Rect.
    int left = kSize, top = kSize, right = 0, bottom = 0;
    for (int row = 0; row < kSize; ++row) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * kSize + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            // Turns GL's bottom-up row into a top-down y: row 0 becomes kSize - 1.
            const int y = kSize - 1 - row;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    return left < right ? gr::Rect(left, top, right, bottom) : gr::Rect();
}

} // namespace restest
