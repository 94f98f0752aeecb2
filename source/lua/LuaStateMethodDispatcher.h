#pragma once

#include "lua/LuaBoundary.h"
#include "lua/LuaDispatch.h"
#include "lua/LuaFunctor.h"
#include "lua/LuaState.h"

namespace lua {

// Calls a member function that reads its own arguments from the state and
// returns how many results it pushed. Called from a coroutine that a script made
// itself, the method gets a state over that coroutine that lives for the call only;
// the handles it makes belong to the main state.
template <class T>
class LuaStateMethodDispatcher
{
public:
    using Method = int (T::*)(LuaState*);

    static int dispatch(lua_State* lua)
    {
        return detail::guardNative(lua, [lua]() -> int {
            const detail::Dispatch& record = detail::dispatchRecord(lua);
            // The main thread, the common case, without a call out.
            if (record.main && record.main->getLuaState() == lua)
                return invoke(record.main, record.functor);
            return LuaState::invokeOn(lua, LuaState::getDispatchState(lua, record), record.functor, invoke);
        });
    }

private:
    static int invoke(LuaState* state, const LuaFunctor& functor)
    {
        const auto bound = detail::fromFunctor<T, Method>(functor);
        return (bound.object->*bound.method)(state);
    }
};

} // namespace lua
