#pragma once

#include "cloud/CloudServiceException.h"

namespace cirrel {

// A login is already running.
class CloudServiceLoginInProgressException : public CloudServiceException
{
public:
    using CloudServiceException::CloudServiceException;
};

} // namespace cirrel
