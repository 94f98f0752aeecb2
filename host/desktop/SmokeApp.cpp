// The game behind the start-up hooks until the game layer exists: it clears the
// screen and fills a square where the last touch was.
#include "framework/App.h"
#include "framework/OSInterface.h"
#include "framework/TouchEvent.h"
#include "framework/android/GameHooks.h"
#include "gr/Context.h"
#include "pf/TextInput.h"
#include "pf/TextInputObserver.h"

#include <cstdio>
#include <string>

namespace {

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
    }

    void update(float, gr::Context* context, int flags) override
    {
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

namespace framework {

void configure(App::Configuration& configuration, OSInterface&)
{
    configuration.fullscreen = true;
}

App* init(OSInterface* os, gr::Context* context)
{
    return new SmokeApp(os, context);
}

} // namespace framework
