#pragma once

#include <locale.h>

namespace lang {

// Switches the calling thread to the "C" locale for the scope: number text must not
// follow the process locale (the JVM sets it from the environment).
class CLocaleScope
{
public:
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t m_old;
};

} // namespace lang
