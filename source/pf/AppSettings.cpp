#include "pf/AppSettings.h"

#include "lang/Exception.h"

namespace pf {

AppSettings::AppSettings() : m_impl(new AppSettingsImpl) {}

AppSettings::~AppSettings() = default;

bool AppSettings::isBoolean(const std::string&) const
{
    return false;
}

bool AppSettings::isNumber(const std::string&) const
{
    return false;
}

bool AppSettings::isString(const std::string&) const
{
    return false;
}

bool AppSettings::getBoolean(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getBoolean not supported"));
}

std::string AppSettings::getString(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getString not supported"));
}

double AppSettings::getNumber(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getNumber not supported"));
}

} // namespace pf
