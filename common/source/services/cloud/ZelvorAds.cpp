/*
 * Puts an ad manager behind a Lua table: the script's calls go down to the manager, and the
 * manager's events come back as calls to functions the script may have defined in that table. The
 * manager exists only once the configuration offers the ads service, so targeting parameters and
 * the session start are remembered here and replayed when it is created. Until then the placement
 * calls do nothing and show() returns false. Image ads take a path of their own, from raw bytes to
 * a named sprite sheet.
 */
#include "services/cloud/ZelvorAds.h"

#include "cloud/Clock.h"
#include "services/cloud/CloudConfiguration.h"
#include "cloud/ads/ConversionTracker.h"
#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "io/ByteArrayInputStream.h"
#include "lang/log.h"
#include "lua/LuaState.h"

#include <exception>

namespace {

const char* const TAG = "ZelvorAds";

} // namespace

ZelvorAds::ZelvorAds(CloudConfiguration* configuration, lua::LuaState* state, gr::Context* context,
                     game::Resources* resources, int screenWidth, int screenHeight)
    : lua::LuaObject(state), m_configuration(configuration), m_context(context), m_resources(resources),
      m_screenWidth(screenWidth), m_screenHeight(screenHeight), m_sessionStarted(false), m_lastDeactivation(0)
{
    initialize();
    registerMethod("addPlacement", this, &ZelvorAds::addPlacement);
    registerMethod("addPlacementWithGeometry", this, &ZelvorAds::addPlacementWithGeometry);
    registerMethod("addPlacementNative", this, &ZelvorAds::addPlacementNative);
    registerMethod("show", this, &ZelvorAds::show);
    registerMethod("hide", this, &ZelvorAds::hide);
    registerMethod("click", this, &ZelvorAds::click);
    registerMethod("trackConversion", this, &ZelvorAds::trackConversion);
    registerMethod("startSession", this, &ZelvorAds::startSession);
    state->globals().setTable("ZelvorAds", *this);
}

ZelvorAds::~ZelvorAds()
{
    m_manager = nullptr;
}

// May be called repeatedly: once a manager exists it returns at once, so the stored state is
// replayed a single time. The script is told last, when the manager is ready for its calls.
void ZelvorAds::initialize()
{
    if (m_manager || !m_configuration->isServiceAvailable("ads"))
        return;
    m_manager = new cirrel::ads::Manager(m_configuration->getIdentity().ptr(), m_screenWidth, m_screenHeight);
    m_manager->setListener(this);
    m_manager->setTargetingParams(m_targetingParams);
    if (m_sessionStarted)
        m_manager->startSession();
    callIfDefined("serviceAvailable");
}

void ZelvorAds::setTargetingParams(const std::map<std::string, std::string>& params)
{
    m_targetingParams = params;
    if (m_manager)
        m_manager->setTargetingParams(params);
}

void ZelvorAds::onGameActivated(bool active)
{
    if (!m_sessionStarted || !m_manager)
        return;
    const int64_t now = cirrel::Clock::millis();
    // Zero means no deactivation was recorded yet. A difference of 600000 ms is the first to pass:
    // away at 1000000, a return at 1599999 gives 599999 and keeps the session, while a return at
    // 1600000 starts a new one.
    if (!active)
        m_lastDeactivation = now;
    else if (m_lastDeactivation != 0 && now - m_lastDeactivation > 599999)
        m_manager->startSession();
}

void ZelvorAds::addPlacement(const std::string& name)
{
    if (m_manager)
        m_manager->addPlacement(name, static_cast<cirrel::ads::Renderer*>(nullptr));
}

void ZelvorAds::addPlacementWithGeometry(const std::string& name, int x, int y, int width, int height)
{
    if (m_manager)
        m_manager->addPlacement(name, x, y, width, height);
}

// Passes this object as the renderer, so image ads of the placement can arrive in
// onRenderableReady(); addPlacement() passes none.
void ZelvorAds::addPlacementNative(const std::string& name)
{
    if (m_manager)
        m_manager->addPlacement(name, static_cast<cirrel::ads::Renderer*>(this));
}

bool ZelvorAds::show(const std::string& name)
{
    return m_manager && m_manager->show(name);
}

void ZelvorAds::hide(const std::string& name)
{
    if (m_manager)
        m_manager->hide(name);
}

void ZelvorAds::click(const std::string& name)
{
    if (m_manager)
        m_manager->handleClick(name);
}

// Takes effect once; later sessions come from onGameActivated(). Without a manager only the flag
// is kept, and initialize() starts the session.
void ZelvorAds::startSession()
{
    if (m_sessionStarted)
        return;
    m_sessionStarted = true;
    if (m_manager)
        m_manager->startSession();
}

void ZelvorAds::trackConversion()
{
    if (m_configuration->isServiceAvailable("ads"))
        cirrel::ads::ConversionTracker::track(m_configuration->getIdentity().ptr());
}

void ZelvorAds::onStateChanged(const std::string& placement, cirrel::ads::Manager::AdState state)
{
    const char* text = "";
    switch (state) {
    case cirrel::ads::Manager::HIDDEN: text = "hidden"; break;
    case cirrel::ads::Manager::SHOWN: text = "shown"; break;
    case cirrel::ads::Manager::EXPANDED: text = "expanded"; break;
    // Other states still reach the script, as an empty string.
    default: break;
    }
    callIfDefined("adStateChanged", placement, text);
}

void ZelvorAds::onSizeChanged(const std::string& placement, int width, int height)
{
    callIfDefined("adSizeChanged", placement, static_cast<float>(width), static_cast<float>(height));
}

// Only one action is handled, and only while the channel service is available; anything else
// returns false without reaching the script.
bool ZelvorAds::onActionInvoked(const std::string&, const std::string& action)
{
    if (action != "OpenVornets" || !m_configuration->isServiceAvailable("channel"))
        return false;
    callIfDefined("adOpenVornets");
    return true;
}

bool ZelvorAds::onRenderableReady(const std::string& placement, cirrel::ads::Renderable& renderable)
{
    // The content type decides the extension, and the placement names both file and sprite:
    // "banner" with image/jpg becomes "banner.jpg" and "AD_banner". Types other than PNG and JPEG
    // are refused before any decoding.
    std::string file = placement;
    if (renderable.contentType == "image/png")
        file += ".png";
    else if (renderable.contentType == "image/jpeg" || renderable.contentType == "image/jpg")
        file += ".jpg";
    else
        return false;
    const std::string sprite = "AD_" + placement;
    lang::Ptr<gr::Image> image;
    try {
        io::ByteArrayInputStream in(renderable.data.data(), static_cast<int>(renderable.data.size()));
        image = m_context->createImage(in, file);
    } catch (const std::exception& e) {
        // Thrown here it would leave the frame's event pass.
        lang::log::log(TAG, __FILE__, "onRenderableReady", __LINE__, 2, "Ad image of %s refused: %s", placement.c_str(),
                       e.what());
        return false;
    }
    // A null image is refused as well, since its size is read below.
    if (!image) {
        lang::log::log(TAG, __FILE__, "onRenderableReady", __LINE__, 2, "Ad image of %s refused: not decoded",
                       placement.c_str());
        return false;
    }
    lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image.ptr()));
    // One sprite covers the whole image, with half its size as the last two values: 320 by 50
    // gives 160 and 25.
    sheet->createSprite(sprite, 0, 0, image->width(), image->height(), image->width() / 2, image->height() / 2);
    m_resources->addSpriteSheet(sprite, sheet.ptr());
    // The sheet is registered first, so the script can use the sprite from within this call.
    callIfDefined("onRenderableAdReady", placement);
    return true;
}

void ZelvorAds::onShow(const std::string& placement)
{
    callIfDefined("onShow", placement);
}

void ZelvorAds::onHide(const std::string& placement)
{
    callIfDefined("onHide", placement);
}
