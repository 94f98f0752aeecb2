#pragma once

#include "gr/Context.h"
#include "gr/Rect.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lang/Ptr.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <jni.h>

#include <string>

namespace restest {

// The test surface's size.
constexpr int kSize = 64;

// A static Java method called anew, class and method looked up each time.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

// A GL context over the test surface with the engine's shaders, the Java journal
// emptied and the font renderer back to Java2D before and after each test.
class ResourceTest : public testjvm::JvmTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The Java calls recorded since the last take, one per line.
    static std::string takeCalls();
    // From now on the Java method ("Class.method") throws.
    static void setFailing(const std::string& method, bool fail = true);

    // Clears the surface to black, with alpha 0.
    void clear();
    // The pixel at (x, y) counted from the top-left, as the engine counts; flushes first.
    testgl::Rgba pixel(int x, int y);
    // The smallest rectangle holding every pixel that is not black; empty when none is.
    gr::Rect litArea();

    lang::Ptr<gr::Context> context;
};

} // namespace restest
