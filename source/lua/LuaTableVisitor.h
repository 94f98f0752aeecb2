#pragma once

namespace lua {

// Receives the entries of a depth-first table traversal (lua::LuaTable::traverse).
// Keys are names for string keys and indices for number keys; a nested table sits
// between openTable (null key under an index) and closeTable.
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
};

} // namespace lua
