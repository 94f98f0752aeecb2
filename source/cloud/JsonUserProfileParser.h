#pragma once

#include "cloud/UserProfile.h"
#include "util/JSON.h"

#include <string>

namespace cirrel {

// The profile's JSON form as the identity service reads and writes it.
class JsonUserProfileParser
{
public:
    // Throws CloudServiceException -1 for text that is not JSON.
    UserProfile parse(const std::string& text) const;
    // Only what the user may change: "personal" (null when empty) and, with a
    // phone number, "phoneNumber".
    util::JSON create(const UserProfile& profile) const;
};

} // namespace cirrel
