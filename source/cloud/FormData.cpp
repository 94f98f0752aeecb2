/*
 * Keeps form pairs in insertion order and joins them into URL-encoded text by folding them one by
 * one through Utils::urlEncodePairs.
 */
#include "cloud/FormData.h"

#include "cloud/Utils.h"

namespace cirrel {

void FormData::append(const std::string& name, const std::string& value)
{
    m_pairs.emplace_back(name, value);
}

void FormData::update(const std::string& name, const std::string& value)
{
    bool matched = false;
    // Goes on after a match: updating a to 9 in a=1, b=2, a=3 gives a=9, b=2, a=9.
    for (auto& pair : m_pairs)
        if (pair.first == name) {
            pair.second = value;
            matched = true;
        }
    if (!matched)
        append(name, value);
}

std::string FormData::to_url_encoded_string() const
{
    std::string text;
    for (const auto& pair : m_pairs)
        text = Utils::urlEncodePairs(text, pair);
    return text;
}

} // namespace cirrel
