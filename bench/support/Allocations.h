#pragma once

// Heap allocation counters for the benchmarks. The counting replacements of the
// allocation functions live in their own unit, so the compiler cannot pair an
// inlined new with an inlined delete.

// Calls of operator new so far.
long newCount();
// Every heap allocation so far: operator new and the C library's malloc family
// (mpg123 and Lua allocate through malloc).
long allocationCount();
