#pragma once

#include "framework/App.h"
#include "gr/Context.h"

#include <string>
#include <vector>

// The game behind the start-up hooks in this binary: it writes every call it gets
// into a journal and, when asked to draw, clears the screen and fills a square
// around the last touch.
namespace entrytest {

// What the hooks do at the next start-up; reset by each test.
struct GameScript
{
    std::vector<gr::Context::PlatformType> renderer;
    gr::Context::OrientationType orientation = gr::Context::ORIENTATION_0;
    std::vector<gr::Context::OrientationType> autoOrientations;
    enum Fault { NONE, CONFIGURE_THROWS, FACTORY_RETURNS_NULL, CONSTRUCTOR_THROWS, INIT_THROWS_INT } fault = NONE;
    bool updateThrows = false;
    bool quitInUpdate = false;
    // Handlers that throw std::runtime_error ("keyDown", "touchBegan", "activate", ...).
    std::vector<std::string> throwingHandlers;
};

GameScript& script();
// The shortest text that reads back as v.
std::string text(float v);
std::vector<std::string>& journal();
// The journal since the last take, and forgets it.
std::vector<std::string> takeJournal();

const unsigned CLEAR_COLOR = 0xFF2050A0;
const unsigned SQUARE_COLOR = 0xFFFFC020;
const int SQUARE_HALF = 4;

class TestGame : public framework::App
{
public:
    TestGame(framework::OSInterface* os, gr::Context* context);
    ~TestGame() override;

    void init() override;
    void update(float dt, gr::Context* context, int flags) override;
    void keyDown(KeyType key) override;
    void keyUp(KeyType key) override;
    void mouseMove(int x, int y) override;
    void touchBegan(const framework::TouchEvent& touch) override;
    void touchMoved(const framework::TouchEvent& touch) override;
    void touchEnded(const framework::TouchEvent& touch) override;
    void touchCancel() override;
    void activate(bool active) override;
    bool activateAudio(bool active) override;
    void loadFromUrl(const std::string& url) override;
    void resolutionChanged() override;

    gr::Context* context;
    int lastX = -1, lastY = -1;

private:
    bool m_activating = false;

    void note(const std::string& handler, const std::string& text);
};

} // namespace entrytest
