#pragma once

#include <string>

namespace io::detail {

// Root folders of the platform streams: "." until start-up sets them, then only
// read. Not locked: set before any stream exists.
const std::string& bundlePath();
const std::string& appdataPath();
void setBundlePath(const std::string& path);
void setAppdataPath(const std::string& path);
// True for a name that, joined below a root folder as the streams join it (one
// leading '/' dropped), stays below it. Names from outside reach the streams.
bool isInsideRoot(const std::string& name);

} // namespace io::detail
