#pragma once

// Adapters shared by the matrix classes: index checks (an index outside the matrix
// reads and writes nothing), row views and the results scripts get in place of the
// engine's chained references.

#include "distribution/Math/Math.h"

#include <stdexcept>
#include <string>

namespace distribution::math_module {

template <class X>
struct Shape;

template <>
struct Shape<math::float2x3>
{
    static constexpr int ROWS = 2, COLUMNS = 3;
    using Row = math::float3;
    using Column = math::float2;
};

template <>
struct Shape<math::float3x3>
{
    static constexpr int ROWS = 3, COLUMNS = 3;
    using Row = math::float3;
    using Column = math::float3;
};

template <>
struct Shape<math::float3x4>
{
    static constexpr int ROWS = 3, COLUMNS = 4;
    using Row = math::float4;
    using Column = math::float3;
};

// method is the native name the index error quotes.
inline void checkIndex(int index, int count, const char* method)
{
    if (index < 0 || index >= count)
        throw std::out_of_range(std::string("in ") + method + "()");
}

template <class X, const char* const* Names>
struct MatrixAccess
{
    using S = Shape<X>;
    // Names: get, set, getRow, setRow, getColumn, setColumn, operator (), getRow3, setRow3.
    static float get(const X* m, int i, int j)
    {
        checkIndex(i, S::ROWS, Names[0]);
        checkIndex(j, S::COLUMNS, Names[0]);
        return m->get(i, j);
    }
    static void set(X* m, int i, int j, float v)
    {
        checkIndex(i, S::ROWS, Names[1]);
        checkIndex(j, S::COLUMNS, Names[1]);
        m->set(i, j, v);
    }
    static void setLinear(X* m, int k, float v)
    {
        checkIndex(k, S::ROWS * S::COLUMNS, Names[1]);
        m->set(k, v);
    }
    static typename S::Row* getRow(X* m, int i)
    {
        checkIndex(i, S::ROWS, Names[2]);
        return reinterpret_cast<typename S::Row*>(&(*m)(i, 0));
    }
    static void setRow(X* m, int i, const typename S::Row& v)
    {
        checkIndex(i, S::ROWS, Names[3]);
        m->setRow(i, v);
    }
    static typename S::Column getColumn(const X* m, int j)
    {
        checkIndex(j, S::COLUMNS, Names[4]);
        return m->getColumn(j);
    }
    static void setColumn(X* m, int j, const typename S::Column& v)
    {
        checkIndex(j, S::COLUMNS, Names[5]);
        m->setColumn(j, v);
    }
    static float* element(X* m, int i, int j)
    {
        checkIndex(i, S::ROWS, Names[6]);
        checkIndex(j, S::COLUMNS, Names[6]);
        return &(*m)(i, j);
    }
    static math::float3* getRow3(X* m, int i)
    {
        checkIndex(i, S::ROWS, Names[7]);
        return reinterpret_cast<math::float3*>(&(*m)(i, 0));
    }
    static void setRow3(X* m, int i, const math::float3& v)
    {
        checkIndex(i, S::ROWS, Names[8]);
        m->setRow3(i, v);
    }
    // Lua passes the operand twice.
    static X negate(const X* m, bind::Any) { return *m * -1.f; }
    static X* zero() { return new X(0.f); }
};

// A member whose chained result scripts do not get.
template <auto Method>
struct Discard;

template <class R, class C, class... A, R (C::*Method)(A...)>
struct Discard<Method>
{
    static void call(C* object, A... a) { (object->*Method)(a...); }
};

// An out-parameter form: out receives what the engine returns.
template <auto Method>
struct Out;

template <class R, class C, class A, R (C::*Method)(A) const>
struct Out<Method>
{
    static void call(const C* object, A a, std::remove_cvref_t<R>* out) { *out = (object->*Method)(a); }
};

template <class R, class C, R (C::*Method)() const>
struct Out<Method>
{
    static void call(const C* object, std::remove_cvref_t<R>* out) { *out = (object->*Method)(); }
};

} // namespace distribution::math_module
