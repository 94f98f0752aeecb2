#pragma once

#include <string>
#include <vector>

namespace io {

// A URI split once into its components on ':', '/', '?', '#' and '@'. No
// decoding and no validation: every text gives some URI.
class URI
{
public:
    URI();
    URI(const std::string& text);
    URI(const char* text);

    const std::string& scheme() const { return m_scheme; }
    const std::string& authority() const { return m_authority; }
    const std::string& userinfo() const { return m_userinfo; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::string& query() const { return m_query; }
    const std::string& fragment() const { return m_fragment; }
    const std::string& schemeSpecificPart() const { return m_ssp; }
    // The text as given, never rebuilt from the parts.
    const std::string& toString() const { return m_text; }
    bool isAbsolute() const { return m_absolute; }
    bool isOpaque() const { return m_opaque; }

    // The path split at every "/", empty pieces kept.
    std::vector<std::string> pathComponents() const;
    URI normalize() const;
    URI resolve(const URI& reference) const;
    URI relativize(const URI& uri) const;

private:
    void parse(const std::string& text);
    void parseAuthority(const std::string& authority);

    std::string m_text;
    std::string m_scheme;
    std::string m_authority;
    std::string m_userinfo;
    std::string m_host;
    int m_port;
    std::string m_path;
    std::string m_query;
    std::string m_fragment;
    std::string m_ssp;
    bool m_absolute;
    bool m_opaque;
};

} // namespace io
