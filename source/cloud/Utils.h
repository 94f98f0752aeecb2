#pragma once

#include <cstdint>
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

    static std::string boolean_to_string(bool value);
    // language unless empty, else the platform's first preferred language, else "en_EN".
    static std::string getPreferredLanguage(const std::string& language);
    static std::string uint64_to_string(uint64_t value);
    static std::string int64_to_string(int64_t value);
    // A name a page script can take as a property: letters, digits and "_", no digit first.
    static bool isIdentifier(const std::string& name);
    // text as a single-quoted JavaScript string literal, quotes included.
    static std::string javaScriptQuoted(const std::string& text);
    // The local standard-time offset from UTC in seconds, now (Clock::seconds),
    // as decimal text: a summer-time hour is taken off.
    static std::string getOffsetFromUTC();
};

} // namespace cirrel
