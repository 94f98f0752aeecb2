#pragma once

#include "cloud/ads/Ad.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/TaskDispatcher.h"
#include "cloud/ads/Timer.h"
#include "cloud/ads/View.h"
#include "cloud/ads/ViewListener.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cirrel::ads {

class Manager::Impl : public lang::Object, public ViewListener
{
public:
    struct MetaAd
    {
        lang::Ptr<Ad> ad;
        lang::Ptr<View> view;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        Renderer* renderer = nullptr;
        bool wasHidden = false;
        bool refreshDue = false;
        Timer refreshTimer;
        Timer displayTimer;
        bool showRequested = false;
        // The view reported SHOWN or EXPANDED, and no HIDDEN since: only such a hide
        // makes the ad seen.
        bool onScreen = false;
    };

    Impl(Identity* identity, int screenWidth, int screenHeight);
    ~Impl() override;

    MetaAd& createMetaAd(const std::string& name);
    void dispatchAdRequest(MetaAd& record);
    bool show(const std::string& name);
    void hide(const std::string& name);
    void precache(const std::string& name);
    void handleClick(const std::string& name);
    void startSession();
    void attemptFetch(const std::string& name);

    void stateChanged(View* view, Manager::AdState state) override;
    void sizeChanged(View* view, int width, int height) override;
    void linkClicked(View* view, const std::string& linkId) override;
    void adDisplayed(View* view, const std::string& adId) override;
    bool actionInvoked(View* view, const std::string& action) override;

    lang::Ptr<TaskDispatcher> dispatcher;
    std::map<std::string, MetaAd> placements;
    std::vector<lang::Ptr<lang::event::Link>> stateLinks;
    Manager::Listener* listener;
    Config config;
    int64_t lastHiddenTime;

private:
    void adStateChanged(const std::string& placement, Ad::State state);
    // The ad of the placement failed, at its request or at its view's load: the view
    // goes, and the placement asks again after the ad's delay.
    void adFailed(const std::string& placement, MetaAd& record);
    lang::Ptr<View> createView(const std::string& name, MetaAd& record);
    // Takes the view off its placement. One on the screen is hidden first, and the
    // listener hears HIDDEN for it even when the view reports its hide later or never,
    // or its hide fails (logged).
    void dropView(const std::string& name, MetaAd& record);
    bool canShow(const std::string& name, MetaAd& record);
    // The view's hide and show, which timers and reports call too: a platform call
    // that fails is logged, never thrown into the frame. The hide's result is whether
    // the view is hidden; a view that left the screen before its platform hide failed
    // is reported HIDDEN here. The show's is whether the view showed, nullopt when its
    // platform call failed.
    bool hideView(const std::string& name, MetaAd& record);
    std::optional<bool> showView(const std::string& name, View& view);
    bool scheduleDisplayTimer(const std::string& name, MetaAd& record);
    MetaAd* find(const std::string& name);
    // The placement of the view, or null; a view being dropped still has its own.
    const std::string* placementOf(const View* view) const;

    struct Leaving
    {
        const View* view = nullptr;
        std::string name;
    };
    Leaving leaving;
};

} // namespace cirrel::ads
