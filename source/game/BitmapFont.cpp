/*
 * Loads glyphs from FONT chunks and uses them to measure and draw text. Loading cuts each glyph
 * out of a sprite sheet with its pivot on the baseline and records the font's largest extents
 * above and below it. Measuring and drawing are templates over two text readers, so UTF-8 and
 * UTF-32 strings share the same code. A call first clamps the wanted range to the text, then
 * visits its code points, and the anchor offsets turn the drawing position into a pen position on
 * the baseline.
 */
#include "game/BitmapFont.h"

#include "game/AssetChunkFile.h"
#include "gr/Context.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/PathName.h"
#include "lang/UTFConverter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace game {

namespace {

// Code points of UTF-8 text decoded in place, exactly as lang::string::toUTF32string
// decodes them (undecodable bytes skipped one by one), so that drawing allocates nothing.
class Utf8Text
{
public:
    // Keeps pointers into s and copies nothing, so s must outlive this object and stay unchanged.
    explicit Utf8Text(const std::string& s)
        : m_begin(reinterpret_cast<const uint8_t*>(s.data())), m_end(m_begin + s.size())
    {
    }

    int size() const
    {
        int n = 0;
        // The length is not stored: each call decodes the whole text once. The count stops at
        // INT_MAX so that it cannot overflow.
        forEach([&](int) { ++n; return n < INT_MAX; });
        return n;
    }

    // f(code) for each code point until f returns false.
    template <class F>
    void forEach(F f) const
    {
        const lang::UTFConverter conv(lang::UTFConverter::ENCODING_UTF8);
        const uint8_t* p = m_begin;
        while (p < m_end) {
            int32_t code = *p;
            if (code < 0x80) {
                ++p;
            } else {
                int used = 0;
                // The bytes C3 A9 give code 233 and move p by two. A failed decode, or one that
                // reports no bytes used, moves p by one, so the loop always comes to an end.
                if (!conv.decode(p, m_end, used, code) || used <= 0) {
                    ++p;
                    continue;
                }
                p += used;
            }
            if (!f(int(code)))
                return;
        }
    }

private:
    const uint8_t* m_begin;
    const uint8_t* m_end;
};

// Gives UTF-32 text the same size and forEach as Utf8Text, which is all the templates below need.
// It holds a reference, so the string must outlive it.
class U32Text
{
public:
    explicit U32Text(const lang::u32string& s) : m_s(s) {}
    int size() const { return int(std::min<size_t>(m_s.size(), INT_MAX)); }
    template <class F>
    void forEach(F f) const
    {
        for (char32_t c : m_s)
            if (!f(int(c)))
                return;
    }

private:
    const lang::u32string& m_s;
};

struct Range
{
    int start;
    int count;
};

// start = min(start, len); count cut so that the range ends at len. A negative start
// counts as 0; the end is computed wide, so a count near INT_MAX cannot overflow.
Range clampRange(int len, int start, int count)
{
    start = std::clamp(start, 0, len);
    // With len 5, start 3 and count INT_MAX the sum passes 5 and count becomes 2. With start 9,
    // start becomes 5 and a positive count becomes 0.
    if (int64_t(start) + count > len)
        count = len - start;
    return {start, count};
}

// f(code) for the code points of [start, start + count).
template <class Text, class F>
void forRange(const Text& text, Range r, F f)
{
    if (r.count <= 0)
        return;
    const int end = r.start + r.count;
    int index = 0;
    text.forEach([&](int code) {
        if (index >= r.start)
            f(code);
        // Returning false after the last wanted code point saves decoding the rest. With start 1
        // and count 2, end is 3 and the walk stops once index 2 has been handed over.
        return ++index < end;
    });
}

std::string resolve(const std::string& file, const std::string& name)
{
    const io::PathName folder = io::PathName(file).parent();
    return io::PathName(std::string(folder.toString()), name).toString();
}

} // namespace

BitmapFont::BitmapFont(gr::Context* context, const std::string& file)
{
    io::BundleInputStream bundle(file);
    io::ByteArrayInputStream in(bundle);
    load(context, in, true, file);
}

BitmapFont::BitmapFont(gr::Context* context, io::InputStream& font, io::InputStream& image)
{
    // The sheet has to exist before load runs, because with loadImage false the glyphs are cut
    // from it and the image name in the file is not used.
    sheet = new SpriteSheet(context->createImage(image, image.toString()));
    load(context, font, false, std::string());
}

BitmapFont::~BitmapFont() = default;

void BitmapFont::load(gr::Context* context, io::InputStream& in, bool loadImage, const std::string& file)
{
    AssetChunkFile chunks(in, in.toString());
    // Data without the magic is no error here: the font simply stays without glyphs.
    if (!chunks.readHeader(AssetChunkFile::LENGTH_UNSIGNED))
        return;
    io::DataInputStream& data = chunks.data();
    // Chunks that name an image again share its sheet: each image is decoded once.
    std::map<std::string, lang::Ptr<SpriteSheet>> decoded;
    chunks.forEachChunk(AssetChunkFile::TAG_FONT, {1, 2}, [&](int version) {
        // Read even when the image is not loaded, since the fields after it follow directly in the
        // stream.
        const std::string imageName = data.readUTF();
        if (loadImage) {
            const std::string path = resolve(file, imageName);
            lang::Ptr<SpriteSheet>& next = decoded[path];
            if (!next)
                next = new SpriteSheet(context->createImagefromBundle(path));
            // Glyphs of earlier chunks may point into the sheet being replaced.
            if (sheet && sheet != next)
                earlierSheets.push_back(sheet);
            sheet = next;
        } else if (!sheet) {
            sheet = new SpriteSheet(nullptr);
        }
        // Each chunk overwrites leading and tracking, so the last one decides, while the two
        // extents below grow over all chunks.
        leading = data.readShort();
        tracking = data.readShort();
        const int count = data.readShort();
        for (int i = 0; i < count; ++i) {
            // Version 1 stores 16-bit codes. The mask undoes the sign, so FFFD gives 65533 and not
            // -3. Version 2 stores 32 bits and can reach codes above 65535.
            const int code = version == 1 ? (data.readShort() & 0xFFFF) : data.readInt();
            const int x = data.readShort();
            const int y = data.readShort();
            const int w = data.readShort();
            const int h = data.readShort();
            const int baseline = data.readShort();
            maxAscending = std::max(maxAscending, baseline);
            // A glyph 20 high with its baseline at 15 reaches 5 below the baseline.
            maxDescending = std::max(maxDescending, h - baseline);
            // The pivot is the left edge on the baseline, which lets draw place each glyph at the
            // pen. A code that occurs again replaces the earlier entry.
            glyphs[code] = sheet->createSprite(lang::string::to_string(code), x, y, w, h, 0, baseline);
        }
        return true;
    });
    keepSheetsOfGlyphs();
}

void BitmapFont::keepSheetsOfGlyphs()
{
    // Has to run after the last chunk, when it is settled which glyphs remain. If a second image
    // redefines every glyph of the first, the first sheet is let go; if one glyph still uses it,
    // it is kept, and only once. The current sheet is left out because the member sheet already
    // holds it.
    std::set<const SpriteSheet*> used;
    for (const auto& [code, glyph] : glyphs)
        used.insert(glyph->getSheet());
    std::vector<lang::Ptr<SpriteSheet>> kept;
    for (lang::Ptr<SpriteSheet>& s : earlierSheets)
        if (s != sheet && used.count(s.ptr()) && std::find(kept.begin(), kept.end(), s) == kept.end())
            kept.push_back(s);
    earlierSheets.swap(kept);
}

Sprite* BitmapFont::getGlyph(int code) const
{
    const auto it = glyphs.find(code);
    return it == glyphs.end() ? nullptr : it->second;
}

bool BitmapFont::isCharacterSupported(int code) const
{
    return glyphs.count(code) != 0;
}

std::string BitmapFont::filter(const std::string& text) const
{
    // Works on code points so that a character of several bytes is kept or dropped as a whole.
    lang::u32string points = lang::string::toUTF32string(text);
    std::erase_if(points, [&](char32_t c) { return !isCharacterSupported(int(c)); });
    return lang::string::toUTF8string(points);
}

template <class Text>
int BitmapFont::width(const Text& text, int start, int count) const
{
    const int len = text.size();
    if (len == 0)
        return 0;
    const Range r = clampRange(len, start, count);
    int64_t w = 0;
    forRange(text, r, [&](int code) {
        if (const Sprite* g = getGlyph(code))
            w += g->getWidth();
    });
    // Characters without a glyph still count for the tracking.
    w += (int64_t(r.count) - 1) * tracking;
    return int(std::clamp<int64_t>(w, INT_MIN, INT_MAX));
}

template <class Text>
int BitmapFont::largest(const Text& text, int start, int count, bool baseline) const
{
    const int len = text.size();
    if (len == 0)
        return 0;
    int result = 0;
    bool any = false;
    forRange(text, clampRange(len, start, count), [&](int code) {
        if (const Sprite* g = getGlyph(code)) {
            const int v = baseline ? g->getPivotY() : g->getHeight();
            // The first glyph's value is taken as it is. Starting from 0 would hide a negative
            // pivot: a lone glyph with -3 gives -3.
            result = any ? std::max(result, v) : v;
            any = true;
        }
    });
    return result;
}

int BitmapFont::getStringWidth(const std::string& text, int start, int count) const
{
    return width(Utf8Text(text), start, count);
}

int BitmapFont::getStringWidth(const lang::u32string& text, int start, int count) const
{
    return width(U32Text(text), start, count);
}

int BitmapFont::getStringHeight(const std::string& text, int start, int count) const
{
    return largest(Utf8Text(text), start, count, false);
}

int BitmapFont::getStringHeight(const lang::u32string& text, int start, int count) const
{
    return largest(U32Text(text), start, count, false);
}

int BitmapFont::getMaxPivotY(const std::string& text, int start, int count) const
{
    return largest(Utf8Text(text), start, count, true);
}

int BitmapFont::getMaxPivotY(const lang::u32string& text, int start, int count) const
{
    return largest(U32Text(text), start, count, true);
}

int BitmapFont::offsetY(Anchor anchor) const
{
    // Gives the distance from the drawing position down to the baseline. With 15 above and 5
    // below, TOP gives 15, VCENTER 5, BOTTOM -5, and the two remaining anchors 0. The font's
    // extents are used, not the text's, so strings with different letters share a baseline.
    switch (anchor.v) {
    case Anchor::TOP: return maxAscending;
    case Anchor::VCENTER: return maxAscending - ((maxAscending + maxDescending) >> 1);
    case Anchor::BOTTOM: return -maxDescending;
    default: return 0;
    }
}

int BitmapFont::offsetX(Anchor anchor, int w)
{
    // For a width of 25, HCENTER gives -12 and RIGHT -25; LEFT and HPIVOT start at the drawing
    // position.
    switch (anchor.h) {
    case Anchor::HCENTER: return -(w >> 1);
    case Anchor::RIGHT: return -w;
    default: return 0;
    }
}

template <class Text>
void BitmapFont::draw(gr::Context* context, const Text& text, int start, int count, float x, float y,
                      Anchor anchor) const
{
    const int len = text.size();
    if (len == 0)
        return;
    const Range r = clampRange(len, start, count);
    // Only these two anchors need the width, so other text is spared an extra pass.
    const bool measured = anchor.h == Anchor::HCENTER || anchor.h == Anchor::RIGHT;
    float penX = x + float(measured ? offsetX(anchor, width(text, r.start, r.count)) : 0);
    const float penY = y + float(offsetY(anchor));
    forRange(text, r, [&](int code) {
        Sprite* g = getGlyph(code);
        if (!g)
            return;
        // A custom renderer replaces the sprite's own drawing and gets the same pen position on
        // the baseline. The pen moves on afterwards in either case.
        if (glyphRenderer)
            glyphRenderer(context, g, penX, penY);
        else
            g->draw(context, penX, penY, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
        penX += float(g->getWidth() + tracking);
    });
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const
{
    // INT_MAX stands for the whole text, since clampRange cuts it to the length.
    drawString(context, text, 0, INT_MAX, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, int start, int count, float x, float y,
                            Anchor anchor) const
{
    draw(context, Utf8Text(text), start, count, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const lang::u32string& text, int start, int count, float x,
                            float y, Anchor anchor) const
{
    draw(context, U32Text(text), start, count, x, y, anchor);
}

gr::Rect BitmapFont::getBounds(const std::string& text, Anchor anchor, int start, int count) const
{
    const int w = getStringWidth(text, start, count);
    const int h = getStringHeight(text, start, count);
    const int dx = offsetX(anchor, w);
    // The result is relative to the drawing position. With a baseline offset of 15, a highest
    // pivot of 12, width 23, height 16 and HCENTER, the box runs from (-11, 3) to (12, 19).
    const int top = offsetY(anchor) - getMaxPivotY(text, start, count);
    return gr::Rect(dx, top, dx + w, top + h);
}

} // namespace game
