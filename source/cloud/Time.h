#pragma once

#include <string>

namespace cirrel {

class Identity;

// The cloud's clock, asked on an identity's behalf.
class Time
{
public:
    // The identity is not owned.
    explicit Time(Identity* identity) : m_identity(identity) {}

    // Seconds since 1970 by the server, or -1 when the reply holds no such time.
    // Throws CloudServiceException, and the JSON layer's errors for a reply without a
    // numeric "time".
    int get();
    // The reply's "time"; -1 for text that is not JSON and for a time that is not a
    // whole number of seconds from 1 to INT32_MAX.
    int parseReply(const std::string& reply);

private:
    Identity* m_identity;
};

} // namespace cirrel
