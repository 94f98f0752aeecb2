// --smoke: a test game in place of the demo. It clears the screen, fills a square
// where the last touch was, holds a text field, and with --cloud logs the device in
// to the cloud server.
#include "files/KeyProviders.h"
#include "services/cloud/CloudConfiguration.h"
#include "framework/App.h"
#include "framework/OSInterface.h"
#include "framework/TouchEvent.h"
#include "framework/android/JNIMain.h"
#include "gr/Context.h"
#include "pf/TextInput.h"
#include "pf/TextInputObserver.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool s_cloudLogin = false;

const unsigned BACKGROUND = 0xFF2050A0;
const unsigned SQUARE = 0xFFFFC020;
const int SQUARE_SIZE = 16;

// Typed text goes into one text field, which prints each change.
class SmokeApp : public framework::App, private pf::TextInputObserver
{
public:
    SmokeApp(framework::OSInterface* os, gr::Context* context) : App(os)
    {
        context->setShaderPath("shaders/gles2");
        m_field.activate("", this);
        if (s_cloudLogin) {
            char secret[32];
            m_cloud = std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0", setCloudKey(secret),
                                                           "generic_china", "");
        }
    }

    ~SmokeApp() override
    {
        if (!m_cloud)
            return;
        // The frames may end before the login: give it a bounded while.
        for (int i = 0; i < 400 && m_cloud->isLoginInProgress(); ++i)
            usleep(50000);
        const bool loaded = m_cloud->configurationLoaded() || m_cloud->getIdentity()->isLoggedIn();
        std::printf("cloud: %s\n", loaded ? "device logged in" : "device not logged in");
        std::fflush(stdout);
    }

    void update(float, gr::Context* context, int flags) override
    {
        if (m_cloud && m_cloud->isConfigurationLoaded() && !m_cloudReported) {
            m_cloudReported = true;
            std::printf("cloud: configuration loaded\n");
        }
        if (!(flags & 1))
            return;
        gr::Context::RenderScene scene(context);
        context->clear(BACKGROUND, true, true, false);
        if (m_touched)
            context->fillRect2D(SQUARE, m_x - SQUARE_SIZE / 2, m_y - SQUARE_SIZE / 2, SQUARE_SIZE, SQUARE_SIZE);
        context->present();
    }

    void touchBegan(const framework::TouchEvent& touch) override
    {
        App::touchBegan(touch);
        follow(touch);
    }

    void touchMoved(const framework::TouchEvent& touch) override
    {
        App::touchMoved(touch);
        follow(touch);
    }

    void keyDown(KeyType key) override
    {
        if (key == KEY_BACK)
            quit(0);
    }

private:
    pf::TextInput m_field;
    std::unique_ptr<CloudConfiguration> m_cloud;
    bool m_cloudReported = false;
    bool m_touched = false;

    bool acceptInput(const std::string&, unsigned short) override { return true; }
    void inputChanged(const std::string& text) override { std::printf("text field: %s\n", text.c_str()); }

    int m_x = 0;
    int m_y = 0;

    void follow(const framework::TouchEvent& touch)
    {
        m_touched = true;
        m_x = touch.x;
        m_y = touch.y;
    }
};

} // namespace

namespace smoke {

void enableCloudLogin()
{
    s_cloudLogin = true;
}

} // namespace smoke

namespace {

framework::App* makeSmokeApp(framework::OSInterface* os, gr::Context* context)
{
    return new SmokeApp(os, context);
}

} // namespace

void useSmokeApp()
{
    framework::detail::setAppFactory(&makeSmokeApp);
}
