#pragma once

#include <string>
#include <utility>

namespace cirrel {

// Text helpers shared by the SDK.
class Utils
{
public:
    // Percent-encodes every byte outside letters, digits and "-_.~", as %XX in upper case.
    static std::string URLEncode(const std::string& text);
    // text, "&" unless text is empty, then name=value, both encoded.
    static std::string urlEncodePairs(std::string text, std::pair<std::string, std::string> pair);
};

} // namespace cirrel
