#include "core/TextInput.h"

#include "core/GameLua.h"

TextInput::TextInput(std::string name_, GameLua* host_) : input(new pf::TextInput()), name(std::move(name_)), host(host_)
{
}

TextInput::~TextInput()
{
    input->deactivate();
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
    host->getTable("textInputFields").setString(name, text);
}
