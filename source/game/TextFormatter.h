#pragma once

#include <map>
#include <string>
#include <utility>

#include "lang/Object.h"

namespace game {

class TextGroup;

// Replaces placeholders, literal texts of the caller's choosing, by values or by
// the texts of ids. Pairs apply in byte-wise placeholder order, so text inserted for
// one placeholder is searched for the placeholders after it.
class TextFormatter : public lang::Object
{
public:
    TextFormatter();
    ~TextFormatter() override;

    void addPair(const std::string& placeholder, const std::string& value, bool isTextId);
    void removePair(const std::string& placeholder);

    // Ids are looked up in group; without a group they stand for themselves.
    std::string format(const std::string& text, const TextGroup* group) const;

private:
    std::map<std::string, std::pair<std::string, bool>> m_pairs;
};

} // namespace game
