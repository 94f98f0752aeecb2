#pragma once

#include <cstring>
#include <functional>

namespace lang {
namespace detail {

class GenericClass
{
};
using GenericMemberFunction = void (GenericClass::*)();

} // namespace detail

// The signature-free stored form of a lang::FastDelegate: the object pointer
// (already adjusted to the member's class), the member-function pointer (or a
// plain function pointer) and the typed call stub that restores both. Only a
// delegate of the signature it was bound with can call it.
class DelegateMemento
{
public:
    DelegateMemento() noexcept { std::memset(m_function, 0, sizeof m_function); }

    bool empty() const noexcept { return m_stub == nullptr; }
    // The bound object as the member's class sees it; null for a plain function.
    const void* object() const noexcept { return m_object; }
    void clear() noexcept { *this = DelegateMemento(); }

    // Equal when they name the same object and the same function.
    friend bool operator==(const DelegateMemento& a, const DelegateMemento& b) noexcept
    {
        return a.m_object == b.m_object && std::memcmp(a.m_function, b.m_function, sizeof a.m_function) == 0;
    }
    friend bool operator!=(const DelegateMemento& a, const DelegateMemento& b) noexcept { return !(a == b); }
    friend bool operator<(const DelegateMemento& a, const DelegateMemento& b) noexcept
    {
        if (a.m_object != b.m_object)
            return std::less<const void*>()(a.m_object, b.m_object);
        return std::memcmp(a.m_function, b.m_function, sizeof a.m_function) < 0;
    }

protected:
    using Stub = void (*)();

    const void* m_object = nullptr;
    // Holds the bytes of a member-function pointer of any class, or of a plain function pointer.
    unsigned char m_function[sizeof(detail::GenericMemberFunction)];
    Stub m_stub = nullptr;
};

} // namespace lang
