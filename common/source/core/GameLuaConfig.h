#pragma once

#include <string>

// What the application tells the script host: the resource folders, the device model
// and the edition flags.
struct GameLuaConfig
{
    std::string imagePath;
    std::string fontPath;
    std::string audioPath;
    std::string localizationPath;
    std::string levelPath;
    std::string scriptPath;
    std::string commonScriptPath;
    std::string deviceModel;
    bool isLiteVersion = false;
    bool isHDVersion = false;
    bool isBetaVersion = false;
};
