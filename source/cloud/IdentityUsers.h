#pragma once

#include <string>

namespace cirrel {

// The accounts that own this device's game state and those that ever logged in
// here, as JSON arrays of ids in the secure storage.
class IdentityUsers
{
public:
    std::string getOwners() const;
    std::string getLoggedInUsers() const;
    // False for an unreadable list.
    bool isOwner(const std::string& accountId) const;
    void addOwner(const std::string& accountId);
    void addLoggedInUser(const std::string& accountId);

    // The list with the id appended unless present; an unreadable list starts anew.
    static std::string appendUserToList(const std::string& list, const std::string& accountId);
    static bool listContainsUser(const std::string& list, const std::string& accountId);
};

} // namespace cirrel
