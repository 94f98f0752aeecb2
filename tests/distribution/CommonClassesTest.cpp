/*
 * Drives the vector and string classes from Lua, through constructors, indexing, element
 * conversion and error texts. Both probe modules are open in one state, and each row is a chunk of
 * its own whose outcome is compared whole. One table holds the calls that give a result and the
 * other those that raise, with overloadText building the long message shared by the vector
 * constructors.
 */
#include "BindingFixture.h"
#include "Probe.h"

#include "lua/LuaNumbers.h"

#include <gtest/gtest.h>

namespace {

using bindtest::Case;
using bindtest::Script;

// Both modules are needed because some rows hand an object made by ProbeB to ProbeA, or compare
// the constructors of the two.
class CommonClasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script.open(luaopen_ProbeA);
        script.open(luaopen_ProbeB);
    }
    Script script;
};

// For "FloatVector" and "float" the first line names new_FloatVector and the first prototype reads
// std::vector< float >::vector(). The order of the four prototypes, the spacing and the final
// newline are part of the comparison, so a changed constructor list has to be repeated here.
std::string overloadText(const std::string& name, const std::string& element)
{
    const std::string v = "std::vector< " + element + " >";
    return "Wrong arguments for overloaded function 'new_" + name + "'\n  Possible C/C++ prototypes are:\n    " + v
        + "::vector()\n    " + v + "::vector(unsigned int)\n    " + v + "::vector(" + v + " const &)\n    " + v
        + "::vector(unsigned int," + element + ")\n";
}

TEST_F(CommonClasses, Behaviour)
{
    // Indexes start at 0 and lose their fraction: v[1.7] and v['1'] both read the second element,
    // so with 1 and 2 stored the row gives 2, 2 and 1. A vector built from another is a copy, so
    // writing b[0] leaves a[0] at 1. Text ends at its first zero byte: 'ab\0cd' has size 2, and
    // the accented letter takes two bytes, which makes the assigned text 3 long.
    const Case cases[] = {
        {"local v = ProbeA.FloatVector(3) return v:size() .. ' ' .. v[0] .. v[1] .. v[2]", "3 000"},
        {"local v = ProbeA.FloatVector(2, 1.5) return v[0] .. ' ' .. v[1]", "1.5 1.5"},
        {"local a = ProbeA.FloatVector(2, 1) local b = ProbeA.FloatVector(a) b[0] = 5 return a[0] .. b[0]", "15"},
        {"local v = ProbeA.IntVector() v:push_back(2.9) v:push_back(-2.9) return v[0] .. ' ' .. v[1]", "2 -2"},
        {"local v = ProbeA.IntVector(2, 7.9) return v[0] .. v[1]", "77"},
        {"local v = ProbeA.FloatVector() v:push_back(2.9) return v:back()", lua::detail::numberText(2.9f)},
        {"local v = ProbeA.IntVector() v:push_back(1) v:push_back(2) return v[1.7] .. v['1'] .. v:__getitem(0)", "221"},
        {"local v = ProbeA.FloatVector(2) v:__setitem(1, 4) v[0] = 3 return v:front() .. v:back()", "34"},
        {"local v = ProbeA.FloatVector(2) v:pop_back() return v:size()", "1"},
        {"local v = ProbeA.IntVector(2) v:clear() return tostring(v:empty()) .. v:size()", "true0"},
        {"return ProbeA.FloatVector():max_size()", "1073741823"},
        {"return ProbeB.IntVector():max_size()", "1073741823"},
        {"return ProbeA.string(12):c_str()", "12"},
        {"local s = ProbeA.string() return s:size() .. tostring(s:empty())", "0true"},
        {"local s = ProbeA.string('ab\\0cd') return s:size() .. s:data()", "2ab"},
        {"local s = ProbeA.string('x') s:assign('h\\195\\169\\0zz') return s:length() .. s:c_str()", "3h\xc3\xa9"},
        // Each module has its constructors; the objects are one class.
        {"return ProbeA.string ~= ProbeB.string and ProbeB.string('b'):c_str() .. ProbeA.string('a'):c_str()", "ba"},
        {"return ProbeA.FloatVector(ProbeB.FloatVector(1, 6))[0]", "6"},
        {"return tostring(ProbeA.IntVector()):match('^<IntVector userdata: %x+>$') ~= nil", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

TEST_F(CommonClasses, Errors)
{
    const std::string newFloat = overloadText("FloatVector", "float");
    const std::string newInt = overloadText("IntVector", "int");
    // Written out by hand, because the string class has two constructors and not the four that
    // overloadText lists.
    const std::string newString = "Wrong arguments for overloaded function 'new_string'\n"
                                  "  Possible C/C++ prototypes are:\n"
                                  "    std::string::string()\n"
                                  "    std::string::string(char const *)\n";
    // The size 1073741824 is one more than the max_size reported in Behaviour. An index of -0.5
    // raises although cutting it would give 0, so the sign is checked before the fraction goes. A
    // name that is no member, such as foo, is taken as an index and fails as text. For string, nil
    // selects the char const * constructor and is refused only there, so that row names the
    // argument and lists no prototypes.
    const Case cases[] = {
        {"ProbeA.FloatVector(-1)", "number must not be negative"},
        {"ProbeA.IntVector('x')", newInt},
        {"ProbeA.IntVector(ProbeA.FloatVector())", newInt},
        {"ProbeA.IntVector(nil)", newInt},
        {"ProbeA.FloatVector(1, 2, 3)", newFloat},
        {"ProbeA.string({})", newString},
        {"ProbeA.string(1, 2)", newString},
        {"ProbeA.string(nil)", "Error in new_string (arg 1), expected 'char const *' got 'nil'"},
        {"ProbeA.string():assign(nil)", "Error in string_assign (arg 2), expected 'char const *' got 'nil'"},
        {"ProbeA.FloatVector(1073741824)", "cannot create std::vector larger than max_size()"},
        {"ProbeA.IntVector(1073741824, 1)", "cannot create std::vector larger than max_size()"},
        {"return ProbeA.FloatVector()[0]", "BIND_IndexError:in vector::__getitem__()"},
        {"ProbeA.FloatVector(3)[5] = 1", "BIND_IndexError:in vector::__setitem__()"},
        {"return ProbeA.IntVector(3)[3]", "BIND_IndexError:in vector::__getitem__()"},
        {"return ProbeA.FloatVector(1)[-0.5]", "number must not be negative"},
        {"return ProbeA.FloatVector():front()", "BIND_IndexError:in vector::front()"},
        {"return ProbeA.IntVector():back()", "BIND_IndexError:in vector::back()"},
        {"ProbeA.FloatVector():pop_back()", "BIND_IndexError:in vector::pop_back()"},
        {"return ProbeA.FloatVector().foo",
         "Error in std::vector< float >::__getitem__ (arg 2), expected 'unsigned int' got 'string'"},
        {"return ProbeA.FloatVector().size()", "Error in std::vector< float >::size expected 1..1 args, got 0"},
        {"ProbeA.IntVector():push_back('a')",
         "Error in std::vector< int >::push_back (arg 2), expected 'int' got 'string'"},
        {"return ProbeA.FloatVector().size(ProbeA.IntVector())",
         "Error in FloatVector_size (arg 1), expected 'std::vector< float > *' got 'std::vector< int > *'"},
        {"return ProbeA.string().size(ProbeA.IntVector())",
         "Error in string_size (arg 1), expected 'std::string *' got 'std::vector< int > *'"},
        {"return ProbeA.string().empty(nil)", "Error in string_empty (arg 1), expected 'std::string *' got 'nil'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.error(c.script), c.expected) << c.script;
}

} // namespace
