// main() of a test binary with one JVM and one headless GL context; such binaries
// list this file among their sources.

#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

// The VM handles SIGSEGV itself; the VM and Mesa keep memory they never free.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    testjvm::start();
    testgl::start();
    const int result = RUN_ALL_TESTS();
    testgl::stop();
    testjvm::stop();
    return result;
}
