#pragma once

#include "ads/Banner.h"
#include "ads/BannerListener.h"
#include "ads/Expandable.h"
#include "ads/ExpandableListener.h"
#include "ads/Interstitial.h"
#include "ads/InterstitialListener.h"
#include "cloud/ads/Timer.h"
#include "cloud/ads/View.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <map>
#include <string>

namespace cirrel::ads {

// Ads the ad service delegates to the platform ad SDK ("otherSDK"): one engine ad
// of the named kind, requested, shown and refreshed on its own interval. The
// engine ads deliver their callbacks on the game thread, so all of this view
// runs there.
class LegacyView : public View,
                   public ::ads::BannerListener,
                   public ::ads::ExpandableListener,
                   public ::ads::InterstitialListener
{
public:
    enum AdState : int32_t
    {
        IDLE = 0,
        REQUESTING = 1,
        READY = 2,
        SHOWN = 3,
    };

    explicit LegacyView(ViewListener* listener);
    ~LegacyView() override;

    static bool canHandle(const Properties& properties);

    // Applied to the engine ad when it is created.
    void setTargetingParams(const std::map<std::string, std::string>& params);

    bool load(const Properties& properties) override;
    bool show() override;
    bool hide() override;
    bool isVisible() const override { return m_state == SHOWN; }
    void reset() override;

    void onBannerRequestCompleted(::ads::Banner&, bool ok) override { setReady(ok); }
    void onExpandableRequestCompleted(::ads::Expandable&, bool ok) override { setReady(ok); }
    void onInterstitialRequestCompleted(::ads::Interstitial&, bool ok) override { setReady(ok); }
    void onBannerHidden(::ads::Banner&) override;
    void onExpandableHidden(::ads::Expandable&) override;
    void onInterstitialHidden(::ads::Interstitial&) override;
    void onExpandableWillExpand(::ads::Expandable&) override;
    void onBannerSizeChanged(::ads::Banner&, int width, int height) override;
    void onExpandableSizeChanged(::ads::Expandable&, int width, int height) override;

    AdState state() const { return m_state; }

private:
    void ensureAd(const Properties& properties);
    void setupTargeting(const std::string& json);
    void changeState(AdState state);
    void startTimer();
    void setReady(bool ok);
    void timerHandler();

    lang::Ptr<::ads::Ad> m_ad;
    int32_t m_adKind;
    AdState m_state;
    Timer m_refreshTimer;
    int32_t m_refreshInterval;
    bool m_mayRequest;
    std::map<std::string, std::string> m_targetingParams;
    bool m_expanded;
    // The typed views of m_ad, for hide and the listener registration.
    ::ads::Banner* m_banner;
    ::ads::Expandable* m_expandable;
    ::ads::Interstitial* m_interstitial;
};

} // namespace cirrel::ads
