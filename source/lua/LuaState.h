#pragma once

#include "lang/Object.h"
#include "lua/LuaFunctor.h"
#include "lua/LuaTable.h"

#include <cstddef>
#include <string>

struct lua_State;

namespace io {
class InputStream;
class OutputStream;
} // namespace io

namespace lua {

class LuaFunction;

// One Lua interpreter with the engine's libraries, or one coroutine of it.
// Every call into Lua is protected; failures arrive as lua::LuaException, or as
// the native exception that a bound method threw. Every operation leaves the
// stack top as it found it unless pushing is its purpose.
class LuaState : public lang::Object
{
public:
    // Lua's type codes.
    enum Type
    {
        TYPE_NONE = -1,
        TYPE_NIL = 0,
        TYPE_BOOLEAN = 1,
        TYPE_LIGHTUSERDATA = 2,
        TYPE_NUMBER = 3,
        TYPE_STRING = 4,
        TYPE_TABLE = 5,
        TYPE_FUNCTION = 6,
        TYPE_USERDATA = 7,
        TYPE_THREAD = 8,
    };

    LuaState();
    // A coroutine of parent's interpreter; see newThread.
    explicit LuaState(lua_State* parent);
    ~LuaState() override;

    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // A new coroutine state; the caller owns it and destroys it before this state.
    LuaState* newThread();
    LuaTable& globals();
    lua_State* getLuaState() const noexcept { return m_lua; }

    // Loads a chunk, source or precompiled, and runs it, inside env when not null.
    void compile(io::InputStream& in, const std::string& name, LuaTable* env);
    void compile(const char* buffer, int length, const std::string& name, LuaTable* env);
    // Writes the precompiled form of source; a source that does not compile writes nothing.
    void getBytecode(const char* source, int length, io::OutputStream& out);

    void call(int nargs, int nresults);
    // Runs this coroutine; 0 when it finished, 1 when it yielded.
    int resume(int nargs);
    // The result for a native function that yields.
    int yield(int nresults);
    int status() const;

    // Chunk readers for lua_load.
    static const char* loadBuffer(lua_State* lua, void* data, size_t* size);
    static const char* loadFile(lua_State* lua, void* data, size_t* size);

    // Panic function: throws the message on top with the call-stack listing.
    static int handleError(lua_State* lua);
    // Message handler form: pushes the message with the listing.
    static int handleRuntimeError(lua_State* lua);
    static std::string getStackTrace(lua_State* lua);
    static void* getThisPtr(lua_State* lua, int index);

    void checkType(int index, Type expected) const;
    static void checkType(lua_State* lua, int index, Type expected);
    // With the type already read (lua_type): the compare inline, the throw out of line.
    static void checkType(lua_State* lua, int index, int found, Type expected)
    {
        if (found != expected) [[unlikely]]
            typeMismatch(lua, index, found, expected);
    }
    [[noreturn]] static void typeMismatch(lua_State* lua, int index, int found, Type expected);
    [[noreturn]] void incorrectType(int index) const;
    static const char* toString(Type type);

    void setTop(int index);
    int top() const;
    void pop(int n);
    void push(int index);
    void remove(int index);
    void insert(int index);
    void replace(int index);

    int type(int index) const;
    bool isNil(int index) const;
    bool isBoolean(int index) const;
    bool isTable(int index) const;
    bool isFunction(int index) const;
    bool isLightUserData(int index) const;
    bool isNumber(int index) const;
    bool isString(int index) const;
    bool isCFunction(int index) const;
    bool isUserData(int index) const;
    bool equal(int index1, int index2);
    bool lessThan(int index1, int index2);
    bool rawEqual(int index1, int index2) const;

    void pushBoolean(bool value);
    void pushNumber(float value);
    void pushString(const char* text);
    void pushString(const std::string& text);
    static void pushString(lua_State* lua, const char* text);
    static void pushString(lua_State* lua, const std::string& text);
    void pushNil();
    void pushCFunction(int (*fn)(lua_State*));
    void pushLightUserData(void* p);
    void pushCClosure(int (*fn)(lua_State*), int upvalues);
    void newTable();
    static void pushTable(lua_State* lua, const LuaTable* table);
    static void pushFunction(lua_State* lua, const LuaFunction* function);
    static int upValueIndex(int i);

    float toNumber(int index) const;
    bool toBoolean(int index) const;
    const char* toString(int index) const;
    void* toUserData(int index) const;
    void* toLightUserData(int index) const;
    LuaTable toTable(int index);
    LuaFunction toFunction(int index);
    void toValue(int index, LuaFunction& out);
    void getFEnv(int index);
    void setFEnv(int index);
    void rawGetI(int index, int key);
    void rawSetI(int index, int key);
    void rawGet(int index);
    void rawSet(int index);
    void getTable(int index);
    void setTable(int index);
    bool next(int index);
    int (*toCFunction(int index) const)(lua_State*);

    // The state of the running thread (the main state for a coroutine that a
    // script made itself) and the functor of the running bound-method closure.
    static void getDispatchData(lua_State* lua, LuaState*& state, LuaFunctor& functor);
    // The two halves of getDispatchData, for dispatchers that need no state.
    static void getDispatchFunctor(lua_State* lua, LuaFunctor& functor);
    static LuaState* getDispatchState(lua_State* lua);
    // The running closure's record; throws when its native object is gone.
    static const detail::Dispatch& getDispatchRecord(lua_State* lua);
    // getDispatchState through the record's cached main state.
    static LuaState* getDispatchState(lua_State* lua, const detail::Dispatch& record);

    template <class T>
    void pushMethodClosure(T* object, int (T::*method)(LuaState*));

    // Calls invoke with state, or, when state belongs to another thread than lua
    // (a coroutine that a script made itself), with a state over lua for this call.
    static int invokeOn(lua_State* lua, LuaState* state, const LuaFunctor& functor,
                        int (*invoke)(LuaState*, const LuaFunctor&));

private:
    struct BorrowTag
    {
    };
    LuaState(lua_State* thread, LuaState* home, BorrowTag);

    void handleLoadResult(int status, const std::string& name, LuaTable* env);
    // aliveCell: the liveness cell of the closure's object, or null.
    static void pushClosure(lua_State* lua, const LuaFunctor& functor, int (*dispatch)(lua_State*),
                            const detail::Ref* aliveCell);

    friend class LuaObject;
    friend LuaTable detail::readTable(lua_State* lua, LuaState* state, int pos);
    friend class LuaTable;
    friend class LuaFunction;
    friend class LuaKey;

    enum Kind
    {
        OWNER,     // owns the interpreter
        BORROWED,  // over a script's coroutine for one native call
        COROUTINE, // kept alive by m_thread
    };

    lua_State* m_lua;
    // A borrowed state takes its handle on first use only.
    LuaTable m_globals;
    Kind m_kind;
    detail::Ref m_thread;
    // The state that the handles this state makes belong to.
    LuaState* m_home;
};

template <class T>
class LuaStateMethodDispatcher;

template <class T>
void LuaState::pushMethodClosure(T* object, int (T::*method)(LuaState*))
{
    pushClosure(m_lua, detail::makeFunctor(object, method), &LuaStateMethodDispatcher<T>::dispatch, nullptr);
}

} // namespace lua

#include "lua/LuaStateMethodDispatcher.h"
