#pragma once

#include "framework/TouchEvent.h"
#include "gr/Context.h"
#include "io/PathName.h"
#include "lang/event.h"

#include <string>
#include <vector>

namespace framework {

class OSInterface;

// Base of every application: receives the platform's input and lifecycle calls,
// keeps the live touches, the held keys and a quit request, and owns the events
// through which the rest of the engine sees the same input.
class App
{
public:
    enum KeyType : int
    {
        KEY_NONE,
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
        KEY_PAGEDOWN, KEY_PAGEUP, KEY_HOME, KEY_END, KEY_INSERT, KEY_DELETE, KEY_RETURN, KEY_SHIFT,
        KEY_CONTROL, KEY_TAB, KEY_SPACE, KEY_BACKSPACE, KEY_PAUSE, KEY_ESCAPE,
        KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
        KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN,
        KEY_LBUTTON, KEY_MBUTTON, KEY_RBUTTON,
        KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
        KEY_MULTIPLY, KEY_ADD, KEY_SUBTRACT, KEY_DIVIDE, KEY_LEFTSOFT, KEY_RIGHTSOFT, KEY_MIDDLE,
        KEY_ASTERISK, KEY_HASH, KEY_CLEAR, KEY_EDIT, KEY_SEND, KEY_VOLUME_UP, KEY_VOLUME_DOWN,
        KEY_GAMING_A, KEY_GAMING_B, KEY_BACK, KEY_MENU, KEY_ALT, KEY_DASH, KEY_ZOOM,
        KEY_FASTFORWARD, KEY_REWIND, KEY_REPLAY,
        KEY_COUNT
    };

    // The flags of update.
    enum UpdateFlags : int
    {
        UPDATE_DRAW = 1,
        UPDATE_SIMULATION = 2,
        UPDATE_ALL = 3
    };

    // Start-up settings, named after the keys of the script table that fills them.
    struct Configuration
    {
        std::string name;
        int width = 0;
        int height = 0;
        int bits = 16;
        bool fullscreen = true;
        bool showCursor = true;
        bool depthbuffer = false;
        bool stencilbuffer = false;
        bool captureMouse = false;
        int iconResourceID = 0;
        bool debugMemoryAllocs = false;
        gr::Context::OrientationType orientation = gr::Context::ORIENTATION_0;
        std::vector<gr::Context::OrientationType> autoOrientations;
        int framerate = 60;
        std::string publisher;
        std::string product;
        std::string dllPath;
        // Empty means OpenGL ES 2.0.
        std::vector<gr::Context::PlatformType> renderer;
        bool singleton = false;
    };

    // Inline, so that static initialisers of any unit that includes this header
    // see them made, and their ids are drawn in this order.
    static inline const lang::event::Event<void(KeyType)> EVENT_KEY_DOWN;
    static inline const lang::event::Event<void(KeyType)> EVENT_KEY_UP;
    static inline const lang::event::Event<void(int, int)> EVENT_MOUSE_MOVE;
    static inline const lang::event::Event<void(int)> EVENT_MOUSE_WHEEL;
    static inline const lang::event::Event<void(const TouchEvent&)> EVENT_TOUCH_BEGAN;
    static inline const lang::event::Event<void(const TouchEvent&)> EVENT_TOUCH_MOVED;
    static inline const lang::event::Event<void(const TouchEvent&)> EVENT_TOUCH_ENDED;
    static inline const lang::event::Event<void(bool)> EVENT_ACTIVATE;
    static inline const lang::event::Event<void(bool)> EVENT_ACTIVATE_AUDIO;
    static inline const lang::event::Event<void()> EVENT_RESOLUTION_CHANGED;
    static inline const lang::event::Event<void(float, gr::Context*)> EVENT_UPDATE;

    // Becomes the application object; os is not owned.
    explicit App(OSInterface* os);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    virtual ~App();

    virtual void init() {}
    // flags: 2 asks for the logic update, 1 for drawing.
    virtual void update(float dt, gr::Context* context, int flags) = 0;
    virtual void keyDown(KeyType) {}
    virtual void keyUp(KeyType) {}
    virtual void orientationChanged() {}
    virtual void resolutionChanged() {}
    virtual void mouseMove(int, int) {}
    virtual void motion(double, double) {}
    virtual bool setControlsPresent(bool) { return true; }
    virtual void mouseWheel(int) {}
    // Overrides of the touch operations and of activate call these, which keep
    // the touch list and the key states right.
    virtual void touchBegan(const TouchEvent& touch);
    virtual void touchMoved(const TouchEvent& touch);
    virtual void touchEnded(const TouchEvent& touch);
    virtual void touchCancel();
    // Either way, every key is released and every touch cancelled.
    virtual void activate(bool active);
    virtual void loadFromUrl(const std::string&) {}
    virtual bool activateAudio(bool) { return true; }
    virtual bool safeToQuit() const { return true; }
    virtual void softQuit() {}
    virtual void setMouseAvailable(bool) {}

    static App* get() { return sm_app; }
    static bool initialized() { return sm_app != nullptr; }
    static void deleteApp();
    // The key's display name; "" for a code outside the key table.
    static const char* toString(KeyType key);

    void quit(int code);
    bool quitRequested() const { return m_quit; }
    int getReturnCode() const { return m_returnCode; }

    // Codes outside the key table are ignored, and never held.
    void setKeyDown(KeyType key, bool down);
    bool isKeyDown(KeyType key) const;

    const std::vector<TouchEvent>& touches() const { return m_touches; }
    OSInterface* getOSInterface() { return m_os; }

    void setDataPath(const std::string& path);
    // name under the data path, under the OS interface's default data path.
    std::string path(const std::string& name) const;

private:
    static App* sm_app;

    OSInterface* m_os;
    io::PathName m_dataPath;
    bool m_keyDown[KEY_COUNT];
    bool m_quit;
    int m_returnCode;
    std::vector<TouchEvent> m_touches;

    void releaseKeys();
};

} // namespace framework
