// Feeds arbitrary bytes to the video channel (the page, the player and the
// launcher are the JVM's stand-ins; no request leaves the process). The first byte
// picks what they are:
//   0  the identity's configuration reply, whose "channel" service configures the
//      channel, which then opens its screen;
//   1  page events of the open channel screen, one per line: "M" and a bridge
//      message, "L" and a clicked link, "P" or "F" and a page that loaded or failed;
//   2  the new-content reply;
//   3  the channel data file's text, with which the channel opens and polls.
// Properties: the access token goes only to an https front page; a link to another
// origin is never loaded in the view; the data the channel saves reads back the same.
#include "FuzzCloud.h"
#include "FuzzJvm.h"

#include "channel/Channel.h"
#include "channel/ChannelInterstitial.h"
#include "channel/ChannelUtils.h"
#include "channel/ChannelView.h"
#include "channel/ChannelWebView.h"
#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/JsonConfigParser.h"
#include "lang/event.h"
#include "support/webview/WebViewStandIn.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using fuzzcloud::fault;

const char* const READY = "Zelvor.Platform.Channel.ready()";

class Listener : public channel::ChannelListener
{
public:
    void onChannelLoadingFailed() override {}
    void onChannelShown() override {}
    void onChannelClosed() override {}
    void onNewChannelContentUpdated(int) override {}
    std::string channelData() const override { return data; }
    void setChannelData(const std::string& text) override { data = text; }
    std::string data;
};

class Interstitial : public channel::ChannelInterstitial
{
public:
    void setListener(cirrel::ads::Manager::Listener*) override {}
    void addPlacement(const std::string&) override {}
    void precache(const std::string&) override {}
    bool show(const std::string&) override { return false; }
};

// The frame until done, bounded: the screen's workers post their results.
bool pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 4000; ++i) {
        lang::event::process(0.f);
        if (done())
            return true;
        usleep(250);
    }
    return done();
}

// Web view calls since the last take, checked for a token sent to another page.
std::string takeWebCalls()
{
    const std::string calls = testwebview::takeCalls();
    for (size_t at = calls.find("loadUrl("); at != std::string::npos; at = calls.find("loadUrl(", at + 1)) {
        const std::string url = calls.substr(at + 8, calls.find('\n', at) - at - 8);
        if (url.find("accessToken=") != std::string::npos && !channel::isHttpsUrl(url))
            fault("access token sent to a page that is not https", url);
    }
    return calls;
}

// Opens the screen and waits until its page is loading (or the screen failed).
channel::ChannelView* openScreen(channel::Channel& channel)
{
    channel.openChannelView("p", "a", "en_US", 480, 320, "", "fuzz");
    channel::ChannelView* view = channel.getView();
    std::string calls;
    pumpUntil([&] {
        calls += takeWebCalls();
        return view->getStatus() != channel::ChannelView::LOADING_VIEW || calls.find("loadUrl(") != std::string::npos;
    });
    return view->getStatus() == channel::ChannelView::LOADING_VIEW ? view : nullptr;
}

void pageLoaded(channel::ChannelView& view, bool ok, const std::string& url)
{
    view.onWebViewPageLoaded(ok, url, *view.webView());
    lang::event::process(0.f);
}

void message(channel::ChannelView& view, const std::string& text)
{
    view.onWebViewCallFromJavaScript(text, *view.webView());
    lang::event::process(0.f);
}

// The channel without sounds and without the outside analytics service.
lang::Ptr<channel::Channel> open(Listener* listener, const lang::Ptr<fuzzcloud::Identity>& identity)
{
    return new channel::Channel(listener, static_cast<channel::NimbaraChannelAudioEngine*>(nullptr), identity.ptr(),
                                nullptr, "assets");
}

// What the channel saved reads back as the same data: from the second trip through
// its text on (JSON text holds only UTF-8, so other bytes go on the first), the same text.
void checkSaved(channel::Channel& channel, Listener& listener, const lang::Ptr<fuzzcloud::Identity>& identity)
{
    channel.saveChannelData();
    std::string saved = listener.data;
    for (int trip = 0; trip < 2; ++trip) {
        Listener again;
        again.data = saved;
        lang::Ptr<channel::Channel> reopened = open(&again, identity);
        reopened->saveChannelData();
        if (trip == 1 && again.data != saved)
            fault("saved channel data reads back otherwise", saved + "\n" + again.data);
        saved = again.data;
    }
}

void configuration(const std::string& reply)
{
    std::map<std::string, cirrel::ServiceConfiguration> services;
    try {
        services = cirrel::JsonConfigParser().parse(reply);
    } catch (const cirrel::CloudServiceException&) {
        return;
    }
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({}));
    identity->services = services;
    Listener listener;
    lang::Ptr<channel::Channel> channel = open(&listener, identity);
    if (channel::videoAdsRatio < 1)
        fault("video ads ratio below 1");
    if (channel::ChannelView* view = openScreen(*channel)) {
        pageLoaded(*view, true, channel::FRONT_URL);
        message(*view, READY);
    }
    takeWebCalls();
}

void pageEvents(const std::string& input)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"channel", "ads"}));
    Listener listener;
    // A watched video makes the screen offer interstitials.
    listener.data = R"({"watchedVideos":{"v1":{"ts":"1700000000"}},"newVideos":{"num":1}})";
    lang::Ptr<channel::Channel> channel = open(&listener, identity);
    channel::ChannelView* view = openScreen(*channel);
    if (!view)
        fault("channel screen did not start loading");
    pageLoaded(*view, true, channel::FRONT_URL);
    message(*view, READY);
    const std::string front = channel::originOf(channel::FRONT_URL);
    for (const std::string& line : fuzzcloud::split(reinterpret_cast<const uint8_t*>(input.data()), input.size(), '\n')) {
        if (!channel->getView())
            break;
        const std::string text = line.empty() ? line : line.substr(1);
        switch (line.empty() ? 'M' : line[0]) {
        case 'L': {
            const int verdict = view->onWebViewLinkClicked(text, *view->webView());
            // 0 (the channel page plays its links) and 2 keep it out of the view.
            if (channel::originOf(text) != front && verdict == 1)
                fault("link to another origin loaded in the channel's view", text);
            lang::event::process(0.f);
            break;
        }
        case 'P': pageLoaded(*view, true, text); break;
        case 'F': pageLoaded(*view, false, text); break;
        default: message(*view, text); break;
        }
        takeWebCalls();
    }
    checkSaved(*channel, listener, identity);
}

void newContent(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"channel"}));
    Listener listener;
    listener.data = R"({"newVideos":{"num":2,"lastUpdatedTimestamp":"1600000000"}})";
    lang::Ptr<channel::Channel> channel = open(&listener, identity);
    bool ok = true;
    int count = 0;
    try {
        count = channel::Channel::newContentCount(reply);
    } catch (const std::exception&) {
        ok = false;
    }
    lang::event::post(channel::Channel::EVENT_CONTENT_RESULT, ok, count);
    lang::event::process(0.f);
    if (ok && channel->numOfNewContent() != count)
        fault("new content count not kept", reply);
    checkSaved(*channel, listener, identity);
}

void dataFile(const std::string& text)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"channel"}));
    Listener listener;
    listener.data = text;
    lang::Ptr<channel::Channel> channel = open(&listener, identity);
    if (!channel->getChannelData().isObject())
        fault("channel data is not an object", text);
    // The poll's worker refuses to send the token over plain http: nothing leaves the process.
    channel::BASE_URL = "http://127.0.0.1:9/channel/";
    channel->updateNewContent(channel::Channel::UPDATE_WHEN_DUE);
    pumpUntil([&] { return !channel->isUpdatingNewContent(); });
    channel::BASE_URL = std::string(fuzzcloud::SERVER) + "/channel/";
    if (channel::ChannelView* view = openScreen(*channel)) {
        pageLoaded(*view, true, channel::FRONT_URL);
        message(*view, READY);
    }
    takeWebCalls();
    checkSaved(*channel, listener, identity);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzjvm::start();
    fuzzcloud::setUp();
    cirrel::Clock::setSeconds(1700000000);
    channel::setInterstitialFactory([](cirrel::Identity*, int, int) -> std::unique_ptr<channel::ChannelInterstitial> {
        return std::make_unique<Interstitial>();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    lang::event::clearEvents();
    channel::resetDefaults();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: configuration(rest); break;
    case 1: pageEvents(rest); break;
    case 2: newContent(rest); break;
    case 3: dataFile(rest); break;
    }
    lang::event::clearEvents();
    fuzzjvm::dropJournals();
    return 0;
}
