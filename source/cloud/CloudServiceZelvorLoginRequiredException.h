#pragma once

#include "cloud/CloudServiceException.h"

namespace cirrel {

// The user identity cannot log in without the user.
class CloudServiceZelvorLoginRequiredException : public CloudServiceException
{
public:
    using CloudServiceException::CloudServiceException;
};

} // namespace cirrel
