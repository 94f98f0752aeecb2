// 1,000 fillRect2D calls a frame from a Lua loop through the Gr module, against the
// same loop in C++: on a context that draws nothing (the wrapper's own cost) and on
// the GL ES 2 context on Mesa. Heap allocations per steady frame (the goal is none).
#include "distribution/Gr/Gr.h"
#include "gr/gles2/GL_Context.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kRects = 1000;

const char* const kFrame = "function frame(ctx)\n"
                           "  for i = 0, 999 do ctx:fillRect2D(0xFFFF0000, i % 50 * 5, i / 50 * 6, 4, 4) end\n"
                           "end\n";

void nativeFrame(gr::Context* context)
{
    // Called through the interface, as the wrapper calls it.
    benchmark::DoNotOptimize(context);
    for (int i = 0; i < kRects; ++i)
        context->fillRect2D(0xFFFF0000u, i % 50 * 5, int(float(i) / 50.f * 6.f), 4, 4);
}

// allocations counts the malloc family too (the GL driver's and Lua's); news only operator new.
template <class Frame>
void measure(benchmark::State& state, gr::Context* context, Frame frame)
{
    frame();
    frame();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["ns/call"]
        = benchmark::Counter(frames * kRects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/frame"] = double(allocationCount() - before) / frames;
    state.counters["news/frame"] = double(newCount() - newsBefore) / frames;
    (void)context;
}

// The Lua state with Gr open, frame defined and the context handed over borrowed.
struct Script
{
    explicit Script(gr::Context* context)
    {
        lua_State* L = state.getLuaState();
        lua_pushcfunction(L, luaopen_Gr);
        lua_call(L, 0, 0);
        luaL_dostring(L, kFrame);
        lua_getglobal(L, "frame");
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
        bind::bindPushPointer(L, context, bind::record<distribution::gr_module::Gr, gr::Context>(), 0);
        contextRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    void frame()
    {
        lua_State* L = state.getLuaState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_rawgeti(L, LUA_REGISTRYINDEX, contextRef);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
    lua::LuaState state;
    int ref = 0;
    int contextRef = 0;
};

void BM_NoDrawNative(benchmark::State& state)
{
    lang::Ptr<testgr::RecordingContext> context = new testgr::RecordingContext;
    context->recording = false;
    measure(state, context.ptr(), [&] { nativeFrame(context.ptr()); });
}
BENCHMARK(BM_NoDrawNative)->Unit(benchmark::kMicrosecond);

void BM_NoDrawLua(benchmark::State& state)
{
    lang::Ptr<testgr::RecordingContext> context = new testgr::RecordingContext;
    context->recording = false;
    Script script(context.ptr());
    measure(state, context.ptr(), [&] { script.frame(); });
}
BENCHMARK(BM_NoDrawLua)->Unit(benchmark::kMicrosecond);

lang::Ptr<gr::Context> glContext()
{
    lang::Ptr<gr::Context> context
        = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
    return context;
}

void BM_GLNative(benchmark::State& state)
{
    lang::Ptr<gr::Context> context = glContext();
    measure(state, context.ptr(), [&] {
        nativeFrame(context.ptr());
        context->present();
        glFinish();
    });
}
BENCHMARK(BM_GLNative)->Unit(benchmark::kMicrosecond);

void BM_GLLua(benchmark::State& state)
{
    lang::Ptr<gr::Context> context = glContext();
    Script script(context.ptr());
    measure(state, context.ptr(), [&] {
        script.frame();
        context->present();
        glFinish();
    });
}
BENCHMARK(BM_GLLua)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(256, 256);
    const char* source = std::getenv("CATAPAX_SOURCE_DIR");
    testjvm::setBundleFolder(std::string(source ? source : ".") + "/assets");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
