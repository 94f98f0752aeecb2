/*
 * Looks up a service parameter with find(), so asking for an absent name adds no entry.
 */
#include "cloud/ServiceConfiguration.h"

namespace cirrel {

std::string ServiceConfiguration::getParameter(const std::string& name) const
{
    const auto it = m_parameters.find(name);
    return it == m_parameters.end() ? std::string() : it->second;
}

} // namespace cirrel
