#pragma once

#include <string>

namespace io::detail {

// Root folders of the platform streams: "." until start-up sets them, then only
// read. Not locked: set before any stream exists.
const std::string& bundlePath();
const std::string& appdataPath();
void setBundlePath(const std::string& path);
void setAppdataPath(const std::string& path);

} // namespace io::detail
