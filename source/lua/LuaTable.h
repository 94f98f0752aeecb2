#pragma once

#include "lang/Object.h"
#include "lua/LuaException.h"
#include "lua/LuaFunction.h"
#include "lua/LuaRef.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace io {
class InputStream;
class OutputStream;
} // namespace io

namespace lua {

// A read of table text stopped or refused by a limit that is not its own: the depth
// of reads inside reads, or a budget of a text around it. The text may be sound.
class OuterLimitException : public LuaException
{
public:
    using LuaException::LuaException;
};

class LuaState;
class LuaTableVisitor;
class LuaTable;

namespace detail {
LuaTable readTable(lua_State* lua, LuaState* state, int pos);
}

// Handle of one Lua table, kept alive by a registry reference of its own. Reads
// and writes are raw and leave the stack as they found it. Every handle must be
// released before its interpreter is closed.
class LuaTable : public lang::Object
{
public:
    LuaTable() noexcept : m_state(nullptr) {}
    // A new empty table; unbound for a null state.
    explicit LuaTable(LuaState* state);
    LuaTable(const LuaTable& other);
    // Takes over other's reference; other becomes unbound.
    LuaTable(LuaTable&& other) noexcept : lang::Object(), m_state(other.m_state), m_ref(std::move(other.m_ref))
    {
        other.m_state = nullptr;
    }
    LuaTable& operator=(const LuaTable& other);
    ~LuaTable() override;

    void setString(int index, const std::string& value);
    void setString(int index, const char* value);
    void setString(const std::string& name, const std::string& value);
    void setString(const std::string& name, const char* value);
    void setString(const char* name, const std::string& value);
    void setString(const char* name, const char* value);
    void setNumber(int index, float value);
    void setNumber(const std::string& name, float value);
    void setNumber(const char* name, float value);
    void setBoolean(int index, bool value);
    void setBoolean(const std::string& name, bool value);
    void setBoolean(const char* name, bool value);
    // Null or unbound stores nil.
    void setTable(int index, const LuaTable& value);
    void setTable(int index, const LuaTable* value);
    void setTable(const std::string& name, const LuaTable& value);
    void setTable(const std::string& name, const LuaTable* value);
    void setTable(const char* name, const LuaTable& value);
    void setTable(const char* name, const LuaTable* value);
    void setFunction(int index, const LuaFunction* value);
    void setFunction(const char* name, const LuaFunction* value);
    void remove(int index);
    void remove(const std::string& name);
    void remove(const char* name);

    // Other types give "", 0 and Lua truth; these never throw.
    std::string getString(int index) const;
    std::string getString(const std::string& name) const;
    std::string getString(const char* name) const;
    float getNumber(int index) const;
    float getNumber(const std::string& name) const;
    float getNumber(const char* name) const;
    bool getBoolean(int index) const;
    bool getBoolean(const std::string& name) const;
    bool getBoolean(const char* name) const;
    // Throw lua::LuaException for a value of another type.
    LuaTable getTable(int index) const;
    LuaTable getTable(const std::string& name) const;
    LuaTable getTable(const char* name) const;
    LuaFunction getFunction(int index) const;
    LuaFunction getFunction(const std::string& name) const;
    LuaFunction getFunction(const char* name) const;

    bool isNil(int index) const;
    bool isNil(const char* name) const;
    bool isNil(const std::string& name) const;
    bool isString(int index) const;
    bool isString(const char* name) const;
    bool isString(const std::string& name) const;
    bool isNumber(int index) const;
    bool isNumber(const char* name) const;
    bool isNumber(const std::string& name) const;
    bool isTable(int index) const;
    bool isTable(const char* name) const;
    bool isTable(const std::string& name) const;
    bool isBoolean(int index) const;
    bool isBoolean(const char* name) const;
    bool isBoolean(const std::string& name) const;
    bool isFunction(int index) const;
    bool isFunction(const char* name) const;

    // Leave the member's value on top of the stack.
    void pushMember(int index) const;
    void pushMember(const std::string& name) const;
    void pushMember(const char* name) const;
    // Pushes the table.
    void getRef() const;
    // The state the table lives in; null for an unbound handle.
    LuaState* luaState() const noexcept { return m_state; }
    // Number of key-value pairs.
    int size() const;
    // Depth-first over every entry but the key "_G"; a table that contains
    // itself throws lua::LuaException.
    void traverse(LuaTableVisitor& visitor);

    // Lua-source text: the top-level form (name-keyed members, one a line) or, when
    // nested, the inside of a table constructor indented by margin spaces. Values
    // that cannot be written are left out. The top-level form reads back whole: a
    // table larger than Lua compiles in one constructor goes on in statements after
    // it. A table that contains itself, or that is nested too deeply, throws
    // lua::LuaException, and so does a nested form too large for one constructor.
    void write(io::OutputStream& out, int margin, bool nested);
    // A length that write() reaches at least in either form, up to cap: each entry
    // it writes counts its strings' bytes, and a subtable counts along every path to
    // it, which the writer takes one by one. Quick for tables shared along many paths.
    size_t minimumTextLength(size_t cap) const;
    // The value at the stack index in its source form.
    void writeValue(io::OutputStream& out, int index, int margin);
    // The inside of a quoted string literal, up to the zero byte, or of length bytes.
    static void writeStringLiteral(io::OutputStream& out, const char* text);
    static void writeStringLiteral(io::OutputStream& out, const char* text, size_t length);
    static void writeString(io::OutputStream& out, const char* text);
    static void writeChar(io::OutputStream& out, int c);
    static void writeMargin(io::OutputStream& out, int count);

    // Runs table text, Lua source from outside the bundle (saved tables, the cloud
    // state), as a chunk with this table as its environment, so its assignments set
    // fields of the table. Precompiled chunks are refused with lua::LuaException. The
    // text runs within an instruction and a memory budget that grow with its length,
    // and strings carry no methods while it runs; a text read from inside another
    // (the text asked for a load) is also charged to the budgets of the one around it.
    // A read that passes its own budget leaves the table as it was; one stopped or
    // refused by a limit of the reads around it throws lua::OuterLimitException.
    void read(io::InputStream& in);
    void read(const std::vector<unsigned char>& text);
    void read(const std::string& text);

    // Runs the game's own Lua source (a scene module, a bundle script, a level) the
    // same way, as code: strings keep their methods and no budget of its own applies.
    // Read from inside table text it stays within that text's budgets. Precompiled
    // chunks are refused with lua::LuaException, naming the chunk.
    void readCode(io::InputStream& in);
    void readCode(const std::string& text, const std::string& name);

    // Reads of either kind inside each other on a thread, past which a read is refused:
    // each holds native stack.
    static constexpr int MAX_NESTED_READS = 8;
    // How many table texts the interpreter of lua is reading, one inside the other;
    // 0 outside reads.
    static int readDepth(lua_State* lua);
    // Counts native work done for the table text being read in the interpreter of
    // lua (a load that the text asked for) against its instruction budget, and those
    // of the texts around it, in instructions: past a budget throws lua::LuaException,
    // and the text stops at its next instruction. Does nothing outside reads.
    static void chargeRead(lua_State* lua, size_t units);

protected:
    LuaState* m_state;
    detail::Ref m_ref;

private:
    friend class LuaState;
    friend class LuaTableView;
    friend class JSONImporter;
    friend LuaTable detail::readTable(lua_State* lua, LuaState* state, int pos);
    // Takes over ref.
    LuaTable(LuaState* state, int ref) noexcept;

    bool bound() const noexcept;
    lua_State* lua() const noexcept;
    template <class K>
    int typeOf(const K& key) const;
    template <class K>
    LuaTable tableAt(const K& key) const;
    template <class K>
    LuaFunction functionAt(const K& key) const;
    void traverseRecursively(LuaTableVisitor& visitor, std::vector<const void*>& path);
    void readChunk(const char* text, size_t size, const std::string& name, bool code);
};

} // namespace lua
