#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace lang {

// Owning pointer over lang::Object: one reference while not null.
template <class T>
class Ptr
{
public:
    Ptr() noexcept : m_obj(nullptr) {}
    Ptr(std::nullptr_t) noexcept : m_obj(nullptr) {}
    Ptr(T* obj) noexcept : m_obj(obj)
    {
        if (m_obj)
            m_obj->addReference();
    }
    Ptr(const Ptr& other) noexcept : Ptr(other.m_obj) {}
    Ptr(Ptr&& other) noexcept : m_obj(other.m_obj) { other.m_obj = nullptr; }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& other) noexcept : Ptr(other.ptr())
    {
    }

    ~Ptr()
    {
        if (m_obj)
            m_obj->release();
    }

    // The new reference is taken before the old one is dropped, so
    // self-assignment keeps the object alive.
    Ptr& operator=(T* obj) noexcept
    {
        if (obj)
            obj->addReference();
        T* old = m_obj;
        m_obj = obj;
        if (old)
            old->release();
        return *this;
    }
    Ptr& operator=(const Ptr& other) noexcept { return *this = other.m_obj; }
    Ptr& operator=(Ptr&& other) noexcept
    {
        if (this != &other) {
            T* old = m_obj;
            m_obj = other.m_obj;
            other.m_obj = nullptr;
            if (old)
                old->release();
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr& operator=(const Ptr<U>& other) noexcept
    {
        return *this = static_cast<T*>(other.ptr());
    }

    T* ptr() const noexcept { return m_obj; }
    T* operator->() const noexcept { return m_obj; }
    T& operator*() const noexcept { return *m_obj; }
    explicit operator bool() const noexcept { return m_obj != nullptr; }

    void swap(Ptr& other) noexcept { std::swap(m_obj, other.m_obj); }

private:
    T* m_obj;
};

// A reference on object only where a count holds it already: one on the stack or
// owned as a member has none, and letting go of the hold must not be what deletes it.
// For what a call keeps alive while the code it runs may drop the last other holder.
template <class T>
Ptr<T> holdIfCounted(T* object) noexcept
{
    return object && object->references() > 0 ? Ptr<T>(object) : Ptr<T>();
}

template <class T, class U>
bool operator==(const Ptr<T>& a, const Ptr<U>& b) noexcept
{
    return a.ptr() == b.ptr();
}
template <class T>
bool operator==(const Ptr<T>& a, std::nullptr_t) noexcept
{
    return a.ptr() == nullptr;
}
template <class T, class U>
bool operator<(const Ptr<T>& a, const Ptr<U>& b) noexcept
{
    return std::less<const void*>()(a.ptr(), b.ptr());
}

} // namespace lang

template <class T>
struct std::hash<lang::Ptr<T>>
{
    size_t operator()(const lang::Ptr<T>& p) const noexcept { return std::hash<T*>()(p.ptr()); }
};
