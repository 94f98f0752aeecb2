/*
 * Turns a stream of JSON events into writes on Lua tables, using a stack whose back record is the
 * table being filled. Each value event goes through store, which picks a name or a running index
 * as the key. Starting a nested object or array stores a new table in its parent and then pushes
 * it; the matching end event pops it, so starts and ends must nest.
 */
#include "lua/JSONImporter.h"

#include "lua/LuaNumbers.h"
#include "lua/LuaTable.h"

namespace lua {

namespace {

// The overloads let store leave the choice of key kind and value type to the compiler.
void set(LuaTable& table, const char* name, const char* value) { table.setString(name, value); }
void set(LuaTable& table, int index, const char* value) { table.setString(index, value); }
void set(LuaTable& table, const char* name, float value) { table.setNumber(name, value); }
void set(LuaTable& table, int index, float value) { table.setNumber(index, value); }
void set(LuaTable& table, const char* name, bool value) { table.setBoolean(name, value); }
void set(LuaTable& table, int index, bool value) { table.setBoolean(index, value); }
void set(LuaTable& table, const char* name, const LuaTable* value) { table.setTable(name, value); }
void set(LuaTable& table, int index, const LuaTable* value) { table.setTable(index, value); }

} // namespace

JSONImporter::JSONImporter(LuaTable& target) : m_target(target)
{
    m_stack.push_back(std::make_unique<State>(State{&target, -1, nullptr}));
}

// Records left open by a failed traversal go with the target's.
JSONImporter::~JSONImporter() = default;

template <class V>
void JSONImporter::store(const char* name, const V& value)
{
    State& state = *m_stack.back();
    // Object members always have names, so a nameless element in object mode is
    // one of a root array's.
    if (state.index == -1 && !name)
        state.index = 1;
    if (state.index == -1) {
        set(*state.table, name, value);
    } else {
        set(*state.table, state.index, value);
        // Null advances the index too, so [5,null,7] fills keys 1 and 3.
        ++state.index;
    }
}

void JSONImporter::visit(const char* name, const char* value)
{
    store(name, value);
}

void JSONImporter::visit(const char* name, double value)
{
    store(name, detail::toFloat(value));
}

void JSONImporter::visit(const char* name, bool value)
{
    store(name, value);
}

void JSONImporter::visit(const char* name)
{
    // The cast picks the table overload; a bare nullptr would fit the string one as well.
    store(name, static_cast<const LuaTable*>(nullptr));
}

void JSONImporter::startTable(const char* name, int index)
{
    auto table = std::make_unique<LuaTable>(m_target.m_state);
    // Stored while the parent is still the back record, which also advances an array parent's
    // index.
    store(name, static_cast<const LuaTable*>(table.get()));
    LuaTable* handle = table.get();
    m_stack.push_back(std::make_unique<State>(State{handle, index, std::move(table)}));
}

void JSONImporter::endTable()
{
    // The target's record stays until destruction.
    if (m_stack.size() > 1)
        m_stack.pop_back();
}

void JSONImporter::startObject(const char* name)
{
    startTable(name, -1);
}

void JSONImporter::endObject()
{
    endTable();
}

void JSONImporter::startArray(const char* name)
{
    startTable(name, 1);
}

void JSONImporter::endArray()
{
    endTable();
}

} // namespace lua
