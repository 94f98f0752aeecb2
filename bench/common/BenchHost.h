// A real script host on a headless GL context for the game-layer benchmarks: the
// bundle folder, the context size and the script are the bench's own.
#pragma once

#include "core/GameLua.h"

#include "cloud/Cloud.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/LuaResources.h"
#include "gr/gles2/GL_Context.h"
#include "io/RootFolders.h"
#include "lua/LuaState.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/RegistryAccessor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace benchhost {

class NullApp : public framework::App
{
public:
    using framework::App::App;
    void update(float, gr::Context*, int) override {}
};

struct Host
{
    testsupport::TempDir appdata;
    lang::Ptr<gr::Context> context;
    framework::AndroidOSInterface os;
    std::unique_ptr<NullApp> app;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> res;
    std::unique_ptr<GameLua> host;

    // beforeScript runs once the host exists, before the script is compiled.
    Host(const char* bundle, const std::string& script, int width = 64, int height = 64,
         const std::function<void(Host&)>& beforeScript = {})
    {
        util::RegistryAccessor::setRegistryKey(std::vector<uint8_t>(32, 7));
        // The game layer alone: the host plays offline, with no cloud objects.
        cirrel::Cloud::setServerUrl("");
        io::detail::setAppdataPath(appdata.path());
        // The host's masked image loads its effect from the bundle.
        testjvm::setBundleFolder(bundle);
        context = gr::gles2::GL_createContext(width, height, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        app = std::make_unique<NullApp>(&os);
        state = new lua::LuaState();
        res = new game::LuaResources(state.ptr(), context.ptr());
        host = std::make_unique<GameLua>(app.get(), res, state.ptr(), context.ptr(), GameLuaConfig(), nullptr);
        if (beforeScript)
            beforeScript(*this);
        state->compile(script.data(), static_cast<int>(script.size()), "bench", host.get());
    }

    ~Host()
    {
        host.reset();
        res = nullptr;
        state = nullptr;
        app.reset();
        context = nullptr;
        util::RegistryAccessor::setRegistryKey({});
    }

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// The benchmarks' main: one JVM and one headless GL surface of that size around the run.
inline int runWithJvmAndGl(int argc, char** argv, int width = 64, int height = 64)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(width, height);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}

} // namespace benchhost
