/*
 * Drives the web view from Lua scripts and checks what reaches the Java view, the launcher, the
 * script and the log. A script's calls go straight down, while page events are fired on the Java
 * thread, wait in the event queue and reach Lua when lang::event::process() runs a frame. Several
 * tests walk a table of rows over one view and empty the recorder, the journal or the log between
 * rows. Reading a journal with takeCalls() also empties it, so the place of each read decides
 * which calls the next comparison sees.
 */
#include "WebViewFixture.h"

#include "lang/event.h"
#include "java/JavaException.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "pf/WebViewLuaInterface.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace webviewtest {

namespace {

// The same address that SetUp() puts on the allow list, so a page loaded from it may call into
// Lua.
const char* const kFront = "https://front.example/index.html";

TEST_F(WebViewLuaTest, TableAndMethodsDriveTheJavaView)
{
    setJavaScriptAnswer("page says hi");
    run("v = WebView.new(1, 2, 30, 40)\n"
        "v:show() v:hide() v:setPosition(5, '6') v:setSize(7.9, nil)\n"
        "v:loadPage('https://front.example/') v:loadLocalPage('x.html') v:reloadPage()\n"
        "answer = v:executeJavaScript('hello()')\n"
        "v:asyncExecuteJavaScript('later()')\n"
        "v:delete()");
    // Arguments are converted as numbers: the string '6' arrives as 6, 7.9 as 7 and nil as 0.
    // loadLocalPage() leaves no line in the journal.
    EXPECT_EQ("new(1, 2, 30, 40, true)\nshow()\nhide()\nsetPosition(5, 6)\nsetSize(7, 0)\n"
              "loadUrl(https://front.example/)\nreload()\nexecuteJavaScript(hello())\n"
              "asyncExecuteJavaScript(later())\ndestroy()",
              takeCalls());
    EXPECT_EQ("page says hi", eval("answer"));
    // The constants are strings in Lua although they read as numbers, hence "string" as the fourth
    // part.
    EXPECT_EQ("0,1,2,string", eval("WebView.DONT_LOAD_PAGE .. ',' .. WebView.LOAD_PAGE_INTO_WEBVIEW .. ',' .. "
                                   "WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER .. ',' .. "
                                   "type(WebView.DONT_LOAD_PAGE)"));

    // A null answer reaches the script as an empty string, not as nil, for which eval() would
    // return "nil".
    setJavaScriptAnswer(nullptr);
    run("v = WebView.new() answer = v:executeJavaScript('x') v:delete()");
    // Missing arguments count as 0. The constructor's line is exactly 21 characters long, so the
    // calls after it are left out of the comparison.
    EXPECT_EQ("new(0, 0, 0, 0, true)", takeCalls().substr(0, 21));
    EXPECT_EQ("", eval("answer"));
}

// Coordinates truncate toward zero and saturate at the int range; NaN gives 0.
TEST_F(WebViewLuaTest, CoordinatesSaturate)
{
    // 2^31 is one more than the largest int and becomes 2147483647, and the string '3e10' is
    // clamped in the same way once it is read as a number. The limit has to be applied before the
    // cast, because converting a double that is out of range to int is undefined in C++.
    run("v = WebView.new(1e20, -1e20, 0/0, 2^31)\n"
        "v:setPosition(-2.9, 2147483647.5) v:setSize(-1e300, '3e10')\n"
        "v:delete()");
    EXPECT_EQ("new(2147483647, -2147483648, 0, 2147483647, true)\nsetPosition(-2, 2147483647)\n"
              "setSize(-2147483648, 2147483647)\ndestroy()",
              takeCalls());
}

TEST_F(WebViewLuaTest, FailuresReachTheScriptAsErrors)
{
    run("v = WebView.new(0, 0, 1, 1)");
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"v:loadPage(nil)", "string expected"},
        {"v.show(5)", "zelvor.webview expected"},
        {"v.show({})", "zelvor.webview expected"},
        {"v:show()", "show refused"},
        {"WebView.new(0, 0, 1, 1)", "new refused"},
    };
    // The view was made before "new" starts to fail, so only the last row meets that failure. The
    // first three rows must be refused over their arguments: v.show(5) reports the wrong type and
    // not "show refused", although show is failing as well.
    setFailing("show", true);
    setFailing("new", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // ok and message are globals, because a local would be gone when eval() runs its own
        // chunk.
        run(std::string("ok, message = pcall(function() ") + c.call + " end)");
        EXPECT_EQ("false", eval("ok"));
        EXPECT_NE(std::string::npos, eval("message").find(c.message)) << eval("message");
    }
    setFailing("show", false);
    setFailing("new", false);
    // A Java failure outside a script's pcall reaches native code with its own type.
    setFailing("hide", true);
    EXPECT_THROW(run("v:hide()"), java::JavaException);
    run("v:delete()");
}

TEST_F(WebViewLuaTest, DeletedViewIsRefusedByEveryMethod)
{
    run("v = WebView.new(0, 0, 1, 1)\n"
        "v:setOnPageLoadedCallback(function() note('ran') end)\n");
    const java::LocalRef wrapper = latestWrapper();
    // The event is queued while the view is alive and its frame comes after the delete, so the
    // callback is still set when the event is posted but must not run.
    firePageLoaded(wrapper, true, kFront);
    run("v:delete()");
    lang::event::process(0.0f);
    EXPECT_EQ("", events()) << "an event posted before delete reached the script";

    // Each method gets the same arguments, 'x' and 1, which do not suit them all: 'x' is no
    // coordinate for setPosition. The message must still be about the dead view, so that check has
    // to come before the arguments are read. Names are collected in failures, so one run shows
    // each method that breaks the rule.
    run("failures = {}\n"
        "for _, name in ipairs({'delete', 'show', 'hide', 'setPosition', 'setSize', 'loadPage',\n"
        "    'loadLocalPage', 'reloadPage', 'setOnLinkClickedCallback', 'setOnPageLoadedCallback',\n"
        "    'allowCallsFromJavaScript', 'executeJavaScript', 'asyncExecuteJavaScript'}) do\n"
        "  local ok, message = pcall(v[name], v, 'x', 1)\n"
        "  if ok or not string.find(message, 'not a live web view', 1, true) then\n"
        "    failures[#failures + 1] = name .. ': ' .. tostring(message)\n"
        "  end\n"
        "end");
    EXPECT_EQ("", eval("table.concat(failures, '; ')"));
    // No line follows destroy(), so none of the refused methods got as far as Java.
    EXPECT_EQ("new(0, 0, 1, 1, true)\ndestroy()", takeCalls());
}

TEST_F(WebViewLuaTest, PageLoadedReachesTheScriptOnTheFrame)
{
    // Comparing view with v shows that the callback is handed the very object the script holds,
    // not a second one for the same view.
    run("v = WebView.new(0, 0, 1, 1)\n"
        "v:setOnPageLoadedCallback(function(view, ok, url) note(view == v, ok, url) end)");
    const java::LocalRef wrapper = latestWrapper();
    // The stack height is compared again after the failing callback, since one value left behind
    // per event would slowly fill the Lua stack.
    const int before = top();
    firePageLoaded(wrapper, true, kFront);
    firePageLoaded(wrapper, false, "https://front.example/missing");
    EXPECT_EQ("", events()) << "the script ran on the Java thread";
    lang::event::process(0.0f);
    EXPECT_EQ("true,true,https://front.example/index.html;true,false,https://front.example/missing", events());

    // A failing callback is logged, and the stack is left as it was.
    clearEvents();
    run("v:setOnPageLoadedCallback(function() error('page handler broke') end)");
    firePageLoaded(wrapper, true, kFront);
    lang::event::process(0.0f);
    EXPECT_TRUE(log.contains(1, "Error: ")) << log.dump();
    EXPECT_TRUE(log.contains(1, "page handler broke")) << log.dump();
    EXPECT_EQ(before, top());

    // Cleared with a value that is no function; deleting from inside the callback is safe.
    run("v:setOnPageLoadedCallback(nil)");
    firePageLoaded(wrapper, true, kFront);
    lang::event::process(0.0f);
    EXPECT_EQ("", events());
    // Drops the constructor's line, so that the last check of this test sees destroy() alone.
    takeCalls();
    run("v:setOnPageLoadedCallback(function(view) view:delete() note('deleted') end)");
    firePageLoaded(wrapper, true, kFront);
    lang::event::process(0.0f);
    // The note comes after view:delete() in the callback, so it also proves that the callback ran
    // on to its end.
    EXPECT_EQ("deleted", events());
    EXPECT_EQ("destroy()", takeCalls());
}

TEST_F(WebViewLuaTest, LinkVerdictIsCarriedOutOnTheFrame)
{
    // Without a handler the link loads in the view. A handler that returns nothing stops it, while
    // an unknown code or an error loads it in the view and leaves a log line. Numbers are
    // truncated before they are compared: 2.9 counts as 2 and opens the browser, and 0/0 counts as
    // 0 and loads nothing.
    const struct
    {
        const char* callback;
        const char* viewCalls;
        const char* serviceCalls;
        const char* logged;
    } cases[] = {
        {nullptr, "loadUrl(https://x.example/next)", "", nullptr},
        {"return WebView.LOAD_PAGE_INTO_WEBVIEW", "loadUrl(https://x.example/next)", "", nullptr},
        {"return WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER", "", "Launcher.openURL(https://x.example/next)", nullptr},
        {"return WebView.DONT_LOAD_PAGE", "", "", nullptr},
        {"", "", "", nullptr},
        {"return 3", "loadUrl(https://x.example/next)", "", "Unknown return code from onLinkClicked()"},
        {"return 2.9", "", "Launcher.openURL(https://x.example/next)", nullptr},
        {"return 0/0", "", "", nullptr},
        {"error('link handler broke')", "loadUrl(https://x.example/next)", "", "link handler broke"},
    };
    run("v = WebView.new(0, 0, 1, 1)");
    const java::LocalRef wrapper = latestWrapper();
    const int before = top();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback ? c.callback : "no callback");
        // A handler stays on the view until it is replaced, so the row without one has to come
        // first in the table.
        if (c.callback)
            run(std::string("v:setOnLinkClickedCallback(function(view, url) note(view == v, url) ") + c.callback +
                " end)");
        // Clears what the setup and the previous row left, so the empty journal expected right
        // after the click speaks for this row alone.
        takeCalls();
        clearEvents();
        log.clear();
        // Java is told not to load; the script's verdict is applied once it has run.
        EXPECT_EQ(0, fireLinkClicked(wrapper, "https://x.example/next"));
        EXPECT_EQ("", takeCalls());
        lang::event::process(0.0f);
        EXPECT_EQ(c.callback ? "true,https://x.example/next" : "", events());
        EXPECT_EQ(c.viewCalls, takeCalls());
        EXPECT_EQ(c.serviceCalls, takeServiceCalls());
        if (c.logged) {
            EXPECT_TRUE(log.contains(1, c.logged)) << log.dump();
        } else {
            EXPECT_EQ(0u, log.size()) << log.dump();
        }
        EXPECT_EQ(before, top());
    }
    run("v:delete()");
}

// The external browser takes web pages only: a link of another scheme would go to
// whichever app claims it.
TEST_F(WebViewLuaTest, OnlyWebPagesGoToTheExternalBrowser)
{
    const struct
    {
        const char* link;
        bool opened;
    } cases[] = {
        {"https://x.example/next", true},
        {"HTTP://X.example:8080/a?b#c", true},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"market://details?id=x", false},
        {"file:///sdcard/page.html", false},
        {"javascript:alert(1)", false},
        {"tel:+15550100", false},
        {"content://contacts/people/1", false},
        {"https:///nohost", false},
        {"", false},
    };
    run("v = WebView.new(0, 0, 1, 1)\n"
        "v:setOnLinkClickedCallback(function() return WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER end)");
    const java::LocalRef wrapper = latestWrapper();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        takeCalls();
        log.clear();
        EXPECT_EQ(0, fireLinkClicked(wrapper, c.link));
        lang::event::process(0.0f);
        // A refused link is not loaded in the view instead; it is dropped, with exactly one log
        // line.
        EXPECT_EQ("", takeCalls());
        EXPECT_EQ(c.opened ? "Launcher.openURL(" + std::string(c.link) + ")" : "", takeServiceCalls());
        EXPECT_EQ(c.opened ? 0u : 1u, log.size()) << log.dump();
        if (!c.opened) {
            EXPECT_TRUE(log.contains(1, "Refused to open a link that is not http or https")) << log.dump();
        }
    }
    run("v:delete()");
}

// The page calls members of the allowed table, with the call text's arguments.
TEST_F(WebViewLuaTest, CallsFromThePageReachTheAllowedTable)
{
    // More arguments than a native function's guaranteed stack room, and more
    // than Lua's stack may hold.
    std::string manyArgs = "open(1";
    // The loop adds 299 arguments to the first, so 300 are sent and all 300 must be noted.
    std::string manyReached = "open,1";
    for (int i = 1; i < 300; ++i) {
        manyArgs += ",1";
        manyReached += ",1";
    }
    manyArgs += ")";
    std::string tooManyArgs = "open(1";
    // This one comes to 10000 arguments, and the call must be refused as a whole before the
    // function runs.
    for (int i = 1; i < 10000; ++i)
        tooManyArgs += ",1";
    tooManyArgs += ")";
    const struct
    {
        // The text is split at commas, even inside quotes: 'a,b' becomes 'a and b', which arrive
        // as "a" and 0. An opening quote makes an argument a string, whatever closes it; without
        // one it is read as a number as far as that goes, so 2.5abc gives 2.5 and x' gives 0. A
        // blank argument is 0 too, so open( ) passes one argument and open() none.
        std::string text;
        std::string reached;
        // Null demands an empty log. Text without the form name(arguments), such as open(1)x or
        // (1), is dropped without a line, while a well-formed call that fails in Lua is logged. A
        // leading space is not skipped: " open(1)" fails just as missing(1) does.
        const char* logged;
    } cases[] = {
        {"open(3)", "open,3", nullptr},
        {"open()", "open", nullptr},
        {"open( )", "open,0", nullptr},
        {"open(,)", "open,0,0", nullptr},
        {"open('a b' , 2)", "open,a b,2", nullptr},
        {"open('a,b')", "open,a,0", nullptr},
        {"open(x')", "open,0", nullptr},
        {"open(0x10, -1e3, 2.5abc, 'q\")", "open,16,-1000,2.5,q", nullptr},
        {"open(1)x", "", nullptr},
        {"open(1", "", nullptr},
        {"(1)", "", nullptr},
        {"open", "", nullptr},
        {"", "", nullptr},
        {" open(1)", "", "Error: "},
        {"missing(1)", "", "Error: "},
        {"fail()", "", "call from page broke"},
        {manyArgs, manyReached, nullptr},
        {tooManyArgs, "", "too many arguments in a call from JavaScript"},
    };
    // The allowed path may have several parts: app.bridge names a table inside a table.
    run("app = {bridge = {open = function(...) note('open', ...) end,\n"
        "                 fail = function() error('call from page broke') end}}\n"
        "v = WebView.new(0, 0, 1, 1)\n"
        "v:allowCallsFromJavaScript('app.bridge')");
    const java::LocalRef wrapper = latestWrapper();
    // Calls are dropped until a page of an allowed origin has loaded, so without this event no row
    // would reach the table.
    firePageLoaded(wrapper, true, kFront);
    lang::event::process(0.0f);
    const int before = top();
    for (const auto& c : cases) {
        // Cuts the text short, as the longest row has about 20000 characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        clearEvents();
        log.clear();
        fireCallNative(wrapper, c.text.c_str());
        EXPECT_EQ("", events());
        lang::event::process(0.0f);
        EXPECT_EQ(c.reached, events());
        if (c.logged) {
            EXPECT_TRUE(log.contains(1, c.logged)) << log.dump();
        } else {
            EXPECT_EQ(0u, log.size()) << log.dump();
        }
        EXPECT_EQ(before, top());
    }
    run("v:delete()");
}

// Only the page that is loaded counts, and only when its origin is allowed.
TEST_F(WebViewLuaTest, CallsFromPagesOutsideTheAllowListNeverReachLua)
{
    // No load callback is set here, so the loaded page must be tracked even when the script does
    // not ask for its events.
    run("app = {open = function(...) note('open', ...) end}\n"
        "v = WebView.new(0, 0, 1, 1)\n"
        "v:allowCallsFromJavaScript('app')");
    const java::LocalRef wrapper = latestWrapper();
    // The rows build on each other, as each step changes the page that the next one starts from. A
    // load begun by the script or by a link ends the trust in the old page at once, and the new
    // page earns it only with its own load event.
    const struct
    {
        const char* step;
        bool reached;
    } steps[] = {
        {"", false}, // nothing loaded yet
        {"loaded https://front.example/other", true},
        {"loaded https://evil.example/", false},
        {"loaded https://front.example@evil.example/", false},
        {"loaded http://front.example/", false},
        {"failed https://front.example/", false},
        {"loaded https://FRONT.example:443/deep/page", true},
        {"script loads https://front.example/next", false},
        {"loaded https://front.example/next", true},
        {"link https://front.example/third", false},
        {"loaded https://front.example/third", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // The address is the last word of the step. For the empty step rfind() returns npos, and
        // npos + 1 wraps to 0, so substr() stays in range and no branch below matches. There,
        // rfind(prefix, 0) == 0 tests whether the step starts with the prefix.
        const std::string step = s.step;
        const std::string url = step.substr(step.rfind(' ') + 1);
        if (step.rfind("loaded ", 0) == 0 || step.rfind("failed ", 0) == 0)
            firePageLoaded(wrapper, step[0] == 'l', url.c_str());
        else if (step.rfind("script loads ", 0) == 0)
            run("v:loadPage('" + url + "')");
        else if (step.rfind("link ", 0) == 0)
            fireLinkClicked(wrapper, url.c_str());
        clearEvents();
        log.clear();
        // An event fired by the step is still waiting here, so a single frame handles it first and
        // the call after it. In the link row that frame starts the new load, and the call behind
        // it is already too late.
        fireCallNative(wrapper, "open(1)");
        lang::event::process(0.0f);
        EXPECT_EQ(s.reached ? "open,1" : "", events());
        EXPECT_EQ(s.reached ? 0u : 1u, log.count(1, "Call from JavaScript dropped")) << log.dump();
    }

    // Without an allowed path, calls are refused silently.
    run("v:allowCallsFromJavaScript('')");
    // The last step left an allowed page loaded, so only the empty path can be what stops this
    // call.
    clearEvents();
    log.clear();
    fireCallNative(wrapper, "open(1)");
    lang::event::process(0.0f);
    EXPECT_EQ("", events());
    EXPECT_EQ(0u, log.size()) << log.dump();
    run("v:delete()");
}

// Page events wait in the queue for the frame: one that the page before the
// script's last load sent counts for nothing, whenever the frame runs it.
TEST_F(WebViewLuaTest, EventsOfAnEarlierLoadAreDropped)
{
    // In the first row the load event of the front page is still queued when the script loads the
    // other page. The frame then drops it: "loaded" is not noted, and the call from the other page
    // finds no trusted page.
    const struct
    {
        const char* name;
        // The steps are a small language run in order on one view. Page events are only queued,
        // and "process" runs the frame that delivers them, so moving a "process" changes what a
        // row tests.
        std::vector<std::string> steps;
        const char* reached;
        // The two link handler rows return 1 and 2, yet neither the clicked address nor the
        // browser is opened: once the handler has started a load itself, its return value no
        // longer counts.
        const char* viewCalls;
    } cases[] = {
        {"the front's load event makes the next page trusted",
         {"script loads https://front.example/", "loaded https://front.example/", "script loads https://other.example/",
          "process", "call open('from other')", "process"},
         "", "loadUrl(https://front.example/)\nloadUrl(https://other.example/)"},
        {"the front's link takes the view away from the next page",
         {"script loads https://front.example/", "loaded https://front.example/", "process",
          "link https://front.example/next", "script loads https://other.example/", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nloadUrl(https://other.example/)"},
        {"the front's call runs after the next load",
         {"script loads https://front.example/", "loaded https://front.example/", "process", "call open('late')",
          "script loads https://front.example/b", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nloadUrl(https://front.example/b)"},
        {"a reload is a new load",
         {"script loads https://front.example/", "loaded https://front.example/", "process",
          "call open('before reload')", "script reloads", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nreload()"},
        {"calls wait for the reloaded page",
         {"script loads https://front.example/", "loaded https://front.example/", "process", "script reloads",
          "call open('during reload')", "process", "loaded https://front.example/", "call open('reloaded')", "process"},
         "loaded,true,https://front.example/;loaded,true,https://front.example/;open,reloaded",
         "loadUrl(https://front.example/)\nreload()"},
        {"a reload inside a page event",
         {"script loads https://front.example/", "on load reload", "loaded https://front.example/",
          "call open('old')", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nreload()"},
        {"a link handler that loads keeps its choice",
         {"script loads https://front.example/", "loaded https://front.example/", "process",
          "on link load https://front.example/chosen", "link https://front.example/next", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nloadUrl(https://front.example/chosen)"},
        {"a link handler that reloads keeps its choice",
         {"script loads https://front.example/", "loaded https://front.example/", "process", "on link reload",
          "link https://front.example/next", "process"},
         "loaded,true,https://front.example/", "loadUrl(https://front.example/)\nreload()"},
        {"events of the current load count",
         {"script loads https://front.example/a", "script loads https://front.example/b",
          "loaded https://front.example/b", "call open(1)", "process"},
         "loaded,true,https://front.example/b;open,1",
         "loadUrl(https://front.example/a)\nloadUrl(https://front.example/b)"},
    };
    run("app = {open = function(...) note('open', ...) end}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("v = WebView.new(0, 0, 1, 1)\n"
            "v:allowCallsFromJavaScript('app')\n"
            "v:setOnPageLoadedCallback(function(view, ok, url) note('loaded', ok, url) end)");
        const java::LocalRef wrapper = latestWrapper();
        // Drops the constructor's line, so the row compares only its own loads.
        takeCalls();
        clearEvents();
        for (const std::string& step : c.steps) {
            // The last word suits addresses only. A call may hold spaces, as open('from other')
            // does, so its branch takes all that follows the five characters of "call " instead.
            const std::string argument = step.substr(step.rfind(' ') + 1);
            if (step.rfind("script loads ", 0) == 0)
                run("v:loadPage('" + argument + "')");
            else if (step == "script reloads")
                run("v:reloadPage()");
            else if (step == "on load reload")
                run("v:setOnPageLoadedCallback(function(view, ok, url) note('loaded', ok, url) view:reloadPage() end)");
            else if (step.rfind("on link load ", 0) == 0)
                run("v:setOnLinkClickedCallback(function(view) view:loadPage('" + argument + "') return 1 end)");
            else if (step == "on link reload")
                run("v:setOnLinkClickedCallback(function(view) view:reloadPage() return 2 end)");
            else if (step.rfind("loaded ", 0) == 0)
                firePageLoaded(wrapper, true, argument.c_str());
            else if (step.rfind("link ", 0) == 0)
                fireLinkClicked(wrapper, argument.c_str());
            else if (step.rfind("call ", 0) == 0)
                fireCallNative(wrapper, step.substr(5).c_str());
            else
                lang::event::process(0.0f);
        }
        EXPECT_EQ(c.reached, events());
        EXPECT_EQ(c.viewCalls, takeCalls());
        EXPECT_EQ("", takeServiceCalls());
        // The callbacks go with the view, so a handler set by an "on link" or "on load" step does
        // not reach the next row.
        run("v:delete()");
        takeCalls();
    }
}

TEST_F(WebViewLuaTest, EveryNewStateGetsTheTableAndItsViewsEndWithIt)
{
    // A second state lives beside the fixture's own, each with its own binding, to show that
    // ending one leaves the other working.
    auto second = std::make_unique<lua::LuaState>();
    auto secondBinding = std::make_unique<pf::WebViewLuaInterface>(second.get());
    // A second binding over the same state registers nothing again.
    EXPECT_FALSE(pf::WebViewLuaInterface::registerTable(second->getLuaState()));
    const std::string script = "v = WebView.new(3, 3, 3, 3)\n"
                               "v:setOnPageLoadedCallback(function() ran = true end)";
    second->compile(script.data(), static_cast<int>(script.size()), "second", nullptr);
    const java::LocalRef wrapper = latestWrapper();
    firePageLoaded(wrapper, true, kFront);
    // Reading the journal here also empties it, so destroy() stands alone in the next check.
    EXPECT_EQ("new(3, 3, 3, 3, true)", takeCalls());

    // The state's views go with its binding; their queued events are dropped.
    secondBinding.reset();
    EXPECT_EQ("destroy()", takeCalls());
    lang::event::process(0.0f);
    lua_State* lua = second->getLuaState();
    // The callback would have set ran, and a global that was not set reads as nil. The state has
    // outlived its binding so that it can still be asked.
    lua_getglobal(lua, "ran");
    EXPECT_TRUE(lua_isnil(lua, -1));
    lua_pop(lua, 1);
    second.reset();

    // The first state's table still works.
    run("w = WebView.new(0, 0, 1, 1) w:delete()");
    EXPECT_EQ("new(0, 0, 1, 1, true)\ndestroy()", takeCalls());
}

} // namespace

} // namespace webviewtest
