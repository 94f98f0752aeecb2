#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// Settings the platform keeps for the app outside the game; this platform has none,
// so every query answers that no value exists.
class AppSettings : public lang::Object
{
public:
    class AppSettingsImpl : public lang::Object
    {
    };

    AppSettings();
    ~AppSettings() override;

    static bool isSupported() { return false; }

    bool isBoolean(const std::string& key) const;
    bool isNumber(const std::string& key) const;
    bool isString(const std::string& key) const;
    // All three throw lang::Exception.
    bool getBoolean(const std::string& key) const;
    std::string getString(const std::string& key) const;
    double getNumber(const std::string& key) const;

private:
    lang::Ptr<AppSettingsImpl> m_impl;
};

} // namespace pf
