#pragma once

#include "cloud/Body.h"

namespace cirrel {

// Adds the request-hash lines (a fresh request id, the time and their hash with
// the SDK's request-hash constant) to the inner body's. The inner body must
// outlive this one.
class SecureBody : public Body
{
public:
    explicit SecureBody(const Body& inner) : m_inner(&inner) {}
    std::set<std::string> getHeaders() const override;
    std::string getBody() const override { return m_inner->getBody(); }

private:
    const Body* m_inner;
};

} // namespace cirrel
