/*
 * Binds two types to Lua: the reference-counted pointer to a component and the vector of such
 * pointers. Calls on a pointer go through Forward, which checks that it is not empty and then
 * calls the component, so scripts can use the pointer much like the component itself. References
 * taken by scripts are tracked apart, so that a script cannot release one it never took. Vectors
 * made by scripts are registered in scriptVectors, and that set decides whether an empty pointer
 * may be stored: an entity's own list refuses it.
 */
#include "distribution/Game/Game.h"
#include "bind/CommonRows.h"
#include "lang/Exception.h"

#include <memory>
#include <stdexcept>
#include <unordered_set>

namespace distribution::game_module {

namespace {

using G = Game;
using game::Component;
using game::SystemComponent;
using PropertyMap = lang::PropertyObject::PropertyMap;

// The component a smart pointer holds; an empty one is refused like a nil object.
template <const bind::Row& R>
Component* held(const ComponentPtr* p)
{
    // The text is built from the row, so types[0] has to be present. For getEntity it reads: Error
    // in ComponentPtr_getEntity (arg 1), expected 'lang::Ptr< game::Component > const *' got
    // 'nil'.
    if (!p->ptr())
        throw std::invalid_argument(std::string("Error in ") + R.luaName + " (arg 1), expected '" + R.types[0]
                                    + "' got 'nil'");
    return p->ptr();
}

// Declared without a body on purpose: a Method that fits none of the three specializations below
// stops the build instead of binding something wrong.
template <const bind::Row& R, auto Method>
struct Forward;

// Matches const member functions. The class C is deduced and may be a base of Component, which is
// how members of lang::Object and lang::PropertyObject are reached through the same pointer.
template <const bind::Row& R, class Res, class C, class... A, Res (C::*Method)(A...) const>
struct Forward<R, Method>
{
    // A comes from the method's signature, not from the call, so std::forward passes reference
    // parameters on as references and moves those taken by value.
    static Res call(const ComponentPtr* p, A... a) { return (held<R>(p)->*Method)(std::forward<A>(a)...); }
};
// Matches members that change the component and asks for a mutable pointer object, in step with
// the rows that use CX_MUT.
template <const bind::Row& R, class Res, class C, class... A, Res (C::*Method)(A...)>
struct Forward<R, Method>
{
    static Res call(ComponentPtr* p, A... a) { return (held<R>(p)->*Method)(std::forward<A>(a)...); }
};

// Matches free functions whose first parameter is the component. For detachSystemOf the resulting
// call takes the smart pointer and a system, and the function receives the held component in place
// of the first.
template <const bind::Row& R, class Res, class... A, Res (*Function)(Component*, A...)>
struct Forward<R, Function>
{
    static Res call(const ComponentPtr* p, A... a) { return Function(held<R>(p), std::forward<A>(a)...); }
};

// The row is used twice, by held for its error text and by bind::fn for the binding itself, so
// both report the same Lua name.
template <const bind::Row& R, auto Method>
inline constexpr lua_CFunction forward = bind::fn<G, &Forward<R, Method>::call, R>;

// Has no check for emptiness, unlike the forwarded calls: an empty pointer gives null. One
// function serves ptr, __ref__ and __deref__, which differ in their rows alone.
Component* ptr(const ComponentPtr* p)
{
    return p->ptr();
}

// Works on the pointers and not on the components, so either side may be empty.
void swap(ComponentPtr* a, ComponentPtr& b)
{
    a->swap(b);
}

// Free forms of the members whose engine signature does not fit the table.
PropertyMap* getPropertiesOf(Component* c)
{
    return &c->getProperties();
}

PropertyMap* getPropertiesImplOf(Component* c)
{
    // Qualified to bypass virtual dispatch and reach the base class's table even when the
    // component's class has its own.
    return &c->lang::PropertyObject::getProperties();
}

PropertyMap* getDynamicPropertiesOf(Component* c)
{
    // The engine hands out a const reference; the cast only fits the binding's pointer type, and
    // the table stays with the component.
    return const_cast<PropertyMap*>(&c->getDynamicProperties());
}

// Supplies true for the flag that the one-argument form leaves out.
void detachSystemOf(Component* c, SystemComponent* system)
{
    c->detachSystem(system, true);
}

// A script drops only references that scripts took: an unpaired release would take
// one that a holder counts on.
void addReferenceOf(Component* c)
{
    // Goes through the binding layer and not straight to the component, so that the reference is
    // recorded as a script's and releaseOf can later match it.
    bind::bindScriptAddReference(c);
}

void releaseOf(Component* c)
{
    // The call does the release itself and reports false when no script reference is left. After
    // one addReference, a first release succeeds and a second one throws.
    if (!bind::bindScriptRelease(c))
        throw std::logic_error("ComponentPtr.release would drop a reference that no script took");
}

// The owner is separate from the method because some functions belong to a base class: the native
// name then starts with lang::Object or lang::PropertyObject, while the Lua name keeps the
// ComponentPtr_ prefix. With no further types the list ends in a comma after self, which an
// initializer list allows.
#define CX_ROW(name, owner, method, self, ...)                                                                        \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = owner "::" method, .luaName = "ComponentPtr_" method, .types = {self, __VA_ARGS__}                   \
    }
// The type names are text, so keeping the two spellings here prevents rows from drifting apart
// unnoticed.
#define CX_CONST "lang::Ptr< game::Component > const *"
#define CX_MUT "lang::Ptr< game::Component > *"
CX_ROW(getEntity, "game::Component", "getEntity", CX_CONST);
CX_ROW(type, "game::Component", "type", CX_CONST);
CX_ROW(id, "game::Component", "id", CX_CONST);
CX_ROW(deserialize, "game::Component", "deserialize", CX_MUT, "util::JSON const &");
CX_ROW(onAttach, "game::Component", "onAttach", CX_MUT);
CX_ROW(onDetach, "game::Component", "onDetach", CX_MUT);
CX_ROW(registerToSystem, "game::Component", "registerToSystem", CX_MUT, "std::string const &");
CX_ROW(detachSystemOne, "game::Component", "detachSystem", CX_MUT, "game::SystemComponent *");
CX_ROW(detachSystemTwo, "game::Component", "detachSystem", CX_MUT, "game::SystemComponent *", "bool");
CX_ROW(findDynamicProperty, "lang::PropertyObject", "findDynamicProperty", CX_CONST, "std::string const &");
CX_ROW(attached, "lang::PropertyObject", "attached", CX_MUT);
CX_ROW(getPropertyType, "lang::PropertyObject", "getPropertyType", CX_MUT, "std::string const &");
CX_ROW(addReference, "lang::Object", "addReference", CX_MUT);
CX_ROW(releaseRow, "lang::Object", "release", CX_MUT);
CX_ROW(references, "lang::Object", "references", CX_CONST);
// The suffix keeps this row and swapRow apart from the functions ptr and swap above.
CX_ROW(ptrRow, "lang::Ptr< game::Component >", "ptr", CX_CONST);
CX_ROW(swapRow, "lang::Ptr< game::Component >", "swap", CX_MUT, "lang::Ptr< game::Component > &");
#undef CX_ROW
// The classes' tables live for the run; the component's own table is kept by the pointer
// whose userdata the view keeps, and no operation reads one.
constexpr bind::Row getProperties{.native = "game::Component::getProperties",
                                  .luaName = "ComponentPtr_getProperties",
                                  .types = {CX_CONST},
                                  .lasting = true};
constexpr bind::Row getPropertiesImpl{.native = "game::Component::getPropertiesImpl",
                                      .luaName = "ComponentPtr_getPropertiesImpl",
                                      .types = {CX_CONST},
                                      .lasting = true};
constexpr bind::Row getDynamicProperties{.native = "lang::PropertyObject::getDynamicProperties",
                                         .luaName = "ComponentPtr_getDynamicProperties",
                                         .types = {CX_CONST},
                                         .view = true};
// Description and serialized data are produced for the caller, so the script owns them, unlike the
// tables above.
constexpr bind::Row getDescription{.native = "game::Component::getDescription",
                                   .luaName = "ComponentPtr_getDescription",
                                   .types = {CX_CONST},
                                   .owned = true};
constexpr bind::Row serialize{
    .native = "game::Component::serialize", .luaName = "ComponentPtr_serialize", .types = {CX_CONST}, .owned = true};
constexpr bind::Row refRow{
    .native = "lang::Ptr< game::Component >::operator *", .luaName = "ComponentPtr___ref__", .types = {CX_CONST}};
constexpr bind::Row derefRow{
    .native = "lang::Ptr< game::Component >::operator ->", .luaName = "ComponentPtr___deref__", .types = {CX_CONST}};
#undef CX_CONST
#undef CX_MUT

constexpr bind::OverloadRow detachSystem{
    .luaName = "ComponentPtr_detachSystem",
    .prototypes = {"game::Component::detachSystem(game::SystemComponent *,bool)",
                   "game::Component::detachSystem(game::SystemComponent *)"}};

constexpr bind::Row makeEmpty{
    .native = "lang::Ptr< game::Component >::Ptr", .luaName = "new_ComponentPtr", .owned = true};
// The mask's lowest bit allows nil for the component, which yields an empty pointer.
constexpr bind::Row makeHolding{.native = "lang::Ptr< game::Component >::Ptr",
                                .luaName = "new_ComponentPtr",
                                .types = {"game::Component *"},
                                .nullable = 0b1,
                                .owned = true};
constexpr bind::Row makeCopy{.native = "lang::Ptr< game::Component >::Ptr",
                             .luaName = "new_ComponentPtr",
                             .types = {"lang::Ptr< game::Component > const &"},
                             .owned = true};
constexpr bind::OverloadRow constructPtr{
    .luaName = "new_ComponentPtr",
    .prototypes = {"lang::Ptr< game::Component >::Ptr()", "lang::Ptr< game::Component >::Ptr(game::Component *)",
                   "lang::Ptr< game::Component >::Ptr(lang::Ptr< game::Component > const &)"}};

// A null c is passed on as it is. The empty pointer that results can be swapped or tested with
// ptr, but the forwarded methods refuse it.
ComponentPtr* makePtr(Component* c)
{
    return new ComponentPtr(c);
}

// The first four entries act on the pointer itself and use bind::fn; the rest need a component and
// use Forward. detachSystem names Forward's call directly because overload takes bind::Fn types,
// not finished functions. Each of its candidates has its own row, so an error about an empty
// pointer is worded from the form that was called.
constexpr bind::BindingMethod ptrMethods[] = {
    {"ptr", bind::fn<G, &ptr, ptrRow>},
    {"__ref__", bind::fn<G, &ptr, refRow>},
    {"__deref__", bind::fn<G, &ptr, derefRow>},
    {"swap", bind::fn<G, &swap, swapRow>},
    {"getProperties", forward<getProperties, &getPropertiesOf>},
    {"getPropertiesImpl", forward<getPropertiesImpl, &getPropertiesImplOf>},
    {"getDescription", forward<getDescription, &Component::getDescription>},
    {"serialize", forward<serialize, &Component::serialize>},
    {"getEntity", forward<getEntity, &Component::getEntity>},
    {"type", forward<type, &Component::type>},
    {"id", forward<id, &Component::id>},
    {"deserialize", forward<deserialize, &Component::deserialize>},
    {"onAttach", forward<onAttach, &Component::onAttach>},
    {"onDetach", forward<onDetach, &Component::onDetach>},
    {"registerToSystem", forward<registerToSystem, &Component::registerToSystem>},
    {"detachSystem",
     bind::overload<detachSystem, bind::Fn<G, &Forward<detachSystemOne, &detachSystemOf>::call, detachSystemOne>,
                    bind::Fn<G, &Forward<detachSystemTwo, &Component::detachSystem>::call, detachSystemTwo>>},
    {"getDynamicProperties", forward<getDynamicProperties, &getDynamicPropertiesOf>},
    {"findDynamicProperty", forward<findDynamicProperty, &lang::PropertyObject::findDynamicProperty>},
    {"attached", forward<attached, &lang::PropertyObject::attached>},
    {"getPropertyType", forward<getPropertyType, &lang::PropertyObject::getPropertyType>},
    {"addReference", forward<addReference, &addReferenceOf>},
    {"release", forward<releaseRow, &releaseOf>},
    {"references", forward<references, &lang::Object::references>},
    {nullptr, nullptr},
};

// --- the component vector ---------------------------------------------------------

using V = ComponentVector;
namespace common = bind::common;

// Takes the fields as written, so that a row can add owned or indexErrors after its types.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "std::vector< lang::Ptr< game::Component > >::" method,                                              \
        .luaName = "ComponentVector_" method, __VA_ARGS__                                                              \
    }
#define CX_CONST "std::vector< lang::Ptr< game::Component > > const *"
#define CX_MUT "std::vector< lang::Ptr< game::Component > > *"
CX_ROW(size, "size", .types = {CX_CONST});
CX_ROW(maxSize, "max_size", .types = {CX_CONST});
CX_ROW(empty, "empty", .types = {CX_CONST});
CX_ROW(clear, "clear", .types = {CX_MUT});
CX_ROW(pushBack, "push_back", .types = {CX_MUT, "lang::Ptr< game::Component > const &"});
// indexErrors marks the operations that need an existing element: pop_back, front, back and the
// two item calls.
CX_ROW(popBack, "pop_back", .types = {CX_MUT}, .indexErrors = true);
// The element comes back as a pointer object of the script's own, so it keeps its component even
// if the vector changes afterwards.
CX_ROW(front, "front", .types = {CX_CONST}, .owned = true, .indexErrors = true);
CX_ROW(back, "back", .types = {CX_CONST}, .owned = true, .indexErrors = true);
#undef CX_ROW
// Written out because the two names differ: the native one ends in underscores and the Lua one
// does not, while the macro builds both from one string.
constexpr bind::Row getItem{.native = "std::vector< lang::Ptr< game::Component > >::__getitem__",
                            .luaName = "ComponentVector___getitem",
                            .types = {CX_MUT, "unsigned int"},
                            .owned = true,
                            .indexErrors = true};
constexpr bind::Row setItem{.native = "std::vector< lang::Ptr< game::Component > >::__setitem__",
                            .luaName = "ComponentVector___setitem",
                            .types = {CX_MUT, "unsigned int", "lang::Ptr< game::Component >"},
                            .indexErrors = true};
#undef CX_CONST
#undef CX_MUT
// Only the argument types vary between the four constructors; each result is owned by the script.
#define CX_MAKE(name, ...)                                                                                             \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "std::vector< lang::Ptr< game::Component > >::vector", .luaName = "new_ComponentVector",             \
        .types = {__VA_ARGS__}, .owned = true                                                                          \
    }
// The empty argument after the comma leaves the list of types empty.
CX_MAKE(makeVector, );
CX_MAKE(makeVectorCopy, "std::vector< lang::Ptr< game::Component > > const &");
CX_MAKE(makeVectorSized, "unsigned int");
CX_MAKE(makeVectorFilled, "unsigned int", "lang::Ptr< game::Component >");
#undef CX_MAKE
constexpr bind::OverloadRow constructVector{
    .luaName = "new_ComponentVector",
    .prototypes = {"std::vector< lang::Ptr< game::Component > >::vector()",
                   "std::vector< lang::Ptr< game::Component > >::vector(unsigned int)",
                   "std::vector< lang::Ptr< game::Component > >::vector(std::vector< lang::Ptr< game::Component > > "
                   "const &)",
                   "std::vector< lang::Ptr< game::Component > >::vector(unsigned int,lang::Ptr< game::Component >)"}};

// The vectors scripts made: only these may hold an empty pointer. Any other list a
// script reaches is an entity's own, which the engine walks without a check.
std::unordered_set<const V*>& scriptVectors()
{
    // Holds addresses only and owns nothing. madeByScript adds an entry and destroyVector removes
    // it, so the entries match the living vectors made through the constructors below.
    static std::unordered_set<const V*> vectors;
    return vectors;
}

V* madeByScript(V* v)
{
    // Guards the vector while it is registered: the insertion allocates and may throw, and the
    // vector would then leak.
    std::unique_ptr<V> held(v);
    scriptVectors().insert(v);
    // Registration succeeded, so ownership passes to the caller and on to the script's handle.
    return held.release();
}

void destroyVector(void* p)
{
    // The address has to leave the set along with the vector. Memory is reused, and an entity's
    // list placed later at the same address would otherwise pass as a script's and accept empty
    // pointers.
    scriptVectors().erase(static_cast<const V*>(p));
    delete static_cast<V*>(p);
}

// A pointer that holds a component passes without a lookup. An empty one passes for a registered
// vector and throws for any other, with the row giving the operation's name, such as
// ComponentVector_push_back.
void refuseEmpty(const V* v, const ComponentPtr& value, const bind::Row& row)
{
    if (!value && !scriptVectors().count(v))
        throw lang::Exception(lang::Format("{0}: an entity's component list takes no empty pointer", row.luaName));
}

// Like the other three constructors, it goes through madeByScript; a vector made without that step
// would be treated as an entity's list.
V* makeEmptyVector()
{
    return madeByScript(new V());
}

// The copy is the script's own even when the source is an entity's list, so it may take empty
// pointers while the source still refuses them. The elements refer to the same components.
V* makeCopied(const V& other)
{
    return madeByScript(new V(other));
}

// The elements start as empty pointers, which is allowed because the vector is registered as a
// script's.
V* makeSized(unsigned n)
{
    return madeByScript(common::makeSized<ComponentPtr>(n));
}

ComponentPtr getElement(V* v, unsigned i)
{
    // The index counts from zero and is unsigned, so one comparison covers it: with three elements
    // 0 to 2 are valid, and an empty vector refuses every index.
    if (i >= v->size())
        throw std::out_of_range("in vector::__getitem__()");
    // Returned by value: the copy holds its own reference and stays valid when the vector grows or
    // is cleared.
    return (*v)[i];
}

void setElement(V* v, unsigned i, const ComponentPtr& value)
{
    if (i >= v->size())
        throw std::out_of_range("in vector::__setitem__()");
    // Comes after the range check and before the assignment, so a refused call leaves the list as
    // it was, and a bad index is reported first.
    refuseEmpty(v, value, setItem);
    (*v)[i] = value;
}

V* makeFilled(unsigned n, const ComponentPtr& value)
{
    // Checked before allocating, so an oversized request from a script fails with a clear error. A
    // count equal to MAX_ELEMENTS is still accepted.
    if (n > common::MAX_ELEMENTS)
        throw std::length_error("cannot create std::vector larger than max_size()");
    // No refuseEmpty is needed: the new vector belongs to the script, so n copies of an empty
    // pointer are permitted.
    return madeByScript(new V(n, value));
}

void pushElement(V* v, const ComponentPtr& value)
{
    // Checked first, so a refused pointer never enters the list, not even briefly.
    refuseEmpty(v, value, pushBack);
    v->push_back(value);
}

// Storing goes through pushElement and setElement, not the vector's own members, because these
// carry the check for empty pointers. Another operation that stores elements would need the same
// check.
constexpr bind::BindingMethod vectorMethods[] = {
    {"size", bind::fn<G, &V::size, size>},
    {"max_size", bind::fn<G, &common::maxSize<ComponentPtr>, maxSize>},
    {"empty", bind::fn<G, &V::empty, empty>},
    {"clear", bind::fn<G, &V::clear, clear>},
    {"push_back", bind::fn<G, &pushElement, pushBack>},
    {"pop_back", bind::fn<G, &common::popBack<ComponentPtr>, popBack>},
    {"front", bind::fn<G, &common::front<ComponentPtr>, front>},
    {"back", bind::fn<G, &common::back<ComponentPtr>, back>},
    {"__getitem", bind::fn<G, &getElement, getItem>},
    {"__setitem", bind::fn<G, &setElement, setItem>},
    {nullptr, nullptr},
};

} // namespace

// Two constructors take one argument and are told apart by its type, a component or another
// ComponentPtr. Nil fits the component form alone, since that row is the one with a nullable mask.
bind::BindingClass componentPtrClass
    = {"ComponentPtr",
       nullptr,
       bind::overload<constructPtr, bind::Fn<G, &bind::make<ComponentPtr>, makeEmpty>,
                      bind::Fn<G, &makePtr, makeHolding>, bind::Fn<G, &bind::make<ComponentPtr, const ComponentPtr&>, makeCopy>>,
       &bind::destroy<ComponentPtr>,
       ptrMethods,
       nullptr,
       {},
       {}};

// A single argument is either a vector to copy or a count. destroyVector replaces bind::destroy
// here because the registration made by the constructors has to be undone with the deletion.
bind::BindingClass componentVectorClass
    = {"ComponentVector",
       nullptr,
       bind::overload<constructVector, bind::Fn<G, &makeEmptyVector, makeVector>,
                      bind::Fn<G, &makeCopied, makeVectorCopy>, bind::Fn<G, &makeSized, makeVectorSized>,
                      bind::Fn<G, &makeFilled, makeVectorFilled>>,
       &destroyVector,
       vectorMethods,
       nullptr,
       {},
       {}};

} // namespace distribution::game_module
