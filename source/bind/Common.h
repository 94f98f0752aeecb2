#pragma once

#include "bind/Wrap.h"

#include <string>
#include <vector>

// The classes every module binds alike. Each module M has its own records (its own
// constructors in its own table); the type records are shared through their keys.
// CommonRows.h defines them; a module instantiates each in a unit of its own.
namespace bind {

template <class M>
struct Common
{
    static BindingClass string;
    static BindingClass floatVector;
    static BindingClass intVector;
};

template <class M>
using StringType = Type<std::string, "_p_std__string", "std::string *", &Common<M>::string>;
template <class M>
using FloatVectorType
    = Type<std::vector<float>, "_p_std__vectorT_float_t", "std::vector< float > *", &Common<M>::floatVector>;
template <class M>
using IntVectorType = Type<std::vector<int>, "_p_std__vectorT_int_t", "std::vector< int > *", &Common<M>::intVector>;

} // namespace bind

// Written at global scope in a module's header, before its first use of the types above:
// the module's records are instantiated in units of their own.
#define CX_BIND_COMMON_ELSEWHERE(M)                                \
    extern template bind::BindingClass bind::Common<M>::string;      \
    extern template bind::BindingClass bind::Common<M>::floatVector; \
    extern template bind::BindingClass bind::Common<M>::intVector;
