/*
 * Wraps a call and its arguments into a copyable object that runs later without arguments and
 * drops the result. The constructors pick the matching BoundCall, and from then on only the
 * FuncBase interface is used. The target object is held by plain pointer, so it must outlive every
 * copy that is still called.
 */
#pragma once

#include "lang/Func.h"

#include <type_traits>
#include <utility>

namespace lang {

// Owns one heap bound call; copies clone it. The values are stored as the
// callable's parameter types without references, so the call never refers to
// the caller's variables.
class Functor
{
public:
    template <class R, class C, class... P, class O, class... A>
        requires(sizeof...(P) <= 6 && sizeof...(A) == sizeof...(P) && std::is_convertible_v<O*, C*>)
    Functor(R (C::*member)(P...), O* object, A&&... values)
        : m_func(new detail::BoundCall<R, R (C::*)(P...), C*, std::decay_t<P>...>(member, static_cast<C*>(object),
                                                                                    std::forward<A>(values)...))
    {
    }

    template <class R, class C, class... P, class O, class... A>
        requires(sizeof...(P) <= 6 && sizeof...(A) == sizeof...(P) && std::is_convertible_v<const O*, const C*>)
    Functor(R (C::*member)(P...) const, const O* object, A&&... values)
        : m_func(new detail::BoundCall<R, R (C::*)(P...) const, const C*, std::decay_t<P>...>(
              member, static_cast<const C*>(object), std::forward<A>(values)...))
    {
    }

    template <class R, class P, class A>
    Functor(R (*function)(P), A&& value)
        : m_func(new detail::BoundCall<R, R (*)(P), std::decay_t<P>>(function, std::forward<A>(value)))
    {
    }

    Functor(const Functor& other) : m_func(other.m_func->clone()) {}
    Functor& operator=(const Functor& other)
    {
        // Cloning before the delete keeps self-assignment working and leaves the old call intact
        // if clone throws.
        FuncBase* copy = other.m_func->clone();
        delete m_func;
        m_func = copy;
        return *this;
    }
    ~Functor() { delete m_func; }

    // The stored values are passed as lvalues, so a callee that takes a non-const reference
    // changes the copy that the next call sees.
    void operator()() const { (*m_func)(); }

private:
    FuncBase* m_func;
};

} // namespace lang
