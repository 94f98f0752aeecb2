// The script's drawing, device, store and game-service functions of the host.
#include "core/GameLua.h"
#include "drawing/DrawUtils.h"

#include "framework/App.h"
#include "framework/OSInterface.h"
#include "game/Anchor.h"
#include "game/BitmapFont.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "pf/Accelerometer.h"
#include "audio/AudioOutput.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Truncated toward zero into 0..255.
uint32_t colourByte(float v)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0. Casting
    // NaN or a negative number below -1 to an unsigned integer is undefined in C++, so neither may
    // reach the cast below.
    if (!(v > 0.f))
        return 0;
    if (v >= 255.f)
        return 255;
    // The fraction is dropped, not rounded: 254.9 gives 254.
    return static_cast<uint32_t>(v);
}

uint32_t packColour(float r, float g, float b, float a)
{
    // Alpha goes in the top byte, then red, green and blue. For r 255, g 128, b 0 and a 255 the
    // result is 0xFFFF8000. Each part fits its 8 bits because colourByte has clamped it.
    return colourByte(a) << 24 | colourByte(r) << 16 | colourByte(g) << 8 | colourByte(b);
}

game::Anchor readAnchor(const lua::LuaTable& t)
{
    // Both names are applied to the same anchor, which starts at the top left, so each call to
    // fromString works on what the one before it left.
    game::Anchor anchor(game::Anchor::TOP, game::Anchor::LEFT);
    anchor.fromString(t.getString("hanchor").c_str());
    anchor.fromString(t.getString("vanchor").c_str());
    return anchor;
}

// Puts the alpha factor back on every way out, errors included.
class AlphaRestore
{
public:
    explicit AlphaRestore(gr::Context* context_) : context(context_) {}
    ~AlphaRestore()
    {
        // The factor goes back to 1, not to the value it had before. Without the flag, a text that
        // has no alpha of its own would also wipe out a factor the script had set with setAlpha.
        if (set)
            context->getRenderState2D().alphaFactor = 1.f;
    }
    gr::Context* context;
    bool set = false;
};

// Takes the tint off the font on every way out, errors included: a failed call left
// later text tinted. It holds the font, which a line's draw callback may release.
class TintRestore
{
public:
    ~TintRestore()
    {
        // An empty renderer replaces the tinting one. A null font means no tint was installed, and
        // then nothing is touched.
        if (font)
            font->setGlyphRenderer(game::BitmapFont::GlyphRenderer());
    }
    lang::Ptr<game::BitmapFont> font;
};

} // namespace

void GameLua::registerDeviceFunctions()
{
    registerMethod("setBGColor", this, &GameLua::setBGColor);
    registerMethod("setTopLeft", this, &GameLua::setTopLeft);
    registerMethod("setAlpha", this, &GameLua::setAlpha);
    registerMethod("drawLine2D", this, &GameLua::drawLine2D);
    registerMethod("drawRectLines", this, &GameLua::drawRectLines);
    // Registered through registerLuaMethod because drawUIText takes the Lua state and reads its
    // own arguments: their number varies, which the fixed parameter lists of the other methods
    // can't express.
    registerLuaMethod("drawUITextNative", this, &GameLua::drawUIText);
    registerMethod("setParticleEditorActive", this, &GameLua::setParticleEditorActive);
    registerMethod("setChannelCountLimit", this, &GameLua::setChannelCountLimit);
    registerMethod("setAccelerometerActive", this, &GameLua::setAccelerometerActive);
    registerMethod("getFullScreenWidth", this, &GameLua::getFullScreenWidth);
    registerMethod("getFullScreenHeight", this, &GameLua::getFullScreenHeight);
    registerMethod("setFullScreenMode", this, &GameLua::setFullScreenMode);
    registerMethod("isInFullScreenMode", this, &GameLua::isInFullScreenMode);
    registerMethod("setResolution", this, &GameLua::setResolution);
    registerMethod("captureMouse", this, &GameLua::captureMouse);
    registerMethod("isMouseCaptured", this, &GameLua::isMouseCaptured);
    registerMethod("setMousePosition", this, &GameLua::setMousePosition);
    registerMethod("getClipboardText", this, &GameLua::getClipboardText);
    registerMethod("enableMotion", this, &GameLua::enableMotion);
    registerMethod("isMotionEnabled", this, &GameLua::isMotionEnabled);
    registerMethod("checkForUpdates", this, &GameLua::checkForUpdates);
    registerMethod("callVersionUpdater", this, &GameLua::callVersionUpdater);
    registerMethod("registerStoreStatusListener", this, &GameLua::registerStoreStatusListener);
    registerMethod("initGameCenter", this, &GameLua::initGameCenter);
    registerMethod("showLeaderboards", this, &GameLua::showLeaderboards);
    registerMethod("showAchievements", this, &GameLua::showAchievements);
    registerMethod("getLeaderboardScoresForPlayers", this, &GameLua::getLeaderboardScoresForPlayers);
    registerMethod("getLeaderboardScoresForRange", this, &GameLua::getLeaderboardScoresForRange);
    registerMethod("postHighscore", this, &GameLua::postHighscore);
    registerMethod("unlockAchievement", this, &GameLua::unlockAchievement);
    registerMethod("setGCPopupAllowed", this, &GameLua::setGCPopupAllowed);
}

void GameLua::setBGColor(float r, float g, float b)
{
    // The alpha byte is stored as 0, so setBGColor(255, 0, 0) leaves 0x00FF0000 in bgColor.
    bgColor = packColour(r, g, b, 0.f);
}

void GameLua::setTopLeft(float x, float y)
{
    topLeft[0] = x;
    topLeft[1] = y;
}

void GameLua::setAlpha(float alpha)
{
    // The factor stays in the render state after this call. A later drawUIText whose text has an
    // alpha below 1 sets it back to 1 when it ends.
    context->getRenderState2D().alphaFactor = alpha;
}

// Components are clamped like setBGColor's: one out of range would spill into the
// next channel.
void GameLua::drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b, float a)
{
    using lua::detail::toInt;
    context->drawLine2D(packColour(r, g, b, a), toInt(x1), toInt(y1), toInt(x2), toInt(y2), toInt(width));
}

void GameLua::drawRectLines(float x1f, float y1f, float x2f, float y2f, float widthf, float r, float g, float b,
                            float a)
{
    using lua::detail::toInt;
    const uint32_t c = packColour(r, g, b, a);
    // Each coordinate is converted once, so the four lines below share exactly the same
    // whole-number corners.
    const int x1 = toInt(x1f), y1 = toInt(y1f), x2 = toInt(x2f), y2 = toInt(y2f), w = toInt(widthf);
    context->drawLine2D(c, x1, y1, x2, y1, w);
    context->drawLine2D(c, x1, y1, x1, y2, w);
    context->drawLine2D(c, x1, y2, x2, y2, w);
    context->drawLine2D(c, x2, y1, x2, y2, w);
}

// Draws one text description. The stack holds the table, the x and y offset, then optionally two
// extra scale factors, a rotation and a UI scale. A clipped description hands its visible lines to
// their own draw callbacks; any other is drawn here as one string. Nothing is returned to Lua on
// either path.
int GameLua::drawUIText(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    state->checkType(1, lua::LuaState::TYPE_TABLE);
    state->checkType(2, lua::LuaState::TYPE_NUMBER);
    state->checkType(3, lua::LuaState::TYPE_NUMBER);
    const int args = lua_gettop(lua);
    const float offsetX = state->toNumber(2), offsetY = state->toNumber(3);
    float extraX = 1.f, extraY = 1.f, rotation = 0.f, uiScale = 1.f;
    // The extra scales count only as a pair: with exactly four arguments the fourth is ignored and
    // both factors stay 1. The rotation needs a sixth argument and the UI scale a seventh, so a
    // caller who wants a later one must pass all those before it.
    if (args > 4) {
        state->checkType(4, lua::LuaState::TYPE_NUMBER);
        state->checkType(5, lua::LuaState::TYPE_NUMBER);
        extraX = state->toNumber(4);
        extraY = state->toNumber(5);
    }
    if (args > 5) {
        state->checkType(6, lua::LuaState::TYPE_NUMBER);
        rotation = state->toNumber(6);
    }
    if (args > 6) {
        state->checkType(7, lua::LuaState::TYPE_NUMBER);
        uiScale = state->toNumber(7);
    }
    const lua::LuaTable desc = state->toTable(1);
    if (!desc.getBoolean("visible"))
        return 0;

    // A number is accepted as a font name too, since lua_tostring turns it into a string. It does
    // so in place, on the pushed copy, so the table keeps its number. The guard takes the copy off
    // the stack only after useFont has read the characters, which Lua keeps alive no longer than
    // the value.
    if (desc.isString("font") || desc.isNumber("font")) {
        lua::LuaStackRestore guard(lua);
        desc.pushMember("font");
        resources->useFont(lua_tostring(lua, -1));
    } else {
        resources->useFont("FONT_BASIC");
    }

    // Declared ahead of everything that can return or throw after the tint is installed, so its
    // destructor covers both the clipped path and the plain one.
    TintRestore tint;
    // The font chosen just above may be of another kind. The cast then gives null and the text is
    // drawn without a tint.
    auto* bitmapFont = dynamic_cast<game::BitmapFont*>(resources->getFont());
    if (desc.isTable("color") && bitmapFont && drawUtils) {
        const lua::LuaTable c = desc.getTable("color");
        const math::float4 colour(c.getNumber(1), c.getNumber(2), c.getNumber(3), c.getNumber(4));
        gr::Shader* shader = drawUtils->getMultiplyTextureShader();
        // The fill mode wins when both options are set; invertedColors is looked at only if
        // colorMode is not "fill".
        if (desc.isString("colorMode") && desc.getString("colorMode") == "fill")
            shader = drawUtils->getFillTextureShader();
        else if (desc.isBoolean("invertedColors") && desc.getBoolean("invertedColors"))
            shader = drawUtils->getInvertedMultiplyTextureShader();
        // The renderer keeps its own pointer to the drawing helper, captured by value, instead of
        // reaching through this host when a glyph is drawn.
        lang::Ptr<DrawUtils> utils = drawUtils;
        bitmapFont->setGlyphRenderer([utils, colour, shader](gr::Context* on, game::Sprite* glyph, float gx, float gy) {
            utils->customGlyphRenderer(on, glyph, gx, gy, colour, shader);
        });
        // Setting the font arms the restore, so it happens only when a renderer was really
        // installed.
        tint.font = bitmapFont;
    }

    // The three factors multiply: a uiScale of 2, a scaleX of 0.5 and an extraX of 3 give 3. A
    // zero in any of them makes the whole scale 0, which the plain path below tests for.
    const float sx = uiScale * desc.getNumber("scaleX") * extraX;
    const float sy = uiScale * desc.getNumber("scaleY") * extraY;
    const float x = desc.getNumber("x"), y = desc.getNumber("y");

    // In this mode the host decides only which lines are visible. The tint is still on the font
    // while the callbacks run, but the description's own alpha, pivot and floorCoordinates are not
    // applied, as the return below comes before them.
    if (desc.isBoolean("clipped") && desc.getBoolean("clipped")) {
        const lua::LuaTable lines = desc.getTable("lines");
        // The list is read from index 1 up to the first nil, so a gap ends it early.
        for (int i = 1; !lines.isNil(i); ++i) {
            const lua::LuaTable line = lines.getTable(i);
            const game::Anchor anchor = readAnchor(line);
            const std::string text = resources->getString(line.getString("group"), line.getString("text"));
            // The line's position is relative to the block and scaled by uiScale alone, not by sx
            // or sy. With an offset of 10, a uiScale of 2, a block x of 5 and a line x of 3, the
            // line is tested at 10 + 2 * 8 = 26.
            if (!isStringOnScreen(text, offsetX + uiScale * (x + line.getNumber("x")),
                                  offsetY + uiScale * (y + line.getNumber("y")), sx, sy, anchor))
                continue;
            // The guard lives for one round of the loop, so the stack is back at its old height
            // before the next line, however many lines there are.
            lua::LuaStackRestore guard(lua);
            line.pushMember("draw");
            // The line's table goes first, as the callback's self, and five numbers follow, which
            // makes the six arguments of the call. The numbers give the block's position, not the
            // line's: the callback can read the line's own x and y from its table.
            line.getRef();
            lua_pushnumber(lua, offsetX + uiScale * x);
            lua_pushnumber(lua, offsetY + uiScale * y);
            lua_pushnumber(lua, sx);
            lua_pushnumber(lua, sy);
            lua_pushnumber(lua, rotation);
            state->call(6, 0);
        }
        return 0;
    }

    // A missing scale would divide by zero: such text has no size and is not drawn.
    if (sx == 0.f || sy == 0.f)
        return 0;
    // The pivot is taken only when both coordinates are numbers; one alone is ignored and the
    // pivot stays at 0, 0.
    float pivotX = 0.f, pivotY = 0.f;
    if (desc.isNumber("rotationPivotX") && desc.isNumber("rotationPivotY")) {
        pivotX = desc.getNumber("rotationPivotX");
        pivotY = desc.getNumber("rotationPivotY");
    }
    // The position is divided by the scale because the render state set below scales coordinates
    // as well as glyphs: a target of 100 at a scale of 2 is passed as 50.
    float px = (offsetX + uiScale * x) / sx;
    float py = (offsetY + uiScale * y) / sy;
    // Flooring comes after the division, so it snaps in unscaled units: at a scale of 2, a target
    // of 101 becomes 50.5, then 50. Negative positions go down as well, -0.5 to -1.
    if (desc.getBoolean("floorCoordinates")) {
        px = std::floor(px);
        py = std::floor(py);
    }
    // Constructed before the factor is changed, so an error in drawString still puts it back.
    AlphaRestore alpha(context);
    // An alpha of 1 or more changes nothing, and the factor already in the render state applies.
    if (desc.isNumber("alpha") && desc.getNumber("alpha") < 1.f) {
        setAlpha(desc.getNumber("alpha"));
        alpha.set = true;
    }
    gr::RenderState2D& rs = context->getRenderState2D();
    // Scale, rotation and pivot are all written on each draw, even at their neutral values, so
    // that nothing left by an earlier draw shapes this text. The angle and the matrix describe the
    // same rotation, in radians, and must be changed together; an angle of 0 gives the identity
    // matrix.
    rs.scale = math::float2(sx, sy);
    rs.rotationAngle = rotation;
    const float c = std::cos(rotation), s = std::sin(rotation);
    rs.rotationMatrix = {c, s, -s, c};
    rs.pivot = math::float2(pivotX, pivotY);
    const game::Anchor anchor = readAnchor(desc);
    resources->drawString(desc.getString("group"), desc.getString("text"), px, py, anchor);
    return 0;
}

// Tests the text's box against the context's size, height first, so that a line above or below the
// screen is rejected without measuring its width.
bool GameLua::isStringOnScreen(const std::string& text, float x, float y, float scaleX, float scaleY,
                               game::Anchor anchor) const
{
    const float a = static_cast<float>(resources->getFontMaxAscending()) * scaleY;
    const float d = static_cast<float>(resources->getFontMaxDescending()) * scaleY;
    // The anchor decides where y lies in the box. With a scaled ascent of 40, a scaled descent of
    // 10 and y at 100, the box runs from 100 to 150 for a top anchor, from 50 to 100 for BOTTOM
    // and from 60 to 110 for VCENTER.
    float top = y, bottom = y + a + d;
    if (anchor.v == game::Anchor::BOTTOM) {
        top = y - (a + d);
        bottom = y;
    } else if (anchor.v == game::Anchor::VCENTER) {
        top = y - a;
        bottom = y + d;
    }
    // A box that starts exactly at the screen's height is off, while one that ends exactly at 0
    // still counts as on.
    if (top >= static_cast<float>(context->height()) || bottom < 0.f)
        return false;
    // Code points counted in place: the line-list mode asks this for every line of every frame.
    const int count = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // The count is in characters, not bytes: an accented letter stored as the two UTF-8 bytes C3
    // A9 counts once, because A9 is a continuation byte. The width comes back unscaled, hence the
    // factor.
    const float right = x + static_cast<float>(resources->getStringWidth(text, 0, count)) * scaleX;
    return !(x >= static_cast<float>(context->width()) || right < 0.f);
}

void GameLua::setParticleEditorActive(bool on)
{
    particleEditorActive = on;
}

void GameLua::setChannelCountLimit(int track, int limit)
{
    // Without an audio output the limit is dropped, not kept for later.
    if (audio::AudioOutput* output = resources->getAudioOutput())
        output->setClipCountLimit(track, limit);
}

void GameLua::setAccelerometerActive(bool on)
{
    if (on)
        accelerometer->start();
    else
        accelerometer->stop();
    accelerometerActive = on;
    // The filtered tilt is cleared on both switches, so a value from before a pause does not carry
    // over into the next readings.
    filteredTiltX = 0.f;
}

int GameLua::getFullScreenWidth()
{
    // A fixed 0, whatever the display; getFullScreenHeight does the same.
    return 0;
}

int GameLua::getFullScreenHeight()
{
    return 0;
}

void GameLua::setFullScreenMode(bool on)
{
    app->getOSInterface()->setFullscreen(on);
}

bool GameLua::isInFullScreenMode()
{
    return app->getOSInterface()->isFullscreen();
}

void GameLua::setResolution(float width, float height)
{
    // The script's numbers are converted to whole pixels before they reach the OS interface.
    app->getOSInterface()->setResolution(lua::detail::toInt(width), lua::detail::toInt(height));
}

void GameLua::captureMouse(bool on)
{
    app->getOSInterface()->captureMouse(on);
}

bool GameLua::isMouseCaptured()
{
    return app->getOSInterface()->isMouseCaptured();
}

bool GameLua::setMousePosition(int x, int y)
{
    return app->getOSInterface()->setMousePosition(x, y);
}

std::string GameLua::getClipboardText()
{
    // The script gets an empty string whatever the clipboard holds.
    return std::string();
}

// The argument is ignored, and isMotionEnabled goes on answering false.
void GameLua::enableMotion(bool)
{
}

bool GameLua::isMotionEnabled()
{
    return false;
}

// Neither updates nor a store nor game services exist on this platform.
void GameLua::checkForUpdates() {}
void GameLua::callVersionUpdater() {}
void GameLua::registerStoreStatusListener() {}
void GameLua::storeStatusChanged(bool) {}
void GameLua::initGameCenter() {}
void GameLua::showLeaderboards() {}
void GameLua::showAchievements() {}
void GameLua::getLeaderboardScoresForPlayers() {}
void GameLua::getLeaderboardScoresForRange(std::string, float, float) {}
void GameLua::postHighscore(std::string, float, bool) {}
void GameLua::unlockAchievement(std::string, std::string) {}
void GameLua::setGCPopupAllowed(bool) {}
void GameLua::prepareGameCenter() {}
void GameLua::removeGameCenter() {}
void GameLua::removeSupport() {}
void GameLua::getFriends() {}
void GameLua::setFriends() {}
void GameLua::getLeaderboardCategories() {}
void GameLua::setLeaderboardCategories() {}
void GameLua::getLeaderboardScoresForFriends() {}
void GameLua::setLeaderboardScores() {}
void GameLua::getAchievements() {}
void GameLua::setAchievements() {}
void GameLua::setAchievementMetaData() {}
void GameLua::getLeaderboardScoreForLocalPlayer() {}
void GameLua::showAchievementPopUp() {}
void GameLua::highScoresPosted() {}
void GameLua::stopMainMenuAnimation() {}
void GameLua::hideLoadingInitGameCenter() {}
void GameLua::setAchievementsLoading() {}

const std::vector<std::string>& GameLua::getStoreProductIds()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. C++ makes the initialisation of a local static safe against concurrent first calls.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        // The numbers are padded to two digits: 7 ends in "item07" and 22 in "item22".
        for (int i = 1; i <= 22; ++i)
            out.push_back((i < 10 ? "com.catapax.store.item0" : "com.catapax.store.item") + std::to_string(i));
        return out;
    }();
    return ids;
}
