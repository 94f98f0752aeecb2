/*
 * Extends the inner body's header lines with an id, a time and a hash over both and the SDK's
 * constant; the body text is not hashed.
 */
#include "cloud/SecureBody.h"

#include "cloud/Clock.h"
#include "cloud/Cloud.h"
#include "lang/Ptr.h"
#include "pf/UUID.h"
#include "util/SHA1.h"

namespace cirrel {

std::set<std::string> SecureBody::getHeaders() const
{
    std::set<std::string> headers = m_inner->getHeaders();
    lang::Ptr<pf::UUID> uuid(new pf::UUID);
    // Id and time are each taken once, as the hash must cover the very texts sent beside it.
    const std::string id = uuid->generateUUID();
    const std::string ts = std::to_string(static_cast<long long>(Clock::seconds()));
    headers.insert("X-Request-Id: " + id);
    headers.insert("X-Request-Timestamp: " + ts);
    headers.insert("X-Request-Hash: " + util::SHA1::hash(id + "&" + ts + "&" + Cloud::requestHashKey()));
    return headers;
}

} // namespace cirrel
