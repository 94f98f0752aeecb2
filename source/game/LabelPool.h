#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gr/Image.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

namespace game {

// The process-wide cache of rendered system-font texts, so that a text drawn every
// frame is rasterised and uploaded once. Its images stay within a budget; the oldest
// insertions go first, however recently they were drawn. Game thread only.
class LabelPool
{
public:
    static constexpr int BUDGET = 5242880;

    // One rendered text.
    class Label : public lang::Object
    {
    public:
        // Width and height are the image's.
        Label(gr::Image* image, int offsetX, int offsetY);
        ~Label() override;

        lang::Ptr<gr::Image> image;
        int width, height;
        // Subtracted from the pen position when drawn.
        int offsetX, offsetY;
        // The whole key, set when the pool takes the label: hashes alone may collide.
        std::string fontName;
        std::string text;
        int size = 0;
        int colour = 0;
        int style = 0;
    };

    // The cache key's hash.
    struct Text
    {
        std::uint32_t hash;
        auto operator<=>(const Text&) const = default;
    };

    static Text key(std::string_view fontName, int size, int colour, std::string_view text, int style);

    // The one pool of the process.
    static LabelPool& get();

    // The cached label of exactly this key, or null.
    Label* find(std::string_view fontName, int size, int colour, std::string_view text, int style) const;
    // Caches the label under the key, making room by dropping the oldest labels. A label
    // bigger than the whole budget, or a key cached already, leaves the pool as it is.
    void addLabel(const std::string& fontName, int size, int colour, const std::string& text, int style,
                  Label* label);
    void clear();

    int getBytesUsed() const { return m_bytesUsed; }
    int getLabelCount() const { return static_cast<int>(m_order.size()); }

private:
    LabelPool() = default;
    static int memoryUsage(const Label& label);

    int m_bytesUsed = 0;
    // Labels of one hash stay in insertion order, so the oldest of a hash comes first.
    std::multimap<Text, lang::Ptr<Label>> m_labels;
    // Newest first; exactly the keys of m_labels.
    std::vector<Text> m_order;
};

} // namespace game
