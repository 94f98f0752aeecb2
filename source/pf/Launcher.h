#pragma once

#include "pf/LauncherDelegate.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// Hands URLs, program launches and e-mails to other applications of the device.
// What this platform does not offer answers false.
class Launcher : public lang::Object
{
public:
    class LauncherImpl : public lang::Object
    {
    public:
        LauncherDelegate* delegate = nullptr;
    };

    Launcher();
    ~Launcher() override;

    static bool isSupported() { return true; }
    static bool canOpenEmail();

    bool open(const std::string& path);
    // True once Java took the URL.
    bool openURL(const std::string& url);
    bool openProgram(const std::string& program);
    bool canOpenProgram(const std::string& program);
    // Tells the delegate 0; false.
    bool openSMS(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    // Never throws: the outcome reaches only the delegate (3 handed over, 0 failed).
    bool openEmail(const std::string& first, const std::string& second, const std::string& third);

    // Not owned; null removes it.
    void setDelegate(LauncherDelegate* delegate);

private:
    lang::Ptr<LauncherImpl> m_impl;
};

} // namespace pf
