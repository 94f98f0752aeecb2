/*
 * Drives entity trees, reference counts, JSON round trips and event handlers from Lua, then checks
 * the same objects from C++. Each test hands native objects to the script as borrowed globals,
 * runs chunks in the fixture's one Lua state, and compares the first value a chunk returns, as
 * text. Globals set by one chunk stay for the next, so the order of chunks matters. Changes made
 * through addChild are queued, so lang::event::process has to run before a test looks at the new
 * tree.
 */
#include "GameFixture.h"

#include "game/EntityEventComponent.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bindtest::Case;
using game::Entity;
using gametest_bind::GameScript;
using TextEvent = lang::event::Event<void(const std::string&)>;

// The two events take separate fresh ids and differ in signature. SAY has the string signature
// that Entity's call accepts, while OTHER carries a float and serves as the argument that must be
// refused.
const TextEvent SAY(lang::event::detail::getNextID());
const lang::event::Event<void(float)> OTHER(lang::event::detail::getNextID());

// Two handlers of SAY that write what they hear; the second may empty its entity's
// component list while it runs.
class Listener : public game::Component
{
public:
    // The vector is borrowed and must outlive the listener. Both handlers are registered on the
    // same event id, and their order here is what the call test sees reversed.
    explicit Listener(std::vector<std::string>* heard) : m_heard(heard)
    {
        addDelegate(SAY.id(), lang::FastDelegate1<const std::string&>(this, &Listener::first));
        addDelegate(SAY.id(), lang::FastDelegate1<const std::string&>(this, &Listener::second));
    }
    // Off at first, so one call can be checked with the component list intact before a second call
    // empties it.
    bool clearList = false;

private:
    void first(const std::string& text) { m_heard->push_back("first " + text); }
    void second(const std::string& text)
    {
        // The text is recorded before the list is touched, so the entry is there whatever the
        // clear below does to this object.
        m_heard->push_back("second " + text);
        // components() gives a read-only view, hence the const_cast. Clearing the vector drops the
        // entity's lang::Ptr to the very listener whose handler is running, so whoever dispatches
        // the event has to hold a reference of its own until the remaining handler has run.
        if (clearList)
            const_cast<std::vector<lang::Ptr<game::Component>>&>(getEntity()->components()).clear();
    }
    // Not owned; it points at a vector in the test body.
    std::vector<std::string>* m_heard;
};

// Builds root with children a and b, and c below a, from script. It then checks navigation, number
// conversion and argument errors against that one tree.
TEST_F(GameScript, TreeBuiltFromLuaMatchesTheEngine)
{
    // This Ptr is the native owner of the root; the script's global only borrows it.
    lang::Ptr<Entity> root = new Entity("root");
    global("root", root.ptr());
    // a:parent() is read in the same chunk as addChild and is still nil, which shows that the link
    // is queued and not made at once. The number 12 becomes the name '12', and an entity made
    // without arguments has an empty name.
    EXPECT_EQ(script.run("a = Game.Entity('a') b = Game.Entity(12) c = Game.Entity() "
                         "root:addChild(a) root:addChild(b) a:addChild(c) return a:parent()"),
              "nil");
    // Applies the three queued addChild calls; the sibling and child pointers below depend on it.
    lang::event::process(0.f);
    Entity* a = root->firstChild();
    // ASSERT stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->nextSibling(), nullptr);
    EXPECT_EQ(a->name(), "a");
    EXPECT_EQ(a->nextSibling()->name(), "12");
    ASSERT_NE(a->firstChild(), nullptr);
    EXPECT_EQ(a->firstChild()->name(), "");
    // isParent asks whether its argument is an ancestor of the receiver, at any depth: c lies
    // under a under root, so c:isParent(root) is true while a:isParent(c) and a:isParent(a) are
    // false. a has two references, one from the script and one from its parent. Argument counts
    // include the receiver, so a:name(1) is reported as 2.
    const Case cases[] = {
        {"return bind_equals(a:parent(), root)", "true"},
        {"return bind_equals(root:firstChild(), a)", "true"},
        {"return bind_equals(a:nextSibling(), b) and bind_equals(b:previousSibling(), a)", "true"},
        {"return bind_equals(root:findEntityByName('12'), b)", "true"},
        {"return bind_equals(root:findEntityByName('root'), root)", "true"},
        {"return root:findEntityByName('none')", "nil"},
        {"return bind_equals(root:findEntityById(c:id()), c)", "true"},
        {"return c:isParent(root), c:isParent(a), a:isParent(c), a:isParent(a), a:isParent(nil)", "true"},
        {"return tostring(c:isParent(a)) .. tostring(a:isParent(c)) .. tostring(a:isParent(a))", "truefalsefalse"},
        {"return bind_equals(c:root(), root)", "true"},
        {"return tostring(a):match('^<Entity userdata: %x+>$') ~= nil", "true"},
        {"return a:references()", "2"},
        {"return Game.Entity('x', 'y')",
         "error: Wrong arguments for overloaded function 'new_Entity'\n  Possible C/C++ prototypes are:\n"
         "    game::Entity::Entity(std::string const &)\n    game::Entity::Entity()\n"},
        {"a:setHierarchyPosition(-1)", "error: number must not be negative"},
        {"a:setHierarchyPosition(3.7) return a:getHierarchyPosition()", "3"},
        {"return a:serialize({})",
         "error: Wrong arguments for overloaded function 'Entity_serialize'\n  Possible C/C++ prototypes are:\n"
         "    game::Entity::serialize(int) const\n    game::Entity::serialize() const\n"},
        {"root:addChild(nil)",
         "error: Error in Entity_addChild (arg 2), expected 'game::Entity *' got 'nil'"},
        {"a:setParent(nil)", "error: Error in Entity_setParent (arg 2), expected 'game::Entity *' got 'nil'"},
        {"a:addComponent(nil)",
         "error: Error in Entity_addComponent (arg 2), expected 'game::Component *' got 'nil'"},
        {"a:removeComponent(nil)",
         "error: Error in Entity_removeComponent (arg 2), expected 'game::Component *' got 'nil'"},
        {"local f = a.name f(nil)", "error: Error in Entity_name (arg 1), expected 'game::Entity *' got 'nil'"},
        {"return a:name(1)", "error: Error in game::Entity::name expected 1..1 args, got 2"},
    };
    // The cases share the globals a, b, c and root. The script text is added to a failure because
    // the line number would be the same for each case.
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The position 3.7 given by the script was cut to 3, and the call with -1 was refused before
    // it.
    EXPECT_EQ(a->getHierarchyPosition(), 3u);
}

// Checks the counts as ownership moves between script, tree and native code: a script-made entity
// starts at 1, and each further holder adds one until the script lets go.
TEST_F(GameScript, OwnedEntitiesHoldOneReference)
{
    lang::Ptr<Entity> parent = new Entity("parent");
    global("parent", parent.ptr());
    // The count is stored in n before addChild is called, so it shows the script's own reference
    // alone.
    ASSERT_EQ(script.run("child = Game.Entity('child') lone = Game.Entity('lone') "
                         "local n = child:references() parent:addChild(child) return n"),
              "1");
    // Attaches the child, which gives it a second holder, its parent.
    lang::event::process(0.f);
    lang::Ptr<Entity> lone;
    {
        // A native holder beside the script's one reference.
        lua_getglobal(script.L(), "lone");
        // The raw pointer is read out of the userdata while the global still keeps the entity
        // alive, and assigning it to the Ptr takes a reference. Popping the stack afterwards does
        // not affect the entity.
        lone = static_cast<Entity*>(bind::bindUserdata(script.L(), -1)->pointer);
        lua_pop(script.L(), 1);
    }
    EXPECT_EQ(lone->references(), 2);
    EXPECT_EQ(parent->firstChild()->references(), 2);
    // Clearing the globals only makes the userdata unreachable. The references are given back when
    // the collector finalises them, so the counts are read after collect().
    script.run("child = nil lone = nil");
    script.collect();
    // From 2 down to 1: the native Ptr is the last holder of lone, as the tree is of child.
    EXPECT_EQ(lone->references(), 1);
    ASSERT_NE(parent->firstChild(), nullptr);
    EXPECT_EQ(parent->firstChild()->references(), 1);
    EXPECT_EQ(parent->firstChild()->name(), "child");
}

// Serialises a tree in script, rebuilds it under another entity, and checks that ids are written
// only on request.
TEST_F(GameScript, SerializedIdsRebuildASecondTree)
{
    lang::Ptr<Entity> root = new Entity("root");
    root->addChild(new Entity("kid"));
    // The kid has to be attached before the script serialises root, or it would not be among the
    // children.
    lang::event::process(0.f);
    lang::Ptr<Entity> copy = new Entity("copy");
    global("root", root.ptr());
    global("copy", copy.ptr());
    // Flag value 2 still includes the children, which is how the kid reaches the copy. The JSON
    // value lives only in the script.
    EXPECT_EQ(script.run("local j = root:serialize(2) copy:deserialize(j) return bind_type(j)"), "util::JSON *");
    // The children made by deserialize join the copy here, before firstChild() is read.
    lang::event::process(0.f);
    const util::JSON withIds = root->serialize(game::Entity::SERIALIZE_IDS);
    // Searching for the key with its quotes avoids a match on a name or value that merely contains
    // the letters id.
    EXPECT_EQ(root->serialize(0).toString(false).find("\"id\""), std::string::npos);
    EXPECT_NE(withIds.toString(false).find("\"id\""), std::string::npos);
    ASSERT_NE(copy->firstChild(), nullptr);
    EXPECT_EQ(copy->firstChild()->name(), "kid");
    // A numeric string is accepted for the integer flag, so '2' selects the serialize(int)
    // overload.
    EXPECT_EQ(script.run("return root:serialize('2') ~= nil"), "true");
    // The parameter is a reference, so nil is refused before deserialize runs.
    EXPECT_EQ(script.error("copy:deserialize(nil)"),
              "Error in game::Entity::deserialize (arg 2), expected 'util::JSON const &' got 'nil'");
}

// Registers twice, the second time with nil in place of the first argument, and expects both
// registrations to share a single component.
TEST_F(GameScript, RegisterHandlerLeavesOneEventComponent)
{
    lang::Ptr<Entity> e = new Entity("e");
    global("e", e.ptr());
    // The size is read in the same chunk, so here the component must be in the list without a
    // process() call.
    EXPECT_EQ(script.run("e:registerHandler('a', 'b') e:registerHandler(nil, 'c') return e:components():size()"),
              "1");
    // Guards the indexing below, which would be out of range on an empty list.
    ASSERT_EQ(e->components().size(), 1u);
    EXPECT_EQ(e->components()[0]->type(), game::EntityEventComponent::TYPE);
    EXPECT_EQ(e->components()[0]->getEntity(), e.ptr());
}

// Checks dispatch order, the type check on the event argument, and that a handler may remove its
// own component during a call.
TEST_F(GameScript, CallRunsHandlersNewestFirstAndHoldsTheComponent)
{
    // Declared before the entity so that it is destroyed after it, and with it after the listener
    // that writes into it.
    std::vector<std::string> heard;
    lang::Ptr<Entity> e = new Entity("e");
    // A plain pointer: the entity's list owns the listener. It may be used until the call that
    // clears that list, and not after.
    auto* listener = new Listener(&heard);
    e->addComponent(listener);
    lang::event::process(0.f);
    global("e", e.ptr());
    global("say", &SAY);
    lua_State* L = script.L();
    // The type is looked up by its C++ name at run time instead of through bind::record. The
    // const_cast is needed because the push takes a non-const pointer, and the final 0 leaves the
    // static event borrowed, so the script will not destroy it.
    bind::bindPushPointer(L, const_cast<lang::event::Event<void(float)>*>(&OTHER),
                          bind::bindQueryType(bind::bindGetModule(L), bind::bindGetModule(L),
                                              "lang::event::Event< void (float) > *"),
                          0);
    lua_setglobal(L, "other");
    // The returned 1 shows that the chunk ran to its end without an error.
    EXPECT_EQ(script.run("e:call(say, 'hi') return 1"), "1");
    // first was registered before second, yet second is heard first: handlers run in reverse order
    // of registration.
    EXPECT_EQ(heard, (std::vector<std::string>{"second hi", "first hi"}));
    // The event's type decides here, so neither handler hears 'x'.
    EXPECT_EQ(script.error("e:call(other, 'x')"),
              "Error in Entity_call (arg 2), expected 'lang::event::Event< void (std::string const &) > *' got "
              "'lang::event::Event< void (float) > *'");
    // The second handler empties the list; the first still runs on a live component.
    heard.clear();
    // Set while the listener is certainly alive; after the next script call the pointer must not
    // be used.
    listener->clearList = true;
    // The size is 0 within the same chunk, so the list really was emptied during the call, and
    // "first bye" below shows that dispatch still went on.
    EXPECT_EQ(script.run("e:call(say, 'bye') return e:components():size()"), "0");
    EXPECT_EQ(heard, (std::vector<std::string>{"second bye", "first bye"}));
}

} // namespace
