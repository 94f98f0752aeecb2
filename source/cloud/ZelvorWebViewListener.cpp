#include "cloud/ZelvorWebViewListener.h"

#include "pf/WebViewLuaListener.h"
#include "util/JSON.h"

namespace cirrel {

ZelvorWebViewListener::Status ZelvorWebViewListener::getStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_status;
}

void ZelvorWebViewListener::setStatus(Status status)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_status = status;
}

void ZelvorWebViewListener::setFrontUrl(const std::string& url)
{
    const std::string origin = pf::WebViewLuaListener::getOrigin(url);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_frontOrigin = origin;
    // The page in the view is still the old one until the front's page has loaded.
    m_trusted = false;
    m_awaitingFront = !origin.empty();
    m_readyHeard = false;
}

void ZelvorWebViewListener::onWebViewPageLoaded(bool success, const std::string& url, pf::WebView&)
{
    const std::string origin = pf::WebViewLuaListener::getOrigin(url);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // What a failed load left in the view is nobody's page.
    m_trusted = success && !m_frontOrigin.empty() && origin == m_frontOrigin;
    // The front's script says "ready" before its load event; that "ready" only moves
    // the status, so it is taken once the front's page is the one in the view. A late
    // event of the old page leaves the wait as it is.
    const bool ready = m_trusted && m_awaitingFront && m_readyHeard;
    if (!m_frontOrigin.empty() && origin == m_frontOrigin) {
        m_awaitingFront = false;
        m_readyHeard = false;
    }
    if (!success)
        m_status = PAGE_FAILED;
    else if (ready)
        m_status = READY;
    else if (m_status != READY)
        m_status = PAGE_LOADED;
}

int ZelvorWebViewListener::onWebViewLinkClicked(const std::string& url, pf::WebView&)
{
    if (loadUrlIntoExternalBrowser(url))
        return pf::WebViewLuaListener::isWebUrl(url) ? 2 : 0;
    const std::string origin = pf::WebViewLuaListener::getOrigin(url);
    // Other sites (a third-party login) load here too; their pages' messages do not
    // count, from the moment the view sets off for them (their script runs before
    // their load event). Only a load of the front's page brings the trust back.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_frontOrigin.empty() || origin != m_frontOrigin)
        m_trusted = false;
    return 1;
}

bool ZelvorWebViewListener::prepareShow()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_trusted)
        return false;
    m_status = READY;
    return true;
}

bool ZelvorWebViewListener::loadUrlIntoExternalBrowser(const std::string& url) const
{
    return !url.empty() && url.find("newWindow") != std::string::npos;
}

void ZelvorWebViewListener::onWebViewCallFromJavaScript(const std::string& message, pf::WebView&)
{
    util::JSON json;
    try {
        json.parse(message);
    } catch (const util::JSON::JSONException&) {
        return;
    }
    const bool ready = isCommand(json, "ready");
    const bool close = isCommand(json, "close");
    if (!ready && !close && !isCommand(json, "merge"))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_trusted) {
        if (ready && m_awaitingFront)
            m_readyHeard = true;
        return;
    }
    if (ready) {
        m_status = READY;
        return;
    }
    parseUserInformation(message);
    m_status = close ? CLOSED : MERGE;
}

bool ZelvorWebViewListener::isCommand(const util::JSON& message, const std::string& name) const
{
    try {
        return message.getString("command") == name;
    } catch (const lang::Exception&) {
        return false;
    }
}

std::string ZelvorWebViewListener::retrieveJsonValue(const util::JSON& message, const std::string& key)
{
    try {
        const util::JSON& data = message.get("data");
        if (key == "accessToken" || key == "refreshToken" || key == "expiresIn")
            return data.get("token").getString(key);
        if (key == "isLoggedOut")
            return data.getBool("isLoggedOut") ? "true" : "false";
        if (key == "profile")
            return data.get("profile").isObject() ? data.get("profile").toString(false) : std::string();
    } catch (const lang::Exception&) {
    }
    return std::string();
}

void ZelvorWebViewListener::parseUserInformation(const std::string& message)
{
    util::JSON json;
    try {
        json.parse(message);
    } catch (const util::JSON::JSONException&) {
    }
    std::map<std::string, std::string> data;
    for (const char* key : {"refreshToken", "accessToken", "expiresIn", "profile", "isLoggedOut"})
        data[key] = retrieveJsonValue(json, key);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_userData = std::move(data);
}

std::string ZelvorWebViewListener::getUserData(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_userData.find(key);
    return it == m_userData.end() ? std::string() : it->second;
}

} // namespace cirrel
