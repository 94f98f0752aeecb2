#pragma once

#include <string>
#include <type_traits>

namespace lang {

// One argument of a lang::Format: nothing, a number (always a double) or a text.
class Formattable
{
public:
    enum Type
    {
        VALUE_NONE = 0,
        VALUE_NUMBER = 1,
        VALUE_STRING = 2
    };

    Formattable() noexcept : m_number(0), m_type(VALUE_NONE) {}
    Formattable(double v) noexcept : m_number(v), m_type(VALUE_NUMBER) {}
    template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, double>, int> = 0>
    Formattable(N v) noexcept : m_number(static_cast<double>(v)), m_type(VALUE_NUMBER)
    {
    }
    Formattable(const std::string& s) : m_number(0), m_text(s), m_type(VALUE_STRING) {}
    Formattable(const char* s) : m_number(0), m_text(s ? s : ""), m_type(VALUE_STRING) {}

    int type() const noexcept { return m_type; }
    double doubleValue() const noexcept { return m_number; }
    std::string stringValue() const { return m_text; }

    // Renders into buf (room bytes) with the number spec at pattern[start];
    // returns the full length of the value's text even when less of it fit.
    int format(char* buf, int room, const std::string& pattern, int start) const;

private:
    double m_number;
    std::string m_text;
    int m_type;
};

} // namespace lang
