#pragma once

#include <string>
#include <vector>

#include "game/IFont.h"
#include "gr/Color.h"
#include "lang/Ptr.h"

namespace game {

// A font of the platform's rasteriser, reached through one Java renderer object per
// font. Every measurement calls Java; drawn texts are cached in the LabelPool. Game
// thread only, which the JNI layer keeps attached.
class SystemFont : public IFont
{
public:
    class Impl;

    // style: 0 plain, 1 bold, 2 italic.
    SystemFont(gr::Context* context, const std::string& name, int size, const gr::Color& colour, int style);
    ~SystemFont() override;

    // "Monospace", "Sans_Serif", "Serif"; the same list on every call.
    static const std::vector<std::string>& getAvailableFontNames();

    void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const override;
    void drawString(gr::Context* context, const std::string& text, int start, int count, float x, float y,
                    Anchor anchor) const override;
    std::string filter(const std::string& text) const override;
    bool isCharacterSupported(int code) const override;
    int getStringWidth(const std::string& text, int start, int count) const override;
    int getStringHeight(const std::string& text, int start, int count) const override;
    int getHeight() const override;
    int getMaxAscending() const override;
    int getMaxDescending() const override;
    int getLeading() const override;
    int getTracking() const override;
    gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int count) const override;

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace game
