#pragma once

#include "pf/TextInputObserver.h"

#include <memory>
#include <string>

class GameLua;

namespace pf {
class TextInput;
}

// The host's debug console: its text lives in DebugConsole.g_debugconsole_text of the
// host's table, written on activation and after every edit.
class DebugConsole final : public pf::TextInputObserver
{
public:
    explicit DebugConsole(GameLua* host);
    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;
    ~DebugConsole();

    void activate(const std::string& initialText);
    void deactivate();
    // Empty unless the console is the active input.
    std::string getInput() const;

    bool acceptInput(const std::string& newText, unsigned short character) override;
    void inputChanged(const std::string& text) override;
    void updateLuaInput(const std::string& text);

private:
    pf::TextInput* input;
    GameLua* host;
};
