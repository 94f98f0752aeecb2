// The script's named text fields, the debug console and full-screen video.
#include "core/GameLua.h"

#include "core/DebugConsole.h"
#include "core/TextInput.h"

#include "lang/log.h"
#include "pf/VideoPlayer.h"

namespace {

void warnNoField(const char* function)
{
    lang::log::log("", __FILE__, function, __LINE__, 2, "Tried to access non-existant text input field!");
}

} // namespace

void GameLua::registerInputFunctions()
{
    registerMethod("createTextInputField", this, &GameLua::createTextInputField);
    registerMethod("activateTextInputField", this, &GameLua::activateTextInputField);
    registerMethod("deactivateTextInputField", this, &GameLua::deactivateTextInputField);
    registerMethod("removeTextInputField", this, &GameLua::removeTextInputField);
    registerMethod("activateDebugConsole", this, &GameLua::activateDebugConsole);
    registerMethod("deactivateDebugConsole", this, &GameLua::deactivateDebugConsole);
    registerMethod("playVideo", this, &GameLua::playVideo);
}

// A field of the same name goes first, so that it stops taking input.
void GameLua::createTextInputField(std::string name)
{
    textInputFieldMap.erase(name);
    auto field = std::make_unique<TextInput>(name, this);
    textInputFieldMap[name] = std::move(field);
}

void GameLua::activateTextInputField(std::string name, std::string text)
{
    const auto it = textInputFieldMap.find(name);
    if (it == textInputFieldMap.end()) {
        warnNoField("activateTextInputField");
        return;
    }
    it->second->activate(text);
}

void GameLua::deactivateTextInputField(std::string name)
{
    const auto it = textInputFieldMap.find(name);
    if (it == textInputFieldMap.end()) {
        warnNoField("deactivateTextInputField");
        return;
    }
    it->second->deactivate();
}

// The field's destructor closes its input.
void GameLua::removeTextInputField(std::string name)
{
    textInputFieldMap.erase(name);
}

void GameLua::activateDebugConsole(std::string text)
{
    debugConsole->activate(text);
}

void GameLua::deactivateDebugConsole()
{
    debugConsole->deactivate();
}

// The host is not the player's listener: the script is not told when the video ends.
void GameLua::playVideo(std::string path)
{
    if (!pf::VideoPlayer::isSupported())
        return;
    videoPlayer->setSource(path);
    videoPlayer->play();
    videoPlayer->show();
}
