/*
 * Keeps the channel's process-wide URLs and counters, and the text helpers used around its
 * requests and page messages. The view and the logger build their URLs from these globals plus
 * commonRequestParams, and the view picks page commands and video links apart with the parsers.
 * The globals have no lock, so they belong to the game thread; workers get finished strings
 * instead. The parsers answer text that does not match with an empty result or untouched outputs.
 */
#include "channel/ChannelUtils.h"

#include "channel/ChannelConfig.h"
#include "cloud/Cloud.h"
#include "cloud/Utils.h"
#include "lang/Format.h"
#include "lang/string.h"
#include "pf/DeviceInfo.h"
#include "pf/WebViewLuaListener.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace channel {

namespace {

std::string withSlash(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

} // namespace

// Evaluated once during static initialisation, with the server URL of that moment. resetDefaults
// repeats these expressions, so a changed default has to be changed in both places.
std::string BASE_URL = withSlash(cirrel::Cloud::serverUrl()) + "channel/1.0/";
std::string FRONT_URL = withSlash(cirrel::Cloud::serverUrl()) + "channelfront/1.0/cinemaPanel";
// Works with numOfVideoWached below: the view considers an ad when that count is a multiple of
// this ratio.
int videoAdsRatio = 3;
int numOfFailedRequests = 0;
int numOfVideoWached = 0;

void resetDefaults()
{
    BASE_URL = withSlash(cirrel::Cloud::serverUrl()) + "channel/1.0/";
    FRONT_URL = withSlash(cirrel::Cloud::serverUrl()) + "channelfront/1.0/cinemaPanel";
    videoAdsRatio = 3;
    numOfFailedRequests = 0;
    numOfVideoWached = 0;
}

const char* const DEFAULT_TIMESTAMP = "1350747588";
const char* const ENTRY_POINT = "entry_point";
const char* const NEW_CONTENT_PATH = "content/videos/new";
const char* const PLAYBACK_STARTED_PATH = "analytics/videoPlaybackStarted";
const char* const CHANNEL_PLATFORM_VERSION = "1.0";

std::string timeToString(long seconds)
{
    // A 64-bit long needs at most 21 bytes: a sign, 19 digits and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", seconds);
    return buffer;
}

// Reads the leading number and stops at the first other character: "12ab" gives 12, and "" or "ab"
// gives 0.
long stringToTime(const std::string& text)
{
    return std::atol(text.c_str());
}

int stringToInt(const std::string& text)
{
    return std::atoi(text.c_str());
}

// The result has no "&" at either end, so callers add their own separators.
std::string commonRequestParams(const ChannelConfig* config)
{
    if (!config)
        return std::string();
    pf::DeviceInfo device;
    std::string out = "a=" + cirrel::Utils::URLEncode(config->paramA);
    out += "&p=" + cirrel::Utils::URLEncode(config->paramP);
    out += "&on=" + cirrel::Utils::URLEncode(device.getOSName());
    out += "&ov=" + cirrel::Utils::URLEncode(device.getOSVersion());
    out += "&dm=" + cirrel::Utils::URLEncode(device.getModel());
    out += lang::Format("&sw={0}&sh={1}", static_cast<double>(config->width), static_cast<double>(config->height))
               .format();
    return out;
}

bool isTheSameDay(long a, long b)
{
    const time_t ta = static_cast<time_t>(a);
    const time_t tb = static_cast<time_t>(b);
    // Each time gets a struct of its own; the shared buffer of plain localtime would make both
    // dates equal.
    struct tm da = {};
    struct tm db = {};
    if (!localtime_r(&ta, &da) || !localtime_r(&tb, &db))
        return false;
    // Compares dates, not distance: 00:10 and 23:50 of one day match, while 23:50 and 00:10 the
    // next day do not.
    return da.tm_mday == db.tm_mday && da.tm_mon == db.tm_mon && da.tm_year == db.tm_year;
}

std::string parseMessage(const std::string& message, const std::string& lead, char end)
{
    // With lead playSound(" and a quote as end, the message playSound("tap") gives tap.
    const size_t at = message.find(lead);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + lead.size();
    const size_t stop = message.find(end, start);
    if (stop == std::string::npos)
        return std::string();
    return message.substr(start, stop - start);
}

void parseVideoUrl(const std::string& url, std::string& query, std::map<std::string, std::string>& parameters)
{
    const std::vector<std::string> parts = lang::string::split(url, "?");
    if (parts.size() != 2)
        return;
    query = parts[1];
    for (const std::string& piece : lang::string::split(query, "&")) {
        const std::vector<std::string> pair = lang::string::split(piece, "=");
        if (pair.size() == 2)
            parameters[pair[0]] = pair[1];
    }
}

std::string escapeJavaScript(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // An HTML parser looks for the closing script tag before any JavaScript runs, so angle
        // brackets must not appear literally.
        case '<': out += "\\u003C"; break;
        case '>': out += "\\u003E"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // The escape takes six characters and a terminator, 7 of the 8 bytes.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
                out += buffer;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // Line and paragraph separators end a literal in older engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // The separator is three bytes long; the loop's own step covers the first.
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string originOf(const std::string& url)
{
    return pf::WebViewLuaListener::getOrigin(url);
}

bool isHttpsUrl(const std::string& url)
{
    // A URL without an origin gives "" here and so counts as not https.
    const std::string origin = originOf(url);
    return origin.rfind("https://", 0) == 0;
}

bool isHttpUrl(const std::string& url)
{
    return pf::WebViewLuaListener::isWebUrl(url);
}

} // namespace channel
