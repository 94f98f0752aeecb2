/*
 * Binds std::string, std::vector<float> and std::vector<int> to Lua for a module M. Rows hold the
 * texts quoted in errors and the result flags; the class templates pair each row with a standard
 * member or an adapter through fn and overload, so the argument checks follow from the C++
 * signatures. The element adapters throw where the standard member would have undefined behaviour,
 * and rows with indexErrors turn that std::out_of_range into a Lua error. The Common<M> records at
 * the end gather constructor, destroy function and method table, and the type rows in Common.h
 * point at those records.
 */
#pragma once

// Rows and class records of string, FloatVector and IntVector. Included only by the
// units that instantiate them for one module.

#include "bind/Common.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace bind {

namespace common {

// The most elements a bound vector holds; counts are unsigned 32-bit on this side.
inline constexpr unsigned MAX_ELEMENTS = 1073741823u;

// A free function gives the wrapper one plain signature where std::string::assign has many
// overloads, and its void result pushes nothing to Lua. The text arrives as a C string, so a Lua
// string "ab\0cd" stores just "ab". Nil is refused before the call because the row's nullable mask
// is 0.
inline void assign(std::string* s, const char* text)
{
    s->assign(text);
}

template <class E>
std::vector<E>* makeSized(unsigned n)
{
    // Refused before allocating, so no allocation failure leaves the wrapper.
    if (n > MAX_ELEMENTS)
        throw std::length_error("cannot create std::vector larger than max_size()");
    // The elements are value-initialised, so they start at 0; n = 0 gives an empty vector. The
    // caller owns the object, which the row must state with owned.
    return new std::vector<E>(n);
}

template <class E>
std::vector<E>* makeFilled(unsigned n, E value)
{
    // Each constructor form is bound on its own, so the limit is tested here too: 1073741823
    // passes and 1073741824 throws.
    if (n > MAX_ELEMENTS)
        throw std::length_error("cannot create std::vector larger than max_size()");
    // Parentheses are needed: with braces the initializer-list constructor would be preferred over
    // the one that makes n copies of value.
    return new std::vector<E>(n, value);
}

// The unnamed parameter makes the wrapper demand a vector as argument 1, as for a member. The
// result is the limit the sized constructors enforce, not the library's own max_size().
template <class E>
unsigned maxSize(const std::vector<E>*)
{
    return MAX_ELEMENTS;
}

// An empty vector has no element to read or remove.
template <class E>
E front(const std::vector<E>* v)
{
    // std::vector::front() on an empty vector is undefined, so the test must come first. The row
    // sets indexErrors, so the script gets "BIND_IndexError:in vector::front()".
    if (v->empty())
        throw std::out_of_range("in vector::front()");
    // Returned by value, so Lua receives a number and no pointer into storage that a later
    // push_back could move.
    return v->front();
}

// Same contract as front, for the element at size() - 1; without the test an empty vector would be
// read out of bounds.
template <class E>
E back(const std::vector<E>* v)
{
    if (v->empty())
        throw std::out_of_range("in vector::back()");
    return v->back();
}

// Removes the last element and returns nothing to Lua; a script that wants the value has to call
// back first.
template <class E>
void popBack(std::vector<E>* v)
{
    if (v->empty())
        throw std::out_of_range("in vector::pop_back()");
    v->pop_back();
}

// Indexes start at 0, unlike Lua tables: with three elements 0 to 2 are valid and 3 throws. A
// fraction is cut off, so 1.7 reads element 1, while -1 is refused by narrow before this function
// runs.
template <class E>
E getItem(std::vector<E>* v, unsigned i)
{
    if (i >= v->size())
        throw std::out_of_range("in vector::__getitem__()");
    return (*v)[i];
}

// Overwrites an existing element and never grows the vector: on size 3, index 3 throws, so
// appending needs push_back. The value is converted before the call; for float, a number beyond
// its range arrives as an infinity.
template <class E>
void setItem(std::vector<E>* v, unsigned i, E value)
{
    if (i >= v->size())
        throw std::out_of_range("in vector::__setitem__()");
    (*v)[i] = value;
}

// Rows are passed to the wrappers as reference template arguments, so they must be static objects.
// A wrapper's argument count comes from the bound signature; types[i] is just the text quoted for
// argument i + 1, and keeping the two in step is up to the editor.
struct StringRows
{
    static constexpr Row make{.native = "std::string::string", .luaName = "new_string", .owned = true};
    // Nil passes the kind test for char const *, so new_string(nil) selects this form and then
    // fails with an argument error naming nil, not with the overload error.
    static constexpr Row makeText{
        .native = "std::string::string", .luaName = "new_string", .types = {"char const *"}, .owned = true};
    // Used only for the message when no form fits. Unset entries stay null, and the array has one
    // slot more than MAX_FORMS.
    static constexpr OverloadRow construct{
        .luaName = "new_string", .prototypes = {"std::string::string()", "std::string::string(char const *)"}};
    static constexpr Row size{
        .native = "std::string::size", .luaName = "string_size", .types = {"std::string const *"}};
    static constexpr Row length{
        .native = "std::string::length", .luaName = "string_length", .types = {"std::string const *"}};
    static constexpr Row empty{
        .native = "std::string::empty", .luaName = "string_empty", .types = {"std::string const *"}};
    // A character pointer is pushed with lua_pushstring, which copies up to the first zero byte.
    // The result therefore needs neither view nor lasting, and later changes to the string do not
    // reach it.
    static constexpr Row cStr{
        .native = "std::string::c_str", .luaName = "string_c_str", .types = {"std::string const *"}};
    static constexpr Row data{
        .native = "std::string::data", .luaName = "string_data", .types = {"std::string const *"}};
    static constexpr Row assign{
        .native = "std::string::assign", .luaName = "string_assign", .types = {"std::string *", "char const *"}};
};

// Left undefined on purpose of the design: an element type without a specialization below does not
// compile in VectorClass.
template <class E>
struct VectorRows;

// indexErrors is set on exactly the five rows whose adapters throw std::out_of_range: pop_back,
// front, back, __getitem__ and __setitem__. An adapter that starts to throw it needs the flag too,
// or Wrapper::guarded will not translate the exception.
template <>
struct VectorRows<float>
{
    static constexpr Row make{
        .native = "std::vector< float >::vector", .luaName = "new_FloatVector", .types = {}, .owned = true};
    static constexpr Row makeSized{.native = "std::vector< float >::vector",
                                   .luaName = "new_FloatVector",
                                   .types = {"unsigned int"},
                                   .owned = true};
    // A reference parameter accepts userdata only, so nil does not fit this form.
    static constexpr Row makeCopy{.native = "std::vector< float >::vector",
                                  .luaName = "new_FloatVector",
                                  .types = {"std::vector< float > const &"},
                                  .owned = true};
    static constexpr Row makeFilled{.native = "std::vector< float >::vector",
                                    .luaName = "new_FloatVector",
                                    .types = {"unsigned int", "float"},
                                    .owned = true};
    static constexpr Row size{.native = "std::vector< float >::size",
                              .luaName = "FloatVector_size",
                              .types = {"std::vector< float > const *"}};
    static constexpr Row maxSize{.native = "std::vector< float >::max_size",
                                 .luaName = "FloatVector_max_size",
                                 .types = {"std::vector< float > const *"}};
    static constexpr Row empty{.native = "std::vector< float >::empty",
                               .luaName = "FloatVector_empty",
                               .types = {"std::vector< float > const *"}};
    static constexpr Row clear{
        .native = "std::vector< float >::clear", .luaName = "FloatVector_clear", .types = {"std::vector< float > *"}};
    static constexpr Row popback{.native = "std::vector< float >::pop_back",
                                 .luaName = "FloatVector_pop_back",
                                 .types = {"std::vector< float > *"},
                                 .indexErrors = true};
    static constexpr Row front{.native = "std::vector< float >::front",
                               .luaName = "FloatVector_front",
                               .types = {"std::vector< float > const *"},
                               .indexErrors = true};
    static constexpr Row back{.native = "std::vector< float >::back",
                              .luaName = "FloatVector_back",
                              .types = {"std::vector< float > const *"},
                              .indexErrors = true};
    // push_back takes its element by const reference; the wrapper keeps the converted number in
    // its argument store, which outlives the call.
    static constexpr Row pushBack{.native = "std::vector< float >::push_back",
                                  .luaName = "FloatVector_push_back",
                                  .types = {"std::vector< float > *", "float"}};
    static constexpr Row getItem{.native = "std::vector< float >::__getitem__",
                                 .luaName = "FloatVector___getitem",
                                 .types = {"std::vector< float > *", "unsigned int"},
                                 .indexErrors = true};
    static constexpr Row setItem{.native = "std::vector< float >::__setitem__",
                                 .luaName = "FloatVector___setitem",
                                 .types = {"std::vector< float > *", "unsigned int", "float"},
                                 .indexErrors = true};
    // This order affects the error text alone; the order in which forms are tried is set in
    // VectorClass::construct.
    static constexpr OverloadRow construct{.luaName = "new_FloatVector",
                                           .prototypes = {"std::vector< float >::vector()",
                                                          "std::vector< float >::vector(unsigned int)",
                                                          "std::vector< float >::vector(std::vector< float > const &)",
                                                          "std::vector< float >::vector(unsigned int,float)"}};
};

// Mirrors the float rows, and VectorClass uses both under the same member names, so a row added to
// one is needed in the other. Element values here are converted by
// lang::Math::truncateSaturated<int>.
template <>
struct VectorRows<int>
{
    static constexpr Row make{
        .native = "std::vector< int >::vector", .luaName = "new_IntVector", .types = {}, .owned = true};
    static constexpr Row makeSized{
        .native = "std::vector< int >::vector", .luaName = "new_IntVector", .types = {"unsigned int"}, .owned = true};
    static constexpr Row makeCopy{.native = "std::vector< int >::vector",
                                  .luaName = "new_IntVector",
                                  .types = {"std::vector< int > const &"},
                                  .owned = true};
    static constexpr Row makeFilled{.native = "std::vector< int >::vector",
                                    .luaName = "new_IntVector",
                                    .types = {"unsigned int", "int"},
                                    .owned = true};
    static constexpr Row size{
        .native = "std::vector< int >::size", .luaName = "IntVector_size", .types = {"std::vector< int > const *"}};
    static constexpr Row maxSize{.native = "std::vector< int >::max_size",
                                 .luaName = "IntVector_max_size",
                                 .types = {"std::vector< int > const *"}};
    static constexpr Row empty{
        .native = "std::vector< int >::empty", .luaName = "IntVector_empty", .types = {"std::vector< int > const *"}};
    static constexpr Row clear{
        .native = "std::vector< int >::clear", .luaName = "IntVector_clear", .types = {"std::vector< int > *"}};
    static constexpr Row popback{.native = "std::vector< int >::pop_back",
                                 .luaName = "IntVector_pop_back",
                                 .types = {"std::vector< int > *"},
                                 .indexErrors = true};
    static constexpr Row front{.native = "std::vector< int >::front",
                               .luaName = "IntVector_front",
                               .types = {"std::vector< int > const *"},
                               .indexErrors = true};
    static constexpr Row back{.native = "std::vector< int >::back",
                              .luaName = "IntVector_back",
                              .types = {"std::vector< int > const *"},
                              .indexErrors = true};
    static constexpr Row pushBack{.native = "std::vector< int >::push_back",
                                  .luaName = "IntVector_push_back",
                                  .types = {"std::vector< int > *", "int"}};
    static constexpr Row getItem{.native = "std::vector< int >::__getitem__",
                                 .luaName = "IntVector___getitem",
                                 .types = {"std::vector< int > *", "unsigned int"},
                                 .indexErrors = true};
    static constexpr Row setItem{.native = "std::vector< int >::__setitem__",
                                 .luaName = "IntVector___setitem",
                                 .types = {"std::vector< int > *", "unsigned int", "int"},
                                 .indexErrors = true};
    static constexpr OverloadRow construct{.luaName = "new_IntVector",
                                           .prototypes = {"std::vector< int >::vector()",
                                                          "std::vector< int >::vector(unsigned int)",
                                                          "std::vector< int >::vector(std::vector< int > const &)",
                                                          "std::vector< int >::vector(unsigned int,int)"}};
};

// M picks the type table in which the wrappers look up the vector's record, so M::Types must list
// std::vector<E>; otherwise the static_assert in record() stops the build.
template <class M, class E>
struct VectorClass
{
    using V = std::vector<E>;
    using R = VectorRows<E>;

    // The cast picks the const E& overload of push_back, since the name alone is ambiguous with
    // the rvalue one. The null pair marks the end and must stay last, because the class record
    // receives the array without a length.
    static constexpr BindingMethod methods[] = {
        {"size", fn<M, &V::size, R::size>},
        {"max_size", fn<M, &maxSize<E>, R::maxSize>},
        {"empty", fn<M, &V::empty, R::empty>},
        {"clear", fn<M, &V::clear, R::clear>},
        {"push_back", fn<M, static_cast<void (V::*)(const E&)>(&V::push_back), R::pushBack>},
        {"pop_back", fn<M, &popBack<E>, R::popback>},
        {"front", fn<M, &front<E>, R::front>},
        {"back", fn<M, &back<E>, R::back>},
        {"__getitem", fn<M, &getItem<E>, R::getItem>},
        {"__setitem", fn<M, &setItem<E>, R::setItem>},
        {nullptr, nullptr},
    };

    // A form fits only if the argument count matches and each argument converts. For
    // new_FloatVector(3), make fails on the count, the copy form on the kind, and makeSized runs;
    // (2, 0.5) reaches makeFilled. Copy and sized both take one argument but never compete, as one
    // wants userdata and the other a number or numeric string.
    static constexpr lua_CFunction construct
        = overload<R::construct, Fn<M, &make<V>, R::make>, Fn<M, &make<V, const V&>, R::makeCopy>,
                   Fn<M, &makeSized<E>, R::makeSized>, Fn<M, &makeFilled<E>, R::makeFilled>>;
};

template <class M>
struct StringClass
{
    using R = StringRows;

    // data needs the cast because std::string also has a non-const overload since C++17. The size,
    // length and empty members are bound directly, as they are defined for an empty string too.
    static constexpr BindingMethod methods[] = {
        {"size", fn<M, &std::string::size, R::size>},
        {"length", fn<M, &std::string::length, R::length>},
        {"empty", fn<M, &std::string::empty, R::empty>},
        {"c_str", fn<M, &std::string::c_str, R::cStr>},
        {"data", fn<M, static_cast<const char* (std::string::*)() const noexcept>(&std::string::data), R::data>},
        {"assign", fn<M, &common::assign, R::assign>},
        {nullptr, nullptr},
    };

    // No argument selects make and one string, number or nil selects makeText. A boolean, a table
    // or a second argument fits neither form and ends in bindOverloadError.
    static constexpr lua_CFunction construct = overload<R::construct, Fn<M, &make<std::string>, R::make>,
                                                        Fn<M, &make<std::string, const char*>, R::makeText>>;
};

} // namespace common

// The initialisers are positional and must follow the field order of BindingClass.
// destroy<std::string> ends in a plain delete, since std::string is no lang::Object, and so
// matches the new in make.
template <class M>
BindingClass Common<M>::string = {"string",
                                  nullptr,
                                  common::StringClass<M>::construct,
                                  &destroy<std::string>,
                                  common::StringClass<M>::methods,
                                  nullptr,
                                  {},
                                  {}};

// FloatVectorType<M> carries this record's address, which ties the type row to the class. Being a
// template member, it is a separate object for each M.
template <class M>
BindingClass Common<M>::floatVector = {"FloatVector",
                                       nullptr,
                                       common::VectorClass<M, float>::construct,
                                       &destroy<std::vector<float>>,
                                       common::VectorClass<M, float>::methods,
                                       nullptr,
                                       {},
                                       {}};

// The delete behind destroy pairs with the new in make, makeSized and makeFilled; a constructor
// form that allocated in another way would break that pairing.
template <class M>
BindingClass Common<M>::intVector = {"IntVector",
                                     nullptr,
                                     common::VectorClass<M, int>::construct,
                                     &destroy<std::vector<int>>,
                                     common::VectorClass<M, int>::methods,
                                     nullptr,
                                     {},
                                     {}};

} // namespace bind
