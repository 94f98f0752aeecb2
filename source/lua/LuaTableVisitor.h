#pragma once

#include <string_view>

namespace lua {

// Receives the entries of a depth-first table traversal (lua::LuaTable::traverse).
// Keys are names for string keys and indices for number keys; a nested table sits
// between openTableText or openTableAt and closeTable.
class LuaTableVisitor
{
public:
    virtual ~LuaTableVisitor() = default;

    virtual void visit(const char* key, const char* value) = 0;
    virtual void visit(const char* key, double value) = 0;
    virtual void visit(const char* key, bool value) = 0;
    virtual void visit(const char* key) = 0;
    virtual void visit(int index, const char* value) = 0;
    virtual void visit(int index, double value) = 0;
    virtual void visit(int index, bool value) = 0;
    virtual void visit(int index) = 0;
    virtual void openTable(const char* key) = 0;
    virtual void closeTable() = 0;
    virtual void start() = 0;
    virtual void end() = 0;

    // The traversal reports names and string values here, whole: Lua strings may hold
    // zero bytes. By default each goes to its form above, which sees its texts up to
    // the first zero byte. The views' texts are zero-terminated.
    virtual void visitText(std::string_view key, std::string_view value) { visit(key.data(), value.data()); }
    virtual void visitText(std::string_view key, double value) { visit(key.data(), value); }
    virtual void visitText(std::string_view key, bool value) { visit(key.data(), value); }
    virtual void visitText(std::string_view key) { visit(key.data()); }
    virtual void visitText(int index, std::string_view value) { visit(index, value.data()); }
    virtual void openTableText(std::string_view key) { openTable(key.data()); }
    // A nested table under an index; by default openTable with a null key.
    virtual void openTableAt(int index)
    {
        static_cast<void>(index);
        openTable(nullptr);
    }
};

} // namespace lua
