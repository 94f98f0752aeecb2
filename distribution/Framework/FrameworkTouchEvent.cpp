/*
 * Exposes framework::TouchEvent to Lua as a value that scripts can create, compare, read and
 * change. The rows describe each call, the attribute and method tables join them to wrappers, and
 * touchEventClass collects both tables with the constructor and destructor.
 */
#include "distribution/Framework/Framework.h"

namespace distribution::framework_module {

namespace {

using F = Framework;
using T = framework::TouchEvent;

// Owned marks the new object as belonging to its handle, which is why the class record also
// supplies bind::destroy.
constexpr bind::Row make0{.native = "framework::TouchEvent::TouchEvent", .luaName = "new_TouchEvent", .owned = true};
constexpr bind::Row make3{.native = "framework::TouchEvent::TouchEvent",
                          .luaName = "new_TouchEvent",
                          .types = {"int", "int", "int"},
                          .owned = true};
// Lists the forms in the order of the candidates in touchEventClass. They differ in argument
// count, none against three.
constexpr bind::OverloadRow construct{
    .luaName = "new_TouchEvent",
    .prototypes = {"framework::TouchEvent::TouchEvent()", "framework::TouchEvent::TouchEvent(int,int,int)"}};
constexpr bind::Row eq{.native = "framework::TouchEvent::operator ==",
                       .luaName = "TouchEvent___eq",
                       .types = {"framework::TouchEvent const *", "framework::TouchEvent const &"}};
constexpr bind::Row idGet{
    .native = "framework::TouchEvent::id", .luaName = "TouchEvent_id_get", .types = {"framework::TouchEvent *"}};
constexpr bind::Row idSet{
    .native = "framework::TouchEvent::id", .luaName = "TouchEvent_id_set", .types = {"framework::TouchEvent *", "int"}};
constexpr bind::Row xGet{
    .native = "framework::TouchEvent::x", .luaName = "TouchEvent_x_get", .types = {"framework::TouchEvent *"}};
constexpr bind::Row xSet{
    .native = "framework::TouchEvent::x", .luaName = "TouchEvent_x_set", .types = {"framework::TouchEvent *", "int"}};
constexpr bind::Row yGet{
    .native = "framework::TouchEvent::y", .luaName = "TouchEvent_y_get", .types = {"framework::TouchEvent *"}};
constexpr bind::Row ySet{
    .native = "framework::TouchEvent::y", .luaName = "TouchEvent_y_set", .types = {"framework::TouchEvent *", "int"}};

// Gives the comparison the shape its row describes, a pointer and then a reference. Both must
// refer to live objects.
bool equal(const T* a, const T& b)
{
    return *a == b;
}

// Each attribute has a getter row that takes just the object and a setter row that adds an int.
// The null triple ends the table.
constexpr bind::BindingAttribute attributes[] = {
    {"id", bind::fn<F, &bind::Field<&T::id>::get, idGet>, bind::fn<F, &bind::Field<&T::id>::set, idSet>},
    {"x", bind::fn<F, &bind::Field<&T::x>::get, xGet>, bind::fn<F, &bind::Field<&T::x>::set, xSet>},
    {"y", bind::fn<F, &bind::Field<&T::y>::get, yGet>, bind::fn<F, &bind::Field<&T::y>::set, ySet>},
    {nullptr, nullptr, nullptr},
};

// Lua tries __eq only when two operands are not already the same object, so comparing a handle
// with itself never reaches equal.
constexpr bind::BindingMethod methods[] = {
    {"__eq", bind::fn<F, &equal, eq>},
    {nullptr, nullptr},
};

} // namespace

// The default form zero-fills (the record's own member initialisers).
bind::BindingClass touchEventClass
    = {"TouchEvent",
       nullptr,
       bind::overload<construct, bind::Fn<F, &bind::make<T>, make0>, bind::Fn<F, &bind::make<T, int, int, int>, make3>>,
       &bind::destroy<T>,
       methods,
       attributes,
       {},
       {}};

} // namespace distribution::framework_module
