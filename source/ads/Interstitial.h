#pragma once

#include "ads/AdDispatcher.h"
#include "ads/InterstitialListener.h"
#include "ads/PlatformAd.h"

#include <string>

namespace ads {

class Interstitial;

class InterstitialCallbackDispatcher : public detail::Dispatcher<Interstitial, InterstitialListener>
{
public:
    // Each listener first, then the "BurstlyAdRequested" event.
    void onInterstitialAdRequestCompleted(unsigned char success, const std::string& network);
};

// The platform SDK's interstitial ad, through its Java wrapper.
class Interstitial : public detail::PlatformAd<InterstitialListener, InterstitialCallbackDispatcher>
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Interstitial(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Interstitial() override;
};

} // namespace ads
