/*
 * Keeps an account's data in memory as an id and three separate string maps. The constructor fills
 * them all; the setters later change the account and phone number maps, while the id and the
 * social-network map have none. A setter changes this object alone and sends nothing.
 */
#pragma once

#include <map>
#include <string>

namespace cirrel {

// A user's account: id, parameters (email, confirmation, personal data), phone
// number and social-network parameters.
class UserProfile
{
public:
    using Parameters = std::map<std::string, std::string>;

    static const char* const PROFILE_FIRST_NAME;
    static const char* const PROFILE_LAST_NAME;
    static const char* const PROFILE_BIRTHDAY;

    UserProfile() = default;
    UserProfile(const std::string& accountId, const Parameters& parameters, const Parameters& phoneNumberParameters,
                const Parameters& facebookParameters)
        : m_accountId(accountId),
          m_parameters(parameters),
          m_phoneNumberParameters(phoneNumberParameters),
          m_facebookParameters(facebookParameters)
    {
    }

    const std::string& getAccountId() const { return m_accountId; }
    // Like the other reference getters, this shows later changes to the profile, and the reference
    // must not outlive it.
    const Parameters& getParameters() const { return m_parameters; }
    const Parameters& getPhoneNumberParameters() const { return m_phoneNumberParameters; }
    const Parameters& getFacebookParameters() const { return m_facebookParameters; }
    // "" when absent.
    std::string getParameter(const std::string& name) const;
    // Adds the name or overwrites its value. An empty value is stored too, though getParameter()
    // then answers as it does for an absent name.
    void setParameter(const std::string& name, const std::string& value) { m_parameters[name] = value; }
    void setPhoneNumberParameter(const std::string& name, const std::string& value)
    {
        m_phoneNumberParameters[name] = value;
    }

private:
    std::string m_accountId;
    Parameters m_parameters;
    Parameters m_phoneNumberParameters;
    Parameters m_facebookParameters;
};

} // namespace cirrel
