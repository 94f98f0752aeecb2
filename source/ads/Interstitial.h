#pragma once

#include "ads/Ad.h"
#include "ads/AdDispatcher.h"
#include "ads/InterstitialListener.h"
#include "lang/Ptr.h"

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
class Interstitial : public Ad
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Interstitial(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Interstitial() override;

    void show() override;
    void request() override;
    // An empty map sends nothing.
    void setTargetingParams(const std::map<std::string, std::string>& params) override;
    std::string publisherId() const override;
    std::string zoneId() const override;
    std::string position() const override;

    void addListener(InterstitialListener* listener);
    void removeListener(InterstitialListener* listener);
    // The same as addListener: other listeners stay.
    void setListener(InterstitialListener* listener);

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace ads
