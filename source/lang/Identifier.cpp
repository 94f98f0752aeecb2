/*
 * Interns names in a fixed array, where a name's slot index is its handle. Lookup is a linear scan
 * of the used slots, so its cost grows with the number of names. Slots never move or change once
 * filled, so references from getString stay valid.
 */
#include "lang/Identifier.h"

#include <array>
#include <cstring>

namespace lang {
namespace {

struct Table
{
    std::array<std::string, Identifier::CAPACITY> slots;
    uint32_t count = 0;
};

Table& table()
{
    // Built on first use, so identifiers made during static initialization find it ready.
    static Table t;
    return t;
}

} // namespace

uint32_t Identifier::findHandle(const std::string& name)
{
    const Table& t = table();
    const size_t len = name.size();
    for (uint32_t i = 0; i < t.count; ++i) {
        const std::string& s = t.slots[i];
        if (s.size() == len && std::memcmp(s.data(), name.data(), len) == 0)
            return i;
    }
    return INVALID;
}

uint32_t Identifier::solveHandle(const std::string& name)
{
    if (const uint32_t found = findHandle(name); found != INVALID)
        return found;
    Table& t = table();
    if (t.count == CAPACITY)
        return INVALID;
    t.slots[t.count] = name;
    return t.count++;
}

const std::string& Identifier::getString(uint32_t handle)
{
    static const std::string empty;
    const Table& t = table();
    // Unused slots hold empty strings, so checking against CAPACITY is enough.
    return handle < CAPACITY ? t.slots[handle] : empty;
}

uint32_t Identifier::validateHandle(uint32_t handle)
{
    return handle < table().count ? handle : INVALID;
}

} // namespace lang
