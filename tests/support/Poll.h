#pragma once

#include <functional>
#include <unistd.h>

namespace testsupport {

// Polls, for about ten seconds at most, until done is true: for what another thread
// finishes at its own pace. The result tells whether it did.
inline bool soon(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        usleep(25000);
    }
    return done();
}

} // namespace testsupport
