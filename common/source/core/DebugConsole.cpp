/*
 * Connects the platform's text input to the script: the console registers as the input's observer
 * on activation, and each reported edit is copied into the host's Lua table.
 */
#include "core/DebugConsole.h"

#include "core/GameLua.h"

#include "pf/TextInput.h"

#include "lang/log.h"

#include <exception>

DebugConsole::DebugConsole(GameLua* host_) : input(new pf::TextInput()), host(host_)
{
    // Paired with the release in the destructor, which must come after the last deactivate.
    input->addReference();
}

// The platform must not keep a freed input as the active one.
DebugConsole::~DebugConsole()
{
    // An exception leaving a destructor would end the program, so it is logged instead.
    try {
        input->deactivate();
    } catch (const std::exception& e) {
        lang::log::log("DebugConsole", __FILE__, __func__, __LINE__, 2, "Hiding the keyboard failed: %s", e.what());
    }
    input->release();
}

void DebugConsole::activate(const std::string& initialText)
{
    input->activate(initialText, this);
    updateLuaInput(input->input());
}

void DebugConsole::deactivate()
{
    input->deactivate();
}

std::string DebugConsole::getInput() const
{
    return input->isActive() ? input->input() : std::string();
}

bool DebugConsole::acceptInput(const std::string&, unsigned short)
{
    // No character is filtered out.
    return true;
}

void DebugConsole::inputChanged(const std::string& text)
{
    updateLuaInput(text);
}

void DebugConsole::updateLuaInput(const std::string& text)
{
    host->getTable("DebugConsole").setString("g_debugconsole_text", text);
}
