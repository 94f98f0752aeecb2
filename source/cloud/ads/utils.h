#pragma once

#include <string>

namespace cirrel::ads::utils {

// 1.5, 1.0 or 0.75 by the device's PPI nearest to 240, 160 or 120.
float getDisplayScale();
// A whole decimal integer (leading blanks and a sign allowed); anything else is 0.
int stringToInt(const std::string& text);
// The longest wait an ad reply may ask of a timer: an hour.
inline constexpr int MAX_DELAY_SECONDS = 3600;
// stringToInt held to at most MAX_DELAY_SECONDS; waits below 1 keep their meaning.
int delaySeconds(const std::string& text);
int roundf(float x);
bool startsWith(const std::string& text, const std::string& prefix);
std::string intToString(int n);
// Whether the URL is a web page of an http or https origin (any case).
bool isWebUrl(const std::string& url);

} // namespace cirrel::ads::utils
