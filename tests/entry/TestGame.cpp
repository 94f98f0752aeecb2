/*
 * Supplies the scripted game together with configure and init, the two hooks through which the
 * engine sets it up and creates it. Hooks and game read one shared GameScript and append to one
 * shared journal, so a test decides the behaviour beforehand and compares the lines afterwards.
 * Most handlers report through note(), which records the call first and then throws if the script
 * names that handler. update() also draws when its flags ask for it, using the position the touch
 * handlers stored.
 */
#include "entry/TestGame.h"

#include "framework/OSInterface.h"
#include "framework/android/GameHooks.h"
#include "lang/Exception.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace entrytest {

namespace {

// to_chars without a precision writes the fewest digits that read back as the same value, whatever
// the locale: 3.0 becomes "3". It adds no terminating zero, so the string is built from the range.
std::string number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string touchText(const framework::TouchEvent& t)
{
    return number(t.id) + "," + number(t.x) + "," + number(t.y);
}

} // namespace

// Kept apart from the double version because the shortest text depends on the type: 0.1f gives
// "0.1" here, but widened to double it would give 0.10000000149011612.
std::string text(float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

GameScript& script()
{
    static GameScript s;
    return s;
}

std::vector<std::string>& journal()
{
    static std::vector<std::string> j;
    return j;
}

std::vector<std::string> takeJournal()
{
    std::vector<std::string> j;
    // Swapping with an empty vector hands over the lines and clears the journal in one step.
    j.swap(journal());
    return j;
}

TestGame::TestGame(framework::OSInterface* os, gr::Context* c) : App(os), context(c)
{
    // Written before the throw, so a failed construction still leaves its line, with no "destroy"
    // to match.
    journal().push_back("construct");
    if (script().fault == GameScript::CONSTRUCTOR_THROWS)
        throw lang::Exception(lang::Format("no game today"));
    context->setShaderPath("shaders/gles2");
}

TestGame::~TestGame()
{
    journal().push_back("destroy");
}

void TestGame::note(const std::string& handler, const std::string& text)
{
    journal().push_back(handler + text);
    // Names are compared whole, so "activate" does not also make activateAudio throw.
    const auto& t = script().throwingHandlers;
    if (std::find(t.begin(), t.end(), handler) != t.end())
        throw std::runtime_error(handler + " broke");
}

void TestGame::init()
{
    journal().push_back("init");
    // An int lies outside every exception class, so only a catch-all handler can stop it.
    if (script().fault == GameScript::INIT_THROWS_INT)
        throw 7;
}

void TestGame::update(float dt, gr::Context* c, int flags)
{
    note("update", "(" + text(dt) + "," + number(flags) + ")");
    if (c != context)
        throw std::logic_error("update got another context");
    if (script().updateThrows)
        throw std::runtime_error("frame broke");
    if (script().quitInUpdate)
        quit(3);
    // Bit 0 asks for drawing; the other bits are just journaled. A flags value of 3 therefore
    // draws.
    if (flags & 1) {
        gr::Context::RenderScene scene(c);
        c->clear(CLEAR_COLOR, true, true, false);
        // lastX is -1 until the first touch, and then no square is drawn. A touch at (20,10) fills
        // 8 by 8 pixels from (16,6).
        if (lastX >= 0)
            c->fillRect2D(SQUARE_COLOR, lastX - SQUARE_HALF, lastY - SQUARE_HALF, 2 * SQUARE_HALF, 2 * SQUARE_HALF);
        c->present();
    }
}

void TestGame::keyDown(KeyType key)
{
    note("keyDown", std::string("(") + App::toString(key) + ")");
}

void TestGame::keyUp(KeyType key)
{
    note("keyUp", std::string("(") + App::toString(key) + ")");
}

void TestGame::mouseMove(int x, int y)
{
    note("mouseMove", "(" + number(x) + "," + number(y) + ")");
}

void TestGame::touchBegan(const framework::TouchEvent& t)
{
    App::touchBegan(t);
    // The position is stored before note(), so it is kept even when the handler is scripted to
    // throw. touchEnded leaves it alone, and the square stays where the finger was.
    lastX = t.x;
    lastY = t.y;
    note("touchBegan", "(" + touchText(t) + ")");
}

void TestGame::touchMoved(const framework::TouchEvent& t)
{
    App::touchMoved(t);
    lastX = t.x;
    lastY = t.y;
    note("touchMoved", "(" + touchText(t) + ")");
}

void TestGame::touchEnded(const framework::TouchEvent& t)
{
    App::touchEnded(t);
    note("touchEnded", "(" + touchText(t) + ")");
}

void TestGame::touchCancel()
{
    App::touchCancel();
    // The base activate cancels the touches itself.
    if (!m_activating)
        note("touchCancel", "");
}

void TestGame::activate(bool active)
{
    m_activating = true;
    App::activate(active);
    m_activating = false;
    // Noted last: a scripted throw then comes after the base class has done its work and with
    // m_activating already false again.
    note("activate", active ? "(1)" : "(0)");
}

bool TestGame::activateAudio(bool active)
{
    note("activateAudio", active ? "(1)" : "(0)");
    return true;
}

void TestGame::loadFromUrl(const std::string& url)
{
    note("loadFromUrl", "(" + url + ")");
}

void TestGame::resolutionChanged()
{
    note("resolutionChanged", "");
}

} // namespace entrytest

namespace framework {

void configure(App::Configuration& configuration, OSInterface&)
{
    using entrytest::GameScript;
    const GameScript& s = entrytest::script();
    // The sizes are written before anything is changed, so the line shows the configuration as the
    // engine passed it in.
    entrytest::journal().push_back("configure(renderers " + std::to_string(configuration.renderer.size()) +
                                   ", auto " + std::to_string(configuration.autoOrientations.size()) + ")");
    if (s.fault == GameScript::CONFIGURE_THROWS)
        throw std::runtime_error("bad configuration");
    // Renderers are appended to what is there, while the orientations below replace the old
    // values.
    configuration.renderer.insert(configuration.renderer.end(), s.renderer.begin(), s.renderer.end());
    configuration.orientation = s.orientation;
    configuration.autoOrientations = s.autoOrientations;
}

App* init(OSInterface* os, gr::Context* context)
{
    entrytest::journal().push_back("factory(" + std::to_string(context->width()) + "x" +
                                   std::to_string(context->height()) + ")");
    if (entrytest::script().fault == entrytest::GameScript::FACTORY_RETURNS_NULL)
        return nullptr;
    // The engine takes over the object and deletes it at shut-down or when the start-up fails
    // later on.
    return new entrytest::TestGame(os, context);
}

} // namespace framework
