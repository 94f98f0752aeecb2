#include "util/JSONWriter.h"

#include "lang/log.h"
#include "lang/UTFConverter.h"
#include "lang/string.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace util {

JSONWriter::JSONWriter(bool pretty) : m_pretty(pretty)
{
    m_stack.push_back(Entry{0, true});
}

void JSONWriter::newLine()
{
    m_text += '\n';
    m_text.append(m_stack.size() - 1, '\t');
}

void JSONWriter::prefix(const std::string& name)
{
    Entry& top = m_stack.back();
    if (!top.first) {
        m_text += ',';
        if (m_pretty)
            newLine();
    }
    top.first = false;
    if (top.type == JSON::TYPE_OBJECT || !name.empty()) {
        // Names are escaped like values, so the text always reads back.
        appendEscapedString(m_text, name);
        m_text += ':';
        if (m_pretty)
            m_text += ' ';
    }
}

void JSONWriter::visit(const std::string& name)
{
    prefix(name);
    m_text += "null";
}

void JSONWriter::visit(const std::string& name, bool value)
{
    prefix(name);
    m_text += value ? "true" : "false";
}

void JSONWriter::visit(const std::string& name, double value, int64_t intValue)
{
    prefix(name);
    if (std::isnan(value)) {
        // JSON has no spelling for it; the readers of stored floats take null for NaN.
        m_text += "null";
        return;
    }
    if (std::isinf(value)) {
        // A number beyond every double, which reads back as the infinity of its sign.
        m_text += value > 0 ? "1e999" : "-1e999";
        return;
    }
    char buf[32];
    std::to_chars_result res{buf, std::errc()};
    const uint64_t bits = static_cast<uint64_t>(intValue);
    if (static_cast<double>(intValue) == value && !(value == 0 && std::signbit(value))) {
        // An integer: every digit of the integer slot, which the double may round.
        res = std::to_chars(buf, buf + sizeof buf, intValue);
    } else if (intValue < 0 && intValue != INT64_MIN && static_cast<double>(bits) == value) {
        // An unsigned value from 2^63 up, held as its bits. 2^63 itself stays a double,
        // which reads back into both slots.
        res = std::to_chars(buf, buf + sizeof buf, bits);
    } else if (value == 0 && std::signbit(value)) {
        // A float token, so that the sign reads back.
        m_text += "-0.0";
        return;
    } else {
        // As "%.16g" in the C locale, or "%.17g" where that is needed to read back the same double.
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
        double back = 0;
        std::from_chars(buf, res.ptr, back);
        if (back != value)
            res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    }
    if (res.ec != std::errc() || res.ptr == buf) {
        lang::log::log("", __FILE__, "visit", __LINE__, 1,
                       "JSONWriter::visit(string,double,int64_t) - Printing a value didn't result in output.\n");
        return;
    }
    m_text.append(buf, res.ptr);
}

void JSONWriter::visit(const std::string& name, const std::string& value)
{
    prefix(name);
    appendEscapedString(m_text, value);
}

void JSONWriter::startObject(const std::string& name)
{
    prefix(name);
    m_stack.push_back(Entry{JSON::TYPE_OBJECT, true});
    m_text += '{';
    if (m_pretty)
        newLine();
}

void JSONWriter::endObject()
{
    m_stack.pop_back();
    if (m_pretty)
        newLine();
    m_text += '}';
}

void JSONWriter::startArray(const std::string& name)
{
    prefix(name);
    m_stack.push_back(Entry{JSON::TYPE_ARRAY, true});
    m_text += '[';
    if (m_pretty)
        newLine();
}

void JSONWriter::endArray()
{
    m_stack.pop_back();
    if (m_pretty)
        newLine();
    m_text += ']';
}

namespace {

const char HEX[] = "0123456789ABCDEF";

// The escape of one code unit, or 0 when it stands for itself.
inline char shortEscape(unsigned c)
{
    switch (c) {
    case 8:
        return 'b';
    case 9:
        return 't';
    case 10:
        return 'n';
    case 12:
        return 'f';
    case 13:
        return 'r';
    case '"':
        return '"';
    case '/':
        return '/';
    case '\\':
        return '\\';
    }
    return 0;
}

inline void appendUnit(std::string& out, unsigned c)
{
    if (char e = shortEscape(c)) {
        out += '\\';
        out += e;
    } else if (c >= 32 && c <= 126) {
        out += static_cast<char>(c);
    } else {
        char u[6] = {'\\', 'u', HEX[(c >> 12) & 15], HEX[(c >> 8) & 15], HEX[(c >> 4) & 15], HEX[c & 15]};
        out.append(u, 6);
    }
}

} // namespace

void JSONWriter::appendEscapedString(std::string& out, const std::string& s)
{
    static const lang::UTFConverter utf8(lang::UTFConverter::ENCODING_UTF8);
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p != end) {
        // Runs of plain ASCII go in one piece.
        const char* run = p;
        while (p != end && static_cast<unsigned char>(*p) >= 32 && static_cast<unsigned char>(*p) < 127 &&
               *p != '"' && *p != '\\' && *p != '/')
            ++p;
        out.append(run, p);
        if (p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 128) {
            appendUnit(out, c);
            ++p;
            continue;
        }
        // Decoded as lang::string::toUTF16string decodes; a code point that
        // needs a surrogate pair, or bytes that do not decode, take the
        // conversion itself for the rest of the text.
        int used = 0;
        int32_t cp = 0;
        if (utf8.decode(p, end, used, cp) && used > 0 && cp >= 0 && cp <= 0xFFFF) {
            appendUnit(out, static_cast<unsigned>(cp));
            p += used;
            continue;
        }
        for (char16_t unit : lang::string::toUTF16string(std::string(p, end)))
            appendUnit(out, unit);
        break;
    }
    out += '"';
}

} // namespace util
