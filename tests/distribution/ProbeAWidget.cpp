/*
 * Describes Widget to ProbeA, with one method for each kind of argument or result the binding has
 * to carry: numbers of several widths, pointers, references, values, arrays, an exception and an
 * overload. Rows give the texts and flags, the two tables pair them with the native members, and
 * the class record joins those with the constructor, the destroy function and the base.
 */
#include "Probe.h"

namespace {

using probe::Widget;

constexpr bind::Row make{.native = "probe::Widget::Widget", .luaName = "new_Widget", .owned = true};
// The receiver counts as the first type, so the two floats are entries two and three. With the
// initial weight of 1, mix(2, 3) gives 1 * 2 + 3 = 5.
constexpr bind::Row mix{
    .native = "probe::Widget::mix", .luaName = "Widget_mix", .types = {"probe::Widget const *", "float", "float"}};
constexpr bind::Row resize{
    .native = "probe::Widget::resize", .luaName = "Widget_resize", .types = {"probe::Widget *", "unsigned int"}};
constexpr bind::Row wide{
    .native = "probe::Widget::wide", .luaName = "Widget_wide", .types = {"probe::Widget const *", "int"}};
constexpr bind::Row precise{
    .native = "probe::Widget::precise", .luaName = "Widget_precise", .types = {"probe::Widget const *", "double"}};
// Bit 1 of the mask stands for the second type, the widget to attach, which may be null; bit 0,
// the receiver, stays clear. A null is stored and returned as it is. Widget keeps only the raw
// pointer, so attaching does not keep the other widget alive.
constexpr bind::Row attach{.native = "probe::Widget::attach",
                           .luaName = "Widget_attach",
                           .types = {"probe::Widget *", "probe::Widget *"},
                           .nullable = 0b10};
constexpr bind::Row same{.native = "probe::Widget::same",
                         .luaName = "Widget_same",
                         .types = {"probe::Widget const *", "probe::Widget const &"}};
constexpr bind::Row box{.native = "probe::Widget::box", .luaName = "Widget_box", .types = {"probe::Widget const *"}};
constexpr bind::Row fail{.native = "probe::Widget::fail", .luaName = "Widget_fail", .types = {"probe::Widget *"}};
// The copy comes from new, so the result must be owned or nothing would delete it.
constexpr bind::Row clone{
    .native = "probe::Widget::clone", .luaName = "Widget_clone", .types = {"probe::Widget const *"}, .owned = true};
// The result points into the widget's own corners array, so it is a view and not an owned block.
// The extent must match the array's length of 4.
constexpr bind::Row cornerData{.native = "probe::Widget::cornerData",
                               .luaName = "Widget_cornerData",
                               .types = {"probe::Widget *"},
                               .extent = 4,
                               .view = true};
constexpr bind::Row weightData{
    .native = "probe::Widget::weightData", .luaName = "Widget_weightData", .types = {"probe::Widget *"}, .view = true};
// The second number belongs to the float pointer: sum4 reads values[0] to values[3] without a
// check, so 4 elements must be there. The receiver's entry is 0.
constexpr bind::Row sum4{.native = "probe::Widget::sum4",
                         .luaName = "Widget_sum4",
                         .types = {"probe::Widget const *", "float const *"},
                         .reads = {0, 4}};
constexpr bind::Row scaleObject{.native = "probe::Widget::scaleBy",
                                .luaName = "Widget_scaleBy",
                                .types = {"probe::Widget const *", "probe::Widget const &"}};
constexpr bind::Row scaleNumber{
    .native = "probe::Widget::scaleBy", .luaName = "Widget_scaleBy", .types = {"probe::Widget const *", "float"}};
// Both candidates share this Lua name. They return different numbers, 1 for a widget and 2 for a
// float, so a caller can tell which one ran.
constexpr bind::OverloadRow scale{
    .luaName = "Widget_scaleBy",
    .prototypes = {"probe::Widget::scaleBy(float) const", "probe::Widget::scaleBy(probe::Widget const &) const"}};
constexpr bind::Row weightGet{
    .native = "probe::Widget::weight", .luaName = "Widget_weight_get", .types = {"probe::Widget *"}};
constexpr bind::Row weightSet{
    .native = "probe::Widget::weight", .luaName = "Widget_weight_set", .types = {"probe::Widget *", "float"}};
constexpr bind::Row sizeGet{
    .native = "probe::Widget::size", .luaName = "Widget_size_get", .types = {"probe::Widget *"}};

using A = ProbeA;
using Weight = bind::Field<&Widget::weight>;

// The casts on scaleBy pick one overload each, as its plain address would be ambiguous. The null
// row ends the table, which is passed on without a length.
constexpr bind::BindingMethod methods[] = {
    {"mix", bind::fn<A, &Widget::mix, mix>},
    {"resize", bind::fn<A, &Widget::resize, resize>},
    {"wide", bind::fn<A, &Widget::wide, wide>},
    {"precise", bind::fn<A, &Widget::precise, precise>},
    {"attach", bind::fn<A, &Widget::attach, attach>},
    {"same", bind::fn<A, &Widget::same, same>},
    {"box", bind::fn<A, &Widget::box, box>},
    {"fail", bind::fn<A, &Widget::fail, fail>},
    {"clone", bind::fn<A, &Widget::clone, clone>},
    {"cornerData", bind::fn<A, &Widget::cornerData, cornerData>},
    {"weightData", bind::fn<A, &Widget::weightData, weightData>},
    {"sum4", bind::fn<A, &Widget::sum4, sum4>},
    {"scaleBy",
     bind::overload<scale,
                    bind::Fn<A, static_cast<int (Widget::*)(const Widget&) const>(&Widget::scaleBy), scaleObject>,
                    bind::Fn<A, static_cast<int (Widget::*)(float) const>(&Widget::scaleBy), scaleNumber>>},
    {nullptr, nullptr},
};

// The size attribute is read through a method, not a field, and has no setter.
constexpr bind::BindingAttribute attributes[] = {
    {"weight", bind::fn<A, &Weight::get, weightGet>, bind::fn<A, &Weight::set, weightSet>},
    {"size", bind::fn<A, &Widget::size, sizeGet>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

} // namespace

bind::BindingClass probeA::widgetClass
    = {"Widget", nullptr,          bind::fn<A, &bind::make<Widget>, make>, &bind::destroy<Widget>, methods, attributes,
       {},       {"probe::Base *"}};
