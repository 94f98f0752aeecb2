#pragma once

#include <cstring>
#include <type_traits>

namespace lua {

// An object pointer and a member-function pointer as three machine words,
// which a bound-method closure carries as its first three upvalues.
struct LuaFunctor
{
    void* words[3];
};

namespace detail {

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
