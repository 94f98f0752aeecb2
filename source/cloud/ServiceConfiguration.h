#pragma once

#include <map>
#include <string>

namespace cirrel {

// One cloud service: its name, base URL (request paths are appended to it as
// they stand) and parameters.
class ServiceConfiguration
{
public:
    ServiceConfiguration() = default;
    ServiceConfiguration(const std::string& name, const std::string& url,
                         const std::map<std::string, std::string>& parameters)
        : m_name(name), m_url(url), m_parameters(parameters)
    {
    }

    const std::string& getName() const { return m_name; }
    const std::string& getUrl() const { return m_url; }
    // "" when the service has no such parameter.
    std::string getParameter(const std::string& name) const;
    const std::map<std::string, std::string>& getParameters() const { return m_parameters; }

private:
    std::string m_name;
    std::string m_url;
    std::map<std::string, std::string> m_parameters;
};

} // namespace cirrel
