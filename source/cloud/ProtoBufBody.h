/*
 * Lets already serialised bytes go out as a request body, together with the one header line that
 * names their content type.
 */
#pragma once

#include "cloud/Body.h"

namespace cirrel {

// Serialised protocol-buffer bytes.
class ProtoBufBody : public Body
{
public:
    explicit ProtoBufBody(const std::string& bytes) : m_bytes(bytes) {}
    std::set<std::string> getHeaders() const override { return {"Content-Type: application/protobuf"}; }
    std::string getBody() const override { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace cirrel
