/*
 * Turns a table traversal, reported through visit, openTable and closeTable calls, into JSON text
 * appended to m_json. m_state describes the table being written: first means it has no entry yet,
 * and an index of -1 that it has no indexed items; enclosing tables wait on m_stack. Indexed
 * tables are written as arrays at first and, if their keys came out of order or with gaps, are
 * rewritten when they close. Each opened table needs its closeTable, and end closes the outermost
 * one, so the text is complete only after end.
 */
#include "lua/JSONExporter.h"

#include "lua/LuaException.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace lua {

namespace {

[[noreturn]] void mixedKeys()
{
    throw LuaException(lang::Format("Failed to export table as JSON because it mixes name and index keys"));
}

std::string stringText(std::string_view value)
{
    std::string text(1, '"');
    text += JSONExporter::backslashEscape(value);
    text += '"';
    return text;
}

// JSON has no notation for NaN or infinity, so both become null.
std::string numberText(double value)
{
    return std::isfinite(value) ? JSONExporter::doubleToString(value) : std::string("null");
}

std::string booleanText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

JSONExporter::JSONExporter() : m_state{true, -1} {}

JSONExporter::~JSONExporter() = default;

std::string JSONExporter::getJSON() const
{
    return m_json;
}

void JSONExporter::addName(const std::string& key)
{
    // Any other index means that this table already holds indexed items.
    if (m_state.index != -1)
        mixedKeys();
    m_json += m_state.first ? "{" : ",";
    m_json += '"';
    // Written as given, so callers escape the key first.
    m_json += key;
    m_json += "\":";
}

void JSONExporter::addValue(const std::string& value)
{
    m_json += value;
}

// Writes the bracket or comma and notes where the item's text will begin. It leaves first set, so
// the caller clears it, directly or through pushState.
void JSONExporter::openArrayItem(int index)
{
    if (m_state.first) {
        m_state.index = 0;
        m_arrays.push_back(Array{m_json.size(), {}, true});
        m_json += '[';
    } else {
        if (m_state.index == -1)
            mixedKeys();
        // index is the zero-based position of the current item, hence the comparison with index +
        // 1 below: keys 1 and 2 arrive at positions 0 and 1.
        ++m_state.index;
        m_json += ',';
    }
    // Nested arrays are taken off m_arrays as they close, so the last one belongs to the current
    // table.
    Array& array = m_arrays.back();
    array.inOrder = array.inOrder && index == m_state.index + 1;
    array.items.push_back(Item{index, m_json.size()});
}

void JSONExporter::addArrayItem(int index, const std::string& value)
{
    openArrayItem(index);
    m_json += value;
}

// Keys that came as 1, 2, 3 only need the bracket. Otherwise the items are sorted: 2, 1 becomes an
// array in the order 1, 2, while 1, 3 has a gap and becomes an object with the keys "1" and "3".
void JSONExporter::closeArray()
{
    Array array = std::move(m_arrays.back());
    m_arrays.pop_back();
    if (array.inOrder) {
        m_json += ']';
        return;
    }
    // The items' texts, each up to the comma before the next.
    const size_t end = m_json.size();
    std::vector<std::pair<int, std::string_view>> items;
    items.reserve(array.items.size());
    for (size_t i = 0; i < array.items.size(); ++i) {
        // begin lies just after an item's comma, so one less leaves that comma out.
        const size_t to = i + 1 < array.items.size() ? array.items[i + 1].begin - 1 : end;
        items.emplace_back(array.items[i].index, std::string_view(m_json).substr(array.items[i].begin, to - array.items[i].begin));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool sequence = true;
    for (size_t i = 0; i < items.size(); ++i) {
        // Sorting has put equal keys side by side, so comparing neighbours finds every duplicate.
        if (i > 0 && items[i].first == items[i - 1].first)
            throw LuaException(lang::Format("Failed to export table as JSON because two of its keys are index {0}",
                                            items[i].first));
        sequence = sequence && items[i].first == static_cast<int>(i) + 1;
    }
    std::string text(1, sequence ? '[' : '{');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        if (!sequence) {
            text += '"';
            text += std::to_string(items[i].first);
            text += "\":";
        }
        text += items[i].second;
    }
    text += sequence ? ']' : '}';
    // The views in items point into m_json, so it may change only now that their text is copied.
    // Offsets kept by enclosing arrays stay valid, because they all lie before array.start even if
    // the length changes.
    m_json.replace(array.start, std::string::npos, text);
}

// The text forms hand over to the whole-string forms, which the traversal calls.
void JSONExporter::visit(const char* key, const char* value)
{
    // A view made from a pointer ends at the first zero byte; the string_view forms keep embedded
    // zeros.
    visitText(std::string_view(key), std::string_view(value));
}

void JSONExporter::visit(const char* key, double value)
{
    visitText(std::string_view(key), value);
}

void JSONExporter::visit(const char* key, bool value)
{
    visitText(std::string_view(key), value);
}

// Writes nothing and leaves m_state alone, so the next entry still counts as the first if none
// came before.
void JSONExporter::visit(const char*) {}

void JSONExporter::visit(int index, const char* value)
{
    visitText(index, std::string_view(value));
}

void JSONExporter::visit(int index, double value)
{
    addArrayItem(index, numberText(value));
    m_state.first = false;
}

void JSONExporter::visit(int index, bool value)
{
    addArrayItem(index, booleanText(value));
    m_state.first = false;
}

void JSONExporter::visit(int) {}

// Without its index an item counts as the next one.
void JSONExporter::openTable(const char* key)
{
    if (key) {
        openTableText(std::string_view(key));
        return;
    }
    // index is zero-based, so after one item it is 0 and the next key is 2. In a table that
    // already has names, openArrayItem then throws.
    openTableAt(m_state.first ? 1 : m_state.index + 2);
}

void JSONExporter::openTableAt(int index)
{
    openArrayItem(index);
    pushState();
}

void JSONExporter::visitText(std::string_view key, std::string_view value)
{
    addName(backslashEscape(key));
    addValue(stringText(value));
    m_state.first = false;
}

void JSONExporter::visitText(std::string_view key, double value)
{
    addName(backslashEscape(key));
    addValue(numberText(value));
    m_state.first = false;
}

void JSONExporter::visitText(std::string_view key, bool value)
{
    addName(backslashEscape(key));
    addValue(booleanText(value));
    m_state.first = false;
}

void JSONExporter::visitText(std::string_view) {}

void JSONExporter::visitText(int index, std::string_view value)
{
    addArrayItem(index, stringText(value));
    m_state.first = false;
}

void JSONExporter::openTableText(std::string_view key)
{
    // Must come before pushState, which resets the first flag that addName uses to choose between
    // brace and comma.
    addName(backslashEscape(key));
    pushState();
}

// The enclosing table has its first entry now; the nested one starts empty.
void JSONExporter::pushState()
{
    State saved = m_state;
    saved.first = false;
    m_stack.push_back(saved);
    m_state = State{true, -1};
}

void JSONExporter::closeTable()
{
    // A table without entries has written nothing yet, not even a bracket, and its kind is
    // unknown, so it becomes "{}".
    if (m_state.index != -1)
        closeArray();
    else
        m_json += m_state.first ? "{}" : "}";
    // Brings back the enclosing table's state; the stack must hold one, so a call without a
    // matching open is not allowed.
    m_state = m_stack.back();
    m_stack.pop_back();
}

void JSONExporter::start() {}

void JSONExporter::end()
{
    // The outermost table was never pushed, so no state is restored here. Empty text means that no
    // entry was written at all.
    if (m_json.empty())
        m_json = "{}";
    else if (m_state.index != -1)
        closeArray();
    else
        m_json += '}';
}

// Tries 16 significant digits and takes 17 only if the shorter text reads back as another number.
// 0.1 stays "0.1", but the sum 0.1 + 0.2 would read back as 0.3 and so becomes
// "0.30000000000000004". Negative zero skips the integer shortcut, which would lose its sign.
std::string JSONExporter::doubleToString(double value)
{
    char text[40];
    // Whole numbers below 10^15, which "%.16g" writes with all their digits, exactly
    // and at once.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value)))
        return std::string(text, std::to_chars(text, text + sizeof(text), static_cast<int64_t>(value)).ptr);
    std::to_chars_result r = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 16);
    double back = 0;
    std::from_chars(text, r.ptr, back);
    // NaN never equals itself, so it is excluded from the comparison.
    if (back != value && !std::isnan(value))
        r = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

std::string JSONExporter::backslashEscape(const char* text)
{
    return backslashEscape(std::string_view(text));
}

std::string JSONExporter::backslashEscape(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Unsigned, because bytes of UTF-8 sequences could be negative as char and would pass the
        // test for control characters below.
        const unsigned char b = static_cast<unsigned char>(c);
        switch (b) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 32) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace lua
