#pragma once

// One JVM per fuzz target whose path calls into the platform layer (the device
// id, the launcher, the web and ad views), with the stand-in classes of the test
// binaries. libFuzzer needs -handle_segv=0 beside it: the VM takes SIGSEGV itself.
#include <string>
#include <vector>

namespace fuzzjvm {

// Once per process: the VM, the application object and the web view's natives.
void start();
// The programs the launcher stand-in reports as installed.
void setInstalled(const std::vector<std::string>& programs);
// Empties the stand-ins' journals, which otherwise grow with every input.
void dropJournals();

} // namespace fuzzjvm
