#pragma once

#include "lang/Format.h"

#include <exception>
#include <string>

namespace lang {

// Base of the engine's exceptions: a lang::Format rendered once at construction.
class Throwable : public std::exception
{
public:
    Throwable() = default;
    explicit Throwable(const Format& msg) : m_msg(msg), m_text(msg.format()) {}
    ~Throwable() override = default;

    const char* what() const noexcept override { return m_text.c_str(); }
    const Format& getMessage() const noexcept { return m_msg; }

    // There is no dialog on this platform.
    void showExceptionDialog() const {}

private:
    Format m_msg;
    std::string m_text;
};

} // namespace lang
