#pragma once

#include "ads/AdDispatcher.h"
#include "ads/BannerListener.h"
#include "ads/PlatformAd.h"

#include <string>

namespace ads {

class Banner;

class BannerCallbackDispatcher : public detail::Dispatcher<Banner, BannerListener>
{
public:
    // Each listener first, then the "BurstlyAdRequested" event.
    void onBannerAdRequestCompleted(unsigned char success, const std::string& network);
};

// The platform SDK's banner ad, through its Java wrapper.
class Banner : public detail::PlatformAd<BannerListener, BannerCallbackDispatcher>
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Banner(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Banner() override;

    void hide();
};

} // namespace ads
