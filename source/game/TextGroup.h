#pragma once

#include <map>
#include <string>
#include <vector>

#include "lang/Object.h"

namespace game {

class TextFormatter;
class TextGroupSet;

// The texts of one locale, by id.
class TextGroup : public lang::Object
{
public:
    TextGroup();
    ~TextGroup() override;

    // An id the group lacks becomes its own text, and stays in the group.
    const std::string& get(const std::string& id) const;
    std::string getFormatted(const std::string& id, const TextFormatter& formatter) const;
    // The ids in byte-wise order.
    void getIDs(std::vector<std::string>& out) const;

private:
    friend class TextGroupSet;

    // Grows on lookups of missing ids, also through a const group.
    mutable std::map<std::string, std::string> m_texts;
};

} // namespace game
