#pragma once

namespace ads {

class Interstitial;

// Empty defaults: a listener overrides what it needs.
class InterstitialListener
{
public:
    virtual void onInterstitialHidden(Interstitial&) {}
    virtual void onInterstitialRequestCompleted(Interstitial&, bool /*success*/) {}

protected:
    ~InterstitialListener() = default;
};

} // namespace ads
