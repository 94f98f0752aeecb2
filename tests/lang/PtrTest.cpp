/*
 * Checks the intrusive reference count kept in Object and the Ptr that drives it. Counted objects
 * report their destruction through an outside counter, so a test can tell when an object went and
 * that it went only once. Raw pointers and references() are used to look at the count without
 * changing it. Objects on the stack also appear, and their count must not drop to 0 through a
 * release, since that deletes.
 */
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <gtest/gtest.h>

using lang::Object;
using lang::Ptr;

namespace {

// The counter lives outside the object because it is read after the object is gone. Copies share
// it, so each destroyed copy adds one.
struct Counted : Object
{
    explicit Counted(int* deaths, int v = 0) : deaths(deaths), value(v) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
    int value;
};

TEST(Object, CountBelongsToTheObjectNotItsValue)
{
    int deaths = 0;
    Counted a(&deaths, 1);
    EXPECT_EQ(a.references(), 0);
    // Three references leave two after the single release at the end. Reaching 0 would delete an
    // object that lives on the stack.
    a.addReference();
    a.addReference();
    a.addReference();
    Counted copy(a);
    EXPECT_EQ(copy.references(), 0);
    EXPECT_EQ(a.references(), 3);

    Counted b(&deaths, 2);
    b.addReference();
    // Assignment takes over the value, 2 becoming 1, but b keeps its own count of 1, since its
    // holders have not changed.
    b = a;
    EXPECT_EQ(b.value, 1);
    EXPECT_EQ(b.references(), 1);
    EXPECT_EQ(a.references(), 3);
    // Unbalanced releases that do not reach 0 delete nothing.
    a.release();
    EXPECT_EQ(deaths, 0);
}

TEST(Ptr, LastReleaseDeletesExactlyOnce)
{
    int deaths = 0;
    Counted* raw = new Counted(&deaths);
    {
        Ptr<Counted> p1(raw);
        {
            Ptr<Counted> p2 = p1;
            EXPECT_EQ(raw->references(), 2);
        }
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(raw->references(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(Ptr, SelfAssignmentKeepsTheObject)
{
    int deaths = 0;
    Ptr<Counted> p(new Counted(&deaths));
    Ptr<Counted> same = p;
    Ptr<Counted>& alias = p;
    // Source and target are the same Ptr; the count must come out unchanged at 2.
    p = alias;
    EXPECT_EQ(p->references(), 2);
    p = same;
    EXPECT_EQ(p->references(), 2);
    // A raw pointer to the object already held is counted in and out again, so the total stays at
    // 2.
    p = p.ptr();
    EXPECT_EQ(p->references(), 2);
    EXPECT_EQ(deaths, 0);
}

TEST(Ptr, ReassignmentReleasesTheOldObjectAfterTakingTheNew)
{
    int deaths = 0;
    Ptr<Counted> p(new Counted(&deaths, 1));
    p = new Counted(&deaths, 2);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p->value, 2);
    EXPECT_EQ(p->references(), 1);

    // An object held only through its own member chain: taking the new one first
    // keeps it alive while the old one goes.
    struct Node : Object
    {
        Ptr<Node> next;
    };
    Ptr<Node> head(new Node);
    head->next = new Node;
    // The source is a member of the node being replaced. The second node goes from 1 to 2 when
    // taken, then back to 1 when the first node dies with its next.
    head = head->next;
    EXPECT_EQ(head->references(), 1);
    EXPECT_FALSE(head->next);

    p = nullptr;
    EXPECT_EQ(deaths, 2);
    // Clearing an empty Ptr releases nothing, so the number of deaths stays at 2.
    p = nullptr;
    EXPECT_EQ(deaths, 2);
}

TEST(Ptr, SwapExchangesWithoutCounting)
{
    int deaths = 0;
    Ptr<Counted> a(new Counted(&deaths, 1));
    Ptr<Counted> b(new Counted(&deaths, 2));
    // The extra holder gives the two objects different counts, 1 and 2, so the checks below show
    // that a count stays with its object.
    Ptr<Counted> extra = b;
    a.swap(b);
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(b->value, 1);
    EXPECT_EQ(a->references(), 2);
    EXPECT_EQ(b->references(), 1);
    Ptr<Counted> empty;
    empty.swap(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(empty->value, 1);
    EXPECT_EQ(deaths, 0);
}

TEST(Ptr, ConvertsToBaseAndCompares)
{
    int deaths = 0;
    Ptr<Counted> d(new Counted(&deaths));
    // The converted pointer shares the object and its count, which becomes 2.
    Ptr<Object> base = d;
    EXPECT_EQ(d->references(), 2);
    EXPECT_TRUE(base == d);
    base = nullptr;
    EXPECT_EQ(d->references(), 1);
    // A move hands over the reference: the source is empty and the count is still 1.
    Ptr<Counted> moved = std::move(d);
    EXPECT_FALSE(d);
    EXPECT_EQ(moved->references(), 1);
}


// A hold keeps a counted object past the release of its last other holder; one that
// no count holds is never counted, so the end of the hold cannot delete it.
TEST(Ptr, HoldIfCountedHoldsOnlyCountedObjects)
{
    int deaths = 0;
    Counted onStack(&deaths);
    {
        // Counting this object would take it from 0 to 1 and back to 0, and that last release
        // would delete it.
        const Ptr<Counted> hold = lang::holdIfCounted(&onStack);
        EXPECT_FALSE(hold);
        EXPECT_EQ(onStack.references(), 0);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(lang::holdIfCounted<Counted>(nullptr));

    Ptr<Counted> owner(new Counted(&deaths));
    {
        const Ptr<Counted> hold = lang::holdIfCounted(owner.ptr());
        EXPECT_EQ(hold, owner);
        // From here the hold is the only reference, and the object dies at the closing brace.
        owner = nullptr;
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(hold->references(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

} // namespace
