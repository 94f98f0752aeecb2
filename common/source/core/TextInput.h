#pragma once

#include "lang/Ptr.h"
#include "pf/TextInput.h"
#include "pf/TextInputObserver.h"

#include <string>

class GameLua;

// A named text field of the script: every edit writes the whole text into the host's
// table textInputFields under the field's name.
class TextInput final : public pf::TextInputObserver
{
public:
    TextInput(std::string name, GameLua* host);
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;
    ~TextInput();

    // The Lua text is left as it is until the first edit.
    void activate(const std::string& initialText);
    void deactivate();

    bool acceptInput(const std::string& newText, unsigned short character) override;
    void inputChanged(const std::string& text) override;
    void updateLuaInput(const std::string& text);

private:
    lang::Ptr<pf::TextInput> input;
    std::string name;
    GameLua* host;
};
