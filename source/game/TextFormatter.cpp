#include "game/TextFormatter.h"

#include "game/TextGroup.h"

namespace game {

TextFormatter::TextFormatter() = default;

TextFormatter::~TextFormatter() = default;

void TextFormatter::addPair(const std::string& placeholder, const std::string& value, bool isTextId)
{
    m_pairs[placeholder] = std::make_pair(value, isTextId);
}

void TextFormatter::removePair(const std::string& placeholder)
{
    m_pairs.erase(placeholder);
}

std::string TextFormatter::format(const std::string& text, const TextGroup* group) const
{
    std::string result = text;
    for (const auto& [placeholder, pair] : m_pairs) {
        // An empty placeholder occurs everywhere: it would never stop matching.
        if (placeholder.empty())
            continue;
        size_t pos = result.find(placeholder);
        if (pos == std::string::npos)
            continue;
        // Looked up once, at the first occurrence: get() adds a missing id to the group.
        const std::string replacement = group && pair.second ? group->get(pair.first) : pair.first;
        // Searching inside a replacement that holds its own placeholder would not end;
        // any other replacement is searched from its start.
        const size_t skip = replacement.find(placeholder) == std::string::npos ? 0 : replacement.size();
        while (pos != std::string::npos) {
            result.replace(pos, placeholder.size(), replacement);
            pos = result.find(placeholder, pos + skip);
        }
    }
    return result;
}

} // namespace game
