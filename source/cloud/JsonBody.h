/*
 * Offers a JSON value as the body of an HTTP request; the value is kept as JSON and becomes text
 * at each getBody call.
 */
#pragma once

#include "cloud/Body.h"
#include "util/JSON.h"

namespace cirrel {

// A JSON value as compact text.
class JsonBody : public Body
{
public:
    explicit JsonBody(const util::JSON& value) : m_value(value) {}
    std::set<std::string> getHeaders() const override { return {"Content-type: application/json"}; }
    std::string getBody() const override { return m_value.toString(false); }

private:
    util::JSON m_value;
};

} // namespace cirrel
