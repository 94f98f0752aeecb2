/*
 * Gives Lua scripts access to the game's Resources object through the global table "res". The
 * constructor registers two kinds of method: with registerMethod the binding converts arguments
 * and results, while with registerLuaMethod the method reads the Lua stack itself and returns how
 * many results it pushed. The second kind relies on small helpers that check or default each
 * argument before it is used. Sprite drawing finds its names through a SpriteNameCache, whereas
 * the bounds and pivot getters pass the name straight to Resources. One playback of a sound
 * travels through Lua as a light userdata that carries its play id.
 */
#include "game/LuaResources.h"

#include "audio/AudioOutput.h"
#include "game/CompoSprite.h"
#include "game/SystemFont.h"
#include "gr/Color.h"
#include "gr/Rect.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "pf/Launcher.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace game {

namespace {

using lua::LuaState;

// The string at pos up to its first zero byte, without a copy.
std::string_view stringAt(lua_State* lua, int pos)
{
    // lua_tostring gives null for values such as nil or a table, and a string_view must not be
    // built from null, hence the check first.
    LuaState::checkType(lua, pos, LuaState::TYPE_STRING);
    // The view points into memory that Lua owns, so it may be used only while the string stays
    // reachable, here as an argument on the stack.
    return std::string_view(lua_tostring(lua, pos));
}

std::string stringCopyAt(lua_State* lua, int pos)
{
    // Text after an embedded zero byte is lost: the five bytes "ab\0cd" arrive as "ab".
    return std::string(stringAt(lua, pos));
}

float numberAt(lua_State* lua, int pos)
{
    LuaState::checkType(lua, pos, LuaState::TYPE_NUMBER);
    return lua::detail::toFloat(lua_tonumber(lua, pos));
}

int intAt(lua_State* lua, int pos)
{
    // The value passes through a float, so integers above 16777216 can lose their low bits;
    // 16777217 has no float of its own.
    return lua::detail::toInt(numberAt(lua, pos));
}

// Anything but a boolean takes the default.
bool optionalBoolean(lua_State* lua, int pos, bool fallback)
{
    // The number 1 with a fallback of false therefore gives false, although Lua itself would count
    // it as true.
    return lua_type(lua, pos) == LUA_TBOOLEAN ? lua_toboolean(lua, pos) != 0 : fallback;
}

// Left out it takes the default; given, it must be a boolean.
bool strictBoolean(lua_State* lua, int pos, bool fallback)
{
    // An explicit nil counts towards lua_gettop, so it goes on to the type check and does not take
    // the fallback.
    if (pos > lua_gettop(lua))
        return fallback;
    LuaState::checkType(lua, pos, LuaState::TYPE_BOOLEAN);
    return lua_toboolean(lua, pos) != 0;
}

// A nil token changes nothing, as an empty one does.
void applyToken(lua_State* lua, int pos, Anchor& anchor)
{
    // This matches only a nil that was really passed. A position beyond the top has type LUA_TNONE
    // and would go on to the string check, so callers compare the argument count first.
    if (lua_type(lua, pos) == LUA_TNIL)
        return;
    // data() is zero-terminated here because the view covers a whole C string from lua_tostring.
    anchor.fromString(stringAt(lua, pos).data());
}

void* playHandle(int playId)
{
    // The id itself becomes the pointer value and must never be dereferenced. Widening through
    // intptr_t keeps the sign, so -1 comes back as -1 from playIdOf.
    return reinterpret_cast<void*>(static_cast<intptr_t>(playId));
}

int playIdOf(lua_State* lua, int pos)
{
    // For a full userdata lua_touserdata would return the address of its block, so callers first
    // make sure of LUA_TLIGHTUSERDATA.
    return static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(lua, pos)));
}

void pushNumbers(lua_State* lua, std::initializer_list<float> values)
{
    // Values are pushed from left to right, so the first in the list is the script's first result.
    for (float v : values)
        lua_pushnumber(lua, v);
}

// A number argument whose type the caller has read.
inline float numberAt(lua_State* lua, int pos, int type)
{
    LuaState::checkType(lua, pos, type, LuaState::TYPE_NUMBER);
    return lua::detail::toFloat(lua_tonumber(lua, pos));
}

// The bounds functions also take a colon call: one argument is the name, otherwise the second.
int namePosition(lua_State* lua)
{
    // res.getSpriteBounds(name) has one argument and gives 1; res:getSpriteBounds(name) has the
    // table in front and gives 2. With no arguments the answer is 2 as well, and the string check
    // then meets an absent value.
    return lua_gettop(lua) == 1 ? 1 : 2;
}

} // namespace

// The name cache is built from *resources, so the class must declare resources ahead of
// spriteNames: members are initialised in the order of their declaration, not of this list.
LuaResources::LuaResources(lua::LuaState* state, gr::Context* context_)
    : lua::LuaObject(state), resources(new Resources(context_)), context(context_),
      spriteNames(new SpriteNameCache(state->getLuaState(), *resources))
{
    registerMethod("setPath", this, &LuaResources::setPath);
    registerLuaMethod("createSpriteSheet", this, &LuaResources::createSpriteSheet);
    registerLuaMethod("createCompoSpriteSet", this, &LuaResources::createCompoSpriteSet);
    registerLuaMethod("createBitmapFont", this, &LuaResources::createBitmapFont);
    registerLuaMethod("createSystemFont", this, &LuaResources::createSystemFont);
    registerLuaMethod("createTextGroupSet", this, &LuaResources::createTextGroupSet);
    registerMethod("createAudioOutput", this, &LuaResources::createAudioOutput);
    registerMethod("createAudioInput", this, &LuaResources::createAudioInput);
    registerLuaMethod("createAudio", this, &LuaResources::createAudio);
    registerMethod("createCompositeAudio", this, &LuaResources::createCompositeAudio);
    registerMethod("captureSprite", this, &LuaResources::captureSprite);
    registerLuaMethod("releaseSpriteSheet", this, &LuaResources::releaseSpriteSheet);
    registerMethod("releaseCompoSpriteSet", this, &LuaResources::releaseCompoSpriteSet);
    registerMethod("releaseFont", this, &LuaResources::releaseFont);
    registerMethod("releaseTextGroupSet", this, &LuaResources::releaseTextGroupSet);
    registerMethod("releaseAudio", this, &LuaResources::releaseAudio);
    registerMethod("loadLocale", this, &LuaResources::loadLocale);
    registerMethod("useLocale", this, &LuaResources::useLocale);
    registerMethod("useFont", this, &LuaResources::useFont);
    registerLuaMethod("getAvailableSystemFonts", this, &LuaResources::getAvailableSystemFonts);
    registerLuaMethod("drawSprite", this, &LuaResources::drawSprite);
    // Both script names lead to the same function, where the kind of the entry found decides how
    // it is drawn.
    registerLuaMethod("drawCompoSprite", this, &LuaResources::drawSprite);
    registerLuaMethod("drawString", this, &LuaResources::drawString);
    registerMethod("setClipRect", this, &LuaResources::setClipRect);
    registerLuaMethod("getClipRect", this, &LuaResources::getClipRect);
    registerMethod("getString", this, &LuaResources::getString);
    registerLuaMethod("playAudio", this, &LuaResources::playAudio);
    registerLuaMethod("stopAudio", this, &LuaResources::stopAudio);
    registerMethod("stopAllAudio", this, &LuaResources::stopAllAudio);
    registerLuaMethod("isAudioPlaying", this, &LuaResources::isAudioPlaying);
    registerLuaMethod("getSpriteBounds", this, &LuaResources::getSpriteBounds);
    registerLuaMethod("getSpritePivot", this, &LuaResources::getSpritePivot);
    registerLuaMethod("getCompoSpriteBounds", this, &LuaResources::getCompoSpriteBounds);
    registerLuaMethod("getCompoSpriteData", this, &LuaResources::getCompoSpriteData);
    registerMethod("getStringWidth", this, &LuaResources::getStringWidth);
    registerMethod("getFontMaxAscending", this, &LuaResources::getFontMaxAscending);
    registerMethod("getFontMaxDescending", this, &LuaResources::getFontMaxDescending);
    registerMethod("getFontLeading", this, &LuaResources::getFontLeading);
    registerMethod("getFontTracking", this, &LuaResources::getFontTracking);
    registerMethod("getFontHeight", this, &LuaResources::getFontHeight);
    registerMethod("getLocale", this, &LuaResources::getLocale);
    registerMethod("startAudioOutput", this, &LuaResources::startAudioOutput);
    registerMethod("stopAudioOutput", this, &LuaResources::stopAudioOutput);
    registerMethod("startAudioInput", this, &LuaResources::startAudioInput);
    registerMethod("stopAudioInput", this, &LuaResources::stopAudioInput);
    registerMethod("setMasterVolume", this, &LuaResources::setMasterVolume);
    registerMethod("setTrackVolume", this, &LuaResources::setTrackVolume);
    registerMethod("getTrackVolume", this, &LuaResources::getTrackVolume);
    registerMethod("openURL", this, &LuaResources::openURL);
    // Scripts reach the methods by this global name, so changing it breaks their res calls.
    state->globals().setTable("res", *this);
}

// The registry goes first, then the table's link to this object.
LuaResources::~LuaResources() = default;

int LuaResources::createSpriteSheet(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    resources->createSpriteSheet(stringCopyAt(lua, 1), optionalBoolean(lua, 2, false), optionalBoolean(lua, 3, true));
    return 0;
}

int LuaResources::createCompoSpriteSet(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    resources->createCompoSpriteSet(stringCopyAt(lua, 1), optionalBoolean(lua, 2, false));
    return 0;
}

int LuaResources::createBitmapFont(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    resources->createBitmapFont(stringCopyAt(lua, 1), optionalBoolean(lua, 2, false));
    return 0;
}

int LuaResources::createSystemFont(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string id = stringCopyAt(lua, 1);
    const std::string fontName = stringCopyAt(lua, 2);
    const int size = intAt(lua, 3);
    // Each part is expected in 0..255 and is not masked.
    const uint32_t alpha = static_cast<uint32_t>(intAt(lua, 4));
    const uint32_t red = static_cast<uint32_t>(intAt(lua, 5));
    const uint32_t green = static_cast<uint32_t>(intAt(lua, 6));
    const uint32_t blue = static_cast<uint32_t>(intAt(lua, 7));
    const int style = intAt(lua, 8);
    const bool reload = optionalBoolean(lua, 9, false);
    // Alpha 255, red 255, green 128 and blue 0 give 0xFFFF8000. A part above 255 spills into its
    // neighbour: green 256 sets the lowest bit of red. A negative part sets high bits across the
    // parts above it.
    const uint32_t argb = (alpha << 24) | (red << 16) | (green << 8) | blue;
    resources->createSystemFont(id, fontName, size, gr::Color(argb), style, reload);
    return 0;
}

int LuaResources::createTextGroupSet(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    resources->createTextGroupSet(stringCopyAt(lua, 1), optionalBoolean(lua, 2, false));
    return 0;
}

int LuaResources::createAudio(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string file = stringCopyAt(lua, 1);
    const std::string id = stringCopyAt(lua, 2);
    // Unlike the flags of the sheet, set and font creators, a third argument that is present but
    // no boolean meets the type check and is not replaced by the default.
    resources->createAudio(file, id, strictBoolean(lua, 3, true));
    return 0;
}

int LuaResources::releaseSpriteSheet(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string file = stringCopyAt(lua, 1);
    resources->releaseSpriteSheet(file, strictBoolean(lua, 2, false));
    return 0;
}

int LuaResources::getAvailableSystemFonts(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::vector<std::string>& names = SystemFont::getAvailableFontNames();
    // The size only reserves room for the array part; the loop does the filling.
    lua_createtable(lua, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(lua, names[i].data(), names[i].size());
        // Lua arrays start at 1, so names[0] goes to index 1. The call pops the string, which
        // leaves the table on top for the next turn.
        lua_rawseti(lua, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// Also serves the colon call: a second argument that is not a number is the name.
int LuaResources::drawSprite(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    // The type of argument 2 is read once and handed on, so that the general form need not ask for
    // it again.
    const int second = lua_type(lua, 2);
    const int n = lua_gettop(lua);
    // The common call, res.drawSprite(name, x, y), with its positions fixed and a sprite
    // drawn from the cache's copy of it, without the registry; the same checks in the
    // same order.
    if (second == LUA_TNUMBER && n == 3) [[likely]] {
        LuaState::checkType(lua, 1, lua_type(lua, 1), LuaState::TYPE_STRING);
        const SpriteNameCache::Entry& named = spriteNames->find(lua, 1);
        // Argument 2 is known to be a number from the test above, so of the two coordinates only y
        // still has its type checked.
        const float x = lua::detail::toFloat(lua_tonumber(lua, 2));
        const float y = numberAt(lua, 3, lua_type(lua, 3));
        const Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
        // An entry of another kind has to go through Resources, which draws it from the ref.
        if (named.ref.kind == Resources::SpriteEntry::SPRITE)
            named.sprite.draw(context, x, y, anchor);
        else
            resources->drawSprite(named.ref, x, y, anchor);
        return 0;
    }
    return drawSpriteAnyForm(lua, second, n);
}

// Kept out of the common call's way, so that its registers and frame stay small.
[[gnu::noinline]] int LuaResources::drawSpriteAnyForm(lua_State* lua, int second, int n)
{
    // p is the position of the name. In res.drawSprite(name, x, y) argument 2 is a number and p is
    // 1; in res:drawSprite(name, x, y) argument 2 is the name and p is 2. The later positions are
    // all counted from p.
    const int p = lua::detail::isNumber(lua, 2) ? 1 : 2;
    LuaState::checkType(lua, p, lua_type(lua, p), LuaState::TYPE_STRING);
    const Resources::SpriteRef sprite = spriteNames->find(lua, p).ref;
    // With p at 1, x is argument 2, whose type the caller has already read.
    const float x = numberAt(lua, p + 1, p == 1 ? second : lua_type(lua, p + 1));
    const float y = numberAt(lua, p + 2, lua_type(lua, p + 2));
    Anchor anchor(Anchor::VPIVOT, Anchor::HPIVOT);
    // The two anchor tokens sit at p + 3 and p + 4. With p at 1 and four arguments, 4 > 3 applies
    // the first, and 4 > 4 fails, so the second is not touched.
    if (n > p + 2) [[unlikely]] {
        applyToken(lua, p + 3, anchor);
        if (n > p + 3)
            applyToken(lua, p + 4, anchor);
    }
    // A size needs both of its values. With p at 1 the width is argument 6 and the height argument
    // 7, so seven arguments are required, and a width on its own is ignored. A script that wants a
    // size but no anchor passes nil for the two tokens.
    if (n > p + 5) [[unlikely]] {
        // Height first, as the size has always been read.
        const float height = numberAt(lua, p + 6, lua_type(lua, p + 6));
        const float width = numberAt(lua, p + 5, lua_type(lua, p + 5));
        resources->drawSprite(sprite, x, y, width, height, anchor);
    } else {
        resources->drawSprite(sprite, x, y, anchor);
    }
    return 0;
}

int LuaResources::drawString(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    // The positions are fixed here: there is no shift for a colon call as in drawSprite.
    const std::string set = stringCopyAt(lua, 1);
    const std::string id = stringCopyAt(lua, 2);
    const float x = numberAt(lua, 3);
    const float y = numberAt(lua, 4);
    const int n = lua_gettop(lua);
    // Text hangs from its top left corner by default, whereas sprites default to their pivot.
    Anchor anchor(Anchor::TOP, Anchor::LEFT);
    if (n >= 5)
        applyToken(lua, 5, anchor);
    if (n >= 6)
        applyToken(lua, 6, anchor);
    resources->drawString(set, id, x, y, anchor);
    return 0;
}

int LuaResources::getClipRect(lua::LuaState* state)
{
    const gr::Rect& r = resources->getClipRect();
    // The rectangle keeps edges, but scripts get a position and a size, in the order setClipRect
    // takes them. Edges 10, 20, 110, 70 are returned as 10, 20, 100, 50.
    pushNumbers(state->getLuaState(), {float(r.left()), float(r.top()), float(r.right() - r.left()),
                                       float(r.bottom() - r.top())});
    return 4;
}

int LuaResources::playAudio(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const int n = lua_gettop(lua);
    const std::string id = stringCopyAt(lua, 1);
    // The defaults go by the argument count, so a nil passed for the volume just to reach the loop
    // flag meets the number check and does not become 1.
    const float volume = n >= 2 ? numberAt(lua, 2) : 1.f;
    const bool loop = n >= 3 ? strictBoolean(lua, 3, false) : false;
    const int track = n >= 4 ? intAt(lua, 4) : 0;
    // The light userdata type is what lets stopAudio and isAudioPlaying tell a single playback
    // from the id of a clip.
    lua_pushlightuserdata(lua, playHandle(resources->playAudio(id, volume, loop, track)));
    return 1;
}

int LuaResources::stopAudio(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    // A handle stops by play id, a string by audio id. lua_isstring is also true for numbers, so
    // these go on to the check in stringAt, while nil and other types are passed over without
    // effect.
    if (lua_type(lua, 1) == LUA_TLIGHTUSERDATA)
        resources->stopAudio(playIdOf(lua, 1));
    else if (lua_isstring(lua, 1))
        resources->stopAudio(stringCopyAt(lua, 1));
    return 0;
}

int LuaResources::isAudioPlaying(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    // This stays the answer for a value that is neither a handle nor a string, so a script may ask
    // with nil and get false.
    bool playing = false;
    if (lua_type(lua, 1) == LUA_TLIGHTUSERDATA)
        playing = resources->isAudioPlaying(playIdOf(lua, 1));
    else if (lua_isstring(lua, 1))
        playing = resources->isAudioPlaying(stringCopyAt(lua, 1));
    lua_pushboolean(lua, playing);
    return 1;
}

int LuaResources::getSpriteBounds(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    // The argument stays on the stack during the lookups below, which keeps the view valid without
    // a copy.
    const std::string_view name = stringAt(lua, namePosition(lua));
    pushNumbers(lua, {float(resources->getSpriteWidth(name)), float(resources->getSpriteHeight(name))});
    return 2;
}

int LuaResources::getSpritePivot(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string_view name = stringAt(lua, namePosition(lua));
    pushNumbers(lua, {float(resources->getSpritePivotX(name)), float(resources->getSpritePivotY(name))});
    return 2;
}

// Uses the same size and pivot getters as the plain sprite functions, but returns the edges of a
// box around the pivot instead of a size.
int LuaResources::getCompoSpriteBounds(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const std::string_view name = stringAt(lua, namePosition(lua));
    const int w = resources->getSpriteWidth(name);
    const int h = resources->getSpriteHeight(name);
    const int px = resources->getSpritePivotX(name);
    const int py = resources->getSpritePivotY(name);
    // A width of 40, a height of 20 and a pivot at 10, 5 give -10, -5, 30, 15: left, top, right
    // and bottom with the pivot as origin.
    pushNumbers(lua, {float(-px), float(-py), float(w - px), float(h - py)});
    return 4;
}

// A name that is not a composite gives an empty table.
int LuaResources::getCompoSpriteData(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    CompoSprite* compo = resources->getCompoSprite(stringCopyAt(lua, 1));
    // A null composite counts as zero entries, so the loop, which dereferences compo, is not
    // entered.
    const int count = compo ? compo->getSpriteCount() : 0;
    lua_createtable(lua, count, 0);
    for (int i = 0; i < count; ++i) {
        const CompoSprite::Entry* entry = compo->getSpriteEntry(i);
        // Each entry becomes a small array of name, x and y. While it is being filled, index -2
        // means this inner table.
        lua_createtable(lua, 3, 0);
        lua_pushlstring(lua, entry->name.data(), entry->name.size());
        lua_rawseti(lua, -2, 1);
        lua_pushnumber(lua, entry->x);
        lua_rawseti(lua, -2, 2);
        lua_pushnumber(lua, entry->y);
        lua_rawseti(lua, -2, 3);
        // The inner table is now on top, so -2 is the outer one. Storing pops the inner table and
        // restores the stack for the next entry.
        lua_rawseti(lua, -2, i + 1);
    }
    return 1;
}

void LuaResources::setPath(std::string path)
{
    resources->setPath(path);
}

void LuaResources::createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond)
{
    // The braces fill by position, so the order of channels, bits and rate has to match
    // AudioConfiguration.
    resources->createAudioOutput(audio::AudioConfiguration{channels, bitsPerSample, samplesPerSecond});
}

void LuaResources::createAudioInput(int channels, int bitsPerSample, int samplesPerSecond)
{
    resources->createAudioInput(audio::AudioConfiguration{channels, bitsPerSample, samplesPerSecond});
}

// The list ends at the first element that is neither a string nor a number;
// ids that name no clip are skipped.
void LuaResources::createCompositeAudio(std::string id, lua::LuaTable clipIds)
{
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    lua_State* lua = m_state->getLuaState();
    // The loop expects the list on top of the stack after getRef; the guard removes it when the
    // method returns.
    lua::LuaStackRestore guard(lua);
    clipIds.getRef();
    // The list {"a", 7, false, "b"} looks up "a" and the text of 7, then stops at false and never
    // reaches "b". An unknown id does not end the list.
    for (int i = 1;; ++i) {
        lua_rawgeti(lua, -1, i);
        const int type = lua_type(lua, -1);
        std::string clipId;
        if (type == LUA_TSTRING)
            clipId = lua_tostring(lua, -1);
        else if (type == LUA_TNUMBER)
            clipId = lua::detail::numberText(lua_tonumber(lua, -1));
        // clipId holds its own copy of the text by now, so Lua may let the element go. The pop
        // also brings the list back to -1, where the next lua_rawgeti looks for it.
        lua_pop(lua, 1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            break;
        if (audio::AudioClip* clip = resources->getAudioClip(clipId))
            clips.emplace_back(clip);
    }
    // Also reached with an empty list, when no id named a clip.
    resources->createCompositeAudio(id, clips);
}

void LuaResources::captureSprite(std::string name)
{
    resources->captureSprite(name);
}

void LuaResources::releaseCompoSpriteSet(std::string file)
{
    resources->releaseCompoSpriteSet(file);
}

void LuaResources::releaseFont(std::string id)
{
    resources->releaseFont(id);
}

void LuaResources::releaseTextGroupSet(std::string file)
{
    resources->releaseTextGroupSet(file);
}

void LuaResources::releaseAudio(std::string id)
{
    resources->releaseAudio(id);
}

void LuaResources::loadLocale(std::string set, std::string locale)
{
    resources->loadLocale(set, locale);
}

void LuaResources::useLocale(std::string locale)
{
    resources->useLocale(locale);
}

void LuaResources::useFont(std::string id)
{
    resources->useFont(id);
}

// The edges are the sums taken in floats, then truncated, and held far past any
// screen: the back end's widths, heights and flipped edges stay in the int range.
void LuaResources::setClipRect(float x, float y, float width, float height)
{
    // The limit is 536870912 on either side of zero, so two edges differ by at most 1073741824,
    // which still fits an int.
    const auto edge = [](float v) { return std::clamp(lua::detail::toInt(v), -(1 << 29), 1 << 29); };
    // With x at 10.6 and a width of 5.6 the sum is 16.2, so the edges are 10 and 16. Truncating
    // position and width separately would put the right edge at 15.
    resources->setClipRect(gr::Rect(edge(x), edge(y), edge(x + width), edge(y + height)));
}

std::string LuaResources::getString(std::string set, std::string id)
{
    return resources->getString(set, id);
}

void LuaResources::stopAllAudio()
{
    resources->stopAllAudio();
}

int LuaResources::getStringWidth(std::string text)
{
    return resources->getStringWidth(text, 0, 2147483647);
}

int LuaResources::getFontMaxAscending()
{
    return resources->getFontMaxAscending();
}

int LuaResources::getFontMaxDescending()
{
    return resources->getFontMaxDescending();
}

int LuaResources::getFontLeading()
{
    return resources->getFontLeading();
}

int LuaResources::getFontTracking()
{
    return resources->getFontTracking();
}

int LuaResources::getFontHeight()
{
    return resources->getFontHeight();
}

std::string LuaResources::getLocale()
{
    return resources->getLocale();
}

bool LuaResources::startAudioOutput()
{
    // The outcome goes back to the script, whereas startAudioInput reports nothing.
    return resources->startAudioOutput();
}

void LuaResources::stopAudioOutput()
{
    resources->stopAudioOutput();
}

void LuaResources::startAudioInput()
{
    resources->startAudioInput();
}

void LuaResources::stopAudioInput()
{
    resources->stopAudioInput();
}

void LuaResources::setMasterVolume(float volume)
{
    resources->setMasterVolume(volume);
}

// Without an output there is nothing to set.
void LuaResources::setTrackVolume(int volume, int track)
{
    if (audio::AudioOutput* output = resources->getAudioOutput())
        output->setTrackVolume(static_cast<float>(volume), track);
}

float LuaResources::getTrackVolume(int track)
{
    audio::AudioOutput* output = resources->getAudioOutput();
    // A script cannot tell a missing output from a track whose volume is 0.
    return output ? output->getTrackVolume(track) : 0.f;
}

bool LuaResources::openURL(std::string url)
{
    // The launcher exists for this one call, so nothing may count on it after the return.
    pf::Launcher launcher;
    return launcher.openURL(url);
}

} // namespace game
