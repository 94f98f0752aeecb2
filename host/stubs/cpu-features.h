#pragma once

// Stand-in for the NDK's CPU-features library.
extern "C" int android_getCpuCount(void);
