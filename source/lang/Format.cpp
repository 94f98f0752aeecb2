/*
 * Renders a pattern in one left-to-right pass, copying plain characters and letting each
 * Formattable write its own text in place of its placeholder. The buffer overload stops as soon as
 * the output no longer fits, and the string overload calls it again with a larger buffer until it
 * does.
 */
#include "lang/Format.h"

#include "lang/FormatException.h"

#include <vector>

namespace lang {

Format::Format(const std::string& pattern, int count, const Formattable* args) : m_pattern(pattern), m_args(0)
{
    if (count < 0)
        count = 0;
    if (count > MAX_ARGS)
        count = MAX_ARGS;
    for (int i = 0; i < count; ++i)
        m_arg[i] = args[i];
    m_args = count;
}

int Format::format(char* buf, int size) const
{
    // 1 is greater than any such size, so the caller still reads it as "too small".
    if (size <= 0)
        return 1;
    const int len = static_cast<int>(m_pattern.size());
    if (len == 0) {
        buf[0] = 0;
        return 1;
    }

    int produced = 0;
    bool escape = false;
    for (int i = 0; i < len; ++i) {
        const char c = m_pattern[i];
        if (c == '\\' && !escape) {
            escape = true;
            continue;
        }
        if (c == '{' && !escape && i + 1 < len) {
            size_t close = m_pattern.find('}', static_cast<size_t>(i + 1));
            if (close == std::string::npos)
                throw FormatException(Format("Failed to format \"{0}\", '}' not found after {1}", m_pattern, i + 1));
            if (static_cast<int>(close) == i + 1)
                throw FormatException(Format("Failed to format \"{0}\", argument index not found at {1}", m_pattern, i + 1));
            const char digit = m_pattern[i + 1];
            if (digit < '0' || digit > '9')
                throw FormatException(Format("Failed to format \"{0}\", digit expected at {1}", m_pattern, i + 1));
            const int index = digit - '0';
            if (index >= m_args)
                throw FormatException(Format("Failed to format \"{0}\", invalid argument index at {1}", m_pattern, i + 1));
            // For "{1,0000}" the spec starts at the first 0, three past the brace; for "{1}" it
            // starts at the '}', which means no spec.
            const int start = (i + 2 < len && m_pattern[i + 2] == ',') ? i + 3 : i + 2;
            int room = size - produced;
            if (room < 0)
                room = 0;
            produced += m_arg[index].format(buf + produced, room, m_pattern, start);
            i = static_cast<int>(close);
        } else {
            if (produced < size)
                buf[produced] = c;
            ++produced;
            escape = false;
        }
        // Reaching size leaves no byte for the terminator: "abc" in 3 bytes returns 4, while in 4
        // bytes it completes and also returns 4. The rest is not rendered, so a too-large result
        // is no exact length, and format() doubles its buffer instead of relying on it.
        if (produced >= size) {
            buf[size - 1] = 0;
            return produced + 1;
        }
    }
    buf[produced] = 0;
    return produced + 1;
}

std::string Format::format() const
{
    std::vector<char> buf(512, 0);
    int result;
    while ((result = format(buf.data(), static_cast<int>(buf.size()))) > static_cast<int>(buf.size()))
        buf.assign(buf.size() * 2, 0);
    return std::string(buf.data(), static_cast<size_t>(result - 1));
}

} // namespace lang
