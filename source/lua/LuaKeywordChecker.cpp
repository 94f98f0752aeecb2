/*
 * Tests a name by its characters first and looks it up among the reserved words only if it has the
 * form of an identifier.
 */
#include "lua/LuaKeywordChecker.h"

#include <map>
#include <string>

namespace lua {

namespace {

const std::map<std::string, bool>& keywords()
{
    static const std::map<std::string, bool> words = {
        {"and", true},   {"break", true}, {"do", true},     {"else", true},     {"elseif", true},
        {"end", true},   {"false", true}, {"for", true},    {"function", true}, {"if", true},
        {"in", true},    {"local", true}, {"nil", true},    {"not", true},      {"or", true},
        {"repeat", true}, {"return", true}, {"then", true}, {"true", true},     {"until", true},
        {"while", true},
    };
    return words;
}

// Locale-free character classes: names are ASCII only.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool LuaKeywordChecker::isValidKeyName(const char* name)
{
    // An empty string fails here too, because its first character is the terminator, which is no
    // letter.
    if (!name || !isLetter(name[0]))
        return false;
    // Digits count only after the first character: x1 passes, 1x does not.
    for (const char* p = name + 1; *p; ++p) {
        if (!isLetter(*p) && !isDigit(*p))
            return false;
    }
    return keywords().find(name) == keywords().end();
}

} // namespace lua
