#pragma once

#include "cloud/ads/Manager.h"

#include <functional>
#include <memory>
#include <string>

namespace cirrel {
class Identity;
}

namespace channel {

// What the channel screen uses of the ad manager for its interstitial between videos.
class ChannelInterstitial
{
public:
    virtual ~ChannelInterstitial() = default;
    virtual void setListener(cirrel::ads::Manager::Listener* listener) = 0;
    virtual void addPlacement(const std::string& placement) = 0;
    virtual void precache(const std::string& placement) = 0;
    // True when the ad is on screen; its HIDDEN report follows when it closes.
    virtual bool show(const std::string& placement) = 0;
};

// Makes the screen's ad manager for an identity and the page size; an empty
// factory means no interstitials.
using InterstitialFactory =
    std::function<std::unique_ptr<ChannelInterstitial>(cirrel::Identity* identity, int width, int height)>;
// Over cirrel::ads::Manager; the one in use until another is set.
InterstitialFactory defaultInterstitialFactory();
void setInterstitialFactory(InterstitialFactory factory);
const InterstitialFactory& interstitialFactory();

} // namespace channel
