/*
 * Exercises delegates that hide an object with a member function, or a free function, behind one
 * call signature. A small class hierarchy supplies the targets, which mostly return a prefix and a
 * number, so an expected string shows both which function ran and which object's field it read.
 * The tests go from calling, through emptiness and comparison, to saving a binding as a memento
 * and loading it into another delegate.
 */
#include "lang/FastDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using lang::DelegateMemento;
using lang::FastDelegate;
using lang::MakeDelegate;

namespace {

struct Base
{
    virtual ~Base() = default;
    virtual std::string name(int n) { return "base" + std::to_string(n); }
    std::string plain(int n) { return "plain" + std::to_string(n + id); }
    int id = 0;
};

struct Other
{
    virtual ~Other() = default;
    // Read through this, so a call that arrived with an unadjusted pointer would not find 100
    // here.
    int other = 100;
    std::string fromOther(int n) { return "other" + std::to_string(n + other); }
};

// Second base sits at an offset: binding through it needs the this-adjustment.
struct Derived : Base, Other
{
    std::string name(int n) override { return "derived" + std::to_string(n); }
    std::string peek(int n) const { return "peek" + std::to_string(n + id); }
    void fill(std::string& out, int a, int b, int c, int d) { out = std::to_string(a + b + c + d); }
};

std::string freeFunction(int n)
{
    return "free" + std::to_string(n);
}

TEST(FastDelegate, CallsTheBoundMember)
{
    Derived d;
    // A nonzero id ties the results to the bound object: plain(1) gives 1 + 5, "plain6", and
    // peek(2) gives 2 + 5, "peek7".
    d.id = 5;
    Base* asBase = &d;
    // The pointer to a virtual member still dispatches on the object, so the call lands in
    // Derived::name and not in the Base version.
    FastDelegate<std::string(int)> virt(asBase, &Base::name);
    lang::FastDelegate1<int, std::string> nonVirtual = MakeDelegate(asBase, &Base::plain);
    auto second = MakeDelegate(&d, &Other::fromOther);
    const Derived& cd = d;
    auto constMember = MakeDelegate(&cd, &Derived::peek);
    lang::FastDelegate1<int, std::string> staticFn(&freeFunction);

    EXPECT_EQ(virt(1), "derived1");
    EXPECT_EQ(nonVirtual(1), "plain6");
    EXPECT_EQ(second(1), "other101");
    EXPECT_EQ(constMember(2), "peek7");
    EXPECT_EQ(staticFn(3), "free3");

    std::string out;
    lang::FastDelegate5<std::string&, int, int, int, int> five(&d, &Derived::fill);
    // The string must travel as a reference; a copy on the way would take the sum and leave out
    // empty.
    five(out, 1, 2, 3, 4);
    EXPECT_EQ(out, "10");
}

TEST(FastDelegate, EmptyUntilBoundAndThrowsWhenCalledEmpty)
{
    lang::FastDelegate0<> none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(!none);
    EXPECT_THROW(none(), std::bad_function_call);
    Base b;
    lang::FastDelegate1<int, std::string> d(&b, &Base::plain);
    EXPECT_TRUE(static_cast<bool>(d));
    d.clear();
    EXPECT_TRUE(d.empty());
    // Nothing of the old target may count in the comparison once it is cleared.
    EXPECT_EQ(d, (lang::FastDelegate1<int, std::string>()));
}

TEST(FastDelegate, EqualWhenObjectAndMemberAreEqual)
{
    Derived x, y;
    using D = FastDelegate<std::string(int)>;
    const D a(&x, &Derived::name);
    struct Case
    {
        D other;
        bool equal;
    } cases[] = {
        {D(&x, &Derived::name), true},
        {D(&y, &Derived::name), false},
        {D(&x, &Base::plain), false},
        {D(&freeFunction), false},
        {D(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a == c.other, c.equal);
        EXPECT_EQ(a != c.other, !c.equal);
        // A strict order that agrees with equality, as map keys need.
        EXPECT_EQ(!(a < c.other) && !(c.other < a), c.equal);
    }
    EXPECT_EQ(D(&freeFunction), D(&freeFunction));
}

TEST(FastDelegate, MementoRestoresTheSameCall)
{
    Derived d;
    // DelegateMemento names no signature, so a member binding and a free function can share one
    // map.
    std::map<int, DelegateMemento> table;
    table[1] = MakeDelegate(&d, &Other::fromOther).getMemento();
    table[2] = FastDelegate<std::string(int)>(&freeFunction).getMemento();
    EXPECT_TRUE(DelegateMemento().empty());

    FastDelegate<std::string(int)> restored(table[1]);
    EXPECT_EQ(restored(2), "other102");
    EXPECT_EQ(restored, MakeDelegate(&d, &Other::fromOther));
    // Loading a second memento replaces the first binding completely.
    restored.setMemento(table[2]);
    EXPECT_EQ(restored(4), "free4");
}

} // namespace
