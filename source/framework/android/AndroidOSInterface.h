#pragma once

#include "framework/OSInterface.h"

namespace framework {

// Android has no window or cursor to control; sleep and the silent profile are
// asked of the Java application object.
class AndroidOSInterface : public OSInterface
{
public:
    void loadShaders(const std::string&, bool) override {}
    std::string getDefaultDataPath() override { return std::string(); }
    void setResolution(int, int) override {}
    void setOrientation(gr::Context::OrientationType) override {}
    // Both throw java::MemberNotFound when the Java object lacks the method,
    // java::JavaException when it throws, or when there is no Java object yet.
    void allowSleep(bool allow) override;
    bool isSilentProfile() override;
    void startUpdate() override {}
    void stopUpdate() override {}
    void setFullscreen(bool) override {}
    bool isFullscreen() const override { return true; }
    bool captureMouse(bool) override { return true; }
    bool isMouseCaptured() const override { return false; }
    bool setMousePosition(int, int) override { return false; }
    void setCursor(const std::string&) override {}
};

} // namespace framework
