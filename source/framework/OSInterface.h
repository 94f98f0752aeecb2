#pragma once

#include "gr/Context.h"

#include <string>
#include <vector>

namespace framework {

// The application's view of the operating system: paths, window and cursor
// control, sleep and silent-mode queries, and the command line.
class OSInterface
{
public:
    OSInterface() = default;
    OSInterface(const OSInterface&) = delete;
    OSInterface& operator=(const OSInterface&) = delete;
    virtual ~OSInterface() = default;

    virtual void loadShaders(const std::string& path, bool reload) = 0;
    virtual std::string getDefaultDataPath() = 0;
    virtual void setResolution(int width, int height) = 0;
    virtual void setOrientation(gr::Context::OrientationType orientation) = 0;
    virtual void allowSleep(bool allow) = 0;
    virtual bool isSilentProfile() = 0;
    virtual void startUpdate() = 0;
    virtual void stopUpdate() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual bool isFullscreen() const = 0;
    virtual bool captureMouse(bool capture) = 0;
    virtual bool isMouseCaptured() const = 0;
    virtual bool setMousePosition(int x, int y) = 0;
    virtual void setCursor(const std::string& name) = 0;

    void setCommandLineArguments(const std::vector<std::string>& args);
    void setCommandLineArguments(int argc, char** argv);
    const std::vector<std::string>& getCommandLineArguments() const { return m_args; }
    int getArgc() const { return static_cast<int>(m_argv.size()); }
    // Valid until the arguments are set again; no terminating null entry. Null
    // when there are no arguments.
    char** getArgv() { return m_argv.empty() ? nullptr : m_argv.data(); }

private:
    std::vector<char*> m_argv;
    std::vector<std::string> m_args;
};

} // namespace framework
