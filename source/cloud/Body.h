#pragma once

#include <set>
#include <string>

namespace cirrel {

// A piece of a request: body text and the header lines that go with it.
class Body
{
public:
    virtual ~Body() = default;
    virtual std::set<std::string> getHeaders() const = 0;
    virtual std::string getBody() const = 0;
};

} // namespace cirrel
