/*
 * Answers settings queries by forwarding them to a store object chosen when the AppSettings is
 * constructed. That store is either the one installed through setAppSettingsImpl or a new base
 * AppSettingsImpl, which denies having a value and throws from its getters.
 */
#include "pf/AppSettings.h"

#include "lang/Exception.h"

namespace pf {

namespace {

lang::Ptr<AppSettings::AppSettingsImpl>& storeOverride()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    // It starts out null.
    static lang::Ptr<AppSettings::AppSettingsImpl> impl;
    return impl;
}

} // namespace

bool AppSettings::AppSettingsImpl::getBoolean(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getBoolean not supported"));
}

std::string AppSettings::AppSettingsImpl::getString(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getString not supported"));
}

double AppSettings::AppSettingsImpl::getNumber(const std::string&) const
{
    throw lang::Exception(lang::Format("AppSettings::getNumber not supported"));
}

// An installed store is shared by the objects made while it is set; without one, each object gets
// its own. Later changes of the override do not reach m_impl.
AppSettings::AppSettings() : m_impl(storeOverride() ? storeOverride().ptr() : new AppSettingsImpl) {}

AppSettings::~AppSettings() = default;

bool AppSettings::isBoolean(const std::string& key) const
{
    return m_impl->isBoolean(key);
}

bool AppSettings::isNumber(const std::string& key) const
{
    return m_impl->isNumber(key);
}

bool AppSettings::isString(const std::string& key) const
{
    return m_impl->isString(key);
}

bool AppSettings::getBoolean(const std::string& key) const
{
    return m_impl->getBoolean(key);
}

std::string AppSettings::getString(const std::string& key) const
{
    return m_impl->getString(key);
}

double AppSettings::getNumber(const std::string& key) const
{
    return m_impl->getNumber(key);
}

namespace detail {

void setAppSettingsImpl(lang::Ptr<AppSettings::AppSettingsImpl> impl)
{
    storeOverride() = std::move(impl);
}

} // namespace detail

} // namespace pf
