#pragma once

#include <string>

namespace pf {

// A random id made once per installation and kept in the registry under
// "morvane"/"installationID". Every call writes the registry back.
std::string getInstallationID();

} // namespace pf
