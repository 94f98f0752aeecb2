#pragma once

#include "lang/Functor.h"
#include "lang/Thread.h"

#include "support/webview/WebViewStandIn.h"

#include <climits>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// What the tests of the web pages share: the callbacks a page calls, the wait for
// its show, the deadlines of its load.
namespace cloudtest {

using Strings = std::vector<std::string>;

// Notes the name of each callback called, in order.
struct Callbacks
{
    void note(std::string what) { calls.push_back(what); }
    lang::Functor make(const char* what) { return lang::Functor(&Callbacks::note, this, std::string(what)); }
    Strings take() { return std::exchange(calls, {}); }

    Strings calls;
};

// Runs update (bounded) until the page is told to show: the page's calls after
// those already taken into shown, the show last.
template <class F>
Strings updateUntilShown(F update, Strings shown = {})
{
    for (int i = 0; i < 500 && (shown.empty() || shown.back() != "show()"); ++i) {
        update();
        for (const std::string& line : testwebview::takeCallLines())
            shown.push_back(line);
        if (shown.empty())
            lang::Thread::sleep(20);
    }
    return shown;
}

// A load's time-out is a deadline on the clock, however far ahead it lies: the
// time-out in seconds, the clock's move past the start, whether the load failed.
struct LoadTimeOut
{
    int timeout;
    time_t later;
    bool failed;
};
inline constexpr LoadTimeOut LOAD_TIME_OUTS[] = {
    {30, 30, false}, {30, 31, true}, {400000000, 1, false}, {400000000, 400000001, true}, {INT_MAX, 86400, false},
};

} // namespace cloudtest
