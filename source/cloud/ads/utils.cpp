/*
 * Stateless helpers that parse and round numbers, pick a display scale from the screen's density
 * and test strings; unusable numbers become 0 and oversized ones are clamped.
 */
#include "cloud/ads/utils.h"

#include "pf/DeviceInfo.h"
#include "pf/WebViewLuaListener.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace cirrel::ads::utils {

float getDisplayScale()
{
    const int ppi = pf::DeviceInfo().getPPI();
    const int d120 = std::abs(ppi - 120);
    const int d160 = std::abs(ppi - 160);
    const int d240 = std::abs(ppi - 240);
    if (d240 < d120)
        return 1.5f;
    if (d160 < d120)
        return 1.0f;
    return 0.75f;
}

int stringToInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // No digits, or anything left after them, rejects the whole text: "12px" gives 0, not 12.
    if (end == begin || *end != 0)
        return 0;
    // Out of int's range saturates instead of wrapping.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int delaySeconds(const std::string& text)
{
    return std::min(stringToInt(text), MAX_DELAY_SECONDS);
}

int roundf(float x)
{
    // Halves go up: 2.5 gives 3 and -2.5 gives -2.
    const float r = std::floor(x + 0.5f);
    // Only NaN differs from itself; casting it to int would be undefined.
    if (!(r == r))
        return 0;
    // As a float this literal is 2^31, one past INT_MAX, so equality must saturate too.
    if (r >= 2147483647.f)
        return INT_MAX;
    if (r <= -2147483648.f)
        return INT_MIN;
    return static_cast<int>(r);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string intToString(int n)
{
    return std::to_string(n);
}

bool isWebUrl(const std::string& url)
{
    return pf::WebViewLuaListener::isWebUrl(url);
}

} // namespace cirrel::ads::utils
