#pragma once

#include "game/IFont.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "lang/Ptr.h"
#include "lang/string.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace io {
class InputStream;
}

namespace game {

// A font of glyph sprites cut from one image, read from FONT chunks. Each glyph is
// a sprite named by its decimal code, with pivot (0, baseline).
class BitmapFont : public IFont
{
public:
    using GlyphRenderer = std::function<void(gr::Context*, Sprite*, float x, float y)>;

    // Reads the bundle file; each FONT chunk's image comes from the file's folder.
    BitmapFont(gr::Context* context, const std::string& file);
    // The glyph image from image; the image name in the font data is not used.
    BitmapFont(gr::Context* context, io::InputStream& font, io::InputStream& image);
    ~BitmapFont() override;

    // Every FONT chunk of version 1 or 2 in turn. With loadImage, each chunk brings a
    // sheet of its image, shared by the chunks that name it; an earlier sheet stays alive
    // while a glyph points into it.
    void load(gr::Context* context, io::InputStream& in, bool loadImage, const std::string& file);

    void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const override;
    void drawString(gr::Context* context, const std::string& text, int start, int count, float x, float y,
                    Anchor anchor) const override;
    void drawString(gr::Context* context, const lang::u32string& text, int start, int count, float x, float y,
                    Anchor anchor) const;
    std::string filter(const std::string& text) const override;
    bool isCharacterSupported(int code) const override;
    int getStringWidth(const std::string& text, int start, int count) const override;
    int getStringWidth(const lang::u32string& text, int start, int count) const;
    int getStringHeight(const std::string& text, int start, int count) const override;
    int getStringHeight(const lang::u32string& text, int start, int count) const;
    // The largest glyph baseline of the range; 0 when none has a glyph.
    int getMaxPivotY(const std::string& text, int start, int count) const;
    int getMaxPivotY(const lang::u32string& text, int start, int count) const;
    int getHeight() const override { return maxAscending + maxDescending; }
    int getMaxAscending() const override { return maxAscending; }
    int getMaxDescending() const override { return maxDescending; }
    int getLeading() const override { return leading; }
    int getTracking() const override { return tracking; }
    gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int count) const override;

    Sprite* getGlyph(int code) const;
    // An empty function brings back plain sprite drawing.
    void setGlyphRenderer(const GlyphRenderer& renderer) { glyphRenderer = renderer; }
    SpriteSheet* getSheet() const { return sheet.ptr(); }

private:
    template <class Text>
    int width(const Text& text, int start, int count) const;
    template <class Text>
    int largest(const Text& text, int start, int count, bool baseline) const;
    template <class Text>
    void draw(gr::Context* context, const Text& text, int start, int count, float x, float y, Anchor anchor) const;
    // dy and dx of the anchor for a range of width w.
    int offsetY(Anchor anchor) const;
    static int offsetX(Anchor anchor, int w);
    // Drops the earlier sheets that no glyph points into any more.
    void keepSheetsOfGlyphs();

    std::map<int, Sprite*> glyphs;
    lang::Ptr<SpriteSheet> sheet;
    int tracking = 0;
    int maxAscending = 0;
    int maxDescending = 0;
    int leading = 0;
    GlyphRenderer glyphRenderer;
    // Sheets replaced by later chunks, still holding the sprites of earlier glyphs.
    std::vector<lang::Ptr<SpriteSheet>> earlierSheets;
};

} // namespace game
