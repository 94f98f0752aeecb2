#pragma once

#include <cstdint>
#include <string>

namespace lang {

// An interned name: equal names share one handle, an index into a process-wide
// table that only grows. The table has no lock; interning belongs to the main thread.
class Identifier
{
public:
    static constexpr uint32_t INVALID = 0xFFFFFFFFu;
    static constexpr uint32_t CAPACITY = 16384;

    // The handle of name, interning it when new; INVALID when the table is full.
    static uint32_t solveHandle(const std::string& name);
    // The handle of name when it is interned, else INVALID; never interns.
    static uint32_t findHandle(const std::string& name);
    // The interned string; the empty string for a handle that names none.
    static const std::string& getString(uint32_t handle);
    // handle when a string with that handle is interned, else INVALID.
    static uint32_t validateHandle(uint32_t handle);

    Identifier() : m_handle(validateHandle(INVALID)) {}
    explicit Identifier(uint32_t handle) : m_handle(validateHandle(handle)) {}
    Identifier(const std::string& name) : m_handle(solveHandle(name)) {}
    Identifier(const char* name) : m_handle(solveHandle(name)) {}
    Identifier(const Identifier&) = default;
    Identifier& operator=(const Identifier&) = default;

    bool isValid() const { return m_handle != INVALID; }
    const std::string& name() const { return getString(m_handle); }

    bool operator==(const Identifier& other) const { return m_handle == other.m_handle; }
    // Interns text. An invalid identifier equals no text, even once the table is full.
    bool operator==(const std::string& text) const { return matches(solveHandle(text)); }
    bool operator==(const char* text) const { return matches(solveHandle(text)); }
    // Order of first interning, not alphabetical.
    bool operator<(const Identifier& other) const { return m_handle < other.m_handle; }

private:
    bool matches(uint32_t handle) const
    {
        const uint32_t own = validateHandle(m_handle);
        return own != INVALID && own == handle;
    }

    uint32_t m_handle;
};

} // namespace lang
