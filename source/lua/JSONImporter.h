#pragma once

#include "util/JSONVisitor.h"

#include <deque>
#include <memory>

namespace lua {

class LuaTable;

// Fills a Lua table from the events of util::traverseJSON: object members become
// name keys, array elements the keys 1, 2, 3..., numbers floats, and null removes
// the entry. A root array fills the target table itself from 1.
class JSONImporter : public util::JSONVisitor
{
public:
    struct State
    {
        LuaTable* table;
        // -1 while filling an object, otherwise the key of the next array element.
        int index;
        // The table handle for every record but the target's.
        std::unique_ptr<LuaTable> owned;
    };

    explicit JSONImporter(LuaTable& target);
    ~JSONImporter() override;

    JSONImporter(const JSONImporter&) = delete;
    JSONImporter& operator=(const JSONImporter&) = delete;

    void visit(const char* name, const char* value) override;
    void visit(const char* name, double value) override;
    void visit(const char* name, bool value) override;
    void visit(const char* name) override;
    void startObject(const char* name) override;
    void endObject() override;
    void startArray(const char* name) override;
    void endArray() override;

private:
    template <class V>
    void store(const char* name, const V& value);
    void startTable(const char* name, int index);
    void endTable();

    std::deque<std::unique_ptr<State>> m_stack;
    LuaTable& m_target;
};

} // namespace lua
