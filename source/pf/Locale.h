#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>
#include <vector>

namespace pf {

// The user's preferred language.
class Locale : public lang::Object
{
public:
    class LocaleImpl : public lang::Object
    {
    };

    Locale();
    ~Locale() override;

    static bool isSupported() { return true; }

    // One element: the default locale's text, such as "en_US".
    std::vector<std::string> getPreferedLanguages();

private:
    lang::Ptr<LocaleImpl> m_impl;
};

} // namespace pf
