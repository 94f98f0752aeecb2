#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cirrel {
class Identity;
}

namespace channel {

// What the controller shares with its screen, page, logger and request builder;
// the controller owns and fills it, the others read it through a const pointer.
struct ChannelConfig
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t loadingTimeout = 60;
    std::string paramP;
    std::string paramA;
    // Empty: the device's preferred language.
    std::string locale;
    std::vector<std::string> watchedVideos;
    // Not owned; may be null.
    cirrel::Identity* identity = nullptr;
    std::string assetFolder;
    std::string videoPlayerImageFolder = "data/images/videoplayer";
    std::string entryPoint;
    // Handed to the page once, cleared after every load result.
    std::string opening;
};

} // namespace channel
