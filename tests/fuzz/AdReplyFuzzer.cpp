// Feeds arbitrary bytes as the ad service's replies (FuzzCloud.h; the device id,
// the launcher and the views come from the JVM's stand-ins). The first byte picks
// the reply: an ad for a placement of the manager (the ad's request on this
// thread as the dispatcher would run it, then the state event on the frame, which
// makes and loads the view, then a show, a click and a precache), or the install
// tracker's game list (fetched, cached in the registry, read back from the cache
// by the next tracker and sent by the next ad config). For an ad the second byte
// holds a header line's length: that many bytes of the rest are a reply header.
#include "FuzzCloud.h"
#include "FuzzJvm.h"

#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/ads/Ad.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/InstallTracker.h"
#include "cloud/ads/ManagerImpl.h"
#include "lang/event.h"
#include "util/JSON.h"
#include "util/RegistryAccessor.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace {

using fuzzcloud::fault;

const time_t NOW = 1700000000;
const char* const PLACEMENT = "Fuzz";

util::JSON trackerEntry()
{
    util::RegistryAccessor accessor;
    const util::JSON& registry = accessor.registry();
    return registry.hasObject("ads") && registry.get("ads").has("installTracker")
               ? registry.get("ads").get("installTracker")
               : util::JSON();
}

// A fresh cached list of no games: the tracker starts no worker.
void cacheEmptyList()
{
    util::RegistryAccessor accessor;
    accessor.registry()["ads"]["installTracker"].parse(R"({"gameCount":0,"ttl":24,"ts":1700000000})");
}

std::string formValue(const cirrel::FormData& form, const std::string& name)
{
    for (const auto& [key, value] : form.pairs())
        if (key == name)
            return value;
    return "<missing>";
}

void adReply(const std::string& input, uint8_t headerLength)
{
    const size_t split = std::min<size_t>(headerLength, input.size());
    const std::vector<std::string> headers = {"HTTP/1.1 200 OK", input.substr(0, split)};
    const std::string body = input.substr(split);

    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"ads"}));
    cacheEmptyList();
    lang::Ptr<cirrel::ads::Manager::Impl> manager(new cirrel::ads::Manager::Impl(identity.ptr(), 480, 320));
    cirrel::ads::Manager::Impl::MetaAd& record = manager->createMetaAd(PLACEMENT);
    record.width = 320;
    record.height = 50;
    fuzzcloud::setReply(body, 200, headers);
    record.ad->fetch(record.width, record.height);

    const cirrel::ads::Ad::State state = record.ad->state();
    const bool typed = record.ad->properties().count("type") != 0;
    if (state != (typed ? cirrel::ads::Ad::LOADED : cirrel::ads::Ad::FAILED))
        fault("ad state does not follow the reply's type", body);
    const std::string cookie = cirrel::ads::sessionCookie();
    if (!cookie.empty() && cookie.rfind("Cookie: nimbara-session=", 0) != 0)
        fault("session cookie of another form", cookie);

    // The state event reaches the manager on the frame.
    lang::event::process(0.f);
    manager->show(PLACEMENT);
    manager->precache(PLACEMENT);
    manager->handleClick(PLACEMENT);
    manager->hide(PLACEMENT);
    lang::event::process(0.f);
    manager = nullptr;
}

void gameList(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"ads"}));
    cacheEmptyList();
    cirrel::ads::InstallTracker::releaseShared();
    lang::Ptr<cirrel::ads::InstallTracker> tracker(new cirrel::ads::InstallTracker(identity.ptr()));
    const util::JSON before = trackerEntry();
    fuzzcloud::setReply(reply);
    tracker->fetchTrackedApps(identity.ptr());

    util::JSON parsed;
    bool isObject = false;
    try {
        isObject = parsed.parse(reply).isObject();
    } catch (const util::JSON::ParseError&) {
    }
    if (!isObject) {
        if (!(trackerEntry() == before) || !tracker->appsList().empty())
            fault("rejected game list changed the cache or the list", reply);
        return;
    }
    const std::string fetched = tracker->appsList();
    tracker = nullptr;

    // The next start reads the cache; a stale one makes it fetch the same reply again.
    lang::Ptr<cirrel::ads::InstallTracker> cached = cirrel::ads::InstallTracker::shared(identity.ptr());
    {
        cirrel::ads::Config config(identity.ptr(), 480, 320);
        if (formValue(config.commonRequestData(), "ia") != cached->appsList())
            fault("ad config sends another list than the tracker's");
    }
    const std::string restored = cached->appsList();
    cached = nullptr;
    cirrel::ads::InstallTracker::releaseShared();
    lang::event::process(0.f);
    // The registry keeps the reply as JSON text, which holds only UTF-8 and a number's double.
    if (!(util::JSON().parse(parsed.toString(false)) == parsed))
        return;
    if (restored != fetched)
        fault("cached game list reads back otherwise", reply + "\n" + fetched + "\n" + restored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzjvm::start();
    fuzzcloud::setUp();
    cirrel::Clock::setSeconds(NOW);
    fuzzjvm::setInstalled({"com.example.one", "com.example.two"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (size_t(1) << 16))
        return 0;
    lang::event::clearEvents();
    fuzzcloud::clearFolder();
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] & 1)
        gameList(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    else
        adReply(rest, data[1]);
    cirrel::ads::InstallTracker::releaseShared();
    lang::event::clearEvents();
    fuzzcloud::takeRequests();
    fuzzjvm::dropJournals();
    return 0;
}
