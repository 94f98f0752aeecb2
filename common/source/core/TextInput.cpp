/*
 * Links a keyboard input to the script by observing its edits and storing each new text in a Lua
 * table.
 */
#include "core/TextInput.h"

#include "core/GameLua.h"

#include "lang/log.h"

#include <exception>

TextInput::TextInput(std::string name_, GameLua* host_) : input(new pf::TextInput()), name(std::move(name_)), host(host_)
{
}

TextInput::~TextInput()
{
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
        input->deactivate();
    } catch (const std::exception& e) {
        lang::log::log("TextInput", __FILE__, __func__, __LINE__, 2, "Hiding the keyboard failed: %s", e.what());
    }
}

void TextInput::activate(const std::string& initialText)
{
    input->activate(initialText, this);
}

void TextInput::deactivate()
{
    input->deactivate();
}

bool TextInput::acceptInput(const std::string&, unsigned short)
{
    return true;
}

void TextInput::inputChanged(const std::string& text)
{
    updateLuaInput(text);
}

void TextInput::updateLuaInput(const std::string& text)
{
    // The table is fetched anew for each edit, not kept between them.
    host->getTable("textInputFields").setString(name, text);
}
