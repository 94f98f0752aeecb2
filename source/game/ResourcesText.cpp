/*
 * Draws and measures text, numbers and sprites from the registry's current font, locale and sprite
 * names. Text goes from a set name and an id through getString to the font, and drawNumber sends
 * its formatted digits down the same path. A sprite name resolves to a kind and an object pointer,
 * and the kind picks the class to draw or measure. Text needs a font chosen with useFont first and
 * throws without one, while sprites need none.
 */
#include "game/Resources.h"

#include "game/CompoSprite.h"
#include "game/IFont.h"
#include "game/Sprite.h"
#include "game/TextGroup.h"
#include "game/TextGroupSet.h"
#include "gr/Context.h"
#include "gr/RenderState2D.h"
#include "lang/Exception.h"
#include "lang/Math.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace game {

namespace {

// Truncated toward zero and held inside the int range; NaN gives 0.
int truncated(float value)
{
    return lang::Math::truncateSaturated<int>(value);
}

[[noreturn]] void noFont(const char* what)
{
    throw lang::Exception(lang::Format(what));
}

} // namespace

// The code is not checked and nothing is loaded. It applies to all text group sets at once, so
// each set that is read needs that locale loaded.
void Resources::useLocale(const std::string& code)
{
    locale = code;
}

const std::string& Resources::getLocale() const
{
    return locale;
}

void Resources::loadLocale(const std::string& setName, const std::string& code)
{
    const auto it = textGroupSets.find(setName);
    if (it == textGroupSets.end())
        return;
    // The release comes first, so if loading then throws, the locales released here are not
    // restored.
    it->second->releaseTextGroup("ALL");
    it->second->loadTextGroup(code);
}

// The id must be the exact key, which for a bitmap font is its base name. The pointer is borrowed
// from the map; forgetFont and replaceFont keep it from outliving its entry.
void Resources::useFont(const std::string& id)
{
    const auto it = fonts.find(id);
    if (it == fonts.end())
        return;
    font = it->second.ptr();
    fontName = id;
}

IFont* Resources::getFont() const
{
    return font;
}

const std::string& Resources::getFontName() const
{
    return fontName;
}

int Resources::getStringWidth(const std::string& text, int start, int count) const
{
    if (!font)
        noFont("No font is set while trying to get string width");
    return font->getStringWidth(text, start, count);
}

int Resources::getFontMaxAscending() const
{
    if (!font)
        noFont("No font is set while trying to get font max ascending");
    return font->getMaxAscending();
}

int Resources::getFontMaxDescending() const
{
    if (!font)
        noFont("No font is set while trying to get font max descending");
    return font->getMaxDescending();
}

int Resources::getFontLeading() const
{
    if (!font)
        noFont("No font is set while trying to get font leading");
    return font->getLeading();
}

int Resources::getFontTracking() const
{
    if (!font)
        noFont("No font is set while trying to get font tracking");
    return font->getTracking();
}

int Resources::getFontHeight() const
{
    if (!font)
        noFont("No font is set while trying to get font height!");
    return font->getMaxAscending() + font->getMaxDescending();
}

// With no set "menu" registered, asking it for "START" gives "START". drawNumber relies on this
// fallback.
std::string Resources::getString(const std::string& setName, const std::string& id) const
{
    const auto it = textGroupSets.find(setName);
    if (it == textGroupSets.end())
        return id;
    return it->second->getTextGroup(locale)->get(id);
}

void Resources::drawString(const std::string& setName, const std::string& id, float x, float y,
                           Anchor anchor) const
{
    if (!font)
        noFont("No font is set while trying to draw string");
    font->drawString(context, getString(setName, id), x, y, anchor);
}

// start and count select a part of the resolved text, not of the id.
void Resources::drawString(const std::string& setName, const std::string& id, int start, int count, float x,
                           float y, Anchor anchor) const
{
    if (!font)
        noFont("No font is set while trying to draw string");
    font->drawString(context, getString(setName, id), start, count, x, y, anchor);
}

// A value of -2.7 with 0 decimals draws "-2", and 2.5 with 2 decimals draws "2.50". The limit on
// decimals is checked before the font, so it throws even when no font is set.
void Resources::drawNumber(float value, int decimals, float x, float y, Anchor anchor) const
{
    if (decimals > 9)
        throw lang::Exception(lang::Format("drawNumber supports only digits up to 9, trying to use {0}", decimals));
    // Number text never follows the process locale: no decimal comma.
    char text[400];
    // The error code needs no test because the buffer cannot run out: the largest float has 39
    // digits before the point, which with a sign, the point and 9 decimals makes 50 characters. No
    // terminating zero is written, so the end comes from r.ptr.
    const std::to_chars_result r =
        decimals <= 0 ? std::to_chars(text, text + sizeof(text), truncated(value))
                      : std::to_chars(text, text + sizeof(text), double(value), std::chars_format::fixed, decimals);
    const std::string number(text, r.ptr);
    // The empty set name makes getString hand the digits back unchanged, which holds as long as no
    // set is registered under an empty key.
    drawString(std::string(), number, 0, static_cast<int>(number.size()), x, y, anchor);
}

// The map's transparent comparison lets a string_view be searched without building a string. The
// result points into the map and is valid until that name is erased.
const Resources::SpriteEntry* Resources::findEntry(std::string_view name) const
{
    const auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
}

// Copies the kind and the pointer, not the map entry. An unknown name gives kind 0, which matches
// neither real kind, so drawing skips it.
Resources::SpriteRef Resources::findSpriteRef(std::string_view name) const
{
    const SpriteEntry* e = findEntry(name);
    return e ? SpriteRef{e->kind, e->object} : SpriteRef{};
}

void Resources::drawSprite(std::string_view name, float x, float y, Anchor anchor) const
{
    drawSprite(findSpriteRef(name), x, y, anchor);
}

void Resources::drawSprite(std::string_view name, float x, float y, float width, float height, Anchor anchor) const
{
    drawSprite(findSpriteRef(name), x, y, width, height, anchor);
}

void Resources::drawSprite(SpriteRef sprite, float x, float y, Anchor anchor) const
{
    if (sprite.kind == SpriteEntry::SPRITE)
        static_cast<const Sprite*>(sprite.object)->draw(context, x, y, anchor);
    else if (sprite.kind == SpriteEntry::COMPOSITE)
        static_cast<const CompoSprite*>(sprite.object)->draw(context, x, y, anchor);
}

// Only a plain sprite receives the width and height; a composite takes the same call as in the
// overload without them.
void Resources::drawSprite(SpriteRef sprite, float x, float y, float width, float height, Anchor anchor) const
{
    if (sprite.kind == SpriteEntry::SPRITE)
        static_cast<const Sprite*>(sprite.object)->draw(context, x, y, width, height, anchor);
    else if (sprite.kind == SpriteEntry::COMPOSITE)
        static_cast<const CompoSprite*>(sprite.object)->draw(context, x, y, anchor);
}

// The getter is a generic lambda that is compiled for both Sprite and CompoSprite, so both classes
// must offer the method it calls. The kind decides which cast is valid.
template <class Getter>
int Resources::spriteMeasure(std::string_view name, Getter get) const
{
    const SpriteEntry* e = findEntry(name);
    if (!e)
        return 0;
    if (e->kind == SpriteEntry::SPRITE)
        return get(*static_cast<const Sprite*>(e->object));
    if (e->kind == SpriteEntry::COMPOSITE)
        return get(*static_cast<const CompoSprite*>(e->object));
    return 0;
}

int Resources::getSpriteWidth(std::string_view name) const
{
    return spriteMeasure(name, [](const auto& s) { return s.getWidth(); });
}

int Resources::getSpriteHeight(std::string_view name) const
{
    return spriteMeasure(name, [](const auto& s) { return s.getHeight(); });
}

int Resources::getSpritePivotX(std::string_view name) const
{
    return spriteMeasure(name, [](const auto& s) { return s.getPivotX(); });
}

int Resources::getSpritePivotY(std::string_view name) const
{
    return spriteMeasure(name, [](const auto& s) { return s.getPivotY(); });
}

// Both copies are written together. A change made directly to the context's state does not show in
// getClipRect.
void Resources::setClipRect(const gr::Rect& rect)
{
    clipRect = rect;
    context->getRenderState2D().clipRect = rect;
}

const gr::Rect& Resources::getClipRect() const
{
    return clipRect;
}

} // namespace game
