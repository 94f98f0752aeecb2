#pragma once

// Wrappers derived from C++ signatures. A row gives the texts a wrapper quotes;
// the count check, each argument's kind test and conversion and the result's push
// follow from the bound function's own parameter and result types, so a row that
// disagrees with the engine's declaration does not compile.

#include "bind/Binding.h"
#include "lang/Math.h"
#include "lang/Object.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaNumbers.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace bind {

// --- compile-time texts and tables ----------------------------------------

template <size_t N>
struct Text
{
    char chars[N]{};
    constexpr Text(const char (&s)[N]) { std::copy_n(s, N, chars); }
};

constexpr int compareText(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// One row of a module's type table: the C++ type behind the pointer, its key name,
// its readable name and the class bound to it (none for an opaque type).
template <class T, Text Key, Text Name, BindingClass* Class = nullptr>
struct Type
{
    using type = T;
    static constexpr const char* key = Key.chars;
    static constexpr const char* name = Name.chars;
    static constexpr BindingClass* cls = Class;
};

template <class... E>
struct TypeTable
{
    static constexpr size_t size = sizeof...(E);

    template <class T>
    static constexpr size_t index()
    {
        constexpr bool hits[] = {std::is_same_v<typename E::type, T>..., false};
        for (size_t i = 0; i < size; ++i) {
            if (hits[i])
                return i;
        }
        return size;
    }

    // Lookups by key are binary searches.
    static constexpr bool sorted()
    {
        constexpr const char* keys[] = {E::key..., ""};
        for (size_t i = 1; i < size; ++i) {
            if (compareText(keys[i - 1], keys[i]) >= 0)
                return false;
        }
        return true;
    }
    static_assert(sorted(), "type rows must be in key-name order, each key once");
};

// Pointers of Source convert to Target (derived to base).
template <class Target, class Source>
struct Cast
{
    using target = Target;
    using source = Source;
    static void* convert(void* p) { return static_cast<Target*>(static_cast<Source*>(p)); }
    static constexpr void* (*converter)(void*) = &convert;
};

// Source is another name of Target: the pointer passes unchanged and shares its class.
template <class Target, class Source>
struct Alias
{
    using target = Target;
    using source = Source;
    static constexpr void* (*converter)(void*) = nullptr;
};

template <class... C>
struct CastTable
{
    static constexpr size_t size = sizeof...(C);
};

template <class T>
void destroyValue(void* p)
{
    if constexpr (std::is_base_of_v<lang::Object, T>)
        static_cast<T*>(p)->release();
    else if constexpr (std::is_object_v<T> && std::is_destructible_v<T>)
        delete static_cast<T*>(p);
}

// The destroy function of a class record.
template <class T>
void destroy(void* p)
{
    destroyValue<T>(p);
}

// For a type whose objects count no references, a look-up of whether a pointer still
// names a live one; a module that binds such a type specializes it for every module.
template <class T>
struct Lookup
{
    static constexpr bool given = false;
    static constexpr bool (*lives)(const void*) = nullptr;
};

// The liveness record of a type that keeps one without counting references.
template <class T>
constexpr lang::Liveness* (*recordFunction())(void*)
{
    if constexpr (requires { Lookup<T>::record; })
        return Lookup<T>::record;
    else
        return nullptr;
}

template <class T>
lang::Object* objectOf(void* p)
{
    return static_cast<lang::Object*>(static_cast<T*>(p));
}

// The object part of a type's pointers, for types that are lang::Object.
template <class T>
constexpr lang::Object* (*objectFunction())(void*)
{
    if constexpr (std::is_class_v<T> && std::is_base_of_v<lang::Object, T>)
        return &objectOf<T>;
    else
        return nullptr;
}

template <class Types, class Casts>
struct ModuleStorage;

// The records a module starts from, built from its tables.
template <class... E, class... C>
struct ModuleStorage<TypeTable<E...>, CastTable<C...>>
{
    using Types = TypeTable<E...>;
    static constexpr size_t N = sizeof...(E);

    BindingTypeInfo records[N] = {
        {E::key, E::name, nullptr, E::cls, &destroyValue<typename E::type>, objectFunction<typename E::type>(),
         Lookup<typename E::type>::lives, recordFunction<typename E::type>()}...};
    BindingTypeInfo* own[N]{};
    BindingTypeInfo* types[N + 1]{};
    BindingCast casts[2 * N + sizeof...(C)]{};
    BindingCast* castLists[N]{};
    BindingClass* classes[N] = {E::cls...};

    ModuleStorage()
    {
        struct Entry
        {
            size_t target;
            size_t source;
            void* (*converter)(void*);
        };
        const Entry entries[] = {
            {Types::template index<typename C::target>(), Types::template index<typename C::source>(), C::converter}...,
            {N, N, nullptr}};
        static_assert(((Types::template index<typename C::target>() < N) && ... && true),
                      "cast target missing from the type table");
        static_assert(((Types::template index<typename C::source>() < N) && ... && true),
                      "cast source missing from the type table");
        size_t k = 0;
        for (size_t i = 0; i < N; ++i) {
            own[i] = &records[i];
            castLists[i] = &casts[k];
            casts[k++].source = &records[i];
            for (const Entry& e : entries) {
                if (e.target == i && e.source < N) {
                    casts[k].source = &records[e.source];
                    casts[k++].converter = e.converter;
                }
            }
            casts[k++] = BindingCast{};
        }
    }

    BindingModule module(const char* name, const BindingCommand* const* commands,
                         const BindingVariable* const* variables, const BindingConstant* const* constants,
                         const char* luaCode)
    {
        return BindingModule{name,      types,     N,       nullptr, nullptr,   nullptr, commands,
                             variables, constants, luaCode, own,     castLists, false,   classes};
    }
};

// The shared record of T in module M (M::Types, M::module).
template <class M, class T>
BindingTypeInfo* record()
{
    constexpr size_t i = M::Types::template index<std::remove_cv_t<T>>();
    static_assert(i < M::Types::size, "type missing from the module's type table");
    return M::module.types[i];
}

// --- rows --------------------------------------------------------------------

struct Row
{
    static constexpr int MAX_ARGS = 12;

    // Qualified native name (count and kind errors) and Lua-side name (conversion errors).
    const char* native = "";
    const char* luaName = "";
    // Declared type text of each Lua argument, the object first.
    const char* types[MAX_ARGS] = {};
    // Bit i: argument i + 1 may be nil, which reaches the operation as a null pointer.
    unsigned nullable = 0;
    // The result is a new object for the caller.
    bool owned = false;
    // Elements behind a pushed pointer result.
    unsigned extent = 1;
    // Elements an array argument reads; 0 reads one.
    unsigned reads[MAX_ARGS] = {};
    // std::out_of_range is a declared index error.
    bool indexErrors = false;
    // The pushed result points into argument 1: it lives by argument 1's handle and
    // keeps that userdata from collection.
    bool view = false;
    // The pushed result lives for the whole run (a static, a process-wide table).
    bool lasting = false;
};

struct OverloadRow
{
    static constexpr int MAX_FORMS = 16;

    const char* luaName = "";
    // Declarations in declaration order, for the error text.
    const char* prototypes[MAX_FORMS + 1] = {};
};

// --- arguments ----------------------------------------------------------------

template <class P>
inline constexpr bool isNumberType = (std::is_arithmetic_v<P> && !std::is_same_v<P, bool>) || std::is_enum_v<P>;

template <class P>
inline constexpr bool isStringType
    = std::is_same_v<P, std::string> || std::is_same_v<P, const std::string&> || std::is_same_v<P, std::string&&>;

template <class P>
struct ConstNumber
{
    using type = void;
};
template <class N>
struct ConstNumber<const N&>
{
    using type = N;
};
template <class P>
using constNumber = typename ConstNumber<P>::type;

inline bool isNumber(lua_State* lua, int index)
{
    return lua_type(lua, index) == LUA_TNUMBER || lua::detail::isNumber(lua, index);
}

inline double toNumber(lua_State* lua, int index, int type)
{
    if (type == LUA_TNUMBER)
        return lua_tonumber(lua, index);
    return lua::detail::toNumber(lua, index);
}

// The values of an enumeration that wrappers take as an argument: every module that
// binds an enumeration parameter lists them, so that no number outside them becomes
// one. values is an array of the values it names; a run of values gives first and
// last instead, and a set of flags gives flags, the mask of every combination.
template <class E>
struct Enumerators;

template <class E>
constexpr bool isEnumerator(std::underlying_type_t<E> v)
{
    if constexpr (requires { Enumerators<E>::flags; }) {
        return v >= 0 && (v & ~Enumerators<E>::flags) == 0;
    } else if constexpr (requires { Enumerators<E>::last; }) {
        return v >= Enumerators<E>::first && v <= Enumerators<E>::last;
    } else {
        for (E e : Enumerators<E>::values) {
            if (static_cast<std::underlying_type_t<E>>(e) == v)
                return true;
        }
        return false;
    }
}

template <class P>
P narrow(lua_State* lua, double d)
{
    if constexpr (std::is_enum_v<P>) {
        return static_cast<P>(narrow<std::underlying_type_t<P>>(lua, d));
    } else if constexpr (std::is_floating_point_v<P>) {
        if constexpr (std::is_same_v<P, float>) {
            // Narrowed; beyond float's range an infinity, as the Lua layer does.
            constexpr double max = std::numeric_limits<float>::max();
            if (d > max)
                return std::numeric_limits<float>::infinity();
            if (d < -max)
                return -std::numeric_limits<float>::infinity();
            return static_cast<float>(d);
        } else
            return static_cast<P>(d);
    } else if constexpr (std::is_unsigned_v<P>) {
        if (!(d >= 0))
            bindNegativeError(lua);
        if (d >= static_cast<double>(std::numeric_limits<P>::max()))
            return std::numeric_limits<P>::max();
        return static_cast<P>(d);
    } else {
        return lang::Math::truncateSaturated<P>(d);
    }
}

// The text of the string or number at index, every byte. A number is formatted apart,
// as the interpreter would: converting it in place would turn the script's value into
// a string, and a number key into another key.
inline std::string textAt(lua_State* lua, int index)
{
    if (lua_type(lua, index) == LUA_TNUMBER)
        return lua::detail::numberText(lua_tonumber(lua, index));
    size_t length = 0;
    const char* s = lua_tolstring(lua, index, &length);
    return std::string(s, length);
}

[[noreturn]] inline void conversionError(lua_State* lua, const Row& row, int arg, BindingTypeInfo* type, int index)
{
    const char* expected = type && type->readableName ? type->readableName : "void*";
    bindArgumentError(lua, row.luaName, arg, expected, bindTypeName(lua, index));
}

// A number argument; an enumeration's must be one of its values.
template <class P>
P numberArgument(lua_State* lua, int i, const Row& row, int t)
{
    const double d = toNumber(lua, i, t);
    if constexpr (std::is_enum_v<P>) {
        const auto v = narrow<std::underlying_type_t<P>>(lua, d);
        if (!isEnumerator<P>(v))
            bindArgumentError(lua, row.luaName, i, row.types[i - 1], lua::detail::numberText(d).c_str());
        return static_cast<P>(v);
    } else {
        return narrow<P>(lua, d);
    }
}

template <class M, class P, class = void>
struct Arg;

template <class M>
struct Arg<M, lua_State*>
{
    static constexpr int width = 0;
    using Store = lua_State*;
    static bool kind(lua_State*, int, int) { return true; }
    static bool fits(lua_State*, int) { return true; }
    static Store take(lua_State* lua, int, const Row&, int) { return lua; }
    static lua_State* pass(Store s) { return s; }
};

// A parameter that takes any value and reads nothing (the operand Lua passes twice
// to unary metamethods).
struct Any
{};

template <class M>
struct Arg<M, Any>
{
    static constexpr int width = 1;
    using Store = Any;
    static bool kind(lua_State*, int, int) { return true; }
    static bool fits(lua_State*, int) { return true; }
    static Store take(lua_State*, int, const Row&, int) { return Any{}; }
    static Any pass(Store s) { return s; }
};

template <class M>
struct Arg<M, bool>
{
    static constexpr int width = 1;
    using Store = bool;
    static bool kind(lua_State*, int, int t) { return t == LUA_TBOOLEAN; }
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)); }
    static Store take(lua_State* lua, int i, const Row&, int) { return lua_toboolean(lua, i) != 0; }
    static bool pass(Store s) { return s; }
};

template <class M, class P>
struct Arg<M, P, std::enable_if_t<isNumberType<P>>>
{
    static constexpr int width = 1;
    using Store = P;
    static bool kind(lua_State* lua, int i, int t)
    {
        return t == LUA_TNUMBER || (t == LUA_TSTRING && lua::detail::isNumber(lua, i));
    }
    static bool fits(lua_State* lua, int i) { return isNumber(lua, i); }
    static Store take(lua_State* lua, int i, const Row& row, int t) { return numberArgument<P>(lua, i, row, t); }
    static P pass(Store s) { return s; }
};

// A number taken by const reference, as the standard containers' members take it.
template <class M, class P>
struct Arg<M, P, std::enable_if_t<isNumberType<constNumber<P>>>>
{
    using N = constNumber<P>;
    static constexpr int width = 1;
    using Store = N;
    static bool kind(lua_State* lua, int i, int t)
    {
        return t == LUA_TNUMBER || (t == LUA_TSTRING && lua::detail::isNumber(lua, i));
    }
    static bool fits(lua_State* lua, int i) { return isNumber(lua, i); }
    static Store take(lua_State* lua, int i, const Row& row, int t) { return numberArgument<N>(lua, i, row, t); }
    static const N& pass(const Store& s) { return s; }
};

// The Lua string's own text, not copied; a number's text is made apart.
struct TextStore
{
    const char* text = nullptr;
    bool formatted = false;
    std::string number;
};

template <class M>
struct Arg<M, const char*>
{
    static constexpr int width = 1;
    using Store = TextStore;
    static bool kind(lua_State*, int, int t) { return t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TNIL; }
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)); }
    static Store take(lua_State* lua, int i, const Row& row, int t)
    {
        if (t == LUA_TNIL) {
            if (row.nullable & (1u << (i - 1)))
                return {};
            bindArgumentError(lua, row.luaName, i, row.types[i - 1], "nil");
        }
        if (t == LUA_TNUMBER)
            return {nullptr, true, lua::detail::numberText(lua_tonumber(lua, i))};
        return {lua_tostring(lua, i), false, {}};
    }
    static const char* pass(const Store& s) { return s.formatted ? s.number.c_str() : s.text; }
};

// All bytes of the Lua string, zero bytes included.
template <class M, class P>
struct Arg<M, P, std::enable_if_t<isStringType<P>>>
{
    static constexpr int width = 1;
    using Store = std::string;
    static bool kind(lua_State*, int, int t) { return t == LUA_TSTRING || t == LUA_TNUMBER; }
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)); }
    static Store take(lua_State* lua, int i, const Row&, int) { return textAt(lua, i); }
    static P pass(Store& s)
    {
        if constexpr (std::is_same_v<P, std::string&&> || std::is_same_v<P, std::string>)
            return std::move(s);
        else
            return s;
    }
};

// Function pointers travel in the same void * slot as object pointers.
template <class T>
T* fromVoid(void* p)
{
    if constexpr (std::is_function_v<T>)
        return reinterpret_cast<T*>(p);
    else
        return static_cast<T*>(p);
}

template <class T>
void* toVoid(T* p)
{
    if constexpr (std::is_function_v<T>)
        return reinterpret_cast<void*>(p);
    else
        return const_cast<std::remove_cv_t<T>*>(p);
}

template <class M, class T>
BindingTypeInfo* recordOrNone()
{
    if constexpr (std::is_void_v<T>)
        return nullptr;
    else
        return record<M, T>();
}

// The converted pointer of the bound value at i; refuses values that do not convert
// and, unless the row lets nil through, null pointers.
template <class M, class T>
void* takePointer(lua_State* lua, int i, const Row& row, bool allowNull, int t)
{
    BindingTypeInfo* type = recordOrNone<M, T>();
    void* p = nullptr;
    BindingUserdata* ud = t == LUA_TUSERDATA ? bindUserdataAt(lua, i) : nullptr;
    if (ud && bindIsStale(ud))
        bindFreedError(lua, row.luaName, i, ud);
    // The common case: the value was pushed as the wanted type.
    if (ud && type && type->casts && type->casts->source == ud->type && !type->casts->converter)
        p = ud->pointer;
    else if ((ud ? bindConvertUserdata(ud, type, &p) : bindConvertPointer(lua, i, type, &p)) != 0)
        conversionError(lua, row, i, type, i);
    if (!p && !allowNull)
        conversionError(lua, row, i, type, i);
    if (const unsigned reads = row.reads[i - 1]; reads > 1) {
        if (ud && ud->elements < reads)
            conversionError(lua, row, i, type, i);
    }
    return p;
}

template <class M, class T>
bool convertsTo(lua_State* lua, int i)
{
    void* p = nullptr;
    return bindConvertPointer(lua, i, recordOrNone<M, T>(), &p) == 0;
}

// T * of a bound or opaque type: userdata or nil.
template <class M, class T>
struct Arg<M, T*, std::enable_if_t<!std::is_same_v<T*, const char*> && !std::is_same_v<T*, lua_State*>>>
{
    using Pointee = std::remove_cv_t<T>;
    static constexpr int width = 1;
    using Store = T*;
    static bool kind(lua_State*, int, int t) { return t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA || t == LUA_TNIL; }
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)) && convertsTo<M, Pointee>(lua, i); }
    static Store take(lua_State* lua, int i, const Row& row, int t)
    {
        return fromVoid<T>(takePointer<M, Pointee>(lua, i, row, row.nullable & (1u << (i - 1)), t));
    }
    static T* pass(Store s) { return s; }
};

// T &, T const & and T by value of a bound type, and int & as the opaque int *: userdata only.
template <class M, class P>
struct Arg<
    M, P,
    std::enable_if_t<
        !isStringType<
            P> && !isNumberType<P> && !isNumberType<constNumber<P>> && !std::is_pointer_v<P> && !std::is_same_v<P, bool> && !std::is_same_v<P, Any>>>
{
    using Pointee = std::remove_cvref_t<P>;
    static constexpr int width = 1;
    using Store = Pointee*;
    static bool kind(lua_State*, int, int t) { return t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA; }
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)) && convertsTo<M, Pointee>(lua, i); }
    static Store take(lua_State* lua, int i, const Row& row, int t)
    {
        return static_cast<Pointee*>(takePointer<M, Pointee>(lua, i, row, false, t));
    }
    static P pass(Store s)
    {
        if constexpr (std::is_rvalue_reference_v<P>)
            return std::move(*s);
        else
            return *s;
    }
};

// The object behind an argument of parameter type P that the call may change, held
// until the call returns; nothing for other kinds. A read through a const pointer
// runs no script.
template <class P, class S>
BindingHold holdArgument(const S& store)
{
    using T = std::remove_reference_t<std::remove_pointer_t<P>>;
    if constexpr ((std::is_pointer_v<P> || std::is_lvalue_reference_v<P>) && std::is_class_v<T>
                  && !std::is_const_v<T> && !std::is_same_v<T, lua_State>) {
        if constexpr (std::is_base_of_v<lang::Object, T>)
            return BindingHold(static_cast<lang::Object*>(store));
    }
    return BindingHold();
}

// --- results ------------------------------------------------------------------

template <class T>
void addReferenceIfObject(T* p)
{
    if constexpr (std::is_base_of_v<lang::Object, T>)
        p->addReference();
}

// A borrowed result that the handle's liveness does not cover, since it is no
// lang::Object: its row must say what keeps it (Row::view, Row::lasting).
template <class R>
constexpr bool borrowsPlainValue()
{
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<V>) {
        using P = std::remove_cv_t<std::remove_pointer_t<V>>;
        if constexpr (std::is_same_v<P, char> || std::is_function_v<P>)
            return false;
        else if constexpr (std::is_class_v<P>)
            return !std::is_base_of_v<lang::Object, P> && !Lookup<P>::given;
        else
            return true;
    } else if constexpr (std::is_lvalue_reference_v<R>) {
        if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::string> || isNumberType<V>)
            return false;
        else if constexpr (std::is_class_v<V>)
            return !std::is_base_of_v<lang::Object, V> && !Lookup<V>::given;
        else
            return true;
    } else {
        return false;
    }
}

template <class M, class T>
void pushObject(lua_State* lua, T* p, const Row& row, bool owned)
{
    using Plain = std::remove_cv_t<T>;
    void* object = toVoid(p);
    uint32_t bytes = 0;
    // An untyped pointer has no extent known here.
    if constexpr (!std::is_function_v<Plain> && !std::is_void_v<Plain>)
        bytes = static_cast<uint32_t>(row.extent * sizeof(Plain));
    if (row.view && !owned)
        bindPushView(lua, object, record<M, Plain>(), 1, row.extent, bytes);
    else
        bindPushPointer(lua, object, record<M, Plain>(), owned ? 1 : 0, row.extent, bytes);
    // The userdata holds the reference its collection releases.
    if constexpr (!std::is_function_v<Plain> && !std::is_void_v<Plain>) {
        if (owned && object)
            addReferenceIfObject(static_cast<Plain*>(object));
    }
}

template <class T>
struct IsTuple : std::false_type
{};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type
{};

template <class M, class R>
int pushResult(lua_State* lua, R&& value, const Row& row)
{
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<V, bool>) {
        lua_pushboolean(lua, value);
        return 1;
    } else if constexpr (isNumberType<V>) {
        lua_pushnumber(lua, static_cast<lua_Number>(value));
        return 1;
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        if (value)
            lua_pushstring(lua, value);
        else
            lua_pushnil(lua);
        return 1;
    } else if constexpr (std::is_same_v<V, std::string>) {
        lua_pushlstring(lua, value.data(), value.size());
        return 1;
    } else if constexpr (IsTuple<V>::value) {
        return std::apply([&](auto&&... parts) { return (pushResult<M>(lua, parts, row) + ... + 0); }, value);
    } else if constexpr (std::is_pointer_v<V>) {
        pushObject<M>(lua, value, row, row.owned);
        return 1;
    } else if constexpr (std::is_lvalue_reference_v<R>) {
        pushObject<M>(lua, &value, row, row.owned);
        return 1;
    } else if constexpr (std::is_trivially_copyable_v<V> && alignof(V) <= alignof(BindingUserdata)
                         && !std::is_base_of_v<lang::Object, V>) {
        // A plain value: an owned copy inside its userdata, one allocation.
        bindPushValue(lua, &value, sizeof(V), record<M, V>());
        return 1;
    } else {
        // A value of a bound type: an owned heap copy.
        pushObject<M>(lua, new V(std::forward<R>(value)), row, true);
        return 1;
    }
}

// --- signatures ---------------------------------------------------------------

template <class... P>
struct Params
{};

template <class F>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)>
{
    using Result = R;
    using Parameters = Params<A...>;
    template <auto F, class... X>
    static decltype(auto) invoke(X&&... x)
    {
        return F(std::forward<X>(x)...);
    }
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)>
{};

template <class R, class C, class... A>
struct Signature<R (C::*)(A...)>
{
    using Result = R;
    using Parameters = Params<C*, A...>;
    template <auto F, class... X>
    static decltype(auto) invoke(C* c, X&&... x)
    {
        return (c->*F)(std::forward<X>(x)...);
    }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)>
{};

template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const>
{
    using Result = R;
    using Parameters = Params<const C*, A...>;
    template <auto F, class... X>
    static decltype(auto) invoke(const C* c, X&&... x)
    {
        return (c->*F)(std::forward<X>(x)...);
    }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const>
{};

template <class M, auto F, const Row& R, class P>
struct Wrapper;

template <class M, auto F, const Row& R, class... P>
struct Wrapper<M, F, R, Params<P...>>
{
    using Sig = Signature<decltype(F)>;
    static constexpr size_t N = sizeof...(P);
    static constexpr int count = (Arg<M, P>::width + ... + 0);
    // Lua stack position of each parameter.
    static constexpr std::array<int, N> positions = [] {
        std::array<int, N> a{};
        int pos = 1;
        size_t k = 0;
        ((a[k++] = pos, pos += Arg<M, P>::width), ...);
        (void)pos;
        (void)k;
        return a;
    }();

    template <size_t I, class Q>
    static void checkKind(lua_State* lua, const int* kinds)
    {
        if constexpr (Arg<M, Q>::width != 0) {
            if (!Arg<M, Q>::kind(lua, positions[I], kinds[I]))
                bindArgumentError(lua, R.native, positions[I], R.types[positions[I] - 1],
                                  bindTypeName(lua, positions[I]));
        }
    }

    static_assert(R.owned || R.view || R.lasting || !borrowsPlainValue<typename Sig::Result>(),
                  "a borrowed result that is no object needs its row to say what keeps it: view or lasting");

    template <size_t... I>
    static int body(lua_State* lua, std::index_sequence<I...>)
    {
        const int argc = lua_gettop(lua);
        if (argc != count)
            bindCountError(lua, R.native, count, count, argc);
        // One type read per argument serves the kind test and the conversion.
        [[maybe_unused]] const int kinds[N + 1]
            = {(Arg<M, P>::width ? lua_type(lua, positions[I]) : LUA_TNONE)..., LUA_TNONE};
        (checkKind<I, P>(lua, kinds), ...);
        std::tuple<typename Arg<M, P>::Store...> store{Arg<M, P>::take(lua, positions[I], R, kinds[I])...};
        // What the call works on lives until it returns: a script it runs may let go of it.
        [[maybe_unused]] const BindingHold holds[N + 1] = {holdArgument<P>(std::get<I>(store))..., BindingHold()};
        using Result = typename Sig::Result;
        if constexpr (std::is_void_v<Result>) {
            Sig::template invoke<F>(Arg<M, P>::pass(std::get<I>(store))...);
            return 0;
        } else {
            return pushResult<M>(lua, Sig::template invoke<F>(Arg<M, P>::pass(std::get<I>(store))...), R);
        }
    }

    template <size_t... I>
    static bool fitsAll([[maybe_unused]] lua_State* lua, std::index_sequence<I...>)
    {
        return ((Arg<M, P>::width == 0 || Arg<M, P>::fits(lua, positions[I])) && ...);
    }

    // A handle whose object is gone is refused under this form's name before any test.
    static bool fits(lua_State* lua, int argc)
    {
        for (int i = 1; i <= argc; ++i) {
            if (const BindingUserdata* ud = bindUserdata(lua, i); ud && bindIsStale(ud))
                bindFreedError(lua, R.luaName, i, ud);
        }
        return argc == count && fitsAll(lua, std::make_index_sequence<N>{});
    }

    static int guarded(lua_State* lua)
    {
        if constexpr (R.indexErrors) {
            std::string text;
            try {
                return body(lua, std::make_index_sequence<N>{});
            } catch (const std::out_of_range& e) {
                text = e.what();
            }
            bindError(lua, "%s:%s", "BIND_IndexError", text.c_str());
        } else {
            return body(lua, std::make_index_sequence<N>{});
        }
    }

    static int call(lua_State* lua)
    {
        return lua::detail::guardNative(lua, [lua]() -> int { return guarded(lua); });
    }
};

// A wrapper of the function or member F under the texts of row R, for module M.
template <class M, auto F, const Row& R>
using Fn = Wrapper<M, F, R, typename Signature<decltype(F)>::Parameters>;

template <class M, auto F, const Row& R>
inline constexpr lua_CFunction fn = &Fn<M, F, R>::call;

// Tries the forms in order; the first whose arguments fit runs with all its checks.
template <const OverloadRow& R, class... Forms>
int overload(lua_State* lua)
{
    const int argc = lua_gettop(lua);
    lua_CFunction chosen = nullptr;
    ((chosen = chosen ? chosen : (Forms::fits(lua, argc) ? &Forms::call : nullptr)), ...);
    if (!chosen)
        bindOverloadError(lua, R.luaName, R.prototypes);
    return chosen(lua);
}

// --- adapters shared by every module -----------------------------------------

// A constructor as a function: the new object goes to the caller (rows say owned).
template <class T, class... A>
T* make(A... a)
{
    return new T(std::forward<A>(a)...);
}

// Reading and writing a data member; members of class type read as live views.
template <auto Member>
struct Field;

template <class C, class T, T C::*Member>
struct Field<Member>
{
    static auto get(const C* object)
    {
        if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>)
            return &(object->*Member);
        else
            return object->*Member;
    }
    static void set(C* object, std::conditional_t<std::is_class_v<T>, const T&, T> value) { object->*Member = value; }
};

// A copy of what a const member returns by reference, for rows whose result is a new object.
template <auto Method>
struct Copy;

template <class R, class C, R (C::*Method)() const>
struct Copy<Method>
{
    static std::remove_cvref_t<R> get(const C* object) { return (object->*Method)(); }
};

// A module variable read from a static.
template <auto* Variable>
auto value()
{
    return *Variable;
}

} // namespace bind
