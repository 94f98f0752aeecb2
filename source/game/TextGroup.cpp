/*
 * Looks texts up by id in an ordered map, and formats them with the group itself as the dictionary
 * for ids among the replacements.
 */
#include "game/TextGroup.h"

#include "game/TextFormatter.h"

namespace game {

TextGroup::TextGroup() = default;

TextGroup::~TextGroup() = default;

const std::string& TextGroup::get(const std::string& id) const
{
    // Leaves an existing text untouched; the returned reference survives later insertions, since
    // map nodes do not move.
    return m_texts.try_emplace(id, id).first->second;
}

std::string TextGroup::getFormatted(const std::string& id, const TextFormatter& formatter) const
{
    return formatter.format(get(id), this);
}

void TextGroup::getIDs(std::vector<std::string>& out) const
{
    out.resize(m_texts.size());
    size_t i = 0;
    for (const auto& entry : m_texts)
        out[i++] = entry.first;
}

} // namespace game
