#pragma once

#include <map>
#include <string>

namespace channel {

struct ChannelConfig;

// Process-wide values. The URLs default to the cloud server's base URL; the
// channel service's configuration replaces them (game thread).
extern std::string BASE_URL;
extern std::string FRONT_URL;
extern int videoAdsRatio;
extern int numOfFailedRequests;
extern int numOfVideoWached;

// The defaults over the cloud server's current base URL; for the start-up and for tests.
void resetDefaults();

extern const char* const DEFAULT_TIMESTAMP;
extern const char* const ENTRY_POINT;
extern const char* const NEW_CONTENT_PATH;
extern const char* const PLAYBACK_STARTED_PATH;
extern const char* const CHANNEL_PLATFORM_VERSION;

std::string timeToString(long seconds);
long stringToTime(const std::string& text);
int stringToInt(const std::string& text);
// "a=..&p=..&on=..&ov=..&dm=..&sw=..&sh=..", texts percent-encoded; "" without a config.
std::string commonRequestParams(const ChannelConfig* config);
// Same local calendar day.
bool isTheSameDay(long a, long b);
// The text between the first lead and the next end character after it; "" when either is missing.
std::string parseMessage(const std::string& message, const std::string& lead, char end);
// Only a URL with exactly one "?" fills the outputs; nothing is decoded.
void parseVideoUrl(const std::string& url, std::string& query, std::map<std::string, std::string>& parameters);

// The text as the body of a JavaScript string literal (either quote), safe inside
// an inline script too.
std::string escapeJavaScript(const std::string& text);
// "scheme://host[:port]" of a URL, "" when it has none.
std::string originOf(const std::string& url);
bool isHttpsUrl(const std::string& url);
bool isHttpUrl(const std::string& url);

// How the game was launched; this platform reports neither a notification launch
// nor custom web-view caching.
class ChannelLaunchOption
{
public:
    static bool launchedByRemoteNotification() { return false; }
    static std::string remoteNotificationPayload() { return std::string(); }
    static bool isCustomWebViewCachingSupported() { return false; }
    static void setCustomWebViewCaching(bool) {}
};

} // namespace channel
