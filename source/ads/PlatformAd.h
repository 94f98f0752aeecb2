#pragma once

#include "ads/Ad.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace ads::detail {

template <class D>
class AdImpl;

// What the banner, expandable and interstitial wrappers share: the Ad operations and
// the listener set, over the implementation that holds the Java object.
template <class Listener, class Dispatcher>
class PlatformAd : public Ad
{
public:
    void show() override;
    void request() override;
    // An empty map sends nothing.
    void setTargetingParams(const std::map<std::string, std::string>& params) override;
    std::string publisherId() const override;
    std::string zoneId() const override;
    std::string position() const override;

    // Each listener once; null is logged and ignored.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    // The same as addListener: other listeners stay.
    void setListener(Listener* listener);

protected:
    PlatformAd() = default;
    ~PlatformAd() override;

    lang::Ptr<AdImpl<Dispatcher>> m_impl;
};

} // namespace ads::detail
