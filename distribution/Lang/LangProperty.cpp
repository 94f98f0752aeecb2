/*
 * Binds two classes to Lua: PropertyHandlers, a set of three function pointers, and
 * PropertyObject, which answers queries about its properties. Handlers can be given to the
 * constructor or assigned later through attributes, and both ways accept null functions. Macros
 * write the repetitive rows for the handlers, while the rows for PropertyObject are spelled out.
 * The two class descriptors at the end join rows, functions and tables.
 */
#include "distribution/Lang/Lang.h"

namespace distribution::lang_module {

namespace {

using lang::propertyAttachFn;
using lang::propertyDeleteFn;
using lang::propertyDetachFn;
using lang::PropertyHandlers;
using lang::PropertyObject;

// The arguments after the name become the type list. Bit 0 of nullable stands for the first
// argument, so 0b111 lets all three functions be null; a row with fewer arguments simply has spare
// bits. The macro ends without a semicolon, which each use supplies.
#define CX_HANDLERS_ROW(name, ...)                                                                                     \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "lang::PropertyHandlers::PropertyHandlers", .luaName = "new_PropertyHandlers",                       \
        .types = {__VA_ARGS__}, .nullable = 0b111, .owned = true                                                       \
    }
// With no types after the name, __VA_ARGS__ is empty and the row gets an empty type list.
CX_HANDLERS_ROW(make0);
CX_HANDLERS_ROW(make1, "lang::propertyAttachFn");
CX_HANDLERS_ROW(make2, "lang::propertyAttachFn", "lang::propertyDetachFn");
CX_HANDLERS_ROW(make3, "lang::propertyAttachFn", "lang::propertyDetachFn", "lang::propertyDeleteFn");
#undef CX_HANDLERS_ROW

// The prototypes run from three arguments down to none, the reverse of the candidates in
// propertyHandlersClass.
constexpr bind::OverloadRow constructHandlers{
    .luaName = "new_PropertyHandlers",
    .prototypes = {"lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn,lang::propertyDetachFn,lang::"
                   "propertyDeleteFn)",
                   "lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn,lang::propertyDetachFn)",
                   "lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn)",
                   "lang::PropertyHandlers::PropertyHandlers()"}};

// Makes a getter row and a setter row from one field name: attachFunc gives attachFuncGet with the
// Lua name PropertyHandlers_attachFunc_get, and attachFuncSet likewise. In the setter, nullable
// 0b10 has only bit 1 set, so the function may be null but the PropertyHandlers object may not.
#define CX_FUNC_ROWS(field)                                                                                            \
    constexpr bind::Row field##Get{.native = "lang::PropertyHandlers::" #field,                                        \
                                   .luaName = "PropertyHandlers_" #field "_get",                                       \
                                   .types = {"lang::PropertyHandlers *"}};                                             \
    constexpr bind::Row field##Set                                                                                     \
    {                                                                                                                  \
        .native = "lang::PropertyHandlers::" #field, .luaName = "PropertyHandlers_" #field "_set",                     \
        .types = {"lang::PropertyHandlers *", "lang::propertyAttachFn"}, .nullable = 0b10                              \
    }
CX_FUNC_ROWS(attachFunc);
CX_FUNC_ROWS(detachFunc);
CX_FUNC_ROWS(deleteFunc);
#undef CX_FUNC_ROWS

using L = Lang;
using Attach = bind::Field<&PropertyHandlers::attachFunc>;
using Detach = bind::Field<&PropertyHandlers::detachFunc>;
using Delete = bind::Field<&PropertyHandlers::deleteFunc>;

// Each bind::Field is built on a pointer to member, so its get and set work on the field of the
// given object. Setting an attribute to null clears that one handler and leaves the other two
// alone.
constexpr bind::BindingAttribute handlerAttributes[] = {
    {"attachFunc", bind::fn<L, &Attach::get, attachFuncGet>, bind::fn<L, &Attach::set, attachFuncSet>},
    {"detachFunc", bind::fn<L, &Detach::get, detachFuncGet>, bind::fn<L, &Detach::set, detachFuncSet>},
    {"deleteFunc", bind::fn<L, &Delete::get, deleteFuncGet>, bind::fn<L, &Delete::set, deleteFuncSet>},
    {nullptr, nullptr, nullptr},
};

constexpr bind::Row makeObject{
    .native = "lang::PropertyObject::PropertyObject", .luaName = "new_PropertyObject", .owned = true};
// This row is marked lasting, as are RUN and getPropertyHandlers, which also hand out native
// storage by address.
constexpr bind::Row getProperties{.native = "lang::PropertyObject::getProperties",
                                  .luaName = "PropertyObject_getProperties",
                                  .types = {"lang::PropertyObject const *"},
                                  .lasting = true};
// Carries view where getProperties carries lasting, so the two results are described to the
// binding layer as different kinds; keep each flag with its own function.
constexpr bind::Row getDynamicProperties{.native = "lang::PropertyObject::getDynamicProperties",
                                         .luaName = "PropertyObject_getDynamicProperties",
                                         .types = {"lang::PropertyObject const *"},
                                         .view = true};
constexpr bind::Row findDynamicProperty{.native = "lang::PropertyObject::findDynamicProperty",
                                        .luaName = "PropertyObject_findDynamicProperty",
                                        .types = {"lang::PropertyObject const *", "std::string const &"}};
// The object is taken without const here and in getPropertyType, unlike in the three rows above.
constexpr bind::Row attached{.native = "lang::PropertyObject::attached",
                             .luaName = "PropertyObject_attached",
                             .types = {"lang::PropertyObject *"}};
constexpr bind::Row getPropertyType{.native = "lang::PropertyObject::getPropertyType",
                                    .luaName = "PropertyObject_getPropertyType",
                                    .types = {"lang::PropertyObject *", "std::string const &"}};

// The last template argument is the row constant, which has the same name as the method; only the
// form qualified with PropertyObject names the member.
constexpr bind::BindingMethod objectMethods[] = {
    {"getProperties", bind::fn<L, &PropertyObject::getProperties, getProperties>},
    {"getDynamicProperties", bind::fn<L, &PropertyObject::getDynamicProperties, getDynamicProperties>},
    {"findDynamicProperty", bind::fn<L, &PropertyObject::findDynamicProperty, findDynamicProperty>},
    {"attached", bind::fn<L, &PropertyObject::attached, attached>},
    {"getPropertyType", bind::fn<L, &PropertyObject::getPropertyType, getPropertyType>},
    {nullptr, nullptr},
};

} // namespace

// Each candidate takes a leading part of attach, detach and delete, so arguments can be left out
// only from the end. To supply just a delete function, a script passes null for the first two, or
// builds an empty object and sets deleteFunc.
bind::BindingClass propertyHandlersClass
    = {"PropertyHandlers",
       nullptr,
       bind::overload<
           constructHandlers, bind::Fn<L, &bind::make<PropertyHandlers>, make0>,
           bind::Fn<L, &bind::make<PropertyHandlers, propertyAttachFn>, make1>,
           bind::Fn<L, &bind::make<PropertyHandlers, propertyAttachFn, propertyDetachFn>, make2>,
           bind::Fn<L, &bind::make<PropertyHandlers, propertyAttachFn, propertyDetachFn, propertyDeleteFn>, make3>>,
       &bind::destroy<PropertyHandlers>,
       nullptr,
       handlerAttributes,
       {},
       {}};

// There is a single constructor, without arguments, so bind::fn serves here with no overload
// group.
bind::BindingClass propertyObjectClass = {"PropertyObject",
                                          nullptr,
                                          bind::fn<L, &bind::make<PropertyObject>, makeObject>,
                                          &bind::destroy<PropertyObject>,
                                          objectMethods,
                                          nullptr,
                                          {},
                                          {}};

} // namespace distribution::lang_module
