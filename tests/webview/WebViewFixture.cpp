#include "WebViewFixture.h"

#include "java/Jni.h"
#include "lang/event.h"
#include "pf/WebViewLuaListener.h"

#include <lua.hpp>

#include <gtest/gtest.h>

namespace webviewtest {

void WebViewTest::SetUp()
{
    testjvm::JvmTest::SetUp();
    testwebview::reset();
    lang::event::clearEvents();
}

void WebViewTest::TearDown()
{
    lang::event::clearEvents();
    testwebview::reset();
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck()) << "a Java exception was left pending";
    testjvm::JvmTest::TearDown();
}

void WebViewLuaTest::SetUp()
{
    WebViewTest::SetUp();
    pf::WebViewLuaListener::setAllowedOrigins({"https://front.example/index.html"});
    state = std::make_unique<lua::LuaState>();
    binding = std::make_unique<pf::WebViewLuaInterface>(state.get());
    run("events = {}\n"
        "function note(...)\n"
        "  local t = {}\n"
        "  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end\n"
        "  events[#events + 1] = table.concat(t, ',')\n"
        "end\n");
}

void WebViewLuaTest::TearDown()
{
    // The binding was built on the state's raw pointer, so it goes while the state still exists.
    binding.reset();
    state.reset();
    pf::WebViewLuaListener::setAllowedOrigins({});
    WebViewTest::TearDown();
}

void WebViewLuaTest::run(const std::string& chunk)
{
    state->compile(chunk.data(), static_cast<int>(chunk.size()), "test", nullptr);
}

std::string WebViewLuaTest::eval(const std::string& expression)
{
    // A nil value comes back as the text "nil", so an empty result means an empty string.
    run("result__ = tostring(" + expression + ")");
    lua_State* lua = state->getLuaState();
    lua_getglobal(lua, "result__");
    size_t len = 0;
    const char* s = lua_tolstring(lua, -1, &len);
    std::string value = s ? std::string(s, len) : std::string();
    lua_pop(lua, 1);
    return value;
}

int WebViewLuaTest::top() const
{
    return lua_gettop(state->getLuaState());
}

} // namespace webviewtest
