/*
 * Runs short Lua scripts against the bindings of components, smart pointers to them and vectors of
 * those pointers, and compares the text that comes back with an expected string. The tests work in
 * the Lua state of the `GameScript` fixture, and objects made in C++ are put into it as globals.
 * The reference count of a component is the main probe, since it shows who holds it on either
 * side. Cases of one table share the Lua state, so a case may use a global set by an earlier one
 * and their order has to stay.
 */
#include "GameFixture.h"

#include "game/Entity.h"
#include "game/SystemComponent.h"
#include "game/host.h"
#include "lang/event.h"

#include <gtest/gtest.h>

namespace {

using bindtest::Case;
using gametest_bind::GameScript;

TEST_F(GameScript, ComponentReferencesFollowPointersAndVectors)
{
    // A component made by the script starts at 1, `p` makes 2, and three vector elements copied
    // from `p` make 5; clearing the vector brings it back to 2. When a script returns several
    // values, the expected text covers just the first. After the swap `p` holds `y` and `q` holds
    // `x`, so both counts are 2, which joined as text give 22.
    const Case cases[] = {
        {"x = Game.Component() return x:references()", "1"},
        {"p = Game.ComponentPtr(x) return p:references()", "2"},
        {"v = Game.ComponentVector(3, p) return p:references()", "5"},
        {"v:clear() return p:references(), v:size()", "2"},
        {"return bind_equals(p:ptr(), x) and bind_equals(Game.ComponentPtr(p):ptr(), x)", "true"},
        {"collectgarbage() return x:references()", "2"},
        {"return Game.ComponentPtr():ptr(), Game.ComponentPtr(nil):ptr()", "nil"},
        {"return x:type() .. ' ' .. Game.SystemComponent():type()", "game::Component game::Component"},
        {"return x:getEntity()", "nil"},
        {"return Game.Component():id() ~= Game.Component():id()", "true"},
        {"y = Game.Component() q = Game.ComponentPtr(y) p:swap(q) "
         "return bind_equals(p:ptr(), y), bind_equals(q:ptr(), x)",
         "true"},
        {"return x:references() .. y:references()", "22"},
        {"return bind_equals(p:getPropertiesImpl(), Game.Component():getPropertiesImpl())", "true"},
        {"return x:getPropertyType('missing')", "error: Property \"missing\" not found"},
        {"return p:findDynamicProperty('missing')", "false"},
        {"return p:attached()", "false"},
        {"s = Game.SystemComponent() x:detachSystem(s) x:detachSystem(s, true) return 1", "1"},
        {"x:detachSystem(s, 1)",
         "error: Wrong arguments for overloaded function 'Component_detachSystem'\n  Possible C/C++ prototypes are:\n"
         "    game::Component::detachSystem(game::SystemComponent *,bool)\n"
         "    game::Component::detachSystem(game::SystemComponent *)\n"},
        {"p:detachSystem(s, 1)",
         "error: Wrong arguments for overloaded function 'ComponentPtr_detachSystem'\n  Possible C/C++ prototypes are:\n"
         "    game::Component::detachSystem(game::SystemComponent *,bool)\n"
         "    game::Component::detachSystem(game::SystemComponent *)\n"},
        {"Game.ComponentPtr(1, 2)",
         "error: Wrong arguments for overloaded function 'new_ComponentPtr'\n  Possible C/C++ prototypes are:\n"
         "    lang::Ptr< game::Component >::Ptr()\n    lang::Ptr< game::Component >::Ptr(game::Component *)\n"
         "    lang::Ptr< game::Component >::Ptr(lang::Ptr< game::Component > const &)\n"},
        {"Game.ComponentPtr('x')", "error: Wrong arguments for overloaded function 'new_ComponentPtr'\n  Possible "
                                   "C/C++ prototypes are:\n    lang::Ptr< game::Component >::Ptr()\n    lang::Ptr< "
                                   "game::Component >::Ptr(game::Component *)\n    lang::Ptr< game::Component "
                                   ">::Ptr(lang::Ptr< game::Component > const &)\n"},
    };
    // A mismatch doesn't end the loop, so the later cases still run, and the printed script tells
    // which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

TEST_F(GameScript, ComponentVectorsFollowTheNumberVectors)
{
    // For a vector of two, index 2 is an index error, while -1 is refused earlier as a negative
    // number. The count of 3 for `c` is made of the script's own object, the temporary pointer not
    // yet collected and the element in `v`; `u` gave up its copy with pop_back. Emptying `v[0]`
    // and collecting leaves 1.
    const Case cases[] = {
        {"v = Game.ComponentVector() return v:size(), v:empty()", "0"},
        {"return v:empty()", "true"},
        {"w = Game.ComponentVector(2) return w:size(), w[0]:ptr()", "2"},
        {"return w[0]:ptr()", "nil"},
        {"return w[2]", "error: BIND_IndexError:in vector::__getitem__()"},
        {"return w[-1]", "error: number must not be negative"},
        {"w[5] = Game.ComponentPtr()", "error: BIND_IndexError:in vector::__setitem__()"},
        {"Game.ComponentVector(-1)", "error: number must not be negative"},
        {"return v:front()", "error: BIND_IndexError:in vector::front()"},
        {"v:pop_back()", "error: BIND_IndexError:in vector::pop_back()"},
        {"Game.ComponentVector('x')",
         "error: Wrong arguments for overloaded function 'new_ComponentVector'\n  Possible C/C++ prototypes are:\n"
         "    std::vector< lang::Ptr< game::Component > >::vector()\n"
         "    std::vector< lang::Ptr< game::Component > >::vector(unsigned int)\n"
         "    std::vector< lang::Ptr< game::Component > >::vector(std::vector< lang::Ptr< game::Component > > const "
         "&)\n"
         "    std::vector< lang::Ptr< game::Component > >::vector(unsigned int,lang::Ptr< game::Component >)\n"},
        {"v:push_back(Game.Component())",
         "error: Error in ComponentVector_push_back (arg 2), expected 'lang::Ptr< game::Component > *' got "
         "'game::Component *'"},
        {"c = Game.Component() v:push_back(Game.ComponentPtr(c)) u = Game.ComponentVector(v) "
         "u:pop_back() return v:size(), u:size()",
         "1"},
        {"return c:references()", "3"},
        {"v[0] = Game.ComponentPtr() collectgarbage() return c:references()", "1"},
        // Lua numbers are doubles here: the count comes back exact.
        {"return v:max_size()", "1073741823"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

// A script may drop references it took, never one that others still count on; an
// empty smart pointer is refused like a nil object.
TEST_F(GameScript, RefusedComponentOperations)
{
    // This is the first reference. Passing the raw pointer on as a global adds none, which is why
    // `p` made from `held` brings the count to 2 and not 3.
    lang::Ptr<game::Component> held = new game::Component();
    global("held", held.ptr());
    // The first release is matched by the addReference before it and goes through. `only` has the
    // last reference to a component whose script object was collected, so its release is refused
    // and the count stays 1.
    const Case cases[] = {
        {"local p = Game.ComponentPtr(held) p:addReference() p:release() return p:references()", "2"},
        {"only = Game.ComponentPtr(Game.Component()) collectgarbage() return only:references()", "1"},
        {"only:release()", "error: ComponentPtr.release would drop a reference that no script took"},
        {"return only:references()", "1"},
        {"Game.ComponentPtr():type()",
         "error: Error in ComponentPtr_type (arg 1), expected 'lang::Ptr< game::Component > const *' got 'nil'"},
        {"Game.ComponentPtr():onAttach()",
         "error: Error in ComponentPtr_onAttach (arg 1), expected 'lang::Ptr< game::Component > *' got 'nil'"},
        {"Game.SystemComponent():add(nil)",
         "error: Error in SystemComponent_add (arg 2), expected 'game::Component *' got 'nil'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The local `p` of the first case keeps its reference until it is collected; after that the
    // test's own must be the one left.
    script.collect();
    EXPECT_EQ(held->references(), 1);
}

TEST_F(GameScript, SystemsHoldTheirComponents)
{
    lang::Ptr<game::SystemComponent> system = new game::SystemComponent();
    lang::Ptr<game::Component> c = new game::Component();
    global("system", system.ptr());
    global("c", c.ptr());
    // The system keeps duplicates: one reference from the test and two from the two adds make 3.
    EXPECT_EQ(script.run("system:add(c) system:add(c) return c:references()"), "3");
    EXPECT_EQ(system->attachedComponents().size(), 2u);
    // One remove takes out both entries, so the count falls from 3 to 1.
    EXPECT_EQ(script.run("system:remove(c) return c:references()"), "1");
    EXPECT_TRUE(system->attachedComponents().empty());
}

// An entity's own list never holds an empty pointer: putting one in is the script's
// error, and the entity goes on being read and attached. A list of the script's own
// takes one, as a vector does.
TEST_F(GameScript, AnEntitysComponentListTakesNoEmptyPointer)
{
    lang::Ptr<game::Entity> root = new game::Entity("root");
    host::detail::setRootEntity(root.ptr());
    global("root", root.ptr());
    // `e:components()` works on the entity's real list, as the size read by a later call shows.
    // The refusal covers push_back, indexed assignment and a direct __setitem call, and a refused
    // write leaves the old element in place: entry 0 is still `c` afterwards.
    const Case cases[] = {
        {"e = Game.Entity('e') e:components():push_back(Game.ComponentPtr())",
         "error: ComponentVector_push_back: an entity's component list takes no empty pointer"},
        {"return e:components():size()", "0"},
        {"c = Game.Component() e:components():push_back(Game.ComponentPtr(c)) return e:components():size()", "1"},
        {"e:components()[0] = Game.ComponentPtr()",
         "error: ComponentVector___setitem: an entity's component list takes no empty pointer"},
        {"e:components():__setitem(0, Game.ComponentPtr(nil))",
         "error: ComponentVector___setitem: an entity's component list takes no empty pointer"},
        {"return bind_equals(e:components()[0]:ptr(), c)", "true"},
        {"return e.anything", "nil"},
        {"root:addChild(e) return 1", "1"},
        {"own = Game.ComponentVector() own:push_back(Game.ComponentPtr()) own[0] = Game.ComponentPtr() "
         "return own:size()",
         "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    lang::event::process(0.f);
    game::Entity* e = root->firstChild();
    // A missing child or an empty list would make the next reads invalid, so this check and the
    // one on the size end the test at once.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name(), "e");
    ASSERT_EQ(e->components().size(), 1u);
    EXPECT_NE(e->components()[0].ptr(), nullptr);
    // The script lets go of its entity and component before the host is reset, as its globals
    // would otherwise hold them across that call.
    script.run("e = nil c = nil");
    script.collect();
    host::reset();
}

} // namespace
