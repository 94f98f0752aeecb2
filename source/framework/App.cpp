/*
 * Keeps the input state that all applications share and the pointer to the current application
 * object. Platform calls change the touch list and the key table, and losing or gaining activation
 * empties both. A quit request is merely recorded here, for the caller to poll. File names are
 * resolved against the data path, which itself lies under the one from the OS interface.
 */
#include "framework/App.h"

#include "framework/OSInterface.h"

#include <algorithm>
#include <iterator>

namespace framework {

namespace {

// The enumerator names without "KEY_", but for six that keep it.
const char* const kKeyNames[App::KEY_COUNT] = {
    "NONE",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "PAGEDOWN", "PAGEUP", "HOME", "END", "INSERT", "DELETE", "RETURN", "SHIFT",
    "CONTROL", "TAB", "SPACE", "BACKSPACE", "PAUSE", "ESCAPE",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "LEFT", "RIGHT", "UP", "DOWN",
    "LBUTTON", "MBUTTON", "RBUTTON",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "MULTIPLY", "ADD", "SUBTRACT", "DIVIDE", "LEFTSOFT", "RIGHTSOFT", "MIDDLE",
    "ASTERISK", "HASH", "CLEAR", "EDIT", "SEND", "VOLUME_UP", "VOLUME_DOWN",
    "KEY_GAMING_A", "KEY_GAMING_B", "KEY_BACK", "KEY_MENU", "KEY_ALT", "DASH", "KEY_ZOOM",
    "FASTFORWARD", "REWIND", "REPLAY",
};

// Guards each access to the key arrays, since a KeyType may carry a platform code outside them.
// KEY_NONE counts as inside.
bool inTable(App::KeyType key)
{
    return key >= 0 && key < App::KEY_COUNT;
}

} // namespace

App* App::sm_app = nullptr;

App::App(OSInterface* os) : m_os(os), m_dataPath(""), m_quit(false), m_returnCode(0)
{
    // m_keyDown has no initialiser, so it must be filled before anything reads it.
    releaseKeys();
    sm_app = this;
}

App::~App()
{
    // A newer App may have taken the pointer over; destroying the older one must not clear it.
    if (sm_app == this)
        sm_app = nullptr;
}

void App::touchBegan(const TouchEvent& touch)
{
    m_touches.push_back(touch);
}

void App::touchMoved(const TouchEvent& touch)
{
    // Found by TouchEvent's equality; a move for a touch that is not in the list is ignored, not
    // added.
    auto it = std::find(m_touches.begin(), m_touches.end(), touch);
    if (it != m_touches.end())
        *it = touch;
}

void App::touchEnded(const TouchEvent& touch)
{
    std::erase(m_touches, touch);
}

void App::touchCancel()
{
    m_touches.clear();
}

void App::activate(bool)
{
    // A key or touch released while the application is inactive may never be reported, and would
    // otherwise stay held.
    releaseKeys();
    touchCancel();
}

void App::deleteApp()
{
    App* app = sm_app;
    // Cleared before the delete, so get() already returns null while the destructors run. Without
    // an application the delete does nothing.
    sm_app = nullptr;
    delete app;
}

const char* App::toString(KeyType key)
{
    return inTable(key) ? kKeyNames[key] : "";
}

void App::quit(int code)
{
    m_quit = true;
    m_returnCode = code;
}

void App::setKeyDown(KeyType key, bool down)
{
    if (inTable(key))
        m_keyDown[key] = down;
}

bool App::isKeyDown(KeyType key) const
{
    return inTable(key) && m_keyDown[key];
}

void App::setDataPath(const std::string& path)
{
    m_dataPath = io::PathName(path);
}

std::string App::path(const std::string& name) const
{
    // With default path "/a", data path "b" and name "c", the parts are joined in that order.
    const io::PathName folder(m_os->getDefaultDataPath(), m_dataPath.toString());
    return io::PathName(folder, io::PathName(name)).toString();
}

void App::releaseKeys()
{
    std::fill(std::begin(m_keyDown), std::end(m_keyDown), false);
}

} // namespace framework
