#pragma once

#include "util/JSON.h"

#include <string>

namespace jsontest {

// The value of a JSON text; a text that does not parse throws.
inline util::JSON parsed(const std::string& text)
{
    util::JSON j;
    j.parse(text);
    return j;
}

} // namespace jsontest
