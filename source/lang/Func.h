#pragma once

#include "lang/FuncBase.h"

#include <cstddef>
#include <functional>
#include <tuple>
#include <utility>

namespace lang {
namespace detail {

// F is a member-function pointer (the first value is then the object pointer) or
// a plain function pointer. The values are stored by value, in parameter order.
template <class R, class F, class... V>
class BoundCall : public FuncBase
{
public:
    template <class... A>
    explicit BoundCall(F f, A&&... values) : m_f(f), m_values(std::forward<A>(values)...)
    {
    }

    void operator()() override { call(std::index_sequence_for<V...>()); }
    FuncBase* clone() const override { return new BoundCall(*this); }

private:
    template <size_t... I>
    void call(std::index_sequence<I...>)
    {
        std::invoke(m_f, std::get<I>(m_values)...);
    }

    F m_f;
    std::tuple<V...> m_values;
};

} // namespace detail

// The bound-call classes by number of bound values; R is the callable's result.
template <class R, class F, class A1>
using Func1 = detail::BoundCall<R, F, A1>;
template <class R, class F, class A1, class A2>
using Func2 = detail::BoundCall<R, F, A1, A2>;
template <class R, class F, class A1, class A2, class A3>
using Func3 = detail::BoundCall<R, F, A1, A2, A3>;
template <class R, class F, class A1, class A2, class A3, class A4>
using Func4 = detail::BoundCall<R, F, A1, A2, A3, A4>;
template <class R, class F, class A1, class A2, class A3, class A4, class A5>
using Func5 = detail::BoundCall<R, F, A1, A2, A3, A4, A5>;
template <class R, class F, class A1, class A2, class A3, class A4, class A5, class A6>
using Func6 = detail::BoundCall<R, F, A1, A2, A3, A4, A5, A6>;
template <class R, class F, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using Func7 = detail::BoundCall<R, F, A1, A2, A3, A4, A5, A6, A7>;

} // namespace lang
