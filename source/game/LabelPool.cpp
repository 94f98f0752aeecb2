/*
 * Stores rendered text images under a hash of font, size, colour, text and style, and finds them
 * again by comparing the full key behind the hash. The map, the order list and the byte count
 * change together, so the oldest insertions can be dropped until a new label fits.
 */
#include "game/LabelPool.h"

#include "img/SurfaceFormat.h"

namespace game {

LabelPool::Label::Label(gr::Image* image_, int offsetX_, int offsetY_)
    : image(image_), width(image_->width()), height(image_->height()), offsetX(offsetX_), offsetY(offsetY_)
{
}

LabelPool::Label::~Label() = default;

LabelPool::Text LabelPool::key(std::string_view fontName, int size, int colour, std::string_view text, int style)
{
    // Multiplies by 33 per step and wraps modulo 2^32, so the order of the fields matters and
    // different keys can share a hash.
    std::uint32_t h = 5381;
    for (unsigned char b : fontName)
        h = h * 33 + b;
    for (unsigned char b : text)
        h = h * 33 + b;
    h = h * 33 + static_cast<std::uint32_t>(size);
    h = h * 33 + static_cast<std::uint32_t>(colour);
    h = h * 33 + static_cast<std::uint32_t>(style);
    return Text{h};
}

LabelPool& LabelPool::get()
{
    static LabelPool pool;
    return pool;
}

LabelPool::Label* LabelPool::find(std::string_view fontName, int size, int colour, std::string_view text,
                                  int style) const
{
    const auto [begin, end] = m_labels.equal_range(key(fontName, size, colour, text, style));
    for (auto it = begin; it != end; ++it) {
        Label* l = it->second.ptr();
        // The integers come first, so a mismatch there costs no string comparison.
        if (l->size == size && l->colour == colour && l->style == style && l->fontName == fontName && l->text == text)
            return l;
    }
    return nullptr;
}

int LabelPool::memoryUsage(const Label& label)
{
    return label.image->format().getMemoryUsage(label.width, label.height);
}

void LabelPool::addLabel(const std::string& fontName, int size, int colour, const std::string& text, int style,
                         Label* label)
{
    const int bytes = memoryUsage(*label);
    // Evicting everything would not make room: the caller draws it uncached.
    if (bytes > BUDGET)
        return;
    // Checked before the eviction, so a duplicate pushes no other label out.
    if (find(fontName, size, colour, text, style))
        return;
    const Text k = key(fontName, size, colour, text, style);
    // With 5000000 bytes used, a label of 400000 would make 5400000, so labels go until at most
    // 4842880 bytes remain.
    while (m_bytesUsed + bytes > BUDGET && !m_order.empty()) {
        // The first label of the oldest key's hash is the oldest insertion of that hash.
        const auto oldest = m_labels.lower_bound(m_order.back());
        // Taken off before the erase, which may free the label.
        m_bytesUsed -= memoryUsage(*oldest->second);
        m_labels.erase(oldest);
        m_order.pop_back();
    }
    label->fontName = fontName;
    label->text = text;
    label->size = size;
    label->colour = colour;
    label->style = style;
    m_labels.emplace(k, label);
    m_order.insert(m_order.begin(), k);
    m_bytesUsed += bytes;
}

void LabelPool::clear()
{
    m_labels.clear();
    m_order.clear();
    m_bytesUsed = 0;
}

} // namespace game
