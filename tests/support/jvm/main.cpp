#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

// The VM handles SIGSEGV itself (null checks, safepoints) and keeps memory that
// it never frees; this applies when the binary runs outside CTest too.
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
    const int result = RUN_ALL_TESTS();
    testjvm::stop();
    return result;
}
