/*
 * Binds lang::Object to Lua, including its reference count, and registers lang::Math as a class
 * without constructor or methods. Taking and dropping references go through local wrappers around
 * the binding layer, which tells script-taken references from the rest; reading the count goes
 * straight to the native member.
 */
#include "distribution/Lang/Lang.h"

#include <stdexcept>

namespace distribution::lang_module {

namespace {

using lang::Object;

// A script drops only references that scripts took (addReference, or a disowned
// handle's), never one that the engine's holders or an owning handle count on.
void addReference(Object* object)
{
    bind::bindScriptAddReference(object);
}

void release(Object* object)
{
    // A false result means there was no script-taken reference to drop. If an owning handle's
    // object gets one addReference and then two release calls, the first release succeeds and the
    // second throws.
    if (!bind::bindScriptRelease(object))
        throw std::logic_error("Object.release would drop a reference that no script took");
}

constexpr bind::Row make{.native = "lang::Object::Object", .luaName = "new_Object", .owned = true};
constexpr bind::Row makeCopy{
    .native = "lang::Object::Object", .luaName = "new_Object", .types = {"lang::Object const &"}, .owned = true};
constexpr bind::OverloadRow construct{
    .luaName = "new_Object", .prototypes = {"lang::Object::Object()", "lang::Object::Object(lang::Object const &)"}};
// This row and releaseRow keep the engine's native names although the functions bound to them are
// the local wrappers.
constexpr bind::Row addReferenceRow{
    .native = "lang::Object::addReference", .luaName = "Object_addReference", .types = {"lang::Object *"}};
constexpr bind::Row releaseRow{
    .native = "lang::Object::release", .luaName = "Object_release", .types = {"lang::Object *"}};
constexpr bind::Row references{
    .native = "lang::Object::references", .luaName = "Object_references", .types = {"lang::Object const *"}};

using L = Lang;

// The unqualified names are the wrappers above. Binding &Object::release instead would bypass the
// check that protects references held by the engine.
constexpr bind::BindingMethod methods[] = {
    {"addReference", bind::fn<L, &addReference, addReferenceRow>},
    {"release", bind::fn<L, &release, releaseRow>},
    {"references", bind::fn<L, &Object::references, references>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass objectClass = {"Object",
                                  nullptr,
                                  bind::overload<construct, bind::Fn<L, &bind::make<Object>, make>,
                                                 bind::Fn<L, &bind::make<Object, const Object&>, makeCopy>>,
                                  &bind::destroy<Object>,
                                  methods,
                                  nullptr,
                                  {},
                                  {}};

// Registered, though no operation hands out lang::Math values.
bind::BindingClass mathClass = {"Math", nullptr, nullptr, &bind::destroy<lang::Math>, nullptr, nullptr, {}, {}};

} // namespace distribution::lang_module
