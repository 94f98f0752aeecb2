/*
 * Runs a decoded program on a Lua state, one operation at a time. A call goes from run to
 * protectedCall, which pcalls thunk; thunk hands the call to invoke, and invoke pushes the
 * function and its arguments, calls it and keeps the result in H. The closures in F enter at body,
 * which walks the calls stored for its index and comes back to invoke, so callbacks can nest.
 * install must come first, since it makes H, F and the value constructors the other methods look
 * up. The depth, the call count and the first native exception are shared through the Runner,
 * whose address the closures carry.
 */
#include "ScriptRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <typeinfo>

namespace scriptfuzz {

namespace {

// Registry key of the table of value constructors, written by install and read by pushArg.
const char* const VALUES = "fuzz.values";

// Counts a running body for as long as the object lives, so an early return or a C++ exception
// passing through lowers the depth again.
struct Depth
{
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
};

// table[index] of a global table of the program's (H, F), nil when the script replaced it.
void pushEntry(lua_State* lua, const char* table, int index)
{
    lua_getglobal(lua, table);
    if (lua_istable(lua, -1))
        lua_rawgeti(lua, -1, index);
    else
        lua_pushnil(lua);
    // Drops the table (or whatever replaced it) from under the entry, leaving one value pushed on
    // either path.
    lua_remove(lua, -2);
}

// True for a status that is neither success nor one of Lua's three error codes. A Lua core built
// as C++ reports such a status when it catches an exception that is not its own.
bool isRawStatus(int status)
{
    return status != 0 && status != LUA_ERRRUN && status != LUA_ERRMEM && status != LUA_ERRERR;
}

} // namespace

Registry registry(lua_State* lua)
{
    // Two rounds: the first runs the finalizers of dead userdata, the second can free those
    // objects and what they held.
    lua_gc(lua, LUA_GCCOLLECT, 0);
    lua_gc(lua, LUA_GCCOLLECT, 0);
    std::map<std::string, int> byType;
    Registry r;
    lua_pushnil(lua);
    while (lua_next(lua, LUA_REGISTRYINDEX)) {
        // Compares lua_type, as lua_isnumber would also accept a string such as "7", which is a
        // live entry.
        if (!(lua_type(lua, -2) == LUA_TNUMBER && lua_type(lua, -1) == LUA_TNUMBER)) {
            ++r.live;
            ++byType[lua_typename(lua, lua_type(lua, -1))];
        }
        // Pops the value but leaves the key, from which lua_next finds the following entry.
        lua_pop(lua, 1);
    }
    // The map is sorted by type name, so equal registries give equal text, such as "function 3
    // table 12".
    for (const auto& [type, count] : byType)
        r.kinds += (r.kinds.empty() ? "" : " ") + type + " " + std::to_string(count);
    return r;
}

void abortWith(const std::string& what, const Api& api, const Program* program, const char* prelude,
               EventText eventText)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    if (program)
        std::fprintf(stderr, "%s%s", prelude, print(api, *program, eventText).c_str());
    std::abort();
}

std::string registryGrowth(const std::vector<Registry>& closings)
{
    const char* setting = std::getenv("FUZZ_SCRIPT_REGISTRY");
    const size_t n = closings.size();
    // Live counts of 40, 41, 42, 43 are reported. 40, 41, 41, 42 are not, as one of the last two
    // steps did not grow. With four closings the first is not compared, which leaves room for
    // entries made once.
    if ((setting && std::string(setting) == "0") || n < 4 || !(closings[n - 2].live > closings[n - 3].live) ||
        !(closings[n - 1].live > closings[n - 2].live))
        return "";
    std::string text = "the registry grows with each run of the program, live entries after each closing:";
    for (const Registry& r : closings)
        text += "\n  " + std::to_string(r.live) + " (" + r.kinds + ")";
    return text;
}

// The Api is kept by reference and must outlive the runner. The trace variable is read here once,
// so setting it later changes nothing.
Runner::Runner(const Api& api, Hooks hooks)
    : m_api(api), m_hooks(std::move(hooks)), m_trace(std::getenv("FUZZ_SCRIPT_TRACE") != nullptr)
{
}

void Runner::install(lua_State* lua)
{
    lua_newtable(lua);
    lua_setglobal(lua, "H");
    lua_newtable(lua);
    for (int i = 0; i < BODIES; ++i) {
        // The closure carries the runner's bare address, so the runner must neither move nor die
        // while a script can still call F.
        lua_pushlightuserdata(lua, this);
        lua_pushinteger(lua, i);
        lua_pushcclosure(lua, &Runner::body, 2);
        lua_rawseti(lua, -2, i);
    }
    lua_setglobal(lua, "F");
    // Wraps each expression in a function, as in "return {function() return {} end,...}". Every
    // use then builds a fresh value, and a nil expression leaves no hole in the table.
    std::string chunk = "return {";
    for (const char* v : m_api.allValues())
        chunk += "function() return " + std::string(v) + " end,\n";
    chunk += "}";
    if (luaL_loadbuffer(lua, chunk.data(), chunk.size(), "values") != 0 || lua_pcall(lua, 0, 1, 0) != 0) {
        // Copies the message before the pop, because Lua's pointer holds only while the string is
        // on the stack.
        const std::string error = lua_tostring(lua, -1) ? lua_tostring(lua, -1) : "?";
        lua_pop(lua, 1);
        throw std::runtime_error("the values do not compile: " + error);
    }
    lua_setfield(lua, LUA_REGISTRYINDEX, VALUES);
}

void Runner::setCallback(lua_State* lua, int index, int body)
{
    // "a.b.c": the path to a.b, then the field c.
    const std::string name = m_api.callbacks[static_cast<size_t>(index)];
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        m_hooks.pushRoot(lua);
    else
        pushPath(lua, name.substr(0, dot).c_str());
    // The closure finds its calls by index when it runs, so defining a body again changes a
    // callback already set.
    if (body >= 0) {
        lua_getglobal(lua, "F");
        lua_rawgeti(lua, -1, body);
        lua_remove(lua, -2);
    } else {
        lua_pushnil(lua);
    }
    // For "a.b.c" the last dot is at 3 and the field starts at 4. Without a dot the whole name is
    // a field of the root.
    lua_setfield(lua, -2, name.c_str() + (dot == std::string::npos ? 0 : dot + 1));
    lua_pop(lua, 1);
}

// Gives H a new table, so the old one can be collected even if a script had replaced the global.
// The closures in F stay valid and do nothing until their bodies are defined again.
void Runner::clearSlots(lua_State* lua)
{
    lua_newtable(lua);
    lua_setglobal(lua, "H");
    for (std::vector<Call>& b : m_bodies)
        b.clear();
}

void Runner::run(lua_State* lua, const Program& program)
{
    // The call budget starts afresh with each run, while the non-finite flag and the first native
    // exception carry over from run to run.
    m_bodyCalls = 0;
    for (const Op& op : program.ops) {
        std::string text;
        switch (op.type) {
        case Op::CALL:
            protectedCall(lua, op.call);
            text = callText(m_api, op.call);
            break;
        case Op::DEFINE:
            m_bodies[op.index] = op.body;
            text = "B[" + std::to_string(op.index) + "] defined";
            break;
        case Op::SET:
            setCallback(lua, op.index, op.value);
            text = std::string(m_api.callbacks[static_cast<size_t>(op.index)]) + " set";
            break;
        case Op::EVENT:
            text = m_api.events[static_cast<size_t>(op.index)].name;
            m_hooks.event(op);
            break;
        }
        // Printed after the operation, so the lines traced by its bodies stand above it.
        if (m_trace)
            std::fprintf(stderr, "fuzz trace: %s\n", text.c_str());
        if (!m_hooks.check(text))
            return;
    }
}

bool Runner::protectedCall(lua_State* lua, const Call& call)
{
    const int top = lua_gettop(lua);
    lua_pushlightuserdata(lua, this);
    lua_pushcclosure(lua, &Runner::thunk, 1);
    lua_pushlightuserdata(lua, const_cast<Call*>(&call));
    const int status = lua_pcall(lua, 1, 0, 0);
    // invoke has usually recorded the exception with its type already, and that text is kept. This
    // covers what it does not catch, such as types outside std::exception.
    if (isRawStatus(status) && m_rawException.empty())
        m_rawException = "a native exception crossed the interpreter in " + callText(m_api, call);
    if (status != 0 && m_trace)
        std::fprintf(stderr, "fuzz trace: %s: %s\n", callText(m_api, call).c_str(),
                     lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "(not a string)");
    // Drops the error message, if there is one, so the stack is as high as before the call.
    lua_settop(lua, top);
    return status == 0;
}

int Runner::thunk(lua_State* lua)
{
    auto* self = static_cast<Runner*>(lua_touserdata(lua, lua_upvalueindex(1)));
    const auto* call = static_cast<const Call*>(lua_touserdata(lua, 1));
    // Index 1 holds the call's pointer, so a body's parameters, passed after it, start at 2.
    self->invoke(lua, *call, 2);
    return 0;
}

int Runner::body(lua_State* lua)
{
    auto* self = static_cast<Runner*>(lua_touserdata(lua, lua_upvalueindex(1)));
    const int index = static_cast<int>(lua_tointeger(lua, lua_upvalueindex(2)));
    if (self->m_depth >= MAX_DEPTH)
        return 0;
    const Depth depth(self->m_depth);
    // The parameters stay at 1..PARAMETERS, padded with nil.
    lua_settop(lua, PARAMETERS);
    // A copy: a call may define the body again.
    const std::vector<Call> calls = self->m_bodies[index];
    for (const Call& call : calls) {
        // The count is shared by all bodies of a run: call 3000 is still made, and the next one
        // ends the body.
        if (++self->m_bodyCalls > MAX_BODY_CALLS)
            return 0;
        if (self->m_trace)
            std::fprintf(stderr, "fuzz trace:   B[%d] at depth %d: %s\n", index, self->m_depth,
                         callText(self->m_api, call).c_str());
        // Without protection an error leaves this body at once and reaches whoever called it,
        // skipping the remaining calls.
        if (!call.protect) {
            self->invoke(lua, call, 1);
            continue;
        }
        lua_pushlightuserdata(lua, self);
        lua_pushcclosure(lua, &Runner::thunk, 1);
        lua_pushlightuserdata(lua, const_cast<Call*>(&call));
        for (int i = 1; i <= PARAMETERS; ++i)
            lua_pushvalue(lua, i);
        const int status = lua_pcall(lua, 1 + PARAMETERS, 0, 0);
        if (isRawStatus(status) && self->m_rawException.empty())
            self->m_rawException = "a native exception crossed the interpreter in " + callText(self->m_api, call);
        if (status != 0 && self->m_trace)
            std::fprintf(stderr, "fuzz trace:   in B[%d]: %s: %s\n", index, callText(self->m_api, call).c_str(),
                         lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "(not a string)");
        // Removes an error message but keeps the parameters for the next call.
        lua_settop(lua, PARAMETERS);
    }
    return 0;
}

// Handles four forms of path: "[]" and "[]=" for item access, ":name" for a method, and a dotted
// path from the root. On return the stack is back at its old height; an error skips that and
// leaves the cleanup to the pcall above.
void Runner::invoke(lua_State* lua, const Call& call, int params)
{
    const int base = lua_gettop(lua);
    const Function& f = m_api.functions[static_cast<size_t>(call.function)];
    // An argument past the declared kinds gets -1, which lets pushArg choose among all values.
    const auto kind = [&](size_t i) { return i < f.kinds.size() ? f.kinds[i] : -1; };
    const int count = static_cast<int>(call.args.size());
    int pushed = 0;
    const std::string path = f.lua;
    if (path == "[]" || path == "[]=") {
        // Item access: the object, the key and, to assign, the value.
        for (int i = 0; i < 3; ++i) {
            if (i < count)
                pushArg(lua, call.args[static_cast<size_t>(i)], kind(static_cast<size_t>(i)), params);
            else
                lua_pushnil(lua);
        }
        // A read drops the third value and turns the key into the result. An assignment consumes
        // key and value, so nil is pushed as its result for storeResult.
        if (path == "[]") {
            lua_pop(lua, 1);
            lua_gettable(lua, -2);
        } else {
            lua_settable(lua, -3);
            lua_pushnil(lua);
        }
        storeResult(lua, call);
        lua_settop(lua, base);
        return;
    }
    if (f.lua[0] == ':') {
        if (count > 0)
            pushArg(lua, call.args[0], kind(0), params);
        else
            lua_pushnil(lua);
        lua_getfield(lua, -1, f.lua + 1);
        // Moves the function under the object, which becomes the first argument, as in
        // obj:name(...).
        lua_insert(lua, -2);
        pushed = 1;
        for (int i = 1; i < count; ++i, ++pushed)
            pushArg(lua, call.args[static_cast<size_t>(i)], kind(static_cast<size_t>(i)), params);
    } else {
        pushPath(lua, f.lua);
        for (int i = 0; i < count; ++i, ++pushed)
            pushArg(lua, call.args[static_cast<size_t>(i)], kind(static_cast<size_t>(i)), params);
    }
    // Lua's own errors pass as they are; an engine exception has no business here.
    try {
        // Asks for exactly one result, so Lua supplies nil when the function returns nothing and
        // storeResult has a value to read.
        lua_call(lua, pushed, 1);
    } catch (const std::exception& e) {
        if (m_rawException.empty())
            m_rawException = std::string("a native ") + typeid(e).name() + " (" + e.what() +
                             ") crossed the interpreter in " + callText(m_api, call);
        throw;
    }
    storeResult(lua, call);
    lua_settop(lua, base);
}

// Expects the result on top of the stack and leaves it there. A negative slot, or an H that is no
// longer a table, means the result is not kept.
void Runner::storeResult(lua_State* lua, const Call& call)
{
    if (call.store < 0)
        return;
    lua_getglobal(lua, "H");
    if (lua_istable(lua, -1)) {
        lua_pushvalue(lua, -2);
        lua_rawseti(lua, -2, call.store);
    }
    lua_pop(lua, 1);
}

void Runner::pushArg(lua_State* lua, const Arg& arg, int kind, int params)
{
    int value = -1;
    switch (arg.type) {
    case Arg::VALUE: {
        if (kind < 0) {
            value = arg.index;
            break;
        }
        // The values of the kinds lie one after another. With kinds of 4, 6 and 5 values, index 3
        // of kind 2 is 4 + 6 + 3 = 13.
        int offset = 0;
        for (int k = 0; k < kind; ++k)
            offset += static_cast<int>(m_api.kinds[static_cast<size_t>(k)].values.size());
        value = offset + arg.index;
        break;
    }
    case Arg::HOSTILE:
        // The hostile values end the list: with 40 values, 8 of them hostile, hostile 2 is number
        // 34.
        value = static_cast<int>(m_api.allValues().size() - m_api.hostile.size()) + arg.index;
        break;
    case Arg::ANY: value = arg.index; break;
    case Arg::SLOT: pushEntry(lua, "H", arg.index); return;
    case Arg::PARAM:
        lua_pushvalue(lua, params + arg.index);
        return;
    case Arg::FUNC: pushEntry(lua, "F", arg.index); return;
    case Arg::NUMBER: lua_pushnumber(lua, arg.number); return;
    }
    lua_getfield(lua, LUA_REGISTRYINDEX, VALUES);
    // Value numbers start at 0 and the Lua table at 1.
    lua_rawgeti(lua, -1, value + 1);
    lua_remove(lua, -2);
    lua_call(lua, 0, 1);
    if (lua_type(lua, -1) == LUA_TNUMBER && !std::isfinite(lua_tonumber(lua, -1)))
        m_nonFinite = true;
}

// Leaves one value on the stack, each table being dropped once its field is read. "a.b" reads "a"
// from the root, then "b" from that; a step into nil raises a Lua error.
void Runner::pushPath(lua_State* lua, const char* path)
{
    m_hooks.pushRoot(lua);
    const std::string p(path);
    size_t from = 0;
    while (true) {
        const size_t dot = p.find('.', from);
        const std::string name = p.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        lua_getfield(lua, -1, name.c_str());
        lua_remove(lua, -2);
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
}

} // namespace scriptfuzz
