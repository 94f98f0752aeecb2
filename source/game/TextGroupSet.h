#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/TextGroup.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

namespace game {

// One text file: its locale codes, and the texts of the locales loaded on request.
// "ALL" stands for every locale of the file.
class TextGroupSet : public lang::Object
{
public:
    explicit TextGroupSet(const std::string& file);
    ~TextGroupSet() override;

    // Replaces the locale codes by the file's.
    void loadLocaleCodes();
    const std::vector<std::string>& getLocales() const { return m_locales; }

    // The texts of one locale (or of every locale, giving the first), kept under its
    // code in place of an earlier group; null when the file has no texts for it.
    TextGroup* loadTextGroup(const std::string& locale);
    // Throws lang::Exception for a locale that is not loaded.
    TextGroup* getTextGroup(const std::string& locale) const;
    void releaseTextGroup(const std::string& locale);

private:
    TextGroup* loadLocale(const std::string& locale);
    // The group of the locale at index, or null when the file has none.
    lang::Ptr<TextGroup> readTextGroup(int index) const;

    std::vector<std::string> m_locales;
    std::map<std::string, lang::Ptr<TextGroup>> m_groups;
    std::string m_file;
};

} // namespace game
