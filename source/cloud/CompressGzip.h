#pragma once

#include "cloud/Body.h"

namespace cirrel {

// Announces that the inner body's bytes are gzip data already; compresses
// nothing. The inner body must outlive this one.
class CompressGzip : public Body
{
public:
    explicit CompressGzip(const Body& inner) : m_inner(&inner) {}
    std::set<std::string> getHeaders() const override;
    std::string getBody() const override { return m_inner->getBody(); }

private:
    const Body* m_inner;
};

} // namespace cirrel
