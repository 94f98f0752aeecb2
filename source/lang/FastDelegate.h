/*
 * Type-erased callbacks: binding packs an object pointer, the bytes of a function pointer and a
 * typed stub into a DelegateMemento, and calling casts the stub back so that it can unpack them.
 * FastDelegate is the typed face over one ClosurePtr, which does the packing. The object is not
 * owned, so it must outlive each call made through the delegate. A memento can be stored without
 * its signature and put back later, but nothing checks that the signature matches.
 */
#pragma once

#include "lang/DelegateMemento.h"

#include <cstring>
#include <functional>
#include <utility>

namespace lang {
namespace detail {

// Binds and calls a DelegateMemento for one signature.
template <class R, class... P>
class ClosurePtr : public DelegateMemento
{
public:
    using Invoker = R (*)(const ClosurePtr&, P...);

    ClosurePtr() noexcept = default;
    explicit ClosurePtr(const DelegateMemento& m) noexcept : DelegateMemento(m) {}

    template <class Y, class M>
    void bindmemfunc(const Y* object, M member) noexcept
    {
        static_assert(sizeof(M) <= sizeof(m_function), "member-function pointer does not fit");
        // Zeroes the whole of m_function first: a pointer narrower than the array leaves trailing
        // bytes, and the comparisons run memcmp over the full array.
        clear();
        m_object = object;
        std::memcpy(m_function, &member, sizeof member);
        // The stub is instantiated for this exact Y and M, so it still knows the types once they
        // are erased. Stub is only a storage type; call() casts back to Invoker before use.
        m_stub = reinterpret_cast<Stub>(&callMember<Y, M>);
    }

    void bindstaticfunc(R (*function)(P...)) noexcept
    {
        static_assert(sizeof(function) <= sizeof(m_function), "function pointer does not fit");
        clear();
        std::memcpy(m_function, &function, sizeof function);
        m_stub = reinterpret_cast<Stub>(&callStatic);
    }

    R call(P... args) const
    {
        if (!m_stub)
            throw std::bad_function_call();
        // The cast is valid only when R and P are those of the delegate that did the binding.
        // By-value arguments are moved on at each hop, and references pass through as they are.
        return reinterpret_cast<Invoker>(m_stub)(*this, std::forward<P>(args)...);
    }

private:
    template <class Y, class M>
    static R callMember(const ClosurePtr& c, P... args)
    {
        M member;
        std::memcpy(&member, c.m_function, sizeof member);
        // Bound non-const members were bound from non-const objects.
        Y* object = const_cast<Y*>(static_cast<const Y*>(c.m_object));
        return (object->*member)(std::forward<P>(args)...);
    }

    static R callStatic(const ClosurePtr& c, P... args)
    {
        R (*function)(P...);
        std::memcpy(&function, c.m_function, sizeof function);
        return function(std::forward<P>(args)...);
    }
};

} // namespace detail

template <class Signature>
class FastDelegate;

// A callback bound to one member function of one object (or to a plain
// function). Empty when unset; calling an empty one throws std::bad_function_call.
// Equal to another when object and function are equal.
template <class R, class... P>
class FastDelegate<R(P...)>
{
public:
    FastDelegate() noexcept = default;
    template <class X, class Y>
    FastDelegate(X* object, R (Y::*member)(P...)) noexcept
    {
        bind(object, member);
    }
    template <class X, class Y>
    FastDelegate(const X* object, R (Y::*member)(P...) const) noexcept
    {
        bind(object, member);
    }
    FastDelegate(R (*function)(P...)) noexcept { bind(function); }
    // Restores a delegate of this signature from its stored form.
    explicit FastDelegate(const DelegateMemento& memento) noexcept : m_closure(memento) {}

    template <class X, class Y>
    void bind(X* object, R (Y::*member)(P...)) noexcept
    {
        // Converts to Y before the type is lost, because callMember casts the void pointer
        // straight back to Y. If Y is a base 16 bytes into X, an object at 1000 is stored as 1016;
        // storing 1000 would run the member on the wrong address.
        m_closure.bindmemfunc(static_cast<const Y*>(static_cast<Y*>(object)), member);
    }
    template <class X, class Y>
    void bind(const X* object, R (Y::*member)(P...) const) noexcept
    {
        m_closure.bindmemfunc(static_cast<const Y*>(object), member);
    }
    void bind(R (*function)(P...)) noexcept { m_closure.bindstaticfunc(function); }

    R operator()(P... args) const { return m_closure.call(std::forward<P>(args)...); }

    bool empty() const noexcept { return m_closure.empty(); }
    bool operator!() const noexcept { return empty(); }
    explicit operator bool() const noexcept { return !empty(); }
    void clear() noexcept { m_closure.clear(); }

    const DelegateMemento& getMemento() const noexcept { return m_closure; }
    void setMemento(const DelegateMemento& memento) noexcept
    {
        // ClosurePtr adds no fields to DelegateMemento, so assigning the base part replaces the
        // whole binding, stub included.
        static_cast<DelegateMemento&>(m_closure) = memento;
    }

    friend bool operator==(const FastDelegate& a, const FastDelegate& b) noexcept
    {
        return a.getMemento() == b.getMemento();
    }
    friend bool operator!=(const FastDelegate& a, const FastDelegate& b) noexcept { return !(a == b); }
    friend bool operator<(const FastDelegate& a, const FastDelegate& b) noexcept
    {
        return a.getMemento() < b.getMemento();
    }

private:
    detail::ClosurePtr<R, P...> m_closure;
};

// Fixed-arity names: the parameters first, the result last.
template <class R = void>
using FastDelegate0 = FastDelegate<R()>;
template <class P1, class R = void>
using FastDelegate1 = FastDelegate<R(P1)>;
template <class P1, class P2, class R = void>
using FastDelegate2 = FastDelegate<R(P1, P2)>;
template <class P1, class P2, class P3, class R = void>
using FastDelegate3 = FastDelegate<R(P1, P2, P3)>;
template <class P1, class P2, class P3, class P4, class R = void>
using FastDelegate4 = FastDelegate<R(P1, P2, P3, P4)>;
template <class P1, class P2, class P3, class P4, class P5, class R = void>
using FastDelegate5 = FastDelegate<R(P1, P2, P3, P4, P5)>;

template <class X, class Y, class R, class... P>
FastDelegate<R(P...)> MakeDelegate(X* object, R (Y::*member)(P...)) noexcept
{
    return FastDelegate<R(P...)>(object, member);
}

template <class X, class Y, class R, class... P>
FastDelegate<R(P...)> MakeDelegate(const X* object, R (Y::*member)(P...) const) noexcept
{
    return FastDelegate<R(P...)>(object, member);
}

} // namespace lang
