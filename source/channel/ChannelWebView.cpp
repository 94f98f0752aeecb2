/*
 * Builds script text for the channel page and hands it to asyncExecuteJavaScript, without using
 * any result. Every call is the shared API prefix plus a function name and its arguments. Free
 * text goes through textCall, which escapes it, while the start-up data travels as a JSON object
 * built by initialData. The view keeps no state of its own here, so the order of calls is up to
 * the caller.
 */
#include "channel/ChannelWebView.h"

#include "channel/Channel.h"
#include "channel/ChannelConfig.h"
#include "channel/ChannelUtils.h"
#include "cloud/Identity.h"
#include "lang/Format.h"

namespace channel {

namespace {

const std::string API = "Zelvor.Front.Channel.API.";

// A call with one text argument, escaped as a string literal.
std::string textCall(const char* function, const std::string& value)
{
    // The value lands between double quotes, so without the escaping a quote in it would end the
    // literal early. For example, "onVideoWatched" with v1 gives
    // Zelvor.Front.Channel.API.onVideoWatched("v1").
    static const std::string pattern = "{0}{1}(\"{2}\")";
    return lang::Format(pattern, API, std::string(function), escapeJavaScript(value)).format();
}

} // namespace

ChannelWebView::ChannelWebView(int x, int y, int width, int height) : pf::WebView(x, y, width, height, false) {}

std::string ChannelWebView::initialData(const ChannelConfig* config,
                                        const std::map<std::string, util::JSON>& contentVideos,
                                        const std::string& lastOpenedTimestamp, const std::string& accessToken)
{
    // The ids become object keys, so the ids a, b, a give just two entries, each holding 1.
    util::JSON::ObjectType watched;
    for (const std::string& id : config->watchedVideos)
        watched[id] = util::JSON(1.0);
    util::JSON data{util::JSON::ObjectType()};
    data["url"] = BASE_URL;
    data["platformVersion"] = std::string(CHANNEL_PLATFORM_VERSION);
    data["watchedVideos"] = util::JSON(watched);
    data["lastOpenedTimestamp"] = lastOpenedTimestamp;
    data["accessToken"] = accessToken;
    // Optional keys are left out rather than sent empty; the page must treat contentVideos,
    // opening and channelThirdParty as possibly absent.
    if (!contentVideos.empty())
        data["contentVideos"] = util::JSON(util::JSON::ObjectType(contentVideos.begin(), contentVideos.end()));
    if (!config->opening.empty())
        data["opening"] = config->opening;
    if (config->identity && config->identity->isServiceAvailable(Channel::thirdPartyServiceName()))
        data["channelThirdParty"] = true;
    return data.toString(false);
}

void ChannelWebView::onInitialized(const ChannelConfig* config, const std::map<std::string, util::JSON>& contentVideos,
                                   const std::string& lastOpenedTimestamp, const std::string& accessToken)
{
    const std::string json = initialData(config, contentVideos, lastOpenedTimestamp, accessToken);
    std::string script;
    try {
        // JSON text is a valid JavaScript expression; "<" is escaped so no "</script>" appears.
        std::string safe;
        safe.reserve(json.size());
        for (char c : json)
            safe += c == '<' ? std::string("\\u003C") : std::string(1, c);
        script = API + "onInitialized(" + safe + ")";
    } catch (const std::exception&) {
        // If building the script throws, the page still gets its onInitialized call, only without
        // data.
        script = API + "onInitialized()";
    }
    asyncExecuteJavaScript(script);
}

void ChannelWebView::showChannel()
{
    asyncExecuteJavaScript(API + "show()");
}

void ChannelWebView::dimChannel()
{
    asyncExecuteJavaScript(API + "dim()");
}

void ChannelWebView::onVideoWatched(const std::string& videoId)
{
    asyncExecuteJavaScript(textCall("onVideoWatched", videoId));
}

void ChannelWebView::onVideoPlayerError(pf::VideoPlayerListener::PlaybackEndReason reason)
{
    // The page receives the enumerator's number, so renumbering the enum changes what it is told.
    asyncExecuteJavaScript(lang::Format("{0}onVideoPlayerError({1,d})", API, static_cast<int>(reason)).format());
}

void ChannelWebView::onAccessTokenUpdated(const std::string& token)
{
    asyncExecuteJavaScript(textCall("onAccessTokenUpdated", token));
}

void ChannelWebView::onActivated(bool active)
{
    // The parentheses are needed because + binds tighter than the conditional operator.
    asyncExecuteJavaScript(API + (active ? "onActivated(true)" : "onActivated(false)"));
}

void ChannelWebView::onBackKeyUp()
{
    asyncExecuteJavaScript(API + "onBackKeyUp()");
}

void ChannelWebView::reloadData()
{
    asyncExecuteJavaScript(API + "reloadData()");
}

} // namespace channel
