/*
 * Says whether ads work here, switches the SDK's logging through a static Java call, and turns
 * targeting parameters into one line of text.
 */
#include "ads/Ad.h"

#include "lang/CLocaleScope.h"
#include "pf/StaticCall.h"

#include <cstdlib>

namespace ads {

bool isSupported()
{
    return true;
}

void setSdkLoggingEnabled(bool enabled)
{
    pf::detail::callStatic<void>("com/zelvor/morvane/AdsUtils", "enableLog", "(Z)V", enabled);
}

namespace {

bool isNumber(const std::string& value)
{
    // The decimal separator that strtod accepts depends on the locale.
    const lang::CLocaleScope c;
    const char* begin = value.c_str();
    char* end = nullptr;
    std::strtod(begin, &end);
    // "1.5" is a number; "" fails the first test and "12px" the second, as text is left over.
    return end != begin && *end == 0;
}

} // namespace

std::string formatTargetingParams(const std::map<std::string, std::string>& params)
{
    std::string text;
    // {"age": "25", "sex": "m"} gives age=25,sex='m'.
    for (const auto& [key, value] : params) {
        if (!text.empty())
            text += ',';
        text += key;
        text += '=';
        if (isNumber(value)) {
            text += value;
        } else {
            text += '\'';
            text += value;
            text += '\'';
        }
    }
    return text;
}

} // namespace ads
