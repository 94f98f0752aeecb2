/*
 * Defines three profile parameter names and a lookup that leaves the map unchanged when a name is
 * absent.
 */
#include "cloud/UserProfile.h"

namespace cirrel {

const char* const UserProfile::PROFILE_FIRST_NAME = "firstName";
const char* const UserProfile::PROFILE_LAST_NAME = "lastName";
const char* const UserProfile::PROFILE_BIRTHDAY = "birthday";

std::string UserProfile::getParameter(const std::string& name) const
{
    const auto it = m_parameters.find(name);
    return it == m_parameters.end() ? std::string() : it->second;
}

} // namespace cirrel
