#pragma once

namespace lang {

// Storage policy of lang::Property: the value lives inside the property.
template <class T>
class ValueAccessorModifier
{
public:
    ValueAccessorModifier() : m_value() {}
    explicit ValueAccessorModifier(const T& value) : m_value(value) {}

    const T& get() const noexcept { return m_value; }

protected:
    T m_value;
};

} // namespace lang
