/*
 * Requests an ad for one placement and keeps the answer as string properties. A fetch drops the
 * previous answer, posts the config's common fields together with the placement, and ends in
 * LOADED or FAILED; each change of state is posted as an event. The tracking calls fall back to
 * ids from the stored answer. The session cookie from an answer is kept for the whole process, so
 * a later fetch of another ad sends it too.
 */
#include "cloud/ads/Ad.h"

#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ads/AdService.h"
#include "cloud/ads/Config.h"
#include "lang/log.h"
#include "util/JSON.h"

#include <exception>
#include <mutex>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/Ad";

// Shared by the fetches of every manager, which may run at once.
std::mutex s_cookieMutex;
std::string s_cookie;

// Turns the answer's cookie into a request header line: "Set-Cookie: nimbara-session=abc; Path=/"
// is stored as "Cookie: nimbara-session=abc", without the attributes. With several matching lines
// the last one wins.
void keepSessionCookie(const std::vector<std::string>& headerLines)
{
    static const std::string SET_COOKIE = "Set-Cookie";
    static const std::string NAME = "nimbara-session=";
    std::string found;
    for (const std::string& line : headerLines) {
        if (line.compare(0, SET_COOKIE.size(), SET_COOKIE) != 0)
            continue;
        const size_t start = line.find(NAME, SET_COOKIE.size());
        if (start == std::string::npos)
            continue;
        const size_t end = line.find(';', start);
        if (end == std::string::npos)
            continue;
        found = "Cookie: " + line.substr(start, end - start);
    }
    // An answer that brings no session cookie leaves the stored one in place.
    if (!found.empty()) {
        std::lock_guard<std::mutex> lock(s_cookieMutex);
        s_cookie = found;
    }
}

} // namespace

std::string sessionCookie()
{
    std::lock_guard<std::mutex> lock(s_cookieMutex);
    return s_cookie;
}

Ad::Ad(const std::string& placement, const Config& config)
    : m_placement(placement), m_state(IDLE), m_config(&config), m_identity(config.id())
{
}

Ad::~Ad() = default;

Ad::State Ad::state() const
{
    lang::MutexLock lock(m_mutex);
    return m_state;
}

std::string Ad::property(const std::string& key) const
{
    lang::MutexLock lock(m_mutex);
    auto it = m_properties.find(key);
    return it == m_properties.end() ? std::string() : it->second;
}

std::map<std::string, std::string> Ad::properties() const
{
    lang::MutexLock lock(m_mutex);
    return m_properties;
}

void Ad::changeState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    lang::event::post(m_stateEvent, m_placement, state);
}

void Ad::fetch(int width, int height)
{
    {
        lang::MutexLock lock(m_mutex);
        // The check and the move to LOADING share one hold of the mutex, so of two simultaneous
        // fetches only one goes on. The mutex is free again during the request, and readers don't
        // wait for the network.
        if (m_state == LOADING)
            return;
        m_properties.clear();
        changeState(LOADING);
    }
    try {
        FormData form = m_config->commonRequestData();
        form.append("ctx", m_placement);
        // Both sizes have to be usable: 320 by 0 sends neither field.
        if (width >= 1 && height >= 1) {
            form.append("vw", std::to_string(width));
            form.append("vh", std::to_string(height));
        }
        const net::HttpResponse response = postToAdService(*m_identity, "ad", form, sessionCookie());
        // Taken before the body is parsed, so the cookie is kept even when the parsing throws.
        keepSessionCookie(response.headers);

        util::JSON reply;
        reply.parse(response.body);
        const util::JSON::ObjectType& members = reply.getObject();
        // Properties and final state change under one hold, so whoever sees LOADED also finds the
        // complete answer.
        lang::MutexLock lock(m_mutex);
        for (const auto& [name, value] : members)
            m_properties[name] = value.isString() ? value.getString() : value.toString(false);
        // An answer without "type" counts as FAILED, yet its properties stay readable until the
        // next fetch.
        changeState(m_properties.count("type") ? LOADED : FAILED);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "fetch", __LINE__, 1, "%s failed: %s", m_placement.c_str(), e.what());
        // Unwinding has already released the try block's lock when this one is taken.
        lang::MutexLock lock(m_mutex);
        changeState(FAILED);
    }
}

void Ad::sendImpression(const std::string& adId)
{
    const std::string id = adId.empty() ? property("adId") : adId;
    if (!id.empty())
        sendTrackingEvent("track/image", "adId", id);
}

void Ad::sendClick(const std::string& linkId)
{
    const std::string id = linkId.empty() ? property("linkId") : linkId;
    if (!id.empty())
        sendTrackingEvent("track/link", "linkId", id);
}

void Ad::sendTrackingEvent(const std::string& path, const std::string& key, const std::string& value)
{
    // A failed tracking call ends in the log and leaves the ad's state as it was.
    try {
        FormData form;
        form.append(key, value);
        form.append("ctx", m_placement);
        form.append("did", UniqueDeviceIdentifier::getIdentifier());
        postToAdService(*m_identity, path, form);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "sendTrackingEvent", __LINE__, 1, "%s for %s failed: %s", path.c_str(),
                       m_placement.c_str(), e.what());
    }
}

} // namespace cirrel::ads
