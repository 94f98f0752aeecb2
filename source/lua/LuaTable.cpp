#include "lua/LuaTable.h"

#include "io/ByteArrayOutputStream.h"
#include "io/InputStream.h"
#include "io/OutputStream.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaException.h"
#include "lua/LuaKeywordChecker.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaTableVisitor.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace lua {

namespace {

void pushKey(lua_State* lua, int index)
{
    lua_pushinteger(lua, index);
}

// A null name pushes nil, which Lua refuses as a key.
void pushKey(lua_State* lua, const char* name)
{
    lua_pushstring(lua, name);
}

void pushKey(lua_State* lua, const std::string& name)
{
    lua_pushlstring(lua, name.data(), name.size());
}

lang::Formattable keyText(int index)
{
    return lang::Formattable(index);
}

lang::Formattable keyText(const char* name)
{
    return lang::Formattable(name);
}

lang::Formattable keyText(const std::string& name)
{
    return lang::Formattable(name);
}

void pushValue(lua_State* lua, const std::string& value)
{
    lua_pushlstring(lua, value.data(), value.size());
}

void pushValue(lua_State* lua, const char* value)
{
    lua_pushstring(lua, value);
}

void pushValue(lua_State* lua, float value)
{
    lua_pushnumber(lua, value);
}

void pushValue(lua_State* lua, bool value)
{
    lua_pushboolean(lua, value);
}

void pushValue(lua_State* lua, const LuaTable* value)
{
    LuaState::pushTable(lua, value);
}

void pushValue(lua_State* lua, const LuaFunction* value)
{
    LuaState::pushFunction(lua, value);
}

// Pushes table[key] (raw) above the table.
template <class K>
void fetch(lua_State* lua, int ref, const K& key)
{
    lua_rawgeti(lua, LUA_REGISTRYINDEX, ref);
    pushKey(lua, key);
    lua_rawget(lua, -2);
}

int rawsetBody(lua_State* lua)
{
    lua_rawset(lua, 1);
    return 0;
}

template <class K, class V>
void store(LuaState* state, int ref, const K& key, const V& value)
{
    lua_State* lua = state->getLuaState();
    LuaStackRestore guard(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, ref);
    pushKey(lua, key);
    pushValue(lua, value);
    if constexpr (std::is_same_v<K, const char*>) {
        // Lua refuses the nil key that a null name makes; let it say so in a protected call.
        if (!key) {
            lua_pushcfunction(lua, rawsetBody);
            lua_insert(lua, -4);
            detail::protectedCall(lua, 3, 0);
            return;
        }
    }
    lua_rawset(lua, -3);
}

// The string at index, whole; call only on a string, which lua_tolstring leaves as it is.
std::string_view textAt(lua_State* lua, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(lua, index, &length);
    return std::string_view(text, length);
}

template <class K>
std::string stringAt(lua_State* lua, int ref, const K& key)
{
    LuaStackRestore guard(lua);
    fetch(lua, ref, key);
    switch (lua_type(lua, -1)) {
    case LUA_TSTRING:
        return std::string(lua_tostring(lua, -1));
    case LUA_TNUMBER:
        return detail::numberText(lua_tonumber(lua, -1));
    default:
        return std::string();
    }
}

template <class K>
float numberAt(lua_State* lua, int ref, const K& key)
{
    LuaStackRestore guard(lua);
    fetch(lua, ref, key);
    return detail::toFloat(detail::toNumber(lua, -1));
}

template <class K>
bool booleanAt(lua_State* lua, int ref, const K& key)
{
    LuaStackRestore guard(lua);
    fetch(lua, ref, key);
    return lua_toboolean(lua, -1) != 0;
}

template <class K, class Test>
bool test(lua_State* lua, int ref, const K& key, Test t)
{
    LuaStackRestore guard(lua);
    fetch(lua, ref, key);
    return t(lua);
}

bool stringTest(lua_State* lua)
{
    return lua_isstring(lua, -1) != 0;
}

bool numberTest(lua_State* lua)
{
    return detail::isNumber(lua, -1);
}

template <int T>
bool typeTest(lua_State* lua)
{
    return lua_type(lua, -1) == T;
}

} // namespace

LuaTable::LuaTable(LuaState* state) : m_state(nullptr)
{
    if (!state)
        return;
    lua_State* lua = state->getLuaState();
    lua_createtable(lua, 0, 0);
    m_ref = detail::Ref::take(state->m_home->getLuaState(), lua);
    // A state over a script's coroutine lives for one native call; the handle outlives it.
    m_state = state->m_home;
}

// The reference is released through the home state's thread, which outlives the handle.
LuaTable::LuaTable(LuaState* state, int ref) noexcept
    : m_state(state->m_home), m_ref(state->m_home->getLuaState(), ref)
{
}

LuaTable::LuaTable(const LuaTable& other) : lang::Object(), m_state(nullptr)
{
    if (!other.bound())
        return;
    m_ref = other.m_ref;
    m_state = other.m_state;
}

LuaTable& LuaTable::operator=(const LuaTable& other)
{
    if (this == &other)
        return *this;
    if (!other.bound()) {
        m_ref.reset();
        m_state = nullptr;
        return *this;
    }
    m_ref = other.m_ref;
    m_state = other.m_state;
    return *this;
}

LuaTable::~LuaTable() = default;

bool LuaTable::bound() const noexcept
{
    return m_state && m_state->getLuaState() && m_ref.bound();
}

lua_State* LuaTable::lua() const noexcept
{
    return m_state->getLuaState();
}

void LuaTable::setString(int index, const std::string& value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setString(int index, const char* value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setString(const std::string& name, const std::string& value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setString(const std::string& name, const char* value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setString(const char* name, const std::string& value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setString(const char* name, const char* value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setNumber(int index, float value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setNumber(const std::string& name, float value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setNumber(const char* name, float value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setBoolean(int index, bool value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setBoolean(const std::string& name, bool value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setBoolean(const char* name, bool value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setTable(int index, const LuaTable& value) { store(m_state, m_ref.id(), index, &value); }
void LuaTable::setTable(int index, const LuaTable* value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setTable(const std::string& name, const LuaTable& value) { store(m_state, m_ref.id(), name, &value); }
void LuaTable::setTable(const std::string& name, const LuaTable* value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setTable(const char* name, const LuaTable& value) { store(m_state, m_ref.id(), name, &value); }
void LuaTable::setTable(const char* name, const LuaTable* value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::setFunction(int index, const LuaFunction* value) { store(m_state, m_ref.id(), index, value); }
void LuaTable::setFunction(const char* name, const LuaFunction* value) { store(m_state, m_ref.id(), name, value); }
void LuaTable::remove(int index) { store(m_state, m_ref.id(), index, static_cast<const LuaTable*>(nullptr)); }
void LuaTable::remove(const std::string& name) { store(m_state, m_ref.id(), name, static_cast<const LuaTable*>(nullptr)); }
void LuaTable::remove(const char* name) { store(m_state, m_ref.id(), name, static_cast<const LuaTable*>(nullptr)); }

std::string LuaTable::getString(int index) const { return stringAt(lua(), m_ref.id(), index); }
std::string LuaTable::getString(const std::string& name) const { return stringAt(lua(), m_ref.id(), name); }
std::string LuaTable::getString(const char* name) const { return stringAt(lua(), m_ref.id(), name); }
float LuaTable::getNumber(int index) const { return numberAt(lua(), m_ref.id(), index); }
float LuaTable::getNumber(const std::string& name) const { return numberAt(lua(), m_ref.id(), name); }
float LuaTable::getNumber(const char* name) const { return numberAt(lua(), m_ref.id(), name); }
bool LuaTable::getBoolean(int index) const { return booleanAt(lua(), m_ref.id(), index); }
bool LuaTable::getBoolean(const std::string& name) const { return booleanAt(lua(), m_ref.id(), name); }
bool LuaTable::getBoolean(const char* name) const { return booleanAt(lua(), m_ref.id(), name); }

template <class K>
LuaTable LuaTable::tableAt(const K& key) const
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    fetch(lua, m_ref.id(), key);
    const int type = lua_type(lua, -1);
    if (type != LUA_TTABLE)
        throw LuaException(lang::Format("Tried to get value {0} from table, but type was {1} instead of {2}",
                                        keyText(key), LuaState::toString(LuaState::Type(type)), "TABLE"));
    return LuaTable(m_state, luaL_ref(lua, LUA_REGISTRYINDEX));
}

template <class K>
LuaFunction LuaTable::functionAt(const K& key) const
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    fetch(lua, m_ref.id(), key);
    const int type = lua_type(lua, -1);
    if (type != LUA_TFUNCTION)
        throw LuaException(lang::Format("Tried to get value {0} from table, but type was {1} instead of {2}",
                                        keyText(key), LuaState::toString(LuaState::Type(type)), "FUNCTION"));
    return LuaFunction(m_state, luaL_ref(lua, LUA_REGISTRYINDEX), 0);
}

LuaTable LuaTable::getTable(int index) const { return tableAt(index); }
LuaTable LuaTable::getTable(const std::string& name) const { return tableAt(name); }
LuaTable LuaTable::getTable(const char* name) const { return tableAt(name); }
LuaFunction LuaTable::getFunction(int index) const { return functionAt(index); }
LuaFunction LuaTable::getFunction(const std::string& name) const { return functionAt(name); }
LuaFunction LuaTable::getFunction(const char* name) const { return functionAt(name); }

bool LuaTable::isNil(int index) const { return test(lua(), m_ref.id(), index, typeTest<LUA_TNIL>); }
bool LuaTable::isNil(const char* name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TNIL>); }
bool LuaTable::isNil(const std::string& name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TNIL>); }
bool LuaTable::isString(int index) const { return test(lua(), m_ref.id(), index, stringTest); }
bool LuaTable::isString(const char* name) const { return test(lua(), m_ref.id(), name, stringTest); }
bool LuaTable::isString(const std::string& name) const { return test(lua(), m_ref.id(), name, stringTest); }
bool LuaTable::isNumber(int index) const { return test(lua(), m_ref.id(), index, numberTest); }
bool LuaTable::isNumber(const char* name) const { return test(lua(), m_ref.id(), name, numberTest); }
bool LuaTable::isNumber(const std::string& name) const { return test(lua(), m_ref.id(), name, numberTest); }
bool LuaTable::isTable(int index) const { return test(lua(), m_ref.id(), index, typeTest<LUA_TTABLE>); }
bool LuaTable::isTable(const char* name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TTABLE>); }
bool LuaTable::isTable(const std::string& name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TTABLE>); }
bool LuaTable::isBoolean(int index) const { return test(lua(), m_ref.id(), index, typeTest<LUA_TBOOLEAN>); }
bool LuaTable::isBoolean(const char* name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TBOOLEAN>); }
bool LuaTable::isBoolean(const std::string& name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TBOOLEAN>); }
bool LuaTable::isFunction(int index) const { return test(lua(), m_ref.id(), index, typeTest<LUA_TFUNCTION>); }
bool LuaTable::isFunction(const char* name) const { return test(lua(), m_ref.id(), name, typeTest<LUA_TFUNCTION>); }

void LuaTable::pushMember(int index) const
{
    fetch(lua(), m_ref.id(), index);
    lua_remove(lua(), -2);
}

void LuaTable::pushMember(const std::string& name) const
{
    fetch(lua(), m_ref.id(), name);
    lua_remove(lua(), -2);
}

void LuaTable::pushMember(const char* name) const
{
    fetch(lua(), m_ref.id(), name);
    lua_remove(lua(), -2);
}

void LuaTable::getRef() const
{
    lua_rawgeti(lua(), LUA_REGISTRYINDEX, m_ref.id());
}

int LuaTable::size() const
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
    int count = 0;
    lua_pushnil(lua);
    while (lua_next(lua, -2)) {
        ++count;
        lua_pop(lua, 1);
    }
    return count;
}

void LuaTable::traverse(LuaTableVisitor& visitor)
{
    visitor.start();
    std::vector<const void*> path;
    traverseRecursively(visitor, path);
    visitor.end();
}

// Works on the table on top of the stack. path holds the tables being traversed,
// so a table met again inside itself ends the traversal instead of the stack.
void LuaTable::traverseRecursively(LuaTableVisitor& visitor, std::vector<const void*>& path)
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    if (path.empty())
        lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
    const void* self = lua_topointer(lua, -1);
    if (std::find(path.begin(), path.end(), self) != path.end())
        throw LuaException(lang::Format("Failed to traverse table because it contains itself{0}",
                                        LuaState::getStackTrace(lua)));
    if (!lua_checkstack(lua, 3))
        throw LuaException(lang::Format("Failed to traverse table because it is nested too deeply{0}",
                                        LuaState::getStackTrace(lua)));
    path.push_back(self);
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, table)) {
        // A string key is read in place (it is no number, so nothing converts); its
        // length keeps the bytes after a zero byte.
        std::string_view name;
        bool named = false;
        int index = 0;
        if (lua_type(lua, -2) == LUA_TSTRING) {
            name = textAt(lua, -2);
            named = true;
            if (name == "_G") {
                lua_pop(lua, 1);
                continue;
            }
        } else {
            LuaState::checkType(lua, -2, LuaState::TYPE_NUMBER);
            index = detail::toInt(lua_tonumber(lua, -2));
        }
        switch (lua_type(lua, -1)) {
        case LUA_TBOOLEAN:
            if (named)
                visitor.visitText(name, lua_toboolean(lua, -1) != 0);
            else
                visitor.visit(index, lua_toboolean(lua, -1) != 0);
            break;
        case LUA_TNUMBER:
            if (named)
                visitor.visitText(name, static_cast<double>(lua_tonumber(lua, -1)));
            else
                visitor.visit(index, static_cast<double>(lua_tonumber(lua, -1)));
            break;
        case LUA_TSTRING:
            if (named)
                visitor.visitText(name, textAt(lua, -1));
            else
                visitor.visitText(index, textAt(lua, -1));
            break;
        case LUA_TTABLE:
            if (named)
                visitor.openTableText(name);
            else
                visitor.openTableAt(index);
            traverseRecursively(visitor, path);
            visitor.closeTable();
            break;
        case LUA_TNIL:
            if (named)
                visitor.visitText(name);
            else
                visitor.visit(index);
            break;
        default:
            break;
        }
        lua_pop(lua, 1);
    }
    path.pop_back();
}

namespace {

bool isWritableKey(int type)
{
    return type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TSTRING;
}

bool isWritableValue(int type)
{
    return type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TSTRING || type == LUA_TTABLE;
}

bool isHiddenName(std::string_view name)
{
    return name == "_G" || name == "this";
}

// A name with a zero byte in it is no name: its bare form would stop at that byte.
bool isBareName(std::string_view name)
{
    return std::char_traits<char>::length(name.data()) == name.size() && LuaKeywordChecker::isValidKeyName(name.data());
}

// Deeper tables are refused. Within one statement the writer and Lua's parser recurse
// once a level, which statements keep to MAX_STATEMENT_DEPTH; this bounds the paths
// that lead to the statements.
constexpr size_t MAX_WRITE_DEPTH = 100;

// In %g form with as few significant digits as bring the same double back, nine at
// least. Values without a literal of their own are written as expressions that the
// compiler does not fold: non-finite ones, and -0, which a constant 0 of the same
// function would take over. Returns the constants that the text may add.
long writeNumber(io::OutputStream& out, double value)
{
    if (std::isnan(value)) {
        LuaTable::writeString(out, "0/0");
        return 1;
    }
    if (std::isinf(value)) {
        LuaTable::writeString(out, value > 0 ? "1/0" : "-1/0");
        return 2;
    }
    if (value == 0 && std::signbit(value)) {
        LuaTable::writeString(out, "1/(-1/0)");
        return 3;
    }
    char text[40];
    char* end = text;
    for (int precision = 9; precision <= 17; ++precision) {
        end = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, precision).ptr;
        double back = 0;
        std::from_chars(text, end, back);
        if (back == value)
            break;
    }
    *end = 0;
    LuaTable::writeString(out, text);
    return 1;
}

const char* escapeOf(unsigned char c)
{
    switch (c) {
    case 7: return "\\a";
    case 8: return "\\b";
    case 9: return "\\t";
    case 10: return "\\n";
    case 11: return "\\v";
    case 12: return "\\f";
    case 13: return "\\r";
    case '"': return "\\\"";
    case '\'': return "\\'";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

} // namespace

void LuaTable::writeChar(io::OutputStream& out, int c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    out.write(&byte, 1);
}

namespace {

// Bytes in as few writes as the stream's int sizes allow.
void writeRun(io::OutputStream& out, const char* data, size_t size)
{
    while (size > 0) {
        const int n = static_cast<int>(std::min<size_t>(size, size_t(1) << 30));
        out.write(data, n);
        data += n;
        size -= size_t(n);
    }
}

} // namespace

void LuaTable::writeString(io::OutputStream& out, const char* text)
{
    writeRun(out, text, std::strlen(text));
}

void LuaTable::writeMargin(io::OutputStream& out, int count)
{
    for (int i = 0; i < count; ++i)
        writeChar(out, ' ');
}

void LuaTable::writeStringLiteral(io::OutputStream& out, const char* text)
{
    writeStringLiteral(out, text, std::strlen(text));
}

void LuaTable::writeStringLiteral(io::OutputStream& out, const char* text, size_t length)
{
    // Runs of plain characters go out in one write each.
    const char* run = text;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    for (; p != end; ++p) {
        const char* escape = escapeOf(*p);
        if (!escape && *p >= 32 && *p <= 126)
            continue;
        writeRun(out, run, size_t(reinterpret_cast<const char*>(p) - run));
        run = reinterpret_cast<const char*>(p) + 1;
        if (escape) {
            writeString(out, escape);
        } else {
            // A decimal escape takes up to three digits, so a digit after it needs all three.
            char digits[4] = {'0', '0', '0', 0};
            const bool padded = p + 1 != end && p[1] >= '0' && p[1] <= '9';
            char* start = padded ? digits + (*p < 10 ? 2 : *p < 100 ? 1 : 0) : digits;
            *std::to_chars(start, digits + 3, static_cast<unsigned>(*p)).ptr = 0;
            writeChar(out, '\\');
            writeString(out, digits);
        }
    }
    writeRun(out, run, size_t(reinterpret_cast<const char*>(p) - run));
}

namespace {

// What Lua 5.1's compiler takes, with room to spare: a function holds at most 250
// registers and 2^18 - 1 constants, and the parser nests 200 syntax levels less the
// calls that it runs under.
constexpr int MAX_REGISTERS = 200;
constexpr long MAX_CONSTANTS = 200000;
constexpr size_t MAX_STATEMENT_DEPTH = 50;
// The registers that one constructor holds besides those of the constructors inside
// it: itself, the 49 list items at most that wait for their store, the item being
// read, and temporaries for a key, a value and the expression of a non-finite number.
constexpr int CONSTRUCTOR_REGISTERS = 60;
// A statement's place: the table of its path and a key.
constexpr int STATEMENT_REGISTERS = 2;
// Lua stores a constructor's list items 50 at a time.
constexpr int LIST_FLUSH = 50;

[[noreturn]] void tooDeep()
{
    throw LuaException(lang::Format("Failed to write table because it is nested too deeply"));
}

// Writes table text that Lua reads back whole. Ordinary tables take the plain form.
// A constructor that would pass what the compiler holds ends early, and the rest of
// its table's entries follow as statements that assign them by path; statements past
// a function's constants go into functions of their own, which the chunk calls.
class TextWriter
{
public:
    // statements: the top-level form, which may go on in statements; otherwise a
    // value or a table's inside, which must fit in one constructor.
    TextWriter(lua_State* lua, io::OutputStream& out, bool statements)
        : m_lua(lua), m_out(out), m_statements(statements)
    {
        if (statements) {
            lua_newtable(lua);
            m_queue = lua_gettop(lua);
        }
    }

    // The top-level form of the table at the (absolute) index.
    void members(int table, int margin)
    {
        m_rootNode = newNode(lua_topointer(m_lua, table), -1);
        bool any = false;
        lua_pushnil(m_lua);
        while (lua_next(m_lua, table)) {
            const int key = lua_gettop(m_lua) - 1;
            if (lua_type(m_lua, key) != LUA_TSTRING || !isWritableValue(lua_type(m_lua, key + 1))) {
                lua_pop(m_lua, 1);
                continue;
            }
            const std::string_view name = textAt(m_lua, key);
            if (!isBareName(name)) {
                lua_pop(m_lua, 1);
                continue;
            }
            any = true;
            if (isHiddenName(name)) {
                lua_pop(m_lua, 1);
                continue;
            }
            beginStatement(margin);
            LuaTable::writeMargin(m_out, margin);
            writeRun(m_out, name.data(), name.size());
            LuaTable::writeString(m_out, " = ");
            ++m_constants;
            m_root.assign(name.data(), name.size());
            m_rootConstants = 1;
            statementValue(key + 1, margin, m_rootNode);
            LuaTable::writeChar(m_out, '\n');
            lua_pop(m_lua, 1);
        }
        if (!any)
            LuaTable::writeChar(m_out, '\n');
        while (!m_deferred.empty()) {
            const Deferred d = std::move(m_deferred.front());
            m_deferred.pop_front();
            rest(d, margin);
        }
        if (m_inFunction)
            LuaTable::writeString(m_out, "end)()\n");
    }

    // The nested form of the table at the index.
    void inside(int table, int margin)
    {
        m_open.push_back(Open{lua_topointer(m_lua, table), table, 0, -1});
        constructor(table, margin, STATEMENT_REGISTERS);
        m_open.pop_back();
    }

    // The value form of the value at the index.
    void value(int index, int margin)
    {
        if (lua_type(m_lua, index) != LUA_TTABLE) {
            plainValue(m_out, index);
            return;
        }
        LuaTable::writeString(m_out, "{\n");
        inside(index, margin + 4);
        LuaTable::writeMargin(m_out, margin);
        LuaTable::writeChar(m_out, '}');
    }

private:
    // A table of a deferred statement, for its depth and to find cycles.
    struct Node
    {
        const void* table;
        int parent;
        int depth;
    };
    // The entries of queue[slot], from the key queue[slot + 1] on, as statements.
    struct Deferred
    {
        std::string path;
        long pathConstants;
        int slot;
        bool inclusive; // the key's own entry first
        int node;
    };
    // A table whose constructor is open in the current statement.
    struct Open
    {
        const void* table;
        int index;
        int key; // the stack index of its key in the table before it
        int node;
    };

    int newNode(const void* table, int parent)
    {
        m_nodes.push_back(Node{table, parent, parent < 0 ? 0 : m_nodes[size_t(parent)].depth + 1});
        return static_cast<int>(m_nodes.size()) - 1;
    }

    // Depth of the table that would open at the next level of the statement.
    int nextDepth() const
    {
        const int base = m_rootNode < 0 ? -1 : m_nodes[size_t(m_rootNode)].depth;
        return base + 1 + static_cast<int>(m_open.size());
    }

    bool onPath(const void* table) const
    {
        for (const Open& open : m_open)
            if (open.table == table)
                return true;
        for (int n = m_rootNode; n >= 0; n = m_nodes[size_t(n)].parent)
            if (m_nodes[size_t(n)].table == table)
                return true;
        return false;
    }

    void openTable(int index)
    {
        const void* self = lua_topointer(m_lua, index);
        if (onPath(self))
            throw LuaException(lang::Format("Failed to write table because it contains itself"));
        if (nextDepth() > static_cast<int>(MAX_WRITE_DEPTH))
            tooDeep();
        // Its key and value, and the copies that a deferral makes.
        if (!lua_checkstack(m_lua, 4))
            tooDeep();
        m_open.push_back(Open{self, index, index - 1, -1});
    }

    void beginStatement(int margin)
    {
        if (m_constants < MAX_CONSTANTS)
            return;
        LuaTable::writeMargin(m_out, margin);
        // The ";" ends the statement before, which may end in a bracket: no call is read.
        LuaTable::writeString(m_out, m_inFunction ? "end)()\n;(function()\n" : ";(function()\n");
        m_inFunction = true;
        m_constants = 0;
    }

    // The value of a statement whose place is m_root, in the table of parent.
    void statementValue(int index, int margin, int parent)
    {
        m_rootNode = parent;
        if (lua_type(m_lua, index) != LUA_TTABLE) {
            m_constants += plainValue(m_out, index);
            return;
        }
        openTable(index);
        LuaTable::writeString(m_out, "{\n");
        constructor(index, margin + 4, STATEMENT_REGISTERS);
        m_open.pop_back();
        LuaTable::writeMargin(m_out, margin);
        LuaTable::writeChar(m_out, '}');
    }

    // The inside of the constructor of the innermost open table, whose registers
    // start at regs. True when the function's constants ran out, so that the
    // constructors around it end too.
    bool constructor(int table, int margin, int regs)
    {
        int items = 0;
        bool listPhase = true;
        bool lineStart = true;
        bool stopped = false;
        lua_pushnil(m_lua);
        while (lua_next(m_lua, table)) {
            const int key = lua_gettop(m_lua) - 1;
            const int value = key + 1;
            const int keyType = lua_type(m_lua, key);
            const int valueType = lua_type(m_lua, value);
            if (!isWritableKey(keyType) || !isWritableValue(valueType)) {
                lua_pop(m_lua, 1);
                continue;
            }
            // Only string keys are read as text: converting a number key would confuse lua_next.
            const bool named = keyType == LUA_TSTRING;
            const std::string_view name = named ? textAt(m_lua, key) : std::string_view();
            const bool bare = named && isBareName(name);
            const bool item = listPhase && keyType == LUA_TNUMBER && lua_tonumber(m_lua, key) == items + 1;
            if (!item && named && isHiddenName(name)) {
                if (listPhase && !lineStart)
                    LuaTable::writeChar(m_out, '\n');
                listPhase = false;
                lua_pop(m_lua, 1);
                continue;
            }
            const int childRegs = regs + 1 + items % LIST_FLUSH + (item ? 0 : 2);
            const bool fits = valueType != LUA_TTABLE || (childRegs + CONSTRUCTOR_REGISTERS <= MAX_REGISTERS &&
                                                          m_open.size() < MAX_STATEMENT_DEPTH);
            if (m_constants >= MAX_CONSTANTS || !fits) {
                if (!m_statements)
                    throw LuaException(lang::Format("Failed to write table because it is too large to read back"));
                stopped = m_constants >= MAX_CONSTANTS;
                defer(key, true);
                lua_pop(m_lua, 2);
                break;
            }
            bool inner = false;
            if (item) {
                if (lineStart)
                    LuaTable::writeMargin(m_out, margin);
                inner = entryValue(value, margin, childRegs);
                LuaTable::writeChar(m_out, ',');
                ++items;
                lineStart = false;
            } else {
                if (listPhase && !lineStart)
                    LuaTable::writeChar(m_out, '\n');
                LuaTable::writeMargin(m_out, margin);
                if (bare) {
                    writeRun(m_out, name.data(), name.size());
                    ++m_constants;
                } else {
                    LuaTable::writeChar(m_out, '[');
                    m_constants += plainValue(m_out, key);
                    LuaTable::writeChar(m_out, ']');
                }
                LuaTable::writeString(m_out, " = ");
                inner = entryValue(value, margin, childRegs);
                LuaTable::writeString(m_out, ",\n");
                listPhase = false;
                lineStart = false;
            }
            lua_pop(m_lua, 1);
            if (inner) {
                stopped = true;
                defer(key, false);
                lua_pop(m_lua, 1);
                break;
            }
        }
        if (listPhase)
            LuaTable::writeChar(m_out, '\n');
        return stopped;
    }

    bool entryValue(int index, int margin, int regs)
    {
        if (lua_type(m_lua, index) != LUA_TTABLE) {
            m_constants += plainValue(m_out, index);
            return false;
        }
        openTable(index);
        LuaTable::writeString(m_out, "{\n");
        const bool stopped = constructor(index, margin + 4, regs);
        m_open.pop_back();
        LuaTable::writeMargin(m_out, margin);
        LuaTable::writeChar(m_out, '}');
        return stopped;
    }

    // Keeps the innermost open table's entries from the key at the index on (or
    // after it) for statements of their own.
    void defer(int key, bool inclusive)
    {
        std::string path = m_root;
        long pathConstants = m_rootConstants;
        for (size_t l = 1; l < m_open.size(); ++l) {
            path += keyText(m_open[l].key);
            ++pathConstants;
        }
        int parent = m_rootNode;
        for (Open& open : m_open) {
            if (open.node < 0)
                open.node = newNode(open.table, parent);
            parent = open.node;
        }
        lua_pushvalue(m_lua, m_open.back().index);
        lua_rawseti(m_lua, m_queue, ++m_slots);
        lua_pushvalue(m_lua, key);
        lua_rawseti(m_lua, m_queue, ++m_slots);
        m_deferred.push_back(Deferred{std::move(path), pathConstants, m_slots - 1, inclusive, parent});
    }

    void rest(const Deferred& d, int margin)
    {
        LuaStackRestore guard(m_lua);
        if (!lua_checkstack(m_lua, 4))
            tooDeep();
        lua_rawgeti(m_lua, m_queue, d.slot);
        const int table = lua_gettop(m_lua);
        lua_rawgeti(m_lua, m_queue, d.slot + 1);
        if (d.inclusive) {
            lua_pushvalue(m_lua, -1);
            lua_rawget(m_lua, table);
        } else if (!lua_next(m_lua, table)) {
            return;
        }
        do {
            const int key = table + 1;
            const int keyType = lua_type(m_lua, key);
            if (isWritableKey(keyType) && isWritableValue(lua_type(m_lua, key + 1)) &&
                !(keyType == LUA_TSTRING && isHiddenName(textAt(m_lua, key)))) {
                beginStatement(margin);
                m_root = d.path + keyText(key);
                m_rootConstants = d.pathConstants + 1;
                m_constants += m_rootConstants;
                LuaTable::writeMargin(m_out, margin);
                writeRun(m_out, m_root.data(), m_root.size());
                LuaTable::writeString(m_out, " = ");
                statementValue(key + 1, margin, d.node);
                LuaTable::writeChar(m_out, '\n');
            }
            lua_pop(m_lua, 1);
        } while (lua_next(m_lua, table));
    }

    // The key at the index as a step of a path: ".name" or "[key]".
    std::string keyText(int key)
    {
        io::ByteArrayOutputStream text;
        if (lua_type(m_lua, key) == LUA_TSTRING && isBareName(textAt(m_lua, key))) {
            LuaTable::writeChar(text, '.');
            const std::string_view name = textAt(m_lua, key);
            writeRun(text, name.data(), name.size());
        } else {
            LuaTable::writeChar(text, '[');
            plainValue(text, key);
            LuaTable::writeChar(text, ']');
        }
        return std::string(text.data().begin(), text.data().end());
    }

    // Writes a number, boolean or string; returns the constants it may add.
    long plainValue(io::OutputStream& out, int index)
    {
        switch (lua_type(m_lua, index)) {
        case LUA_TNUMBER:
            return writeNumber(out, lua_tonumber(m_lua, index));
        case LUA_TBOOLEAN:
            LuaTable::writeString(out, lua_toboolean(m_lua, index) ? "true" : "false");
            return 0;
        case LUA_TSTRING: {
            const std::string_view text = textAt(m_lua, index);
            LuaTable::writeChar(out, '"');
            LuaTable::writeStringLiteral(out, text.data(), text.size());
            LuaTable::writeChar(out, '"');
            return 1;
        }
        default:
            return 0;
        }
    }

    lua_State* m_lua;
    io::OutputStream& m_out;
    const bool m_statements;
    int m_queue = 0; // stack index of the table that keeps deferred tables and keys
    int m_slots = 0;
    long m_constants = 0; // in the function being written
    bool m_inFunction = false;
    std::vector<Node> m_nodes;
    std::deque<Deferred> m_deferred;
    // The current statement: the path of its value and the literals in it, the
    // node of the table that it assigns into, and its open constructors.
    std::string m_root;
    long m_rootConstants = 0;
    int m_rootNode = -1;
    std::vector<Open> m_open;
};

} // namespace

namespace {

// The bytes that the entries of the table on top take at least: a written entry two
// (its value and a separator, or a key and its value), its strings their bytes, a
// table value what its own entries take. counted keeps each table's total; a table
// met inside itself counts nothing, which the writer refuses.
size_t lengthAtLeast(lua_State* lua, size_t cap, size_t depth, std::unordered_map<const void*, size_t>& counted)
{
    const void* self = lua_topointer(lua, -1);
    const auto found = counted.find(self);
    if (found != counted.end())
        return found->second;
    counted[self] = 0;
    // Deeper the writer refuses.
    if (depth > MAX_WRITE_DEPTH || !lua_checkstack(lua, 3))
        return 0;
    const int table = lua_gettop(lua);
    size_t total = 0;
    lua_pushnil(lua);
    while (total < cap && lua_next(lua, table)) {
        const int keyType = lua_type(lua, -2);
        const int valueType = lua_type(lua, -1);
        if (isWritableKey(keyType) && isWritableValue(valueType) &&
            !(keyType == LUA_TSTRING && isHiddenName(textAt(lua, -2)))) {
            size_t n = 2;
            if (keyType == LUA_TSTRING)
                n += textAt(lua, -2).size();
            if (valueType == LUA_TSTRING)
                n += textAt(lua, -1).size();
            else if (valueType == LUA_TTABLE)
                n += lengthAtLeast(lua, cap, depth + 1, counted);
            total = n >= cap - total ? cap : total + n;
        }
        lua_pop(lua, 1);
    }
    if (total >= cap)
        lua_settop(lua, table);
    counted[self] = total;
    return total;
}

} // namespace

size_t LuaTable::minimumTextLength(size_t cap) const
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    if (!lua_checkstack(lua, 3))
        return 0;
    std::unordered_map<const void*, size_t> counted;
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
    return lengthAtLeast(lua, cap, 0, counted);
}

void LuaTable::write(io::OutputStream& out, int margin, bool nested)
{
    lua_State* lua = this->lua();
    LuaStackRestore guard(lua);
    if (!lua_checkstack(lua, 6))
        tooDeep();
    TextWriter writer(lua, out, !nested);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
    if (nested)
        writer.inside(lua_gettop(lua), margin);
    else
        writer.members(lua_gettop(lua), margin);
}

void LuaTable::writeValue(io::OutputStream& out, int index, int margin)
{
    lua_State* lua = this->lua();
    index = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(lua) + index + 1;
    LuaStackRestore guard(lua);
    if (!lua_checkstack(lua, 6))
        tooDeep();
    TextWriter(lua, out, false).value(index, margin);
}

void LuaTable::read(io::InputStream& in)
{
    const std::vector<uint8_t> text = io::toVector(in);
    readChunk(reinterpret_cast<const char*>(text.data()), text.size(), in.toString(), false);
}

void LuaTable::read(const std::vector<unsigned char>& text)
{
    readChunk(reinterpret_cast<const char*>(text.data()), text.size(), std::string(), false);
}

void LuaTable::read(const std::string& text)
{
    readChunk(text.data(), text.size(), std::string(), false);
}

void LuaTable::readCode(io::InputStream& in)
{
    const std::vector<uint8_t> text = io::toVector(in);
    readChunk(reinterpret_cast<const char*>(text.data()), text.size(), in.toString(), true);
}

void LuaTable::readCode(const std::string& text, const std::string& name)
{
    readChunk(text.data(), text.size(), name, true);
}

namespace {

// Table text comes from the network and from downloaded files, so a read runs
// under two budgets that grow with the text: VM instructions (counted by a hook)
// and memory growth (counted by the allocator). Written tables need about one
// instruction and well under twenty bytes per byte of text.
constexpr long BASE_INSTRUCTIONS = 1000000;
constexpr long INSTRUCTIONS_PER_BYTE = 8;
constexpr ptrdiff_t BASE_MEMORY = ptrdiff_t(64) << 20;
constexpr ptrdiff_t MEMORY_PER_BYTE = 64;
constexpr int HOOK_PERIOD = 1000;
// A call from the text into native code counts as this many instructions at least:
// what the callee does no hook sees.
constexpr long NATIVE_CALL_COST = 100;

// Reads of either kind in progress on the thread, each inside the one before.
thread_local int t_reads = 0;

// The budgets of one table text's read. A text read inside another is counted
// against its own budgets and those of every read around it.
struct ReadLimits
{
    lua_State* lua; // the thread that runs the text
    lua_Alloc alloc; // the interpreter's own allocator, under every read
    void* allocData;
    ptrdiff_t growth;
    ptrdiff_t memoryBudget;
    long instructions;
    long instructionBudget;
    bool tooLong;
    bool tooMuchMemory;
    ReadLimits* outer; // the read around this one, or null
};

bool stopped(const ReadLimits* limits)
{
    return limits->tooLong || limits->tooMuchMemory;
}

void limitHook(lua_State* lua, lua_Debug*);

// The limits of the innermost read in progress in lua's interpreter, or null.
ReadLimits* activeLimits(lua_State* lua);

void* limitedAlloc(void* data, void* block, size_t oldSize, size_t newSize)
{
    ReadLimits* limits = static_cast<ReadLimits*>(data);
    // Lua 5.1 passes 0 as the old size of a new block; shrinking is never refused.
    const ptrdiff_t change = static_cast<ptrdiff_t>(newSize) - static_cast<ptrdiff_t>(oldSize);
    if (change > 0) {
        for (ReadLimits* l = limits; l; l = l->outer) {
            if (static_cast<size_t>(change) > static_cast<size_t>(PTRDIFF_MAX / 2) ||
                l->growth + change > l->memoryBudget) {
                l->tooMuchMemory = true;
                // The next instruction fails, so a pcall in the text cannot go on trying.
                // Setting a hook is safe at any moment (lua.c does it from a signal handler).
                lua_sethook(l->lua, limitHook, LUA_MASKCOUNT, 1);
                return nullptr;
            }
        }
    }
    void* result = limits->alloc(limits->allocData, block, oldSize, newSize);
    if (result || newSize == 0)
        for (ReadLimits* l = limits; l; l = l->outer)
            l->growth += change;
    return result;
}

ReadLimits* activeLimits(lua_State* lua)
{
    void* data = nullptr;
    return lua_getallocf(lua, &data) == limitedAlloc ? static_cast<ReadLimits*>(data) : nullptr;
}

// From now on every instruction of the text fails, so a pcall in it cannot carry on;
// running is the thread that found it, which may be a coroutine of the text's.
void stopText(ReadLimits* limits, lua_State* running)
{
    if (!limits->tooMuchMemory)
        limits->tooLong = true;
    lua_sethook(limits->lua, limitHook, LUA_MASKCOUNT, 1);
    if (running != limits->lua)
        lua_sethook(running, limitHook, LUA_MASKCOUNT, 1);
}

// Counts units against every read from limits outwards; the innermost whose budget
// that passes (or whose memory ran out) is stopped and returned, or null.
ReadLimits* charge(ReadLimits* limits, lua_State* running, long units)
{
    ReadLimits* over = nullptr;
    for (ReadLimits* l = limits; l; l = l->outer) {
        l->instructions = units > l->instructionBudget - l->instructions ? l->instructionBudget + 1
                                                                         : l->instructions + units;
        if (!over && (l->instructions > l->instructionBudget || l->tooMuchMemory))
            over = l;
    }
    if (over)
        stopText(over, running);
    return over;
}

void limitHook(lua_State* lua, lua_Debug* ar)
{
    ReadLimits* limits = activeLimits(lua);
    if (!limits) {
        // A coroutine made during an earlier read inherited the hook.
        lua_sethook(lua, nullptr, 0, 0);
        return;
    }
    long units = 0;
    if (ar->event == LUA_HOOKCALL) {
        if (!lua_getinfo(lua, "S", ar) || std::strcmp(ar->what, "C") != 0)
            return;
        units = NATIVE_CALL_COST;
    } else {
        units = lua_gethookcount(lua);
    }
    if (charge(limits, lua, units))
        luaL_error(lua, "Table text ran too long");
}

// Puts back the fields that a table had: snapshot is the stack index of a copy, or
// 0 when the table was empty; the table is on top.
void restoreFields(lua_State* lua, int snapshot)
{
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, table)) {
        lua_pop(lua, 1);
        bool keep = false;
        if (snapshot) {
            lua_pushvalue(lua, -1);
            lua_rawget(lua, snapshot);
            keep = !lua_isnil(lua, -1);
            lua_pop(lua, 1);
        }
        if (!keep) {
            // Clearing a field during the traversal is allowed.
            lua_pushvalue(lua, -1);
            lua_pushnil(lua);
            lua_rawset(lua, table);
        }
    }
    if (!snapshot)
        return;
    lua_pushnil(lua);
    while (lua_next(lua, snapshot)) {
        lua_pushvalue(lua, -2);
        lua_insert(lua, -2);
        lua_rawset(lua, table);
    }
}

} // namespace

int LuaTable::readDepth(lua_State* lua)
{
    int depth = 0;
    for (const ReadLimits* l = activeLimits(lua); l; l = l->outer)
        ++depth;
    return depth;
}

void LuaTable::chargeRead(lua_State* lua, size_t units)
{
    ReadLimits* limits = activeLimits(lua);
    if (!limits)
        return;
    if (charge(limits, lua, static_cast<long>(std::min<size_t>(units, LONG_MAX))))
        throw LuaException(lang::Format("Table text ran too long"));
}

// Lua 5.1 runs precompiled code unverified, so only source is accepted.
void LuaTable::readChunk(const char* text, size_t size, const std::string& name, bool code)
{
    if (size == 0)
        return;
    if (text[0] == LUA_SIGNATURE[0])
        throw LuaException(lang::Format("Error while compiling Lua: {0}: precompiled chunks are not accepted", name));
    if (size > static_cast<size_t>(INT_MAX))
        throw LuaException(lang::Format("Error while compiling Lua: {0}: text too long", name));
    if (t_reads >= MAX_NESTED_READS) {
        if (code)
            throw LuaException(lang::Format("{0}: scripts read inside each other more than {1} deep; read the inner "
                                            "one from a function of the outer one, not at its top level",
                                            name, MAX_NESTED_READS));
        throw OuterLimitException(
            lang::Format("Table text read inside table text more than {0} deep", MAX_NESTED_READS));
    }
    struct Nested
    {
        Nested() noexcept { ++t_reads; }
        ~Nested() { --t_reads; }
    } nested;

    lua_State* lua = this->lua();
    void* allocData = nullptr;
    const lua_Alloc alloc = lua_getallocf(lua, &allocData);
    ReadLimits* const around = alloc == limitedAlloc ? static_cast<ReadLimits*>(allocData) : nullptr;
    if (code) {
        // Inside table text, the code runs as work of that text, its parsing too.
        if (around && charge(around, lua, static_cast<long>(size)))
            throw LuaException(lang::Format("Table text ran too long"));
        m_state->compile(text, static_cast<int>(size), name, this);
        return;
    }
    if (around && charge(around, lua, static_cast<long>(size)))
        throw OuterLimitException(lang::Format("Table text ran too long"));

    LuaStackRestore guard(lua);
    // A copy of the fields, so a read stopped by a limit leaves the table as it was.
    lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
    int snapshot = 0;
    lua_pushnil(lua);
    if (lua_next(lua, -2)) {
        lua_pop(lua, 2);
        lua_newtable(lua);
        snapshot = lua_gettop(lua);
        lua_pushnil(lua);
        while (lua_next(lua, -3)) {
            lua_pushvalue(lua, -2);
            lua_insert(lua, -2);
            lua_rawset(lua, snapshot);
        }
    }
    // Strings carry no methods while the text runs: through them even a table's own
    // text would reach the string library, whose calls no instruction count bounds.
    lua_pushliteral(lua, "");
    const int stringMeta = lua_getmetatable(lua, -1) ? lua_gettop(lua) : 0;
    auto setStringMeta = [lua](int meta) {
        lua_pushliteral(lua, "");
        if (meta)
            lua_pushvalue(lua, meta);
        else
            lua_pushnil(lua);
        lua_setmetatable(lua, -2);
        lua_pop(lua, 1);
    };
    if (stringMeta)
        setStringMeta(0);

    const long length = static_cast<long>(std::min<size_t>(size, LONG_MAX / (2 * INSTRUCTIONS_PER_BYTE)));
    ReadLimits limits{lua,
                      around ? around->alloc : alloc,
                      around ? around->allocData : allocData,
                      0,
                      BASE_MEMORY + MEMORY_PER_BYTE * static_cast<ptrdiff_t>(length),
                      0,
                      BASE_INSTRUCTIONS + INSTRUCTIONS_PER_BYTE * length,
                      false,
                      false,
                      around};
    const lua_Hook hook = lua_gethook(lua);
    const int hookMask = lua_gethookmask(lua);
    const int hookCount = lua_gethookcount(lua);
    lua_setallocf(lua, limitedAlloc, &limits);
    lua_sethook(lua, limitHook, LUA_MASKCOUNT | LUA_MASKCALL, HOOK_PERIOD);
    auto disarm = [&]() {
        lua_setallocf(lua, alloc, allocData);
        lua_sethook(lua, hook, hookMask, hookCount);
        // A text around that ran out stops at its next instruction.
        for (ReadLimits* l = around; l; l = l->outer)
            if (stopped(l))
                lua_sethook(lua, limitHook, LUA_MASKCOUNT, 1);
        if (stringMeta)
            setStringMeta(stringMeta);
    };
    try {
        m_state->compile(text, static_cast<int>(size), name, this);
    } catch (...) {
        disarm();
        bool aroundStopped = false;
        for (ReadLimits* l = around; l; l = l->outer)
            aroundStopped = aroundStopped || stopped(l);
        if (!stopped(&limits) && !aroundStopped)
            throw;
        lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref.id());
        restoreFields(lua, snapshot);
        if (stopped(&limits))
            throw LuaException(lang::Format(limits.tooMuchMemory ? "Table text used too much memory"
                                                                 : "Table text ran too long"));
        throw OuterLimitException(lang::Format("Table text ran too long"));
    }
    disarm();
}

} // namespace lua
