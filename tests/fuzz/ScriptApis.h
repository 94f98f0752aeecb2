#pragma once

// The two script APIs under the fuzzer, as data: the game host's (game_script) and
// the scene modules' (scene_script), with how their events read as Lua.
#include "ScriptProgram.h"

#include <cstdint>
#include <string>

namespace scriptfuzz {

const Api& gameScriptApi();
std::string gameScriptEvent(const Api& api, const Op& op);
const char* gameScriptPrelude();
// The meaning of the events' parameter bytes, shared by the target and the printer.
int gameFrames(uint8_t parameter);
const char* gameTouchPhase(uint8_t parameter);
const char* gameNotice(uint8_t parameter);

const Api& sceneScriptApi();
std::string sceneScriptEvent(const Api& api, const Op& op);
const char* sceneScriptPrelude();
int sceneFrames(uint8_t parameter);

} // namespace scriptfuzz
