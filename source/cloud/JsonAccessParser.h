#pragma once

#include "cloud/Tokens.h"

#include <string>

namespace cirrel {

// Token replies: {"accessToken", "refreshToken", "expiresIn"}.
class JsonAccessParser
{
public:
    // Throws CloudServiceException -1 for a reply without both tokens.
    Tokens parse(const std::string& text) const;
};

} // namespace cirrel
