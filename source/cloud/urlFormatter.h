#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cirrel {

// url unchanged without pairs, else url + "?" + the encoded pairs; the url itself
// is neither encoded nor inspected.
std::string urlFormatter(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace cirrel
