/*
 * Drives one ad of the platform SDK through IDLE, REQUESTING, READY and SHOWN. load creates the ad
 * once and requests it, the completion callback makes it READY, show puts it on the screen, and
 * the hidden callback returns it to IDLE. changeState is the gate: it silently drops a move that
 * doesn't fit the current state, so callers look at m_state afterwards. Back in IDLE, m_mayRequest
 * holds off the next request until the refresh interval has passed.
 */
#include "cloud/ads/LegacyView.h"

#include "cloud/ads/ViewListener.h"
#include "cloud/ads/utils.h"
#include "lang/log.h"
#include "util/JSON.h"

#include <exception>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/LegacyView";

std::string property(const View::Properties& p, const char* key)
{
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

} // namespace

LegacyView::LegacyView(ViewListener* listener)
    : View(listener, &LegacyView::canHandle), m_adKind(0), m_state(IDLE), m_refreshTimer([this] { timerHandler(); }),
      m_refreshInterval(0), m_mayRequest(true), m_expanded(false), m_banner(nullptr), m_expandable(nullptr),
      m_interstitial(nullptr)
{
    ::ads::setSdkLoggingEnabled(false);
}

LegacyView::~LegacyView()
{
    m_refreshTimer.cancel();
    if (m_banner)
        m_banner->removeListener(this);
    if (m_expandable)
        m_expandable->removeListener(this);
    if (m_interstitial)
        m_interstitial->removeListener(this);
}

bool LegacyView::canHandle(const Properties& p)
{
    auto it = p.find("type");
    return it != p.end() && it->second == "otherSDK";
}

void LegacyView::setTargetingParams(const std::map<std::string, std::string>& params)
{
    if (&params != &m_targetingParams)
        m_targetingParams = params;
}

bool LegacyView::load(const Properties& p)
{
    ensureAd(p);
    if (!m_ad)
        return true;
    // A READY ad is announced again instead of requested. In REQUESTING or SHOWN changeState
    // ignores the move, so a repeated load sends no second request.
    if (m_state == READY)
        setReady(true);
    else
        changeState(REQUESTING);
    return true;
}

bool LegacyView::show()
{
    if (!m_ad)
        return false;
    changeState(SHOWN);
    // False when the ad wasn't READY, and also when it was hidden again during the report. An ad
    // already SHOWN gives true without a second show.
    return m_state == SHOWN;
}

// m_state isn't changed here: it leaves SHOWN when the engine ad calls its hidden callback.
bool LegacyView::hide()
{
    if (m_banner) {
        m_banner->hide();
        return !m_expanded;
    }
    if (m_expandable) {
        // An expanded ad stays up, and the false makes Manager refuse the placement that wanted
        // its place.
        if (m_expanded)
            return false;
        m_expandable->hide();
    }
    return true;
}

// Lets the next load request at once instead of waiting out the old interval; the ad and m_state
// stay as they are.
void LegacyView::reset()
{
    m_refreshTimer.cancel();
    m_refreshInterval = 0;
    m_mayRequest = true;
}

void LegacyView::ensureAd(const Properties& p)
{
    // The interval is taken from every load, but the ad, its kind and its targeting are fixed by
    // the load that creates it.
    m_refreshInterval = p.count("adDisplayIntervalSeconds") ? utils::delaySeconds(p.at("adDisplayIntervalSeconds")) : 0;
    if (m_ad)
        return;
    const std::string kind = property(p, "adType");
    const std::string publisher = property(p, "pubId");
    const std::string zone = property(p, "zoneId");
    if (kind == "banner") {
        lang::Ptr<::ads::Banner> ad(new ::ads::Banner(publisher, zone, ""));
        ad->addListener(this);
        m_banner = ad.ptr();
        m_ad = ad;
        m_adKind = 0;
    } else if (kind == "interstitial") {
        lang::Ptr<::ads::Interstitial> ad(new ::ads::Interstitial(publisher, zone, ""));
        ad->addListener(this);
        m_interstitial = ad.ptr();
        m_ad = ad;
        m_adKind = 2;
    } else if (kind == "expandable") {
        lang::Ptr<::ads::Expandable> ad(new ::ads::Expandable(publisher, zone, ""));
        ad->addListener(this);
        m_expandable = ad.ptr();
        m_ad = ad;
        m_adKind = 1;
    } else {
        lang::log::log(TAG, __FILE__, "ensureAd", __LINE__, 1, "Failed to create legacy view, unknown adType %s",
                       kind.c_str());
        return;
    }
    setupTargeting(property(p, "legacyTargeting"));
}

void LegacyView::setupTargeting(const std::string& json)
{
    // The view's own parameters come first and legacyTargeting overrides them: lvl=1 and lang=en
    // with {"lvl":"2"} give lvl=2 and lang=en. If the JSON can't be parsed, the view's own ones
    // still apply.
    std::map<std::string, std::string> params = m_targetingParams;
    if (!json.empty()) {
        try {
            util::JSON value;
            value.parse(json);
            for (const auto& [key, member] : value.getObject())
                params[key] = member.isString() ? member.getString() : member.toString(false);
        } catch (const std::exception& e) {
            lang::log::log(TAG, __FILE__, "setupTargeting", __LINE__, 1, "legacyTargeting parsing failed: %s",
                           e.what());
        }
    }
    if (!params.empty())
        m_ad->setTargetingParams(params);
}

void LegacyView::changeState(AdState state)
{
    if (state == m_state)
        return;
    switch (state) {
    case IDLE:
        startTimer();
        m_state = IDLE;
        break;
    case REQUESTING:
        // A request needs an idle ad and the permission in m_mayRequest, which the request uses
        // up. startTimer, timerHandler and reset give it back.
        if (m_state != IDLE || !m_mayRequest)
            return;
        m_refreshTimer.cancel();
        m_ad->request();
        m_mayRequest = false;
        m_state = REQUESTING;
        break;
    case READY:
        if (m_state != REQUESTING)
            return;
        m_state = READY;
        break;
    case SHOWN:
        if (m_state != READY)
            return;
        m_ad->show();
        // Shown before the report: a show from the listener finds it so.
        m_state = SHOWN;
        m_listener->stateChanged(this, Manager::SHOWN);
        break;
    }
}

// With an interval of 30 the permission returns after 30 seconds, through timerHandler, which also
// requests. With 0 it returns at once, but the request waits for the next load.
void LegacyView::startTimer()
{
    if (!m_refreshTimer.isActive() && m_refreshInterval >= 1)
        m_refreshTimer.start(m_refreshInterval);
    else if (m_refreshInterval == 0)
        m_mayRequest = true;
}

void LegacyView::setReady(bool ok)
{
    changeState(ok ? READY : IDLE);
    // The state is tested rather than ok, because changeState ignores a completion that arrives in
    // IDLE or SHOWN, and that must not be reported as READY. An ad already READY is reported
    // again, which load relies on.
    if (m_state == READY)
        m_listener->stateChanged(this, Manager::READY);
}

void LegacyView::timerHandler()
{
    m_mayRequest = true;
    changeState(REQUESTING);
}

void LegacyView::onBannerHidden(::ads::Banner&)
{
    // Back to IDLE before the report, so that the manager finds the view no longer visible and can
    // fetch the next ad.
    setReady(false);
    m_listener->stateChanged(this, Manager::HIDDEN);
}

void LegacyView::onExpandableHidden(::ads::Expandable&)
{
    setReady(false);
    m_expanded = false;
    m_listener->stateChanged(this, Manager::HIDDEN);
}

void LegacyView::onInterstitialHidden(::ads::Interstitial&)
{
    setReady(false);
    m_listener->stateChanged(this, Manager::HIDDEN);
}

void LegacyView::onExpandableWillExpand(::ads::Expandable&)
{
    m_expanded = true;
    m_listener->stateChanged(this, Manager::EXPANDED);
}

void LegacyView::onBannerSizeChanged(::ads::Banner&, int width, int height)
{
    m_listener->sizeChanged(this, width, height);
}

void LegacyView::onExpandableSizeChanged(::ads::Expandable&, int width, int height)
{
    m_listener->sizeChanged(this, width, height);
}

} // namespace cirrel::ads
