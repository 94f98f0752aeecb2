/*
 * Reads and extends two lists of account ids, each held as JSON text under its own key in the
 * secure storage. An addition fetches the stored text, passes it through the static append
 * function and writes the result back. The static functions work on text alone and touch no
 * storage, so they also serve lists that come from elsewhere.
 */
#include "cloud/IdentityUsers.h"

#include "cloud/SecureStorage.h"
#include "util/JSON.h"

namespace cirrel {

namespace {

const char* const kOwners = "IdentityOwnerList";
const char* const kUsers = "IdentityLoggedInUsersList";

// Null when the text is no array of strings.
bool parseList(const std::string& text, util::JSON& list)
{
    try {
        list.parse(text);
    } catch (const std::exception&) {
        return false;
    }
    if (!list.isArray())
        return false;
    // One element of another type rejects the whole list, so the callers can use getString on each
    // element without a type check.
    for (const util::JSON& element : list.getArray())
        if (!element.isString())
            return false;
    return true;
}

} // namespace

std::string IdentityUsers::getOwners() const
{
    return SecureStorage().get(kOwners);
}

std::string IdentityUsers::getLoggedInUsers() const
{
    return SecureStorage().get(kUsers);
}

bool IdentityUsers::isOwner(const std::string& accountId) const
{
    return listContainsUser(getOwners(), accountId);
}

void IdentityUsers::addOwner(const std::string& accountId)
{
    SecureStorage().set(kOwners, appendUserToList(getOwners(), accountId));
}

void IdentityUsers::addLoggedInUser(const std::string& accountId)
{
    SecureStorage().set(kUsers, appendUserToList(getLoggedInUsers(), accountId));
}

bool IdentityUsers::listContainsUser(const std::string& text, const std::string& accountId)
{
    util::JSON list;
    if (!parseList(text, list))
        return false;
    for (const util::JSON& element : list.getArray())
        if (element.getString() == accountId)
            return true;
    return false;
}

std::string IdentityUsers::appendUserToList(const std::string& text, const std::string& accountId)
{
    util::JSON list;
    // The unreadable text is dropped, not repaired: with the id "a" the result is ["a"].
    if (!parseList(text, list))
        return util::JSON(util::JSON::ArrayType{util::JSON(accountId)}).toString(false);
    // A known id gives the text back unchanged, so adding it twice keeps one entry; a new one goes
    // to the end, ["a"] and "b" giving ["a","b"].
    for (const util::JSON& element : list.getArray())
        if (element.getString() == accountId)
            return text;
    list.getArray().push_back(util::JSON(accountId));
    return list.toString(false);
}

} // namespace cirrel
