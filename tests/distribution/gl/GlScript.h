#pragma once

#include "../BindingFixture.h"

#include "distribution/Framework/Framework.h"
#include "distribution/Gr/Gr.h"
#include "distribution/Lang/Lang.h"
#include "distribution/Math/Math.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lang/Ptr.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <memory>

namespace bindtest {

// The surface of the binary's GL context.
constexpr int kSize = 64;

// The modules in the order the scene framework opens them, over the engine's GL ES 2
// context on Mesa; the context is the global ctx, as the host would hand it over.
class GlScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testgl::restoreDefaults();
        gr::gles2::GL_State::reset();
        gr::gles2::GL_State::sm_current.capabilities[GL_DITHER] = true;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        testjvm::setBundleFolder(testsupport::sourceDir() + "/assets");
        context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        script = std::make_unique<Script>();
        script->open(luaopen_Lang);
        script->open(luaopen_Framework);
        script->open(luaopen_Gr);
        script->open(luaopen_Math);
        global("ctx", context.ptr());
    }

    void TearDown() override
    {
        // Owned images go with the state, before their context.
        script.reset();
        context = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    }

    // Pushes count native values of a type of module M as the global name, borrowed.
    template <class T, class M = distribution::gr_module::Gr>
    void global(const char* name, T* values, uint32_t count = 1)
    {
        bind::bindPushPointer(script->L(), values, bind::record<M, T>(), 0, count,
                              static_cast<uint32_t>(count * sizeof(T)));
        lua_setglobal(script->L(), name);
    }

    // The native pointer of the bound global name.
    template <class T>
    T* native(const char* name)
    {
        lua_getglobal(script->L(), name);
        bind::BindingUserdata* ud = bind::bindUserdata(script->L(), -1);
        lua_pop(script->L(), 1);
        return ud ? static_cast<T*>(ud->pointer) : nullptr;
    }

    std::string run(const std::string& code) { return script->run(code); }
    std::string error(const std::string& code) { return script->error(code); }
    gr::gles2::GL_Context& gl() { return *static_cast<gr::gles2::GL_Context*>(context.ptr()); }
    // The pixel at (x, y) counted from the top-left, as the engine counts.
    testgl::Rgba pixel(int x, int y) const { return testgl::readPixel(x, kSize - 1 - y); }

    lang::Ptr<gr::Context> context;
    std::unique_ptr<Script> script;
};

} // namespace bindtest
