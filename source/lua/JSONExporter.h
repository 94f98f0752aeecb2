#pragma once

#include "lua/LuaTableVisitor.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace lua {

// Builds compact JSON text while a table is traversed (lua::LuaTable::traverse):
// a table whose first entry has a name key is an object, one whose first entry
// has an index key is an array (its keys are not written), an empty table is {}.
// An array's items go in index order, whatever the traversal's; a table whose
// index keys are not 1 to n keeps them as the names of an object. A table that
// mixes both kinds of key throws lua::LuaException, since JSON has no form for it;
// non-finite numbers, which JSON cannot hold either, become null.
class JSONExporter : public LuaTableVisitor
{
public:
    struct State
    {
        // Nothing written into the current table yet.
        bool first;
        // -1 while the table is an object, otherwise the index of its last array item.
        int index;
    };

    JSONExporter();
    ~JSONExporter() override;

    void visit(const char* key, const char* value) override;
    void visit(const char* key, double value) override;
    void visit(const char* key, bool value) override;
    void visit(const char* key) override;
    void visit(int index, const char* value) override;
    void visit(int index, double value) override;
    void visit(int index, bool value) override;
    void visit(int index) override;
    void openTable(const char* key) override;
    void closeTable() override;
    void visitText(std::string_view key, std::string_view value) override;
    void visitText(std::string_view key, double value) override;
    void visitText(std::string_view key, bool value) override;
    void visitText(std::string_view key) override;
    void visitText(int index, std::string_view value) override;
    void openTableText(std::string_view key) override;
    void openTableAt(int index) override;
    void start() override;
    void end() override;

    std::string getJSON() const;

    void addName(const std::string& key);
    void addValue(const std::string& value);
    void addArrayItem(int index, const std::string& value);

    // The "%.16g" text, or "%.17g" where that is needed to read back the same double;
    // independent of the process locale.
    static std::string doubleToString(double value);
    static std::string backslashEscape(const char* text);
    // Every byte of text; a zero byte is "\u0000".
    static std::string backslashEscape(std::string_view text);

private:
    // Where an item of an open array begins in the text, and its index.
    struct Item
    {
        int index;
        size_t begin;
    };
    // An open array: where its "[" stands, its items, and whether their indices
    // have run 1, 2, 3 ... so far.
    struct Array
    {
        size_t start;
        std::vector<Item> items;
        bool inOrder;
    };

    void openArrayItem(int index);
    void pushState();
    // Ends the innermost open array, in index order or as an object.
    void closeArray();

    std::string m_json;
    std::deque<State> m_stack;
    State m_state;
    std::vector<Array> m_arrays;
};

} // namespace lua
