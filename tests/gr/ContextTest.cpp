/*
 * Checks the parts of the graphics context that need no real device: mapping points for a rotated
 * screen, platform names, fresh statistics, and the default 2D state. Small subclasses record the
 * calls they receive, so that the scope objects RenderScene and Lock can be seen to open on
 * construction and close on destruction. A failing order shows up in those logs, which the tests
 * compare as whole vectors.
 */
#include "gr/Context.h"
#include "gr/ContextObject.h"
#include "gr/GraphicsException.h"
#include "gr/RenderBatcher.h"
#include "gr/RenderState2D.h"
#include "support/gr/StubContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using gr::Context;

namespace {

// A context whose device answers are fixed: size, orientation, platform.
class FixedContext : public testgr::StubContext
{
public:
    // m_orientation belongs to a base class, so it has to be assigned in the body and cannot stand
    // in the initializer list.
    FixedContext(int w, int h, OrientationType o) : StubContext(w, h) { m_orientation = o; }

    void beginScene() override { calls.push_back("begin"); }
    void endScene() override { calls.push_back("end"); }

    std::vector<std::string> calls;
};

TEST(Context, TransformPointToScreen)
{
    struct Case
    {
        Context::OrientationType orientation;
        int x, y;
    };
    // The point 10,20 on a 480 by 320 screen: a quarter turn gives y and 320 - x, 20 and 310; a
    // half turn gives 480 - 10 and 320 - 20; three quarters give 480 - y and x, 460 and 10. An
    // unknown orientation leaves the point as it is.
    const Case cases[] = {
        {Context::ORIENTATION_0, 10, 20},
        {Context::ORIENTATION_90, 20, 310},
        {Context::ORIENTATION_180, 470, 300},
        {Context::ORIENTATION_270, 460, 10},
        {Context::OrientationType(7), 10, 20},
    };
    for (const Case& c : cases) {
        FixedContext context(480, 320, c.orientation);
        int x = 10, y = 20;
        context.transformPointToScreen(x, y);
        EXPECT_EQ(x, c.x) << c.orientation;
        EXPECT_EQ(y, c.y) << c.orientation;
    }
    FixedContext context(480, 320, Context::ORIENTATION_0);
    EXPECT_FLOAT_EQ(context.aspect(), 1.5f);
}

TEST(Context, PlatformNames)
{
    // Both tables follow the order of the platform enum and are indexed up to PLATFORM_COUNT, so a
    // new platform needs an entry in each.
    const char* names[] = {"gles1", "gles2", "gl1", "gl2", "dx11", "xna"};
    const char* descriptions[] = {"OpenGL ES 1.1", "OpenGL ES 2.0", "OpenGL 1.4", "OpenGL 2.0", "DirectX 11",
                                  "XNA (interop)"};
    for (int p = 0; p < Context::PLATFORM_COUNT; ++p) {
        EXPECT_STREQ(Context::getString(Context::PlatformType(p)), names[p]);
        EXPECT_STREQ(Context::getDescription(Context::PlatformType(p)), descriptions[p]);
    }
    // Values from outside the table name nothing.
    EXPECT_STREQ(Context::getString(Context::PLATFORM_COUNT), "");
    EXPECT_STREQ(Context::getDescription(Context::PlatformType(-1)), "");
    FixedContext context(4, 4, Context::ORIENTATION_0);
    EXPECT_STREQ(context.platformString(), "gles2");
}

TEST(Context, FreshStateAndFrameScope)
{
    lang::Ptr<FixedContext> context = new FixedContext(4, 4, Context::ORIENTATION_0);
    const int32_t* counters = reinterpret_cast<const int32_t*>(&context->statistics);
    // The loop below walks the struct as 11 plain integers; a counter added to Statistics stops
    // the build here until the number is raised in both places.
    static_assert(sizeof(Context::Statistics) == 11 * sizeof(int32_t));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(counters[i], 0) << i;
    context->statistics.drawCalls = 5;
    context->statistics.imagesCreated = 2;
    context->statistics.reset();
    EXPECT_EQ(context->statistics.drawCalls, 0);
    EXPECT_EQ(context->statistics.imagesCreated, 0);

    EXPECT_FALSE(context->isTextureShadowingEnabled());
    context->enableTextureShadowing(true);
    EXPECT_TRUE(context->isTextureShadowingEnabled());
    EXPECT_EQ(context->getBackbuffer(), nullptr);
    ASSERT_NE(context->getBatcher(), nullptr);
    EXPECT_EQ(context->getBatcher()->size(), 0);

    {
        // The inner braces end the scope's life, and its destructor then calls endScene; hence one
        // entry inside and two after.
        Context::RenderScene scene(context.ptr());
        EXPECT_EQ(context->calls, std::vector<std::string>{"begin"});
    }
    EXPECT_EQ(context->calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(RenderState2D, Defaults)
{
    const gr::RenderState2D s;
    EXPECT_EQ(s.clipRect, gr::Rect(-32000, -32000, 32000, 32000));
    EXPECT_EQ(s.rotationMatrix.m00, 1.f);
    EXPECT_EQ(s.rotationMatrix.m01, 0.f);
    // This zero is negative. Since -0.f == 0.f holds, a plain comparison would not notice a change
    // of sign.
    EXPECT_TRUE(std::signbit(s.rotationMatrix.m10));
    EXPECT_EQ(s.rotationMatrix.m11, 1.f);
    EXPECT_EQ(s.scale.x, 1.f);
    EXPECT_EQ(s.scale.y, 1.f);
    EXPECT_EQ(s.translation.x, 0.f);
    EXPECT_EQ(s.pivot.y, 0.f);
    EXPECT_EQ(s.alphaFactor, 1.f);
    EXPECT_EQ(s.colorSaturation, 1.f);
    EXPECT_EQ(s.rotationAngle, 0.f);
    EXPECT_FALSE(s.untransformed);
    // i / 4 is the row and i % 4 the column; the diagonal elements are 0, 5, 10 and 15, those
    // divisible by 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.modelTransform.get(i / 4, i % 4), i % 5 == 0 ? 1.f : 0.f) << i;
    EXPECT_TRUE(s.reservedFlag);
    EXPECT_EQ(s.reservedInts[0], 1);
    EXPECT_EQ(s.reservedInts[1], 5);
}

class CountingObject : public gr::ContextObject
{
public:
    CountingObject() : ContextObject(CLASSID_SHADER) {}
    void lock(LockType type) override { log.push_back(int(type)); }
    // -1 marks an unlock in the log and differs from the lock value the test expects.
    void unlock() override { log.push_back(-1); }
    std::vector<int> log;
};

TEST(ContextObject, LockScopeAndDefaults)
{
    lang::Ptr<CountingObject> object = new CountingObject;
    {
        // The lock holds a reference of its own for as long as it lives, so the count goes from 1
        // to 2 and back. The 6 in the log is the integer value of LOCK_WRITE_VERTEXONLY.
        gr::ContextObject::Lock lock(object.ptr(), gr::ContextObject::LOCK_WRITE_VERTEXONLY);
        EXPECT_EQ(object->references(), 2);
        EXPECT_EQ(object->log, std::vector<int>{6});
    }
    EXPECT_EQ(object->log, (std::vector<int>{6, -1}));
    EXPECT_EQ(object->references(), 1);
    // No locking of its own: always counted as locked for reading and writing.
    EXPECT_EQ(object->locked(), gr::ContextObject::LOCK_READWRITE);
    EXPECT_EQ(object->classId(), gr::ContextObject::CLASSID_SHADER);
    EXPECT_TRUE(gr::ContextObject::isVertexOnlyLock(gr::ContextObject::LOCK_READ_VERTEXONLY));
    EXPECT_FALSE(gr::ContextObject::isVertexOnlyLock(gr::ContextObject::LOCK_READWRITE));

    const gr::GraphicsException e(lang::Format("bad {0}", 3));
    EXPECT_STREQ(e.what(), "bad 3");
}

} // namespace
