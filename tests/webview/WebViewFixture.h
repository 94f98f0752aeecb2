#pragma once

#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"

#include "lua/LuaState.h"
#include "pf/WebViewLuaInterface.h"

#include <memory>
#include <string>

namespace webviewtest {

using testwebview::fireCallNative;
using testwebview::fireLinkClicked;
using testwebview::firePageLoaded;
using testwebview::latestWrapper;
using testwebview::setFailing;
using testwebview::setJavaScriptAnswer;
using testwebview::takeCalls;
using testwebview::takeServiceCalls;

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
