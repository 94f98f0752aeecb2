#pragma once

#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"

#include "java/LocalRef.h"
#include "lua/LuaState.h"
#include "pf/WebViewLuaInterface.h"

#include <memory>
#include <string>

namespace webviewtest {

// The stand-in's journal since the last take ("method(args)" per line) and the
// other services' journal (the launcher's calls among it).
std::string takeCalls();
std::string takeServiceCalls();
// From now on the stand-in's method throws, or stops throwing.
void setFailing(const char* method, bool fail);
void setJavaScriptAnswer(const char* answer);

// The Java view constructed last, and its page events, each fired from a Java
// thread of its own; they return once the engine's native has returned.
java::LocalRef latestWrapper();
void firePageLoaded(const java::LocalRef& wrapper, bool ok, const char* url);
int fireLinkClicked(const java::LocalRef& wrapper, const char* url);
void fireCallNative(const java::LocalRef& wrapper, const char* text);

// The natives are bound to the stand-in, the journals are empty and the frame
// queue is clear at the start and the end of each test.
class WebViewTest : public testjvm::JvmTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::LogCapture log;
};

// A Lua state with the binding and a small recorder: note(...) appends its
// arguments, joined by ",", to the list that events() returns joined by ";".
class WebViewLuaTest : public WebViewTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void run(const std::string& chunk);
    // tostring of the expression's value.
    std::string eval(const std::string& expression);
    std::string events() { return eval("table.concat(events, ';')"); }
    void clearEvents() { run("events = {}"); }
    int top() const;

    std::unique_ptr<lua::LuaState> state;
    std::unique_ptr<pf::WebViewLuaInterface> binding;
};

} // namespace webviewtest
