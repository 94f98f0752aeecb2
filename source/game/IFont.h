#pragma once

#include <string>

#include "game/Anchor.h"
#include "gr/Rect.h"
#include "lang/Object.h"

namespace gr {
class Context;
}

namespace game {

// One font interface for bitmap and system fonts. start and count count code points
// of the UTF-8 text, not bytes.
class IFont : public lang::Object
{
public:
    ~IFont() override = default;

    virtual void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const = 0;
    virtual void drawString(gr::Context* context, const std::string& text, int start, int count, float x, float y,
                            Anchor anchor) const = 0;
    // The text without the code points this font cannot draw.
    virtual std::string filter(const std::string& text) const = 0;
    virtual bool isCharacterSupported(int code) const = 0;
    virtual int getStringWidth(const std::string& text, int start, int count) const = 0;
    virtual int getStringHeight(const std::string& text, int start, int count) const = 0;
    virtual int getHeight() const = 0;
    virtual int getMaxAscending() const = 0;
    virtual int getMaxDescending() const = 0;
    virtual int getLeading() const = 0;
    virtual int getTracking() const = 0;
    // The text's rectangle relative to the drawing position, anchor applied.
    virtual gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int count) const = 0;
};

} // namespace game
