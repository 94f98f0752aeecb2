#pragma once
#include <cstddef>

// The io test binary replaces the global operator new to remember its largest
// request, so a test can show that a size read from a file was not allocated.
namespace testio {
void resetLargestAllocation();
size_t largestAllocation();
} // namespace testio
