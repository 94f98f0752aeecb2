/*
 * Drives an interpreter through three kinds of LuaState: an owner that opens and closes it, a
 * coroutine state that keeps its thread referenced, and a borrowed view of a thread that belongs
 * to neither. Source from a buffer or stream passes through lua_load to handleLoadResult, which
 * runs it with call. Table access and comparisons that may run metamethods are wrapped in
 * protected calls, while raw access goes straight to Lua. Registry entries keyed by thread address
 * lead a dispatched closure back to its LuaState, with s_mainKey as the fallback.
 */
#include "lua/LuaState.h"

#include "io/InputStream.h"
#include "io/OutputStream.h"
#include "lang/CLocaleScope.h"
#include "lang/Ptr.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaDispatch.h"
#include "lua/LuaException.h"
#include "lua/LuaFunction.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaOS.h"
#include "lua/LuaStackRestore.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

namespace lua {

namespace {

// Its address keys the registry entry of the interpreter's main state.
char s_mainKey;

constexpr int READ_CHUNK = 2048;

// Hands the whole buffer over in one piece; loadBuffer then zeroes size, which marks the end on
// the next call.
struct BufferReader
{
    const char* data;
    size_t size;
};

struct StreamReader
{
    io::InputStream* in;
    // Bytes still to read; 0 ends the chunk, and a negative count means reading until the stream
    // gives nothing more.
    int remaining;
    std::exception_ptr error;
    char buffer[READ_CHUNK];
};

struct DumpWriter
{
    io::OutputStream* out;
    std::exception_ptr error;
};

int writeDump(lua_State*, const void* p, size_t size, void* data)
{
    DumpWriter* w = static_cast<DumpWriter*>(data);
    try {
        w->out->write(p, static_cast<int>(size));
        return 0;
    } catch (...) {
        // The exception is parked here so that it does not unwind through lua_dump, and the
        // nonzero return stops the dump.
        w->error = std::current_exception();
        return 1;
    }
}

// The script-visible error: the message (its first argument) with the listing of
// the script's frames, which are still there at this point.
int scriptError(lua_State* lua)
{
    return detail::guardNative(lua, [lua]() -> int {
        // A call of error() without arguments gets a nil at index 1, so the copy below has a value
        // to read.
        lua_settop(lua, std::max(lua_gettop(lua), 1));
        // handleError reads the top of the stack, which need not be the message: in error("x", 2)
        // the top is the level 2.
        lua_pushvalue(lua, 1);
        return LuaState::handleError(lua);
    });
}

// Operations that may run metamethods, and so Lua code, run as protected calls of these.
int gettableBody(lua_State* lua)
{
    // The protected call gives this function a stack of its own with the table at 1 and the key at
    // 2; the key is replaced by the value returned.
    lua_gettable(lua, 1);
    return 1;
}

int settableBody(lua_State* lua)
{
    lua_settable(lua, 1);
    return 0;
}

int equalBody(lua_State* lua)
{
    lua_pushboolean(lua, lua_equal(lua, 1, 2));
    return 1;
}

int lessThanBody(lua_State* lua)
{
    lua_pushboolean(lua, lua_lessthan(lua, 1, 2));
    return 1;
}

// Turns a relative index into one that stays right while more values are pushed: with 5 values on
// the stack, -2 becomes 4. Positive indices and pseudo-indices, which lie at or below
// LUA_REGISTRYINDEX, pass unchanged.
int absIndex(lua_State* lua, int index)
{
    return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(lua) + index + 1;
}

bool comparison(lua_State* lua, int (*body)(lua_State*), int index1, int index2)
{
    // Both indices are fixed before the function is pushed, as each push would shift what a
    // negative index refers to.
    index1 = absIndex(lua, index1);
    index2 = absIndex(lua, index2);
    lua_pushcfunction(lua, body);
    lua_pushvalue(lua, index1);
    lua_pushvalue(lua, index2);
    detail::protectedCall(lua, 2, 1);
    const bool result = lua_toboolean(lua, -1) != 0;
    lua_pop(lua, 1);
    return result;
}

// A null value stores nil, which removes the entry from the registry.
void setRegistryEntry(lua_State* lua, const void* key, void* value)
{
    lua_pushlightuserdata(lua, const_cast<void*>(key));
    if (value)
        lua_pushlightuserdata(lua, value);
    else
        lua_pushnil(lua);
    lua_rawset(lua, LUA_REGISTRYINDEX);
}

LuaState* registryState(lua_State* lua, const void* key)
{
    lua_pushlightuserdata(lua, const_cast<void*>(key));
    lua_rawget(lua, LUA_REGISTRYINDEX);
    // A missing entry reads as nil, for which lua_touserdata gives null, so an unregistered key
    // yields a null state.
    LuaState* state = static_cast<LuaState*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return state;
}

} // namespace

LuaState::LuaState() : m_lua(nullptr), m_kind(OWNER), m_home(this)
{
    m_lua = luaL_newstate();
    if (!m_lua)
        throw LuaException(lang::Format("Failed to initialized Lua interpreter"));
    // A constructor that throws gets no destructor call, so the interpreter must be closed here.
    try {
        lua_atpanic(m_lua, handleError);
        detail::installMessageHandler(m_lua);
        const struct
        {
            lua_CFunction open;
            const char* name;
        } libraries[] = {
            {luaopen_base, ""},
            {luaopen_table, LUA_TABLIBNAME},
            {luaopen_string, LUA_STRLIBNAME},
            {luaopen_math, LUA_MATHLIBNAME},
            {detail::luaopen_os, "os"},
        };
        for (const auto& library : libraries) {
            // Each opener runs as a Lua call with the library name as its one argument.
            lua_pushcfunction(m_lua, library.open);
            lua_pushstring(m_lua, library.name);
            call(1, 0);
        }
        // A userdata finalizer of the script's own would run script at any allocation,
        // in the middle of whatever native call allocates.
        lua_pushnil(m_lua);
        lua_setfield(m_lua, LUA_GLOBALSINDEX, "newproxy");
        // Replaces the error function that luaopen_base has just defined, so this must stay after
        // the loop.
        lua_pushstring(m_lua, "error");
        lua_pushlightuserdata(m_lua, this);
        lua_pushcclosure(m_lua, scriptError, 1);
        lua_settable(m_lua, LUA_GLOBALSINDEX);
        setRegistryEntry(m_lua, m_lua, this);
        // The entry above is found only from the main thread's own address; this one can be
        // reached from a thread that has no entry.
        setRegistryEntry(m_lua, &s_mainKey, this);
        m_globals = toTable(LUA_GLOBALSINDEX);
    } catch (...) {
        // Drops the globals reference while the registry still exists; lua_close would leave it
        // pointing into a closed interpreter.
        m_globals = LuaTable();
        lua_close(m_lua);
        throw;
    }
}

// A coroutine state is its own home, so handles made through it are tied to this state and not to
// the parent's.
LuaState::LuaState(lua_State* parent) : m_lua(nullptr), m_kind(COROUTINE), m_home(this)
{
    // The new thread sits on the parent's stack, which protects it from collection until take
    // moves it into the registry.
    m_lua = lua_newthread(parent);
    // Released through the coroutine itself, which the reference keeps alive.
    m_thread = detail::Ref::take(m_lua, parent);
    setRegistryEntry(m_lua, m_lua, this);
    m_globals = toTable(LUA_GLOBALSINDEX);
}

// Neither registers nor references the thread, so it is cheap to make for one call; globals()
// fetches the globals table on first use.
LuaState::LuaState(lua_State* thread, LuaState* home, BorrowTag) : m_lua(thread), m_kind(BORROWED), m_home(home) {}

LuaState::~LuaState()
{
    // Members are destroyed after this body, which would be too late: the reference must go before
    // the interpreter or the thread does.
    m_globals.m_ref.reset();
    if (m_kind == OWNER) {
        lua_close(m_lua);
    } else if (m_kind == COROUTINE) {
        // The coroutine may have stopped with a full stack, and setRegistryEntry pushes two
        // values.
        lua_checkstack(m_lua, 2);
        // Removed while the thread is still referenced, because a later thread could get the same
        // address and would be mapped to this dead state.
        setRegistryEntry(m_lua, m_lua, nullptr);
        m_thread.reset();
    }
}

LuaTable& LuaState::globals()
{
    if (m_kind == BORROWED && !m_globals.bound())
        m_globals = toTable(LUA_GLOBALSINDEX);
    return m_globals;
}

LuaState* LuaState::newThread()
{
    return new LuaState(m_lua);
}

const char* LuaState::loadBuffer(lua_State*, void* data, size_t* size)
{
    BufferReader* r = static_cast<BufferReader*>(data);
    *size = r->size;
    // The next call then reports size 0 with a null pointer, which tells lua_load that the chunk
    // is complete.
    r->size = 0;
    return *size ? r->data : nullptr;
}

// A stream error ends the chunk and is rethrown once lua_load returns.
const char* LuaState::loadFile(lua_State*, void* data, size_t* size)
{
    StreamReader* r = static_cast<StreamReader*>(data);
    *size = 0;
    if (r->remaining == 0 || r->error)
        return nullptr;
    // With 5000 bytes remaining the full reads ask for 2048, 2048 and then 904.
    const int want = r->remaining > 0 ? std::min(r->remaining, READ_CHUNK) : READ_CHUNK;
    int got = 0;
    try {
        got = r->in->read(r->buffer, want);
    } catch (...) {
        r->error = std::current_exception();
        return nullptr;
    }
    if (got <= 0)
        return nullptr;
    // Capped so that the count stops at 0; falling below it would switch to reading without a
    // limit.
    if (r->remaining > 0)
        r->remaining -= std::min(got, r->remaining);
    *size = static_cast<size_t>(got);
    return r->buffer;
}

// The interpreter stays while code runs on it: a script may let go of whatever owns
// the state (a reset releasing its system) and still run on to its end; the last
// release then comes once the code has returned.
void LuaState::compile(io::InputStream& in, const std::string& name, LuaTable* env)
{
    // Declared before the stack guard and so destroyed after it: the stack is restored while the
    // interpreter is still held.
    const lang::Ptr<LuaState> running = lang::holdIfCounted(m_home);
    LuaStackRestore guard(m_lua);
    StreamReader reader;
    reader.in = &in;
    reader.remaining = in.available();
    const int status = lua_load(m_lua, loadFile, &reader, name.c_str());
    // Looked at before the status, because a chunk cut short by a stream error may still compile
    // or may report a misleading syntax error.
    if (reader.error)
        std::rethrow_exception(reader.error);
    handleLoadResult(status, name, env);
}

void LuaState::compile(const char* buffer, int length, const std::string& name, LuaTable* env)
{
    const lang::Ptr<LuaState> running = lang::holdIfCounted(m_home);
    LuaStackRestore guard(m_lua);
    // A zero or negative length compiles as an empty chunk.
    BufferReader reader{buffer, length > 0 ? static_cast<size_t>(length) : 0};
    handleLoadResult(lua_load(m_lua, loadBuffer, &reader, name.c_str()), name, env);
}

void LuaState::handleLoadResult(int status, const std::string&, LuaTable* env)
{
    // On failure lua_load leaves the message on top of the stack in place of the function.
    if (status != 0)
        throw LuaException(lang::Format("Error while compiling Lua: {0}", toString(-1)));
    if (env) {
        // An unbound env is pushed as nil, which the type check in setFEnv rejects. A null env
        // leaves the chunk with the thread's globals.
        pushTable(m_lua, env);
        setFEnv(-2);
    }
    call(0, 0);
}

// Compiles the source without running it. Source that does not compile leaves out untouched and
// raises nothing, while an exception from the stream is passed on after the dump ends.
void LuaState::getBytecode(const char* source, int length, io::OutputStream& out)
{
    LuaStackRestore guard(m_lua);
    BufferReader reader{source, length > 0 ? static_cast<size_t>(length) : 0};
    if (lua_load(m_lua, loadBuffer, &reader, "bytecodeload") != 0)
        return;
    DumpWriter writer{&out, nullptr};
    lua_dump(m_lua, writeDump, &writer);
    if (writer.error)
        std::rethrow_exception(writer.error);
}

// Expects the function below its nargs arguments on top of the stack.
void LuaState::call(int nargs, int nresults)
{
    const lang::Ptr<LuaState> running = lang::holdIfCounted(m_home);
    detail::protectedCall(m_lua, nargs, nresults);
}

int LuaState::resume(int nargs)
{
    const lang::Ptr<LuaState> running = lang::holdIfCounted(m_home);
    lang::CLocaleScope cLocale;
    const int status = lua_resume(m_lua, nargs);
    // 0 means the body finished and LUA_YIELD that it paused; both are returned, and anything
    // higher is an error.
    if (status > LUA_YIELD)
        detail::throwFailure(m_lua, false);
    return status;
}

int LuaState::yield(int nresults)
{
    // lua_yield must be the return expression of the native function, so callers should return
    // this result directly.
    return lua_yield(m_lua, nresults);
}

int LuaState::status() const
{
    return lua_status(m_lua);
}

int LuaState::handleError(lua_State* lua)
{
    // Gives null for error objects such as tables or nil; a number is converted to text.
    const char* msg = lua_tostring(lua, -1);
    throw LuaException(lang::Format("{0}{1}", msg ? msg : "(error object is not a string)", getStackTrace(lua)));
}

int LuaState::handleRuntimeError(lua_State* lua)
{
    // Runtime errors report as they would outside any protected call: the message
    // (which names chunk and line) without a listing.
    const char* msg = lua_tostring(lua, -1);
    const std::string text = std::string(msg ? msg : "(error object is not a string)") + " (call stack not available)";
    lua_pushlstring(lua, text.data(), text.size());
    return 1;
}

// Source names are copied whole: a chunk name can be the entire source text.
std::string LuaState::getStackTrace(lua_State* lua)
{
    std::string text;
    bool any = false;
    // Level 0 is the function running now, the native one asking for the trace, so the listing
    // starts with its caller.
    for (int level = 1;; ++level) {
        lua_Debug ar;
        std::memset(&ar, 0, sizeof(ar));
        // lua_getstack fails past the outermost frame, which is what ends the loop.
        if (!lua_getstack(lua, level, &ar) || !lua_getinfo(lua, "Snl", &ar))
            break;
        if (!any)
            text += "\nCall stack:\n";
        any = true;
        text += ar.source ? ar.source : "";
        char line[16];
        const auto r = std::to_chars(line, line + sizeof(line), ar.currentline);
        text += '(';
        text.append(line, r.ptr);
        text += ")\n";
    }
    text += any ? "(end)\n" : " (call stack not available)";
    return text;
}

void* LuaState::getThisPtr(lua_State* lua, int index)
{
    LuaStackRestore guard(lua);
    const int type = lua_type(lua, index);
    if (type != LUA_TTABLE)
        throw LuaException(lang::Format("Failed to get this pointer because value at stack index {0} is {1} {2}",
                                        index, toString(Type(type)), getStackTrace(lua)));
    // Reads the pointer that the LuaObject constructor put in slot 0. Its destructor sets the slot
    // to nil, so a table that outlived its object fails the check below.
    lua_rawgeti(lua, index, 0);
    if (lua_type(lua, -1) != LUA_TLIGHTUSERDATA)
        throw LuaException(lang::Format(
            "Failed to get this pointer because table at stack index {0} has no user data zero element {1}", index,
            getStackTrace(lua)));
    return lua_touserdata(lua, -1);
}

void LuaState::checkType(int index, Type expected) const
{
    checkType(m_lua, index, expected);
}

void LuaState::checkType(lua_State* lua, int index, Type expected)
{
    checkType(lua, index, lua_type(lua, index), expected);
}

// Does not return. The found type is passed in, so an absent argument can be reported too.
void LuaState::typeMismatch(lua_State* lua, int index, int found, Type expected)
{
    throw LuaException(lang::Format("Excepted type {0} at stack position {1} but found {2}{3}", toString(expected),
                                    index, toString(Type(found)), getStackTrace(lua)));
}

void LuaState::incorrectType(int index) const
{
    throw LuaException(lang::Format("Incorrect table type at stack position {0} {1}", index, getStackTrace(m_lua)));
}

const char* LuaState::toString(Type type)
{
    switch (type) {
    case TYPE_NIL:
        return "NIL";
    case TYPE_BOOLEAN:
        return "BOOLEAN";
    case TYPE_LIGHTUSERDATA:
        return "LIGHTUSERDATA";
    case TYPE_NUMBER:
        return "NUMBER";
    case TYPE_STRING:
        return "STRING";
    case TYPE_TABLE:
        return "TABLE";
    case TYPE_FUNCTION:
        return "FUNCTION";
    case TYPE_USERDATA:
        return "USERDATA";
    case TYPE_THREAD:
        return "THREAD";
    // Reached for LUA_TNONE, the type of a position beyond the stack top, such as an argument the
    // script left out.
    default:
        return "INVALID";
    }
}

void LuaState::setTop(int index) { lua_settop(m_lua, index); }
int LuaState::top() const { return lua_gettop(m_lua); }
// For n = 2 the new top is index -3, the third value from the top; n = 0 gives -1 and changes
// nothing.
void LuaState::pop(int n) { lua_settop(m_lua, -n - 1); }
void LuaState::push(int index) { lua_pushvalue(m_lua, index); }
void LuaState::remove(int index) { lua_remove(m_lua, index); }
void LuaState::insert(int index) { lua_insert(m_lua, index); }
void LuaState::replace(int index) { lua_replace(m_lua, index); }

int LuaState::type(int index) const { return lua_type(m_lua, index); }
bool LuaState::isNil(int index) const { return lua_type(m_lua, index) == LUA_TNIL; }
bool LuaState::isBoolean(int index) const { return lua_type(m_lua, index) == LUA_TBOOLEAN; }
bool LuaState::isTable(int index) const { return lua_type(m_lua, index) == LUA_TTABLE; }
bool LuaState::isFunction(int index) const { return lua_type(m_lua, index) == LUA_TFUNCTION; }
bool LuaState::isLightUserData(int index) const { return lua_type(m_lua, index) == LUA_TLIGHTUSERDATA; }
bool LuaState::isNumber(int index) const { return detail::isNumber(m_lua, index); }
// Also true for numbers, which Lua can convert, while toString(int) accepts real strings only.
bool LuaState::isString(int index) const { return lua_isstring(m_lua, index) != 0; }
bool LuaState::isCFunction(int index) const { return lua_iscfunction(m_lua, index) != 0; }
// True for full and light userdata alike; toUserData accepts only the full kind.
bool LuaState::isUserData(int index) const { return lua_isuserdata(m_lua, index) != 0; }
bool LuaState::equal(int index1, int index2) { return comparison(m_lua, equalBody, index1, index2); }
bool LuaState::lessThan(int index1, int index2) { return comparison(m_lua, lessThanBody, index1, index2); }
bool LuaState::rawEqual(int index1, int index2) const { return lua_rawequal(m_lua, index1, index2) != 0; }

void LuaState::pushBoolean(bool value) { lua_pushboolean(m_lua, value); }
void LuaState::pushNumber(float value) { lua_pushnumber(m_lua, value); }
// A null text pushes nil. The std::string overloads pass the length, so embedded zero bytes
// survive.
void LuaState::pushString(const char* text) { lua_pushstring(m_lua, text); }
void LuaState::pushString(const std::string& text) { lua_pushlstring(m_lua, text.data(), text.size()); }
void LuaState::pushString(lua_State* lua, const char* text) { lua_pushstring(lua, text); }
void LuaState::pushString(lua_State* lua, const std::string& text) { lua_pushlstring(lua, text.data(), text.size()); }
void LuaState::pushNil() { lua_pushnil(m_lua); }
void LuaState::pushCFunction(int (*fn)(lua_State*)) { lua_pushcfunction(m_lua, fn); }
void LuaState::pushLightUserData(void* p) { lua_pushlightuserdata(m_lua, p); }
void LuaState::pushCClosure(int (*fn)(lua_State*), int upvalues) { lua_pushcclosure(m_lua, fn, upvalues); }
void LuaState::newTable() { lua_createtable(m_lua, 0, 0); }
int LuaState::upValueIndex(int i) { return lua_upvalueindex(i); }

// Pushes exactly one value in either case, so callers can count on the stack depth even for a null
// or unbound table.
void LuaState::pushTable(lua_State* lua, const LuaTable* table)
{
    if (table && table->bound())
        table->m_ref.push(lua);
    else
        lua_pushnil(lua);
}

void LuaState::pushFunction(lua_State* lua, const LuaFunction* function)
{
    if (function && function->bound())
        function->m_ref.push(lua);
    else
        lua_pushnil(lua);
}

float LuaState::toNumber(int index) const
{
    // Without this check lua_tonumber would also accept a string such as "12".
    checkType(index, TYPE_NUMBER);
    return detail::toFloat(lua_tonumber(m_lua, index));
}

bool LuaState::toBoolean(int index) const
{
    checkType(index, TYPE_BOOLEAN);
    return lua_toboolean(m_lua, index) != 0;
}

const char* LuaState::toString(int index) const
{
    // The check also stops lua_tostring from changing a number on the stack into a string, which
    // would confuse next() if it were a key.
    checkType(index, TYPE_STRING);
    // The text belongs to Lua and is valid only while the string value is still reachable there.
    return lua_tostring(m_lua, index);
}

void* LuaState::toUserData(int index) const
{
    checkType(index, TYPE_USERDATA);
    return lua_touserdata(m_lua, index);
}

void* LuaState::toLightUserData(int index) const
{
    checkType(index, TYPE_LIGHTUSERDATA);
    return lua_touserdata(m_lua, index);
}

LuaTable LuaState::toTable(int index)
{
    checkType(index, TYPE_TABLE);
    // luaL_ref pops what it references, so a copy is pushed and the caller's stack is left as it
    // was.
    lua_pushvalue(m_lua, index);
    // The handle is tied to the home state, so one made through a borrowed state can outlive it.
    return LuaTable(m_home, luaL_ref(m_lua, LUA_REGISTRYINDEX));
}

LuaFunction LuaState::toFunction(int index)
{
    checkType(index, TYPE_FUNCTION);
    lua_pushvalue(m_lua, index);
    return LuaFunction(m_home, luaL_ref(m_lua, LUA_REGISTRYINDEX), 0);
}

void LuaState::toValue(int index, LuaFunction& out)
{
    out = toFunction(index);
}

void LuaState::getFEnv(int index)
{
    checkType(index, TYPE_FUNCTION);
    lua_getfenv(m_lua, index);
}

void LuaState::setFEnv(int index)
{
    checkType(index, TYPE_FUNCTION);
    checkType(-1, TYPE_TABLE);
    // Pops the table, leaving the function on top if it lay directly below, as handleLoadResult
    // relies on.
    lua_setfenv(m_lua, index);
}

void LuaState::rawGetI(int index, int key)
{
    checkType(index, TYPE_TABLE);
    // Raw access runs no metamethods, so it needs no protected call, unlike getTable and setTable.
    lua_rawgeti(m_lua, index, key);
}

void LuaState::rawSetI(int index, int key)
{
    checkType(index, TYPE_TABLE);
    lua_rawseti(m_lua, index, key);
}

void LuaState::rawGet(int index)
{
    checkType(index, TYPE_TABLE);
    lua_rawget(m_lua, index);
}

void LuaState::rawSet(int index)
{
    checkType(index, TYPE_TABLE);
    lua_rawset(m_lua, index);
}

// The key on top is replaced by the value.
void LuaState::getTable(int index)
{
    checkType(index, TYPE_TABLE);
    index = absIndex(m_lua, index);
    lua_pushcfunction(m_lua, gettableBody);
    lua_pushvalue(m_lua, index);
    // The stack is now key, function, table, which puts the key at -3.
    lua_pushvalue(m_lua, -3);
    call(2, 1);
    // Moves the result into the key's slot, so the depth is the same as before the call.
    lua_replace(m_lua, -2);
}

// Pops the key and the value.
void LuaState::setTable(int index)
{
    checkType(index, TYPE_TABLE);
    index = absIndex(m_lua, index);
    lua_pushcfunction(m_lua, settableBody);
    lua_pushvalue(m_lua, index);
    // The stack is key, value, function, table, so -4 is the key. After that push everything has
    // moved down by one and the same -4 picks the value.
    lua_pushvalue(m_lua, -4);
    lua_pushvalue(m_lua, -4);
    call(3, 0);
    // The call consumed only the copies, so the original key and value are removed here.
    lua_pop(m_lua, 2);
}

bool LuaState::next(int index)
{
    checkType(index, TYPE_TABLE);
    // Takes the previous key from the top, nil to start. It leaves the next key and value, or
    // nothing when the table is exhausted.
    return lua_next(m_lua, index) != 0;
}

int (*LuaState::toCFunction(int index) const)(lua_State*)
{
    if (!lua_iscfunction(m_lua, index))
        throw LuaException(lang::Format("Excepted type C-function at stack position {0} but found {1}", index,
                                        toString(Type(lua_type(m_lua, index)))));
    return lua_tocfunction(m_lua, index);
}

void LuaState::getDispatchData(lua_State* lua, LuaState*& state, LuaFunctor& functor)
{
    getDispatchFunctor(lua, functor);
    state = getDispatchState(lua);
}

void LuaState::getDispatchFunctor(lua_State* lua, LuaFunctor& functor)
{
    functor = getDispatchRecord(lua).functor;
}

LuaState* LuaState::getDispatchState(lua_State* lua)
{
    // Finds the main state and the coroutine states made by newThread. A coroutine started by a
    // script has no entry and falls back to the main state, whose m_lua is then a different
    // thread.
    LuaState* state = registryState(lua, lua);
    return state ? state : registryState(lua, &s_mainKey);
}

const detail::Dispatch& LuaState::getDispatchRecord(lua_State* lua)
{
    return detail::dispatchRecord(lua);
}

void detail::objectGone(lua_State* lua)
{
    throw LuaException(
        lang::Format("Bound method called after its native object was destroyed{0}", LuaState::getStackTrace(lua)));
}

LuaState* LuaState::getDispatchState(lua_State* lua, const detail::Dispatch& record)
{
    // The main thread is the common case; coroutines the engine made are registered.
    if (record.main && record.main->m_lua == lua)
        return record.main;
    LuaState* state = registryState(lua, lua);
    if (state)
        return state;
    // main is null if no main state was registered when the closure was made, so the registry is
    // asked again.
    return record.main ? record.main : registryState(lua, &s_mainKey);
}

int LuaState::invokeOn(lua_State* lua, LuaState* state, const LuaFunctor& functor,
                       int (*invoke)(LuaState*, const LuaFunctor&))
{
    // Arguments lie on the stack of the calling thread, so the state may be used directly only if
    // it wraps that same thread.
    if (state->m_lua == lua)
        return invoke(state, functor);
    // Lives only for this call: the invoked method must not keep the pointer, though handles it
    // makes belong to the home state.
    LuaState borrowed(lua, state->m_home, BorrowTag());
    return invoke(&borrowed, functor);
}

void LuaState::pushClosure(lua_State* lua, const LuaFunctor& functor, int (*dispatch)(lua_State*),
                           const detail::Ref* aliveCell)
{
    // No finalizer is attached, so Lua frees this record without running a destructor.
    auto* record = static_cast<detail::Dispatch*>(lua_newuserdata(lua, sizeof(detail::Dispatch)));
    record->functor = functor;
    record->main = registryState(lua, &s_mainKey);
    record->alive = nullptr;
    int upvalues = 1;
    if (aliveCell && aliveCell->bound()) {
        // The cell becomes the second upvalue, after the record. This keeps it from being
        // collected while the closure exists, so record->alive stays readable even after the
        // LuaObject has dropped its own reference.
        aliveCell->push(lua);
        record->alive = static_cast<const bool*>(lua_touserdata(lua, -1));
        upvalues = 2;
    }
    lua_pushcclosure(lua, dispatch, upvalues);
}

} // namespace lua
