#pragma once

#include <string>

namespace pf {

// One entry of a playlist.
struct VideoPlayerPlayListItem
{
    // The video file as the Java side understands it.
    std::string path;
    // 2 for an entry made from a bare path; it plays with the Java flag true.
    int kind = 2;
};

} // namespace pf
