#pragma once

// Two small modules made of the runtime's tables, over native classes that count
// their lives, so tests see what the binding creates, shares and destroys.

#include "bind/Common.h"
#include "lang/Object.h"

#include <stdexcept>

struct lua_State;

namespace probe {

struct Counts
{
    static inline int baseDestroyed = 0;
    static inline int boxDestroyed = 0;
};

class Base : public lang::Object
{
public:
    ~Base() override { ++Counts::baseDestroyed; }
    int refs() const { return references(); }
};

// Derives from Base, so its pointers convert; no module gives it a class.
class Sprite : public Base
{};

// A value type no module binds as a class.
struct Box
{
    float w = 2;
    float h = 3;
    Box() = default;
    Box(const Box&) = default;
    ~Box() { ++Counts::boxDestroyed; }
};

// Plain bytes, for the packed constant.
struct Pair
{
    int a;
    int b;
};

// Bound by ProbeB under the class name ProbeA gives Pair.
struct Token
{
    int kind() const { return 2; }
};

struct Tag
{
    virtual ~Tag() = default;
    int tag = 7;
};

// Base is its second base: converting to it moves the pointer.
class Widget : public Tag, public Base
{
public:
    float weight = 1;
    float corners[4] = {1, 2, 3, 4};
    unsigned count = 0;
    Widget* attached = nullptr;

    float mix(float a, float b) const { return weight * a + b; }
    void resize(unsigned n) { count = n; }
    int wide(int n) const { return n; }
    double precise(double x) const { return x; }
    Widget* attach(Widget* other)
    {
        attached = other;
        return other;
    }
    bool same(const Widget& other) const { return &other == this; }
    Box box() const { return Box(); }
    void fail() { throw std::runtime_error("widget failed"); }
    Widget* clone() const { return new Widget(*this); }
    float* cornerData() { return corners; }
    float* weightData() { return &weight; }
    float sum4(const float* values) const { return values[0] + values[1] + values[2] + values[3]; }
    int scaleBy(const Widget&) const { return 1; }
    int scaleBy(float) const { return 2; }
    float size() const { return 4; }
};

struct Extra
{
    virtual ~Extra() = default;
    double pad = 0;
};

class Gadget : public Extra, public Widget
{
public:
    int level() const { return 5; }
};

} // namespace probe

namespace probeA {
extern bind::BindingClass baseClass;
extern bind::BindingClass pairClass;
extern bind::BindingClass widgetClass;
} // namespace probeA

namespace probeB {
extern bind::BindingClass gadgetClass;
extern bind::BindingClass tokenClass;
} // namespace probeB

struct ProbeA
{
    using Types
        = bind::TypeTable<bind::Type<float, "_p_float", "float *">,
                          bind::Type<probe::Base, "_p_probe__Base", "probe::Base *", &probeA::baseClass>,
                          bind::Type<probe::Box, "_p_probe__Box", "probe::Box *">,
                          bind::Type<probe::Pair, "_p_probe__Pair", "probe::Pair *", &probeA::pairClass>,
                          bind::Type<probe::Sprite, "_p_probe__Sprite", "probe::Sprite *">,
                          bind::Type<probe::Widget, "_p_probe__Widget", "probe::Widget *", &probeA::widgetClass>,
                          bind::StringType<ProbeA>, bind::FloatVectorType<ProbeA>, bind::IntVectorType<ProbeA>>;
    using Casts = bind::CastTable<bind::Cast<probe::Base, probe::Widget>, bind::Cast<probe::Base, probe::Sprite>>;
    static bind::BindingModule module;
};

// Knows Sprite without its base, and binds a class whose base ProbeA declares.
struct ProbeB
{
    using Types
        = bind::TypeTable<bind::Type<probe::Base, "_p_probe__Base", "probe::Base *">,
                          bind::Type<probe::Gadget, "_p_probe__Gadget", "probe::Gadget *", &probeB::gadgetClass>,
                          bind::Type<probe::Sprite, "_p_probe__Sprite", "probe::Sprite *">,
                          bind::Type<probe::Token, "_p_probe__Token", "probe::Token *", &probeB::tokenClass>,
                          bind::Type<probe::Widget, "_p_probe__Widget", "probe::Widget *">, bind::StringType<ProbeB>,
                          bind::FloatVectorType<ProbeB>, bind::IntVectorType<ProbeB>>;
    using Casts = bind::CastTable<bind::Cast<probe::Widget, probe::Gadget>, bind::Cast<probe::Base, probe::Gadget>>;
    static bind::BindingModule module;
};

extern "C" int luaopen_ProbeA(lua_State* lua);
extern "C" int luaopen_ProbeB(lua_State* lua);

namespace probe {
// The objects the modules hand out borrowed.
Widget& sharedWidget();
Sprite& sharedSprite();
} // namespace probe
