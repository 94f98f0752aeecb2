#pragma once

#include "java/GlobalRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace java {

// A Java string held through the reference owner R, with its UTF-8 text made
// on first use.
template <class R>
class StringRef
{
public:
    StringRef() = default;
    explicit StringRef(R ref) noexcept : m_ref(std::move(ref)) {}
    explicit StringRef(const LocalRef& local)
        requires(!std::is_same_v<R, LocalRef>)
        : m_ref(local)
    {
    }
    // A new Java string of the UTF-8 text; OutOfMemory when none is made.
    explicit StringRef(const std::string& text) : m_ref(R(LocalRef(jni::NewStringUTF(text)))) {}

    jstring get() const noexcept { return static_cast<jstring>(m_ref.get()); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_ref); }
    const R& ref() const noexcept { return m_ref; }

    // Fills the text buffer, once per string held.
    void initBuf() const
    {
        jstring str = get();
        if (!m_buf.empty() && m_bufFor == str)
            return;
        m_buf.clear();
        m_bufFor = nullptr;
        if (!str)
            return;
        const std::string text = jni::GetStringUTF8(str);
        m_buf.assign(text.begin(), text.end());
        m_buf.push_back('\0');
        m_bufFor = str;
    }

    // The UTF-8 text; "" for an empty holder. A U+0000 inside is a NUL byte: size() counts on.
    const char* c_str() const
    {
        initBuf();
        return m_buf.empty() ? "" : m_buf.data();
    }

    // Byte length of the text, without the NUL.
    size_t size() const
    {
        initBuf();
        return m_buf.empty() ? 0 : m_buf.size() - 1;
    }

private:
    R m_ref;
    mutable std::vector<char> m_buf;
    mutable jstring m_bufFor = nullptr;
};

} // namespace java
