#pragma once

#include <string>

namespace pf {

// Watches the text of an active pf::TextInput. Not owned by the input.
class TextInputObserver
{
public:
    // Whether newText, the text with character added, may stand.
    virtual bool acceptInput(const std::string& newText, unsigned short character) = 0;
    virtual void inputChanged(const std::string& text) = 0;

protected:
    ~TextInputObserver() = default;
};

} // namespace pf
