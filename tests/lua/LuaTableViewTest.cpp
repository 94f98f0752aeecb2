/*
 * Checks LuaTableView against the by-name operations of LuaTable on the same Lua tables, and
 * checks that views and key slots leave the Lua stack as they found it. The tests that use Lua
 * fill global tables by running a chunk, then read and write through views with LuaKey or
 * LuaKeySlot while the handle serves as the reference. Views live in inner blocks or loop bodies
 * because the stack height is compared after they have ended. The last test needs no Lua state and
 * covers the comparison that tells whether a write would change anything.
 */
#include "lua/LuaTableView.h"

#include "lua/LuaKey.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <limits>
#include <string>

using lua::LuaKey;
using lua::LuaState;
using lua::LuaTable;
using lua::LuaTableView;

namespace {

// The strings '3' and ' 0x10 ' convert to numbers under Lua's rules while 'abc' does not, which
// separates "usable as a number" from "stored as a number". The name "absent" in the loop below is
// left out here to cover nil.
const char* const kValues = "{f = false, t = true, zero = 0, negzero = -0.0, n = 2.5, s = '3', hex = ' 0x10 ', "
                            "word = 'abc', sub = {x = 1}}";

// A view reads what the handle's by-name operations read, for every kind of value.
TEST(LuaTableView, ReadsAgreeWithTheHandle)
{
    LuaState state;
    const LuaTable t = luatest::tableOf(state, kValues);
    // Lies under everything the loop pushes. Finding it alone at index 1 afterwards shows that
    // each pass popped exactly what it pushed.
    state.pushString("below");
    for (const char* name : {"absent", "f", "t", "zero", "negzero", "n", "s", "hex", "word", "sub"}) {
        SCOPED_TRACE(name);
        const LuaKey key(&state, name);
        const LuaTableView view(&state, t);
        ASSERT_TRUE(view.isTable());
        t.pushMember(name);
        // The view is asked while the member still lies on top of the stack, so its answer must
        // not depend on what is topmost.
        EXPECT_EQ(state.type(-1), view.type(key));
        state.pop(1);
        EXPECT_EQ(t.isBoolean(name) && t.getBoolean(name), view.isTrue(key));
        EXPECT_EQ(t.isNumber(name), view.isNumber(key));
        EXPECT_EQ(t.getNumber(name), view.getNumber(key));
        // No member holds -7, so an out value that was not written can be told from one that was.
        float out = -7.f;
        EXPECT_EQ(t.isNumber(name), view.number(key, out));
        EXPECT_EQ(t.isNumber(name) ? t.getNumber(name) : -7.f, out) << "left alone when not a number";
        EXPECT_EQ(t.isNumber(name) ? t.getNumber(name) : 9.f, view.numberOr(key, 9.f));
        double stored = -7.0;
        t.pushMember(name);
        // The raw type decides here, not t.isNumber: for '3' the type is string, so storedNumber
        // must return false and leave -7 in place.
        const bool isNumber = state.type(-1) == LuaState::TYPE_NUMBER;
        state.pop(1);
        EXPECT_EQ(isNumber, view.storedNumber(key, stored)) << "strings are no stored numbers";
        // The numbers in the table, 0, -0.0 and 2.5, are exact in float and double alike, so no
        // tolerance is needed.
        EXPECT_EQ(isNumber ? t.getNumber(name) : -7.0, stored);
    }
    EXPECT_EQ(1, state.top());
    EXPECT_STREQ("below", state.toString(1));
}

// Views opened on a member, by key or by string, reach the same Lua table, so what one writes the
// next one and later the handle must see.
TEST(LuaTableView, WritesNestedViewsAndViewsOfNoTable)
{
    LuaState state;
    LuaTable t = luatest::tableOf(state, kValues);
    // The explicit length 3 keeps the zero byte and the b; without it the string would end after
    // the a.
    const std::string zeroName("a\0b", 3);
    const LuaKey x(&state, "x");
    const LuaKey flag(&state, "flag");
    const LuaKey sub(&state, "sub");
    const LuaKey zeroKey(&state, zeroName);
    {
        // The block ends the views before the stack is measured. Nothing else was pushed in this
        // test, so the expected height is 0.
        const LuaTableView view(&state, t);
        LuaTableView inner(view, sub);
        ASSERT_TRUE(inner.isTable());
        EXPECT_EQ(1.f, inner.getNumber(x));
        inner.setNumber(x, 4.5f);
        inner.setBoolean(flag, true);
        LuaTableView byName(view, std::string("sub"));
        EXPECT_EQ(4.5f, byName.getNumber(x));
        byName.table().setNumber("y", 2.f);
        // No member of this name exists yet, so this is a view of nil; the number is stored under
        // it further down.
        LuaTableView zero(view, zeroKey);
        EXPECT_FALSE(zero.isTable());
    }
    EXPECT_EQ(0, state.top());
    EXPECT_EQ(4.5f, t.getTable("sub").getNumber("x"));
    EXPECT_TRUE(t.getTable("sub").getBoolean("flag"));
    EXPECT_EQ(2.f, t.getTable("sub").getNumber("y"));

    // A key keeps every byte of its text.
    t.setNumber(zeroName, 8.f);
    {
        const LuaTableView view(&state, t);
        // Cut at the zero byte, the key would ask for "a", which the table does not have.
        EXPECT_EQ(8.f, view.getNumber(zeroKey));
    }

    // Views of nil or of a number read nothing and write nothing.
    const LuaTable unbound;
    {
        LuaTableView none(&state, unbound);
        EXPECT_FALSE(none.isTable());
        EXPECT_FALSE(none.table().luaState());
        none.setNumber(x, 1.f);
        const LuaTableView view(&state, t);
        // The key is a temporary that is gone after this statement, while the view is used further
        // on.
        LuaTableView number(view, LuaKey(&state, "n"));
        EXPECT_FALSE(number.isTable());
        EXPECT_EQ(LuaState::TYPE_NIL, number.type(x));
        EXPECT_FALSE(number.isTrue(flag));
        float out = 3.f;
        EXPECT_FALSE(number.number(x, out));
        // Has to be dropped, as the target is the number 2.5; the handle confirms below that n
        // kept its value.
        number.setBoolean(flag, true);
        LuaTableView deeper(number, x);
        EXPECT_FALSE(deeper.isTable());
    }
    EXPECT_EQ(0, state.top());
    EXPECT_EQ(2.5f, t.getNumber("n"));
}

// One view walked over several tables reads through keys copied onto the stack what
// it reads through the keys themselves; an empty key reads nil and writes nothing.
TEST(LuaTableView, AReboundViewAndKeySlots)
{
    LuaState state;
    lua_State* lua = state.getLuaState();
    // b lacks s and flag, so values carried over from a after a rebind would show up as
    // differences.
    luatest::run(state, "a = {n = 1, s = '2', flag = true} b = {n = 3}");
    const LuaTable a = state.globals().getTable("a");
    const LuaTable b = state.globals().getTable("b");
    const LuaTable unbound;
    const LuaKey n(&state, "n");
    const LuaKey s(&state, "s");
    const LuaKey flag(&state, "flag");
    const LuaKey none;
    state.pushString("below");
    {
        // The slots go when the view made before them ends.
        const LuaTableView frame(&state, a);
        const lua::LuaKeySlot nSlot(lua, n);
        const lua::LuaKeySlot sSlot(lua, s);
        const lua::LuaKeySlot flagSlot(lua, flag);
        const lua::LuaKeySlot noneSlot(lua, none);
        EXPECT_FALSE(noneSlot.bound());
        // Declared after the slots, so it ends before them, and frame ends last.
        LuaTableView view(&state);
        EXPECT_FALSE(view.isTable());
        // The handle without a table comes between b and a, so the view must let go of a table and
        // then take one up again.
        for (const LuaTable* t : {&a, &b, &unbound, &a}) {
            view.rebind(*t);
            // The check of luaState() comes first so that isNumber is not called on the unbound
            // handle.
            EXPECT_EQ(t->luaState() && t->isNumber("n"), view.isTable() && view.isNumber(nSlot));
            for (const auto& [slot, key] : {std::pair{&nSlot, &n}, {&sSlot, &s}, {&flagSlot, &flag}}) {
                EXPECT_EQ(view.type(*key), view.type(*slot));
                EXPECT_EQ(view.isTrue(*key), view.isTrue(*slot));
                EXPECT_EQ(view.getNumber(*key), view.getNumber(*slot));
                // Both start at -1, so they also stay equal when neither read finds a number.
                float byKey = -1.f;
                float bySlot = -1.f;
                EXPECT_EQ(view.number(*key, byKey), view.number(*slot, bySlot));
                EXPECT_EQ(byKey, bySlot);
                double stored = -1.0;
                // Set through the optional last argument when the value is a string: true for s in
                // a, false for s in b, where it is nil.
                bool text = false;
                EXPECT_EQ(view.storedNumber(*key, stored), view.storedNumber(*slot, stored, &text));
                EXPECT_EQ(view.type(*key) == LuaState::TYPE_STRING, text);
            }
            EXPECT_EQ(LuaState::TYPE_NIL, view.type(noneSlot));
            view.setNumber(noneSlot, 9.f);
        }
        view.rebind(b);
        view.setNumber(nSlot, 5.f);
        view.setBoolean(flagSlot, true);
        view.rebind(unbound);
        // Goes nowhere, as the view has no table now; n in b must still be the 5 written before
        // the rebind.
        view.setNumber(nSlot, 6.f);
    }
    EXPECT_EQ(1, state.top());
    EXPECT_EQ(5.f, b.getNumber("n"));
    EXPECT_TRUE(b.getBoolean("flag"));
    EXPECT_EQ(1.f, a.getNumber("n"));
}

// A write that stores exactly what is there already may be left out.
TEST(LuaTableView, StoresComparesWhatAWriteWouldStore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equality alone does not decide: 0.0 == -0.0 holds, yet a write would change the sign. 0.1
    // differs from the double that 0.1f widens to, and NaN counts as different, so such writes go
    // ahead.
    const struct
    {
        double stored;
        float value;
        bool same;
    } cases[] = {
        {0.0, 0.f, true},
        {-0.0, 0.f, false},
        {0.0, -0.f, false},
        {static_cast<double>(0.1f), 0.1f, true},
        {0.1, 0.1f, false},
        {2.0, 2.f, true},
        {nan, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.same, LuaTableView::stores(c.stored, c.value)) << c.stored << " " << c.value;
}

} // namespace
