/*
 * Connects the game's named placements with fetched ads and the views that show them. The public
 * class forwards to Impl, which keeps a record per placement. Requests run on the dispatcher
 * thread, the Ad's state event brings the outcome to adStateChanged, and there a view is made or
 * reused and then loaded. Views report through stateChanged, which tells the listener, starts
 * refreshes and carries out a show that was waiting. The listener may call show or hide from
 * inside a report, so the order of updates around it matters.
 */
#include "cloud/ads/Manager.h"

#include "cloud/Clock.h"
#include "cloud/ads/LegacyView.h"
#include "cloud/ads/ManagerImpl.h"
#include "cloud/ads/RendererView.h"
#include "cloud/ads/WebView.h"
#include "cloud/ads/utils.h"
#include "lang/log.h"
#include "pf/Launcher.h"

#include <algorithm>
#include <utility>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/Manager";

int intProperty(const Ad& ad, const char* key)
{
    return utils::stringToInt(ad.property(key));
}

// Seconds for a timer, as the reply asks, within reason.
int delayProperty(const Ad& ad, const char* key)
{
    return utils::delaySeconds(ad.property(key));
}

} // namespace

// --- Manager ------------------------------------------------------------------

Manager::Manager(Identity* identity, int screenWidth, int screenHeight)
    : m_impl(new Impl(identity, screenWidth, screenHeight))
{
}

Manager::~Manager() = default;

void Manager::addPlacement(const std::string& name, int x, int y, int width, int height)
{
    if (name.empty())
        return;
    Impl::MetaAd& record = m_impl->createMetaAd(name);
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    // The size must be in the record by now, since dispatchAdRequest copies it for the worker.
    m_impl->dispatchAdRequest(record);
}

void Manager::addPlacement(const std::string& name, Renderer* renderer)
{
    if (name.empty())
        return;
    Impl::MetaAd& record = m_impl->createMetaAd(name);
    if (renderer)
        record.renderer = renderer;
    m_impl->dispatchAdRequest(record);
}

bool Manager::show(const std::string& name)
{
    return m_impl->show(name);
}

void Manager::hide(const std::string& name)
{
    m_impl->hide(name);
}

void Manager::precache(const std::string& name)
{
    m_impl->precache(name);
}

void Manager::handleClick(const std::string& name)
{
    m_impl->handleClick(name);
}

void Manager::startSession()
{
    m_impl->startSession();
}

void Manager::setTargetingParams(const std::map<std::string, std::string>& params)
{
    if (!params.empty())
        m_impl->config.setTargetingParams(params);
}

void Manager::setListener(Listener* listener)
{
    m_impl->listener = listener;
}

// --- Impl ---------------------------------------------------------------------

Manager::Impl::Impl(Identity* identity, int screenWidth, int screenHeight)
    : dispatcher(new TaskDispatcher), listener(nullptr), config(identity, screenWidth, screenHeight), lastHiddenTime(0)
{
}

Manager::Impl::~Impl()
{
    // Queued tasks use the ads and the config: drop them and wait for the running one first.
    dispatcher = nullptr;
    stateLinks.clear();
}

Manager::Impl::MetaAd* Manager::Impl::find(const std::string& name)
{
    auto it = placements.find(name);
    return it == placements.end() ? nullptr : &it->second;
}

// Also finds a view that dropView has taken off its placement and is still hiding, so its last
// reports get a name. The pointer may then lead into leaving, which changes when dropView goes on.
const std::string* Manager::Impl::placementOf(const View* view) const
{
    for (const auto& [name, record] : placements)
        if (record.view.ptr() == view)
            return &name;
    if (view && view == leaving.view)
        return &leaving.name;
    return nullptr;
}

void Manager::Impl::dropView(const std::string& name, MetaAd& record)
{
    const lang::Ptr<View> view = std::move(record.view);
    if (!view || !(view->isVisible() || record.onScreen))
        return;
    // Off the placement before its hide: a show from the report finds no view to show.
    Leaving previous = std::exchange(leaving, Leaving{view.ptr(), name});
    try {
        view->hide();
    } catch (const std::exception& e) {
        // It leaves the placement all the same, and is reported hidden below.
        lang::log::log(TAG, __FILE__, "dropView", __LINE__, 1, "Hiding the dropped view failed: %s", e.what());
    }
    leaving = std::move(previous);
    // Still set only when the view reported no hide, since stateChanged clears it; this way the
    // listener hears HIDDEN once.
    if (record.onScreen) {
        record.onScreen = false;
        lastHiddenTime = Clock::millis();
        if (listener)
            listener->onStateChanged(name, Manager::HIDDEN);
    }
}

Manager::Impl::MetaAd& Manager::Impl::createMetaAd(const std::string& name)
{
    MetaAd& record = placements[name];
    record.ad = new Ad(name, config);
    stateLinks.push_back(lang::event::listen(record.ad->stateEvent(), [this](const std::string& placement, Ad::State s) {
        adStateChanged(placement, s);
    }));
    record.refreshTimer.setHandler([this, name] {
        // refreshDue stays set until an ad loads, so a refresh that falls due while the view is
        // visible is made up for when it hides.
        if (MetaAd* r = find(name)) {
            r->refreshDue = true;
            attemptFetch(name);
        }
    });
    return record;
}

void Manager::Impl::dispatchAdRequest(MetaAd& record)
{
    lang::Ptr<Ad> ad = record.ad;
    const int width = record.width;
    const int height = record.height;
    // The task owns a reference to the ad and copies of the size, so the worker never reads the
    // record, which belongs to the game thread.
    dispatcher->enqueue([ad, width, height] { ad->fetch(width, height); });
}

void Manager::Impl::adStateChanged(const std::string& placement, Ad::State state)
{
    MetaAd* record = find(placement);
    if (!record)
        return;
    if (state == Ad::FAILED) {
        adFailed(placement, *record);
    } else if (state == Ad::LOADED) {
        const std::map<std::string, std::string> p = record->ad->properties();
        lang::Ptr<View> view = record->view;
        if (!view || !view->canHandle(p)) {
            // The new view is made before the old one is dropped: if none can be made, the old
            // view stays.
            view = createView(placement, *record);
            if (!view)
                return;
            dropView(placement, *record);
        }
        // Set before load, because a view may report READY from inside it, and stateChanged finds
        // the placement by its view.
        record->view = view;
        // A new ad begins a new refresh cycle, which starts once it has been seen and hidden.
        record->wasHidden = false;
        record->refreshDue = false;
        bool loaded = false;
        try {
            loaded = view->load(p);
        } catch (const std::exception& e) {
            lang::log::log(TAG, __FILE__, "adStateChanged", __LINE__, 1, "Loading the ad of %s failed: %s",
                           placement.c_str(), e.what());
        }
        if (!loaded)
            adFailed(placement, *record);
    }
}

void Manager::Impl::adFailed(const std::string& placement, MetaAd& record)
{
    const std::map<std::string, std::string> p = record.ad->properties();
    const auto it = p.find("nextAvailableSeconds");
    const int retry = it == p.end() ? 120 : utils::delaySeconds(it->second);
    // With the view gone, attemptFetch has nothing to wait for, so the retry requests as soon as
    // the timer fires. Without nextAvailableSeconds that is after 120 seconds; a delay of zero
    // means no retry.
    dropView(placement, record);
    if (retry > 0)
        record.refreshTimer.start(retry);
}

lang::Ptr<View> Manager::Impl::createView(const std::string& name, MetaAd& record)
{
    const std::map<std::string, std::string> p = record.ad->properties();
    if (record.renderer && RendererView::canHandle(p))
        return new RendererView(this, record.renderer, name);
    if (WebView::canHandle(p)) {
        int x = record.x;
        int y = record.y;
        int width = record.width;
        int height = record.height;
        // Without a full size the ad goes to the right edge at y 0, in the reply's size times the
        // display scale: 320 by 50 at scale 2 becomes 640 by 100, and on a screen 1024 wide x is
        // 384.
        if (width == 0 || height == 0) {
            const float scale = utils::getDisplayScale();
            width = utils::roundf(static_cast<float>(p.count("width") ? utils::stringToInt(p.at("width")) : record.width) *
                                  scale);
            height = utils::roundf(
                static_cast<float>(p.count("height") ? utils::stringToInt(p.at("height")) : record.height) * scale);
            // Held to the screen: the reply may give any number.
            width = std::clamp(width, 0, std::max(0, config.screenWidth()));
            height = std::clamp(height, 0, std::max(0, config.screenHeight()));
            if (width != 0 && height != 0) {
                x = config.screenWidth() - width;
                y = 0;
            }
        }
        if (width != 0 && height != 0)
            return new WebView(this, x, y, width, height);
    } else if (LegacyView::canHandle(p)) {
        lang::Ptr<LegacyView> view(new LegacyView(this));
        // This has to precede the first load, since the view passes the parameters on only when it
        // creates its engine ad.
        view->setTargetingParams(config.targetingParams());
        return view;
    }
    lang::log::log(TAG, __FILE__, "createView", __LINE__, 1, "Failed to create view for %s", name.c_str());
    return nullptr;
}

bool Manager::Impl::canShow(const std::string&, MetaAd& record)
{
    if (!record.view)
        return false;
    // A placement holds the screen while it is visible or in its display cycle, and only a higher
    // priority displaces it: 5 hides a 3 but not another 5. The loop meets the placement itself
    // too, so one that already holds the screen is refused. The first holder found decides.
    const int mine = intProperty(*record.ad, "priority");
    for (auto& [otherName, other] : placements) {
        // A placement whose view was dropped counts as hidden.
        if (!other.view || !(other.view->isVisible() || other.displayTimer.isActive()))
            continue;
        if (intProperty(*other.ad, "priority") >= mine)
            return false;
        if (!hideView(otherName, other))
            return false;
        // hideView asked the view, which may refuse. hide also stops the display cycle and a
        // waiting show, which could otherwise bring the ad back.
        hide(otherName);
        return true;
    }
    return true;
}

bool Manager::Impl::hideView(const std::string& name, MetaAd& record)
{
    const lang::Ptr<View> view = record.view;
    try {
        return view->hide();
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "hideView", __LINE__, 1, "Hiding the view of %s failed: %s", name.c_str(),
                       e.what());
    }
    // After a throw the view's own state decides. If it has left the screen without reporting, the
    // report is made here, so that the listener and the refresh don't miss it.
    if (view->isVisible())
        return false;
    if (record.view == view && record.onScreen)
        stateChanged(view.ptr(), Manager::HIDDEN);
    return true;
}

// Empty when the view threw, as opposed to false when it refused: the display timer tries again
// after the first, while show counts both as not shown.
std::optional<bool> Manager::Impl::showView(const std::string& name, View& view)
{
    try {
        return view.show();
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "showView", __LINE__, 1, "Showing the view of %s failed: %s", name.c_str(),
                       e.what());
    }
    return std::nullopt;
}

// True when the banner must wait, so the caller doesn't show it now. For a banner with a display
// time the timer runs in either case, and its handler alternates between showing and hiding.
bool Manager::Impl::scheduleDisplayTimer(const std::string& name, MetaAd& record)
{
    const int display = delayProperty(*record.ad, "adDisplaySeconds");
    if (record.ad->property("adType") != "banner" || display < 1)
        return false;
    const int interval = delayProperty(*record.ad, "adDisplayIntervalSeconds");
    record.displayTimer.setHandler([this, name, display, interval] {
        MetaAd* r = find(name);
        // Without a view the cycle stops.
        if (!r || !r->view)
            return;
        // The next step is set before the view reports: a hide or show from the
        // listener then has the last word over the cycle.
        const lang::Ptr<View> view = r->view;
        if (view->isVisible()) {
            // Without an interval no next step is set, so the banner is hidden once and the cycle
            // ends.
            if (interval > 0)
                r->displayTimer.start(interval);
            hideView(name, *r);
        } else {
            r->displayTimer.start(display);
            // A show that failed is tried again at the next step; one refused ends the cycle.
            if (!showView(name, *view).value_or(true))
                r->displayTimer.cancel();
        }
    });
    // A clock that went back counts as no time gone: the wait never passes the interval.
    const int64_t elapsed = std::max<int64_t>(0, (Clock::millis() - lastHiddenTime) / 1000);
    // lastHiddenTime is shared by the placements and is 0 until something was hidden, so an ad
    // hidden elsewhere delays this banner too. With an interval of 30 and 12 seconds gone, the
    // timer is set to 18.
    if (lastHiddenTime > 0 && interval - elapsed > 0) {
        record.displayTimer.start(static_cast<int>(interval - elapsed));
        return true;
    }
    record.displayTimer.start(display);
    return false;
}

bool Manager::Impl::show(const std::string& name)
{
    MetaAd* record = find(name);
    if (!record)
        return false;
    if (!canShow(name, *record)) {
        // Remembered when there is no view yet, for stateChanged to carry out at READY, or when
        // the cycle is already running. Otherwise a show refused for its priority is forgotten.
        record->showRequested = !record->view || record->displayTimer.isActive();
        return false;
    }
    // A show wanted earlier (before the ad arrived) is honoured here too.
    bool result = false;
    if (!scheduleDisplayTimer(name, *record))
        result = showView(name, *record->view).value_or(false);
    record->showRequested = record->displayTimer.isActive();
    return result;
}

void Manager::Impl::hide(const std::string& name)
{
    MetaAd* record = find(name);
    if (!record)
        return;
    if (record->view)
        hideView(name, *record);
    // Done even when the view refused to hide, so the cycle doesn't show it again later.
    record->displayTimer.cancel();
    record->showRequested = false;
}

void Manager::Impl::precache(const std::string& name)
{
    MetaAd* record = find(name);
    if (record && record->view && !record->view->isVisible())
        record->view->load(record->ad->properties());
}

void Manager::Impl::handleClick(const std::string& name)
{
    MetaAd* record = find(name);
    if (!record) {
        lang::log::log(TAG, __FILE__, "handleClick", __LINE__, 1, "handleClick() called for an unknown placement");
        return;
    }
    if (!record->renderer) {
        lang::log::log(TAG, __FILE__, "handleClick", __LINE__, 1, "handleClick() called for a placement w/o a renderer");
        return;
    }
    const std::string link = record->ad->property("link");
    if (link.empty())
        return;
    // The link comes with the ad, so other schemes are kept from the launcher, and no click is
    // sent for them.
    if (!utils::isWebUrl(link)) {
        lang::log::log(TAG, __FILE__, "handleClick", __LINE__, 2, "Refused to open a link that is not http or https: %s",
                       link.c_str());
        return;
    }
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher);
    launcher->openURL(link);
    lang::Ptr<Ad> ad = record->ad;
    dispatcher->enqueue([ad] { ad->sendClick(""); });
}

void Manager::Impl::startSession()
{
    config.startSession();
    for (auto& [name, record] : placements)
        if (!record.view) {
            // A retry still pending would request the same ad a second time.
            record.refreshTimer.cancel();
            dispatchAdRequest(record);
        }
}

void Manager::Impl::attemptFetch(const std::string& name)
{
    MetaAd* record = find(name);
    if (!record || !record->refreshDue)
        return;
    // With a view, a fetch needs both: the refresh is due, and the ad was seen and is hidden
    // again. The timer and stateChanged both call here, so whichever comes last starts it. Without
    // a view the due refresh is enough.
    if (record->view) {
        if (record->view->isVisible() || !record->wasHidden)
            return;
        record->view->reset();
    }
    dispatchAdRequest(*record);
}

void Manager::Impl::stateChanged(View* view, Manager::AdState state)
{
    const std::string* found = placementOf(view);
    if (!found)
        return;
    // Copied, because found may point into leaving, which a drop during the listener's call can
    // change.
    const std::string name = *found;
    MetaAd* record = find(name);
    // A view on its way out: what it reports is the listener's only.
    const bool current = record->view.ptr() == view;
    // Before the listener hears it: a show or hide from there reports in its turn.
    bool seen = false;
    if (state == Manager::SHOWN || state == Manager::EXPANDED) {
        record->onScreen = record->onScreen || current;
    } else if (state == Manager::HIDDEN) {
        seen = record->onScreen;
        record->onScreen = false;
        lastHiddenTime = Clock::millis();
    }
    if (listener)
        listener->onStateChanged(name, state);
    if (!current)
        return;
    // A view hidden before it was ever on the screen has not been seen.
    if (state == Manager::HIDDEN && seen) {
        // Only the first hide of an ad starts the refresh timer; showing and hiding it again
        // doesn't push the refresh back.
        if (!record->wasHidden) {
            record->wasHidden = true;
            const int refresh = delayProperty(*record->ad, "nextAvailableSeconds");
            if (refresh >= 1)
                record->refreshTimer.start(refresh);
        }
        attemptFetch(name);
    } else if (state == Manager::READY) {
        if (record->showRequested && record->ad->state() == Ad::LOADED)
            show(name);
    }
}

void Manager::Impl::sizeChanged(View* view, int width, int height)
{
    const std::string* name = placementOf(view);
    if (listener && name)
        listener->onSizeChanged(*name, width, height);
}

void Manager::Impl::linkClicked(View* view, const std::string& linkId)
{
    const std::string* name = placementOf(view);
    if (!name)
        return;
    // The task's reference keeps the ad alive until the click is sent, even if the placement gets
    // a new one.
    lang::Ptr<Ad> ad = placements[*name].ad;
    dispatcher->enqueue([ad, linkId] { ad->sendClick(linkId); });
}

void Manager::Impl::adDisplayed(View* view, const std::string& adId)
{
    const std::string* name = placementOf(view);
    if (!name)
        return;
    lang::Ptr<Ad> ad = placements[*name].ad;
    dispatcher->enqueue([ad, adId] { ad->sendImpression(adId); });
}

bool Manager::Impl::actionInvoked(View* view, const std::string& action)
{
    const std::string* name = placementOf(view);
    // With no listener, or for a view that belongs to no placement, the answer is false and the
    // action is left to the view.
    return listener && name ? listener->onActionInvoked(*name, action) : false;
}

} // namespace cirrel::ads
