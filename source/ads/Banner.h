#pragma once

#include "ads/Ad.h"
#include "ads/AdDispatcher.h"
#include "ads/BannerListener.h"
#include "lang/Ptr.h"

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
class Banner : public Ad
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Banner(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Banner() override;

    void show() override;
    void request() override;
    // An empty map sends nothing.
    void setTargetingParams(const std::map<std::string, std::string>& params) override;
    std::string publisherId() const override;
    std::string zoneId() const override;
    std::string position() const override;
    void hide();
    void addListener(BannerListener* listener);
    void removeListener(BannerListener* listener);
    // The same as addListener: other listeners stay.
    void setListener(BannerListener* listener);

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace ads
