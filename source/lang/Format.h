#pragma once

#include "lang/Formattable.h"

#include <string>
#include <type_traits>

namespace lang {

// Message text with numbered placeholders "{0}".."{9}", an optional number spec
// ("{1,0000}", "{0,x}") and backslash escapes, plus up to ten arguments held inline.
class Format
{
public:
    static constexpr int MAX_ARGS = 10;

    Format() : m_args(0) {}

    template <class... A>
        requires(sizeof...(A) <= MAX_ARGS && (std::is_constructible_v<Formattable, const A&> && ...))
    explicit Format(const std::string& pattern, const A&... args) : m_pattern(pattern), m_args(sizeof...(A))
    {
        int i = 0;
        ((m_arg[i++] = Formattable(args)), ...);
    }

    // Copies count arguments from args; count is clamped to 0..10.
    Format(const std::string& pattern, int count, const Formattable* args);

    void setPattern(const std::string& pattern) { m_pattern = pattern; }
    const std::string& pattern() const noexcept { return m_pattern; }
    int arguments() const noexcept { return m_args; }
    const Formattable& getArgument(int index) const noexcept { return m_arg[index]; }

    // Renders into buf of size bytes. A result of at most size means the text is
    // complete with result-1 characters; a larger result means buf was too small.
    int format(char* buf, int size) const;
    std::string format() const;

private:
    std::string m_pattern;
    int m_args;
    Formattable m_arg[MAX_ARGS];
};

} // namespace lang
