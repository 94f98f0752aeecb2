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
    // The platform's store. Its getters throw lang::Exception for a value it does not hold.
    class AppSettingsImpl : public lang::Object
    {
    public:
        virtual bool isBoolean(const std::string&) const { return false; }
        virtual bool isNumber(const std::string&) const { return false; }
        virtual bool isString(const std::string&) const { return false; }
        virtual bool getBoolean(const std::string& key) const;
        virtual std::string getString(const std::string& key) const;
        virtual double getNumber(const std::string& key) const;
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

namespace detail {

// Test seam: the store that AppSettings made from now on answer from; null gives
// back this platform's, which holds no values.
void setAppSettingsImpl(lang::Ptr<AppSettings::AppSettingsImpl> impl);

} // namespace detail

} // namespace pf
