#pragma once

#include <cstring>
#include <type_traits>

namespace lua {

class LuaState;

// An object pointer and a member-function pointer as three machine words.
struct LuaFunctor
{
    void* words[3];
};

namespace detail {

// What a bound-method closure needs at every call, in its one full-userdata upvalue.
struct Dispatch
{
    LuaFunctor functor;
    // The interpreter's main state, which lives as long as the closure can run.
    LuaState* main;
    // The native object's liveness cell (the closure's second upvalue keeps it);
    // null for closures of no object.
    const bool* alive;
};

template <class T, class M>
struct BoundMethod
{
    T* object;
    M method;
};

template <class T, class M>
LuaFunctor makeFunctor(T* object, M method)
{
    static_assert(sizeof(BoundMethod<T, M>) <= sizeof(LuaFunctor), "member pointer does not fit the functor");
    static_assert(std::is_trivially_copyable_v<BoundMethod<T, M>>);
    LuaFunctor f{};
    const BoundMethod<T, M> bound{object, method};
    std::memcpy(f.words, &bound, sizeof(bound));
    return f;
}

template <class T, class M>
BoundMethod<T, M> fromFunctor(const LuaFunctor& f)
{
    BoundMethod<T, M> bound;
    std::memcpy(&bound, f.words, sizeof(bound));
    return bound;
}

} // namespace detail
} // namespace lua
