#pragma once

// Runs a decoded program on a Lua state through the C API, as a script would: each
// top-level call under pcall, each body as the Lua function F[i] (a native closure
// that walks the body's calls), the values built by functions compiled from their
// expressions. The target supplies the root table of the function paths, its events
// and its checks.
#include "ScriptProgram.h"

#include "lang/Exception.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace scriptfuzz {

// Prints the fault and, when there is one, the program as Lua after its prelude; then aborts.
[[noreturn]] void abortWith(const std::string& what, const Api& api, const Program* program, const char* prelude,
                            EventText eventText);

// Runs a native event (a frame, a touch): an engine exception out of it is the
// script's error arriving, and so is a module's refusal of an argument
// (std::invalid_argument, whose type the interpreter keeps on the way out); any other
// kind goes to fault.
template <class F>
void native(const char* what, F&& body, void (*fault)(const std::string&))
{
    const auto trace = [what](const std::exception& e) {
        if (std::getenv("FUZZ_SCRIPT_TRACE"))
            std::fprintf(stderr, "fuzz trace: %s: %s\n", what, e.what());
    };
    try {
        body();
    } catch (const lang::Exception& e) {
        trace(e);
    } catch (const std::invalid_argument& e) {
        trace(e);
    } catch (const std::exception& e) {
        fault(std::string(what) + " threw " + typeid(e).name() + ": " + e.what());
    }
}

// The registry's entries that hold something after a full collection (luaL_ref's free
// list keeps numbers under the integer keys it has released), and their count by type.
struct Registry
{
    int live = 0;
    std::string kinds;
};
Registry registry(lua_State* lua);
// The report when the live entries grew over both of the last two of the closings
// (at least four), else empty. FUZZ_SCRIPT_REGISTRY=0 leaves the check out, for a run
// past a known leak.
std::string registryGrowth(const std::vector<Registry>& closings);

class Runner
{
public:
    struct Hooks
    {
        // Pushes the table the function paths start from.
        std::function<void(lua_State*)> pushRoot;
        std::function<void(const Op&)> event;
        // After every operation, with the operation's text for the report; false ends
        // the run.
        std::function<bool(const std::string&)> check;
    };

    // Callbacks nest at most this deep; deeper, a body does nothing.
    static constexpr int MAX_DEPTH = 3;
    // Calls made from bodies per run; past them a body does nothing.
    static constexpr int MAX_BODY_CALLS = 3000;

    // With FUZZ_SCRIPT_TRACE set, each operation and each error a call raised go to stderr.
    Runner(const Api& api, Hooks hooks);

    // Makes the globals H, F and the value constructors on the state. Throws
    // std::runtime_error when an expression does not compile.
    void install(lua_State* lua);
    // Sets callback i to F[body], or to nil for -1.
    void setCallback(lua_State* lua, int index, int body);
    // Runs the operations in order; the program must outlive every use of F.
    void run(lua_State* lua, const Program& program);
    // One top-level call under pcall; true when it returned.
    bool protectedCall(lua_State* lua, const Call& call);

    // Whether the program passed a number that is not finite (NaN or an infinity)
    // anywhere, and whether a call raised a native exception through Lua.
    bool passedNonFinite() const { return m_nonFinite; }
    const std::string& rawException() const { return m_rawException; }

    // The values of H and the bodies' calls are forgotten; the state keeps F.
    void clearSlots(lua_State* lua);

private:
    static int body(lua_State* lua);
    static int thunk(lua_State* lua);
    void invoke(lua_State* lua, const Call& call, int params);
    void pushArg(lua_State* lua, const Arg& arg, int kind, int params);
    void pushPath(lua_State* lua, const char* path);
    void storeResult(lua_State* lua, const Call& call);

    const Api& m_api;
    Hooks m_hooks;
    std::vector<Call> m_bodies[BODIES];
    int m_depth = 0;
    int m_bodyCalls = 0;
    bool m_nonFinite = false;
    std::string m_rawException;
    bool m_trace = false;
};

} // namespace scriptfuzz
