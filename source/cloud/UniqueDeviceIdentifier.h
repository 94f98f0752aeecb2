#pragma once

#include <string>

namespace cirrel {

// The SDK's persistent device identifier.
class UniqueDeviceIdentifier
{
public:
    // SHA-1 of the platform's device id: 40 upper-case hexadecimal digits.
    static std::string getIdentifier();
};

} // namespace cirrel
