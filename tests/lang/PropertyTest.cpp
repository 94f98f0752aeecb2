/*
 * Drives Property directly, without an owning object, and checks when its hook and its CHANGED
 * event fire and which values they see. A Watcher subscribes to both and logs them in order.
 * Attaching notifies by itself, so the tests that look at later changes attach first, clear the
 * log and only then call set.
 */
#include "lang/Property.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using lang::MakeDelegate;
using lang::Property;
using lang::Ptr;
using lang::event::Link;

namespace {

// What one property reported, in order: "hook" when its hook ran, "changed" when a
// CHANGED listener ran; values as seen at that moment.
template <class T>
struct Notice
{
    std::string kind;
    T old; // CHANGED's old value; unused for the hook
    T current;
};

// Both the listener and the hook hold this, so a watcher must not be copied or moved once built.
// The tests declare it after its property, so it is destroyed first.
template <class T>
struct Watcher
{
    explicit Watcher(Property<T>& p)
    {
        link = lang::event::listen(typename Property<T>::ChangedEvent(Property<T>::CHANGED, &p),
                                   [this](Property<T>& changed, const T& old) {
                                       notices.push_back({"changed", old, changed.get()});
                                       if (throwFromListener)
                                           throw std::runtime_error("listener");
                                   });
        p.setHook(MakeDelegate(this, &Watcher::hook));
    }

    void hook(Property<T>& p)
    {
        // The hook is given no old value, so a default one fills the field.
        notices.push_back({"hook", T(), p.get()});
        // Setting from inside the hook runs the hook again before the outer call returns. The
        // nested call sees the limit itself, which is not above the limit, so the recursion ends
        // there.
        if (clampAt && p.get() > *clampAt)
            p.set(*clampAt);
        if (throwFromHook)
            throw std::runtime_error("hook");
    }

    std::vector<Notice<T>> notices;
    Ptr<Link> link;
    const T* clampAt = nullptr;
    bool throwFromHook = false;
    bool throwFromListener = false;
};

// Compares representations, since == calls -0 and +0 equal and a NaN unequal to itself.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Property, SetNotifiesOnlyRealChangesWhileAttached)
{
    struct Case
    {
        const char* what;
        bool attached;
        float before, after;
        // The NaN row sets twice to show that a NaN counts as a change even over the same NaN,
        // which gives two hook and changed pairs.
        int sets;
        size_t notices; // hook + changed per real change
    } cases[] = {
        {"detached set is silent", false, 1.0f, 2.0f, 1, 0},
        {"equal value", true, 1.0f, 1.0f, 1, 0},
        {"+0 over -0 is equal", true, -0.0f, 0.0f, 1, 0},
        {"NaN over NaN changes every time", true, nan, nan, 2, 4},
        {"real change", true, 1.0f, 2.0f, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Property<float> p(c.before);
        Watcher<float> w(p);
        if (c.attached) {
            p.attach();
            // Drops what attach reported, so only the sets below are counted.
            w.notices.clear();
        }
        for (int i = 0; i < c.sets; ++i)
            p.set(c.after);
        ASSERT_EQ(w.notices.size(), c.notices);
        // An equal value is not stored: -0 keeps its sign.
        const float expected = c.notices == 0 && c.attached ? c.before : c.after;
        EXPECT_TRUE(sameBits(p.get(), expected)) << p.get();
        for (size_t i = 0; i < w.notices.size(); i += 2) {
            EXPECT_EQ(w.notices[i].kind, "hook");
            EXPECT_EQ(w.notices[i + 1].kind, "changed");
            // This holds for the second set too, because the one row with two sets has the same
            // bits before and after.
            EXPECT_TRUE(sameBits(w.notices[i + 1].old, c.before));
            EXPECT_TRUE(sameBits(w.notices[i + 1].current, c.after));
        }
    }
}

TEST(Property, TextAndListsCompareByContent)
{
    Property<std::vector<std::string>> list(std::vector<std::string>{"a", "b"});
    Watcher<std::vector<std::string>> w(list);
    list.attach();
    w.notices.clear();

    list.set({"a", "b"});
    EXPECT_TRUE(w.notices.empty());
    // An added empty string changes the length and therefore counts as a change.
    list.set({"a", "b", ""});
    ASSERT_EQ(w.notices.size(), 2u);
    EXPECT_EQ(w.notices[1].old, (std::vector<std::string>{"a", "b"}));

    // The explicit length keeps the embedded NUL. A comparison that stopped there would see "a" on
    // both sides and miss the change to "a\0c" below.
    Property<std::string> text(std::string("a\0b", 3));
    Watcher<std::string> t(text);
    text.attach();
    t.notices.clear();
    text.set(std::string("a\0b", 3));
    EXPECT_TRUE(t.notices.empty());
    text.set(std::string("a\0c", 3));
    EXPECT_EQ(t.notices.size(), 2u);
}

TEST(Property, AttachNotifiesOnceWithTheValueBeforeTheHook)
{
    Property<int> p(15);
    Watcher<int> w(p);
    const int limit = 10;
    w.clampAt = &limit;

    p.attach();
    EXPECT_TRUE(p.attached());
    EXPECT_EQ(p.get(), 10);
    // The hook's own set reports 15 -> 10; the attach itself then still reports 15.
    ASSERT_EQ(w.notices.size(), 4u);
    // With 15 and a limit of 10 the log reads: hook at 15, hook at 10 from the nested set, changed
    // from the nested set, changed from attach.
    EXPECT_EQ(w.notices[0].kind, "hook");
    EXPECT_EQ(w.notices[2].kind, "changed");
    EXPECT_EQ(w.notices[2].old, 15);
    EXPECT_EQ(w.notices[3].kind, "changed");
    EXPECT_EQ(w.notices[3].old, 15);
    EXPECT_EQ(w.notices[3].current, 10);
}

TEST(Property, DetachedChangesAreReportedAtTheNextAttach)
{
    Property<int> p(1);
    Watcher<int> w(p);
    p.attach();
    p.detach();
    w.notices.clear();

    p.set(2);
    EXPECT_TRUE(w.notices.empty());
    p.attach();
    ASSERT_EQ(w.notices.size(), 2u);
    // The old value is 2, not 1: attach reports the value it finds when it starts, and the silent
    // set has already replaced the 1.
    EXPECT_EQ(w.notices[1].old, 2);
    EXPECT_EQ(w.notices[1].current, 2);
}

TEST(Property, FailuresOfHookOrListenerLeaveTheChangeMade)
{
    for (bool fromHook : {true, false}) {
        SCOPED_TRACE(fromHook ? "hook" : "listener");
        Property<int> p(1);
        Watcher<int> w(p);
        p.attach();
        // The flags are raised only after attach, which runs the hook and the listener too and
        // would throw outside EXPECT_THROW.
        w.throwFromHook = fromHook;
        w.throwFromListener = !fromHook;
        EXPECT_THROW(p.set(2), std::runtime_error);
        // The value is stored before the hook and the listener run, so an exception from either
        // passes through set without undoing it.
        EXPECT_EQ(p.get(), 2);
        EXPECT_TRUE(p.attached());
    }
}

TEST(Property, ChangedIsKeyedByTypeAndAddress)
{
    EXPECT_NE(Property<int>::CHANGED.id(), 0);
    EXPECT_NE(Property<int>::CHANGED.id(), Property<float>::CHANGED.id());
    EXPECT_EQ(Property<int>::CHANGED.id(), Property<int>::changedId());
    // CHANGED carries the type's id but no source; a listener adds the address of the property it
    // wants to hear.
    EXPECT_EQ(Property<int>::CHANGED.source(), nullptr);

    Property<int> a(0), b(0);
    Watcher<int> wa(a);
    a.attach();
    b.attach();
    wa.notices.clear();
    // Same type and same id as a, but another address, so the watcher of a hears nothing.
    b.set(5);
    EXPECT_TRUE(wa.notices.empty());
    a.set(5);
    EXPECT_EQ(wa.notices.size(), 2u);
}

TEST(Property, ReleaseDropsTheValueSilently)
{
    Property<std::string> p(std::string(100, 'x'));
    Watcher<std::string> w(p);
    p.attach();
    w.notices.clear();
    p.release();
    EXPECT_TRUE(p.get().empty());
    EXPECT_TRUE(w.notices.empty());
}

} // namespace
