#pragma once

#include "lua/LuaFunctor.h"
#include "lua/LuaRawMethodDispatcher.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaStateMethodDispatcher.h"
#include "lua/LuaTable.h"

#include <string>

namespace lua {

// A native object that scripts see as a table: [0] is the object, "_G" the
// globals, "this" the table itself, and each registered name a closure that
// calls a member function. Scripts call the methods with a dot (obj.f(a, b)).
// The table may outlive the object; its methods then raise a Lua error.
class LuaObject : public LuaTable
{
public:
    explicit LuaObject(LuaState* state);
    ~LuaObject() override;

    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;

    void registerClosure(const char* name, const LuaFunctor* functor, int (*dispatch)(lua_State*));

    template <class T, class M>
    void registerMethod(const char* name, T* object, M method)
    {
        const LuaFunctor functor = detail::makeFunctor(object, method);
        registerClosure(name, &functor, &LuaRawMethodDispatcher<T, M>::dispatch);
    }

    template <class T>
    void registerLuaMethod(const char* name, T* object, int (T::*method)(LuaState*))
    {
        const LuaFunctor functor = detail::makeFunctor(object, method);
        registerClosure(name, &functor, &LuaStateMethodDispatcher<T>::dispatch);
    }

    // Pushes a closure of method that may be stored anywhere, as pushMethodClosure
    // does; once this object is gone, calling it raises a Lua error.
    template <class T>
    void pushLuaMethod(T* object, int (T::*method)(LuaState*))
    {
        LuaState::pushClosure(m_state->getLuaState(), detail::makeFunctor(object, method),
                              &LuaStateMethodDispatcher<T>::dispatch, &m_aliveCell);
    }

    // Calls the function member name of the table with the arguments and no results.
    void call(const char* name);

    template <class... A>
    void call(const char* name, const A&... args)
    {
        LuaStackRestore guard(m_state);
        pushMember(name);
        (pushArgument(args), ...);
        m_state->call(static_cast<int>(sizeof...(A)), 0);
    }

    // Starts the function member name as the body of this object's coroutine state.
    int resume(const char* name);

private:
    // Read by every method closure; cleared when the object goes.
    detail::Ref m_aliveCell;
    bool* m_alive = nullptr;

    void pushArgument(bool value);
    void pushArgument(float value);
    void pushArgument(const std::string& value);
    void pushArgument(const char* value);
    // An unbound table arrives as nil.
    void pushArgument(const LuaTable& value);
};

} // namespace lua
