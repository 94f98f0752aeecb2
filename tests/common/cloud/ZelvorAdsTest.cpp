/*
 * Drives ZelvorAds from Lua scripts and by direct calls against a fake ad service, and checks the
 * script callbacks, sprite sheets and platform view calls that follow. A test seeds the replies of
 * its placements, runs a script, and pumps the event queue until the awaited effect appears.
 * RECORDER writes each callback into the Lua table notes, and notes() joins them, so the expected
 * strings also fix the order. Timers advance only by the seconds passed to lang::event::process
 * and the clock is set by hand, so an hour of a display cycle passes at once.
 */
#include "cloud/AdNativesBinding.h"
#include "cloud/Clock.h"
#include "cloud/Cloud.h"
#include "services/cloud/CloudConfiguration.h"
#include "services/cloud/ZelvorAds.h"
#include "cloud/ads/InstallTracker.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "io/InputStream.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lang/event.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lua/LuaState.h"
#include "util/RegistryAccessor.h"

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/gl/GlContext.h"
#include "support/gr/StubContext.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using testsupport::fakeCloud;

// An image of a given size.
class SizedImage : public gr::Image
{
public:
    SizedImage(int w, int h) : m_w(w), m_h(h) {}
    void draw(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float, float, float, float, const math::float2*) override {}
    void draw(gr::Context*, const math::float3*, const math::float2*, gr::Shader*) override {}
    void draw(gr::Context*, const math::float3*, const math::float2*, const math::float4*, gr::Shader*) override {}
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    img::SurfaceFormat format() const override { return img::SurfaceFormat(); }
    void getData(void**, int*) const override {}

private:
    int m_w, m_h;
};

// Reads a PNG's size from its header, as a decoder would; anything else throws.
class DecodingContext : public testgr::StubContext
{
public:
    gr::Image* createImage(io::InputStream& in, const std::string& name) override
    {
        // The name is noted before the data is checked, so an image that is refused leaves its
        // name here as well.
        names.push_back(name);
        std::string data(static_cast<size_t>(in.available()), '\0');
        in.read(data.data(), static_cast<int>(data.size()));
        // The length test comes first because the size fields are read from bytes 16 to 23: 8
        // bytes of signature, 4 of chunk length and 4 of chunk type stand before them.
        if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || data.compare(12, 4, "IHDR") != 0)
            throw std::runtime_error("not an image");
        // PNG numbers are big-endian, so the bytes 0, 0, 1, 64 give 320. The cast to uint8_t keeps
        // a byte above 127 from being sign-extended into the higher bits.
        const auto be = [&](size_t at) {
            return int((uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
                       (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3])));
        };
        return new SizedImage(be(16), be(20));
    }
    std::vector<std::string> names;
};

// A PNG header of that size.
std::string pngHeader(int w, int h)
{
    // The length is given because the literal contains zero bytes, which would otherwise end the
    // string after the signature.
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (int v : {w, h})
        for (int shift : {24, 16, 8, 0})
            s += static_cast<char>((v >> shift) & 0xff);
    // Only the size matters to DecodingContext, so the rest is zero padding behind the 24 bytes it
    // requires.
    return s + std::string(8, '\0');
}

bool pumpUntil(const std::function<bool()>& done)
{
    // 400 rounds of 25 ms bound the wait to about ten seconds of real time.
    for (int i = 0; i < 400; ++i) {
        // A step of zero seconds delivers queued events without advancing any timer, so however
        // long the wait takes, it does not age an ad.
        lang::event::process(0.f);
        if (done())
            return true;
        usleep(25000);
    }
    return done();
}

class ZelvorAdsTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        // The event queue and the shared install tracker outlive a test, so leftovers of an
        // earlier one are cleared here.
        lang::event::clearEvents();
        cirrel::ads::InstallTracker::releaseShared();
        {
            util::RegistryAccessor accessor;
            accessor.registry()["ads"]["installTracker"].parse(R"({"ts":1,"ttl":1000000,"gameCount":0})");
        }
        cirrel::Cloud::setServerUrl(fakeCloud().url(""));
        // The clock stands at this value until a test moves it; the session test counts its times
        // from here.
        cirrel::Clock::setMillis(1000000);
        state = new lua::LuaState;
        resources = new game::Resources(&context);
    }

    void TearDown() override
    {
        // The ads object holds plain pointers to the configuration, the script state, the context
        // and the resources, so it has to go before them.
        ads.reset();
        lang::event::clearEvents();
        cirrel::ads::InstallTracker::releaseShared();
        cirrel::Clock::setMillis(std::nullopt);
        cirrel::Cloud::setServerUrl("");
        testsupport::FakeCloudTest::TearDown();
    }

    // A loaded configuration offering these services (each at {base}/<name>/).
    void configure(const std::vector<std::string>& services, bool waitForLoad = true)
    {
        util::JSON list = util::JSON::ArrayType();
        for (const std::string& name : services) {
            util::JSON s;
            s["name"] = name;
            s["url"] = "{base}/" + name + "/";
            list.getArray().push_back(s);
        }
        // The rest of the identity state is read and written back, so only the service list
        // changes.
        util::JSON identity = fakeCloud().state("identity");
        identity["services"] = list;
        fakeCloud().seed("identity", identity);
        configuration = std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0",
                                                             testsupport::FakeCloud::CLIENT_SECRET, "generic_china", "");
        // The polling itself starts the login. Without it the configuration stays unloaded, which
        // lets a test hold the login and start it later.
        if (waitForLoad) {
            ASSERT_TRUE(pumpUntil([&] { return configuration->isConfigurationLoaded(); }));
        }
    }

    void makeAds()
    {
        // 800 x 480 is the screen that web ads are placed on, so a view 320 wide has its left edge
        // at 800 - 320 = 480.
        ads = std::make_unique<ZelvorAds>(configuration.get(), state.ptr(), &context, resources.ptr(), 800, 480);
    }

    void run(const std::string& chunk) { state->compile(chunk.data(), static_cast<int>(chunk.size()), "case", nullptr); }

    std::string notes()
    {
        // A chunk's result is not returned by run(), so the text passes through a global of the
        // script.
        run("result = table.concat(notes, ';')");
        return state->globals().getString("result");
    }

    static void script(const std::string& placement, const std::string& body)
    {
        // The state is read, changed and written back, so the replies of other placements stay.
        // This placement gets a list with a single reply.
        util::JSON s = fakeCloud().state("ads");
        util::JSON reply;
        reply["body"] = body;
        s["ad"][placement] = util::JSON::ArrayType{reply};
        fakeCloud().seed("ads", s);
    }

    static size_t adRequests(bool withSd = false)
    {
        size_t n = 0;
        const util::JSON s = fakeCloud().state("ads");
        for (const util::JSON& r : s.getArray("requests")) {
            if (r.getString("path") != "ad")
                continue;
            bool sd = false;
            // A form is a list of name and value pairs; the name comes first.
            for (const util::JSON& pair : r.getArray("form"))
                sd |= pair.get(0u).getString() == "sd";
            // Without withSd each ad request counts; with it, only those whose form has an "sd"
            // field.
            n += !withSd || sd;
        }
        return n;
    }

    // The context comes first so that it is destroyed last: the resources and the ads were given
    // its address.
    DecodingContext context;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::Resources> resources;
    std::unique_ptr<CloudConfiguration> configuration;
    std::unique_ptr<ZelvorAds> ads;
    testsupport::LogCapture log;
};

// Run this after makeAds(), since it assigns into a ZelvorAds table that must already exist. Each
// argument goes through tostring, so that booleans can be joined too.
const char* const RECORDER = R"(
notes = {}
local function note(...) local t = {...} for i = 1, #t do t[i] = tostring(t[i]) end notes[#notes + 1] = table.concat(t, ',') end
function ZelvorAds.adStateChanged(p, s) note('state', p, s) end
function ZelvorAds.adSizeChanged(p, w, h) note('size', p, w, h) end
function ZelvorAds.adOpenVornets() note('vornets') end
function ZelvorAds.onRenderableAdReady(p) note('ready', p) end
function ZelvorAds.onShow(p) note('show', p) end
function ZelvorAds.onHide(p) note('hide', p) end
function ZelvorAds.serviceAvailable() note('available') end
)";

TEST_F(ZelvorAdsTest, StateTextsActionsAndUndefinedMembers)
{
    for (const bool channel : {false, true}) {
        SCOPED_TRACE(channel);
        configure(channel ? std::vector<std::string>{"ads", "channel"} : std::vector<std::string>{"ads"});
        makeAds();
        // Nothing defined yet: every call is skipped.
        ads->onStateChanged("p", cirrel::ads::Manager::SHOWN);
        // The result depends only on whether the "channel" service is offered, even while the
        // script defines no function for the action.
        EXPECT_EQ(channel, ads->onActionInvoked("p", "OpenVornets"));
        run(RECORDER);
        // State 3 has no text of its own, so the script receives an empty string for it.
        for (int s = 0; s <= 3; ++s)
            ads->onStateChanged("p", static_cast<cirrel::ads::Manager::AdState>(s));
        ads->onSizeChanged("p", 320, 50);
        EXPECT_EQ(channel, ads->onActionInvoked("p", "OpenVornets"));
        // Action names are compared with their case.
        EXPECT_FALSE(ads->onActionInvoked("p", "openvornets"));
        ads->onShow("p");
        ads->onHide("p");
        EXPECT_EQ(std::string("state,p,hidden;state,p,shown;state,p,expanded;state,p,;size,p,320,50;") +
                      (channel ? "vornets;" : "") + "show,p;hide,p",
                  notes());
        // The next round replaces the configuration this object points to, so it must go first.
        ads.reset();
    }
}

TEST_F(ZelvorAdsTest, RenderedAdsBecomeSpriteSheets)
{
    configure({"ads"});
    makeAds();
    run(RECORDER);
    // The content type picks the file name the decoder is given, and both JPEG spellings give
    // "banner.jpg". The comparison heeds case, so "IMAGE/PNG" is refused.
    const struct
    {
        const char* type;
        const char* file; // nullptr: refused
    } cases[] = {
        {"image/png", "banner.png"}, {"image/jpeg", "banner.jpg"}, {"image/jpg", "banner.jpg"},
        {"image/gif", nullptr},      {"", nullptr},               {"IMAGE/PNG", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        context.names.clear();
        cirrel::ads::Renderable r{c.type, pngHeader(11, 6)};
        EXPECT_EQ(c.file != nullptr, ads->onRenderableReady("banner", r));
        if (!c.file) {
            // A refused type never reaches the decoder.
            EXPECT_TRUE(context.names.empty());
            continue;
        }
        EXPECT_EQ((std::vector<std::string>{c.file}), context.names);
        game::Sprite* sprite = resources->getSprite("AD_banner");
        ASSERT_NE(nullptr, sprite);
        // The pivot is half the size in whole numbers: 11 / 2 = 5 and 6 / 2 = 3.
        EXPECT_EQ(5, sprite->getPivotX());
        EXPECT_EQ(3, sprite->getPivotY());
    }
    EXPECT_EQ("ready,banner;ready,banner;ready,banner", notes());

    // Bytes the decoder refuses are logged and reach nothing.
    cirrel::ads::Renderable bad{"image/png", "not a picture"};
    // The type is accepted here, so the decoder runs and throws; the exception's message ends up
    // in the log line.
    EXPECT_FALSE(ads->onRenderableReady("bad", bad));
    EXPECT_EQ(1u, log.count(2, "Ad image of bad refused: not an image")) << log.dump();
    EXPECT_EQ(nullptr, resources->getSpriteSheet("AD_bad"));
}

TEST_F(ZelvorAdsTest, ANativePlacementFromTheScriptAgainstTheCloud)
{
    configure({"ads"});
    makeAds();
    run(RECORDER);
    script("banner", R"({"type":"ad","adType":"banner","contentType":"image","content":")" +
                         fakeCloud().url("/ads/images/red.png") + R"("})");
    script("broken", R"({"type":"ad","adType":"banner","contentType":"image","content":")" +
                         fakeCloud().url("/ads/images/corrupt.png") + R"("})");
    run("ZelvorAds.addPlacementNative('broken') ZelvorAds.addPlacementNative('banner')");
    // The two images arrive in either order.
    ASSERT_TRUE(pumpUntil([&] {
        return notes().find("ready,banner") != std::string::npos && log.count(2, "Ad image of broken refused") > 0;
    })) << log.dump();
    // The wait above only asks for at least one refusal; this makes sure that it is logged once.
    EXPECT_EQ(1u, log.count(2, "Ad image of broken refused")) << log.dump();
    game::Sprite* sprite = resources->getSprite("AD_banner");
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(2, sprite->getPivotX());
    EXPECT_EQ(1, sprite->getPivotY());
    run("shown = ZelvorAds.show('banner') refused = ZelvorAds.show('broken')");
    EXPECT_TRUE(state->globals().getBoolean("shown"));
    EXPECT_FALSE(state->globals().getBoolean("refused"));
    // The refused show of "broken" leaves no note. For the other, the script is told to draw
    // before it hears the state "shown".
    EXPECT_EQ("ready,banner;state,banner,;show,banner;state,banner,shown", notes());
}

// The ad image decoded by the GL back end and drawn by the script's res lands on the
// screen: the 4 x 2 red image about its pivot (2, 1).
TEST_F(ZelvorAdsTest, TheNativeAdDrawnByTheScriptShowsOnMesa)
{
    // The shader path set below is relative, so the shaders are copied to where the fake's bundle
    // provides them, as shaders/gles2.
    ASSERT_EQ(0, testsupport::runCommand("mkdir -p '" + fakeCloud().bundleFile("shaders") + "' && cp -r '" +
                                         testsupport::sourceDir() + "/assets/shaders/gles2' '" +
                                         fakeCloud().bundleFile("shaders") + "'"));
    testgl::restoreDefaults();
    gr::gles2::GL_State::reset();
    // This pointer is static and may still name a shader of an earlier context, so it is cleared
    // before the new one is made.
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    lang::Ptr<gr::Context> gl = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
    gl->setShaderPath("shaders/gles2");
    lang::Ptr<game::LuaResources> res = new game::LuaResources(state.ptr(), gl.ptr());
    configure({"ads"});
    // The ads share the resources behind the script's res, which is why drawSprite can find
    // "AD_banner" there.
    ads = std::make_unique<ZelvorAds>(configuration.get(), state.ptr(), gl.ptr(), &res->getResources(), 64, 64);
    run(RECORDER);
    script("banner", R"({"type":"ad","adType":"banner","contentType":"image","content":")" +
                         fakeCloud().url("/ads/images/red.png") + R"("})");
    run("ZelvorAds.addPlacementNative('banner')");
    ASSERT_TRUE(pumpUntil([&] { return notes().find("ready,banner") != std::string::npos; }));

    gl->clear(0xff000000u, true, false, false);
    // Drawn at (32, 32) with pivot (2, 1), the 4 x 2 image covers x 30 to 33 and y 31 to 32. The
    // first two spots are opposite corners of that area; the other four lie one pixel outside each
    // side.
    run("res.drawSprite('AD_banner', 32, 32)");
    gl->flush();
    const testgl::Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // Rows count from the bottom in GL.
    const struct
    {
        int x, y;
        testgl::Rgba colour;
    } spots[] = {{30, 31, red}, {33, 32, red}, {29, 31, black}, {34, 32, black}, {31, 30, black}, {31, 33, black}};
    // The window is 64 rows high, so row y from the top is row 63 - y in GL: 31 becomes 32.
    for (const auto& p : spots)
        EXPECT_EQ(p.colour, testgl::readPixel(p.x, 63 - p.y)) << p.x << ", " << p.y;
    // The sheet goes with the resources, before the context it was made on.
    ads.reset();
    res = nullptr;
    resources = nullptr;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

TEST_F(ZelvorAdsTest, AWebPlacementFromTheScriptIsShownHiddenAndRefreshed)
{
    testwebview::reset();
    configure({"ads"});
    makeAds();
    run(RECORDER);
    const std::string ad = R"({"type":"ad","adType":"banner","contentType":"rich-media","width":"320","height":"50",)"
                           R"("nextAvailableSeconds":10,"content":"https://ads.example/page")";
    {
        util::JSON st = fakeCloud().state("ads");
        util::JSON first, second;
        first["body"] = ad + "}";
        second["body"] = ad + R"(,"x":"2"})";
        // The replies are given out in turn: the first request gets the first, the renewal the
        // second.
        st["ad"]["top"] = util::JSON::ArrayType{first, second};
        fakeCloud().seed("ads", st);
    }
    run("ZelvorAds.addPlacement('top')");
    ASSERT_TRUE(pumpUntil([] { return testwebview::latestWrapper().get() != nullptr; }));
    // Sized by the ad at the screen's top right.
    EXPECT_EQ("new(480, 0, 320, 50, true)\nloadUrl(https://ads.example/page)", testwebview::takeCalls());
    testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/page");
    // The page report is followed by a pass over the queue, so that whatever it queued is
    // delivered before the script shows the ad.
    lang::event::process(0.f);
    run("shown = ZelvorAds.show('top') ZelvorAds.hide('top')");
    EXPECT_TRUE(state->globals().getBoolean("shown"));
    // Hiding also reports the size as 0 x 0, after the state, so the script can give the space
    // back.
    EXPECT_EQ("state,top,;size,top,320,50;state,top,shown;state,top,hidden;size,top,0,0", notes());

    // Seen once, the ad is replaced after "nextAvailableSeconds".
    lang::event::process(9.f);
    // After 9 of the 10 seconds there is still one request; the next second makes the renewal due.
    EXPECT_EQ(1u, adRequests());
    lang::event::process(1.f);
    ASSERT_TRUE(pumpUntil([] { return testwebview::takeCalls().find("loadUrl(https://ads.example/page)") != std::string::npos; }));
    EXPECT_EQ(2u, adRequests());
    testwebview::reset();
}

// The script hides a web ad at its size report, before the platform view is shown: that
// display neither counts towards the ad's limit nor makes the ad seen, so no new ad is
// fetched after "nextAvailableSeconds".
TEST_F(ZelvorAdsTest, AWebAdHiddenAtItsSizeReportWasNeverShown)
{
    testwebview::reset();
    configure({"ads"});
    makeAds();
    run(RECORDER);
    script("top", R"({"type":"ad","adType":"banner","contentType":"rich-media","width":"320","height":"50",)"
                  R"("adDisplayTimes":"1","nextAvailableSeconds":10,"content":"https://ads.example/page"})");
    // This empty reply brings no ad; the placement serves only to show when the request queue has
    // moved on.
    script("probe", "{}");
    run("ZelvorAds.addPlacement('top')");
    ASSERT_TRUE(pumpUntil([] { return testwebview::latestWrapper().get() != nullptr; }));
    testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/page");
    lang::event::process(0.f);
    // The calls that created and loaded the view are discarded, so the check below sees only what
    // the show causes.
    testwebview::takeCalls();
    // The recorder's own function is wrapped so that the size is still noted. The flag is cleared
    // before the hide, and w > 0 skips the 0 x 0 report of the hide itself, so the script
    // interferes just once.
    run("hideAtSize = true local size = ZelvorAds.adSizeChanged "
        "function ZelvorAds.adSizeChanged(p, w, h) size(p, w, h) "
        "if hideAtSize and w > 0 then hideAtSize = false ZelvorAds.hide(p) end end "
        "ZelvorAds.show('top')");
    EXPECT_EQ("state,top,;size,top,320,50;state,top,hidden;size,top,0,0", notes());
    // The view gets a hide without any show before it, as the display was called off at the size
    // report.
    EXPECT_EQ("hide()", testwebview::takeCalls());

    // This is the full "nextAvailableSeconds", so a renewal would be due now if the ad had counted
    // as seen.
    lang::event::process(10.f);
    // Requests run one after another: once the probe's is in, one for "top" would be too.
    run("ZelvorAds.addPlacement('probe')");
    // The placement travels in the form field "ctx", so requests can be told apart by its value.
    const auto requestsOf = [](const std::string& placement) {
        size_t n = 0;
        const util::JSON ads = fakeCloud().state("ads");
        for (const util::JSON& r : ads.getArray("requests"))
            for (const util::JSON& pair : r.getArray("form"))
                n += r.getString("path") == "ad" && pair.get(0u).getString() == "ctx" &&
                     pair.get(1u).getString() == placement;
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("probe") == 1; }));
    EXPECT_EQ(1u, requestsOf("top"));
    run("notes = {} shown = ZelvorAds.show('top')");
    // The reply allows one display only, so this succeeds only because the one called off was not
    // counted.
    EXPECT_TRUE(state->globals().getBoolean("shown"));
    EXPECT_EQ("size,top,320,50;state,top,shown", notes());
    EXPECT_EQ("show()", testwebview::takeCalls());
    testwebview::reset();
}

// A shown native ad whose renewal brings no ad, or one that another kind of view must
// show, loses its view: the script is told to stop drawing it first, and hears it
// hidden, so that a placement of lower priority may be shown in its place.
TEST_F(ZelvorAdsTest, AShownAdThatLosesItsViewIsHiddenFirst)
{
    const std::string image = R"({"type":"ad","adType":"banner","contentType":"image","priority":5,"content":")" +
                              fakeCloud().url("/ads/images/red.png") + R"("})";
    const struct
    {
        const char* renewal;
        const char* after; // what the platform web view is asked for meanwhile
    } cases[] = {
        {R"({"nextAvailableSeconds":0})", ""},
        {R"({"type":"ad","adType":"banner","contentType":"rich-media","width":"320","height":"50",)"
         R"("content":"https://ads.example/page"})",
         "new(480, 0, 320, 50, true)\nloadUrl(https://ads.example/page)"},
    };
    configure({"ads"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renewal);
        testwebview::reset();
        // Each case starts with a new ads object, so that placements of the last one do not carry
        // over.
        ads.reset();
        makeAds();
        run(RECORDER);
        {
            util::JSON st = fakeCloud().state("ads");
            util::JSON first, second, low;
            first["body"] = image;
            second["body"] = c.renewal;
            low["body"] = R"({"type":"ad","adType":"banner","contentType":"image","priority":1,"content":")" +
                          fakeCloud().url("/ads/images/red.png") + R"("})";
            // "n" gets the image first and the case's renewal second; "m" has priority 1 against
            // 5, so it cannot take the place while "n" is shown.
            st["ad"]["n"] = util::JSON::ArrayType{first, second};
            st["ad"]["m"] = util::JSON::ArrayType{low};
            fakeCloud().seed("ads", st);
        }
        run("ZelvorAds.addPlacementNative('n')");
        ASSERT_TRUE(pumpUntil([&] { return notes().find("ready,n") != std::string::npos; }));
        // Adding a placement that already exists asks for its ad again, and this brings the
        // renewal while "n" is on display.
        run("notes = {} ZelvorAds.show('n') ZelvorAds.addPlacementNative('n')");
        // Requests run one after another: once "m" is ready, the renewal has arrived.
        run("ZelvorAds.addPlacementNative('m')");
        ASSERT_TRUE(pumpUntil([&] { return notes().find("ready,m") != std::string::npos; }));
        run("shown = ZelvorAds.show('m')");
        EXPECT_TRUE(state->globals().getBoolean("shown"));
        // The script is told to stop drawing "n" before it hears the state "hidden", and both come
        // before "m" is shown.
        EXPECT_EQ("show,n;state,n,shown;hide,n;state,n,hidden;ready,m;state,m,;show,m;state,m,shown", notes());
        EXPECT_EQ(c.after, testwebview::takeCalls());
    }
    testwebview::reset();
}

// A banner whose reply asks for display and interval times of 2,000,000,000 s: the cycle
// waits an hour at most, and a script that shows and hides it at every level's end
// leaves no timers behind in the frame queue.
TEST_F(ZelvorAdsTest, TheBannerCycleOfAnyReplyStaysBounded)
{
    configure({"ads"});
    script("b", R"({"type":"ad","adType":"banner","contentType":"image","adDisplaySeconds":"2000000000",)"
                R"("adDisplayIntervalSeconds":"2000000000","content":")" +
                    fakeCloud().url("/ads/images/red.png") + R"("})");
    makeAds();
    run(RECORDER);
    run("ZelvorAds.addPlacementNative('b')");
    ASSERT_TRUE(pumpUntil([&] { return notes().find("ready,b") != std::string::npos; }));
    run("notes = {} ZelvorAds.show('b')");
    const struct
    {
        // Seconds to advance before the notes are compared. The ad stays up at 3599 and goes at
        // 3600, the one-hour limit; the pause before the next display is cut to the same length.
        float dt;
        const char* notes;
    } steps[] = {
        {0.f, "show,b;state,b,shown"}, {3599.f, ""}, {1.f, "hide,b;state,b,hidden"}, {3599.f, ""},
        {1.f, "show,b;state,b,shown"},
    };
    for (const auto& step : steps) {
        lang::event::process(step.dt);
        EXPECT_EQ(step.notes, notes());
        // Clearing the notes makes each step answer only for what happened in its own time.
        run("notes = {}");
    }

    run("ZelvorAds.hide('b')");
    // Measured after a hide, so it is the queue's length with no cycle running. One timer left by
    // each round below would make it 1000 longer.
    const size_t before = lang::event::detail::queueLength();
    run("for level = 1, 1000 do ZelvorAds.show('b') ZelvorAds.hide('b') end");
    EXPECT_EQ(before, lang::event::detail::queueLength());
}

// The script acts on the banner from inside the display cycle's reports: each second of
// the cycle is one step, and the cycle carries on as the script left it.
TEST_F(ZelvorAdsTest, TheScriptMayShowOrHideFromInsideTheDisplayCycle)
{
    const struct
    {
        const char* reaction; // the body of adStateChanged(p, s), after the note
        std::vector<std::string> steps; // notes after show, then after each second
    } cases[] = {
        // The cycle still holds the placement: the show is refused, the cycle goes on.
        {"if s == 'hidden' and not again then again = true note('again', ZelvorAds.show(p)) end",
         {"show,b;state,b,shown", "hide,b;state,b,hidden;again,false", "show,b;state,b,shown",
          "hide,b;state,b,hidden"}},
        // A new cycle from the report: shown after the interval.
        {"if s == 'hidden' and not again then again = true ZelvorAds.hide(p) note('again', ZelvorAds.show(p)) end",
         {"show,b;state,b,shown", "hide,b;state,b,hidden;again,false", "show,b;state,b,shown",
          "hide,b;state,b,hidden"}},
        // A hide in the cycle's own show ends the cycle.
        {"if s == 'shown' and armed then ZelvorAds.hide(p) end",
         {"show,b;state,b,shown", "hide,b;state,b,hidden", "show,b;state,b,shown;hide,b;state,b,hidden", "", ""}},
    };
    configure({"ads"});
    // Display and interval both last one second, so each process(1.f) below is exactly one step of
    // the cycle.
    script("b", R"({"type":"ad","adType":"banner","contentType":"image","adDisplaySeconds":"1",)"
                R"("adDisplayIntervalSeconds":"1","content":")" +
                    fakeCloud().url("/ads/images/red.png") + R"("})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reaction);
        ads.reset();
        makeAds();
        run(RECORDER);
        // The note function of RECORDER is local to its own chunk, so this chunk needs a copy. The
        // flags again and armed keep a reaction from firing without end or too early.
        run(std::string("again = false armed = false local function note(...) local t = {...} for i = 1, #t do "
                        "t[i] = tostring(t[i]) end notes[#notes + 1] = table.concat(t, ',') end "
                        "function ZelvorAds.adStateChanged(p, s) note('state', p, s) ") +
            c.reaction + " end");
        run("ZelvorAds.addPlacementNative('b')");
        ASSERT_TRUE(pumpUntil([&] { return notes().find("ready,b") != std::string::npos; }));
        // armed is set only after this show, so the third reaction ignores the first "shown" and
        // hides at the one that the cycle reports two seconds later.
        run("notes = {} ZelvorAds.show('b') armed = true");
        for (const std::string& step : c.steps) {
            // Compared before time advances, so the first entry holds the notes of the show
            // itself. In the third case the ad is shown and hidden within one step, and the two
            // empty entries prove that the cycle has ended.
            EXPECT_EQ(step, notes());
            run("notes = {}");
            lang::event::process(1.f);
        }
    }
}

// The platform SDK's banner reports SHOWN from inside its show: a show from the script
// there finds the banner shown.
TEST_F(ZelvorAdsTest, AShowFromTheShownReportOfAnOtherSdkBannerIsRefused)
{
    adstest::bindAdNatives();
    configure({"ads"});
    makeAds();
    run(RECORDER);
    // At most three shows again: a view that re-entered its show would not end.
    run("shows = 0 function ZelvorAds.adStateChanged(p, s) notes[#notes + 1] = s "
        "if s == 'shown' and shows < 3 then shows = shows + 1 local again = ZelvorAds.show(p) "
        "notes[#notes + 1] = tostring(again) end end");
    script("sdk", R"({"type":"otherSDK","adType":"banner","pubId":"P","zoneId":"Z"})");
    run("ZelvorAds.addPlacement('sdk')");
    std::string calls;
    ASSERT_TRUE(pumpUntil([&] {
        // Taking the calls empties their record, so they are collected across the rounds of the
        // wait.
        calls += testwebview::takeServiceCalls();
        return calls.find("BannerAdWrapper.request()") != std::string::npos;
    }));
    // The test plays the SDK's part: it fetches the latest Java wrapper and reports its request as
    // completed, as the ad must have arrived before it can be shown.
    java::ClassRef<java::LocalRef> banner{std::string("com/zelvor/morvane/BannerAdWrapper")};
    java::LocalRef latest(java::jni::CallStaticMethod<jobject>(
        banner.get(), java::jni::GetStaticMethodID(banner.get(), "latest", "()Lcom/zelvor/morvane/BannerAdWrapper;")));
    java::LocalRef network(java::jni::NewStringUTF("net"));
    java::jni::CallMethod<void>(latest.get(),
                                java::jni::GetMethodID(banner.get(), "fireRequestCompleted", "(ZLjava/lang/String;)V"),
                                jboolean(true), network.get());
    lang::event::process(0.f);
    run("notes = {} shown = ZelvorAds.show('sdk')");
    EXPECT_TRUE(state->globals().getBoolean("shown"));
    // One "shown" and one refusal: a show that had been accepted would have reported again and
    // added more notes.
    EXPECT_EQ("shown;false", notes());
    EXPECT_EQ("BannerAdWrapper.show()", testwebview::takeServiceCalls());
}

// Sizes in an ad reply are held to the screen before the view is placed at its top right.
TEST_F(ZelvorAdsTest, AWebAdsSizeFromTheReplyStaysOnTheScreen)
{
    testwebview::reset();
    configure({"ads"});
    makeAds();
    // A negative side gives no view. Larger sides are cut to 800 x 480 and the left edge is 800
    // minus the width, so 801 x 481 starts at 0 and 320 at 480.
    const struct
    {
        const char* width;
        const char* height;
        const char* made; // nullptr: no view
    } cases[] = {
        {"320", "50", "new(480, 0, 320, 50, true)"},
        {"-2147483648", "50", nullptr},
        {"-1", "50", nullptr},
        {"2147483647", "-2147483648", nullptr},
        {"801", "481", "new(0, 0, 800, 480, true)"},
        {"2147483647", "2147483647", "new(0, 0, 800, 480, true)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        // A name of its own for each case keeps the log check from matching the failure of
        // another.
        const std::string name = "w" + std::to_string(n++);
        script(name, std::string(R"({"type":"ad","adType":"banner","contentType":"rich-media","width":")") +
                         c.width + R"(","height":")" + c.height + R"(","content":"https://ads.example/page"})");
        run("ZelvorAds.addPlacement('" + name + "')");
        if (c.made) {
            ASSERT_TRUE(pumpUntil([] { return testwebview::latestWrapper().get() != nullptr; }));
            EXPECT_EQ(std::string(c.made) + "\nloadUrl(https://ads.example/page)", testwebview::takeCalls());
            // The reset forgets the latest wrapper, which the next wait relies on to notice a new
            // view.
            testwebview::reset();
        } else {
            ASSERT_TRUE(pumpUntil([&] { return log.count(1, "Failed to create view for " + name) == 1; })) << log.dump();
            EXPECT_EQ("", testwebview::takeCalls());
        }
    }
}

TEST_F(ZelvorAdsTest, TheSessionWaitsForTheServiceAndRestartsAfterTenMinutesAway)
{
    // The login is held, so the configuration is not there yet.
    util::JSON identity = fakeCloud().state("identity");
    identity["tokens"]["held-token"]["kind"] = "device";
    identity["tokens"]["held-token"]["expires"] = 0.0;
    fakeCloud().seed("identity", identity);
    fakeCloud().queue({"POST", "/identity/2.0/access", 200, {},
                       R"({"accessToken":"held-token","refreshToken":"r","expiresIn":0})", true});
    // No polling here, so the login has not started and the script meets ads without a service.
    configure({"ads"}, false);
    makeAds();
    run(RECORDER);
    run("ZelvorAds.startSession() ZelvorAds.addPlacement('p') shown = ZelvorAds.show('p')");
    EXPECT_FALSE(state->globals().getBoolean("shown"));
    // This comes before the service is available and does not count as a deactivation: the first
    // step below returns 700 seconds later and still starts no new session.
    ads->onGameActivated(false);
    EXPECT_FALSE(configuration->isConfigurationLoaded()); // starts the login
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/identity/2.0/access"));
    EXPECT_EQ(1, fakeCloud().release());
    ASSERT_TRUE(pumpUntil([&] { return configuration->isConfigurationLoaded(); }));
    ads->initialize();
    // A second call must not announce the service again, so only one "available" is noted.
    ads->initialize();
    EXPECT_EQ("available", notes());

    // A placement that never gets a view is asked for again by every new session.
    script("p", R"({"nextAvailableSeconds":0})");
    run("ZelvorAds.addPlacement('p')");
    ASSERT_TRUE(pumpUntil([&] { return adRequests(true) == 1; }));
    const struct
    {
        bool active;
        // The clock in milliseconds. Being away for 599999 keeps the session, 600000 starts a new
        // one. The last two steps both measure from the deactivation at 2000000, so the short
        // return between them does not reset it.
        int64_t at;
        size_t requests;
    } steps[] = {
        {true, 1000000 + 700000, 1}, // no deactivation seen yet
        {false, 2000000, 1},
        {true, 2000000 + 599999, 1},
        {true, 2000000 + 600000, 2},
    };
    // Requests run one after another, so a new one never meets the last still loading.
    for (const auto& s : steps) {
        cirrel::Clock::setMillis(s.at);
        ads->onGameActivated(s.active);
        EXPECT_TRUE(pumpUntil([&] { return adRequests(true) == s.requests; })) << s.at;
    }
}

} // namespace
