#pragma once

// A touch delivered to an application as the entry point delivers one: the touch list,
// the touch event, and for pointer 0 the mouse and its left button.
#include "framework/App.h"
#include "framework/TouchEvent.h"
#include "lang/event.h"

namespace fuzztouch {

// phase: 0 began, 1 moved, 2 ended, 3 cancelled.
inline void deliver(framework::App& app, int phase, const framework::TouchEvent& touch)
{
    using framework::App;
    const bool first = touch.id == 0;
    switch (phase) {
    case 0:
        app.touchBegan(touch);
        lang::event::call(App::EVENT_TOUCH_BEGAN, touch);
        if (first && !app.isKeyDown(App::KEY_LBUTTON)) {
            app.mouseMove(touch.x, touch.y);
            app.keyDown(App::KEY_LBUTTON);
            app.setKeyDown(App::KEY_LBUTTON, true);
        }
        break;
    case 1:
        app.touchMoved(touch);
        lang::event::call(App::EVENT_TOUCH_MOVED, touch);
        if (first)
            app.mouseMove(touch.x, touch.y);
        break;
    case 2:
        app.touchEnded(touch);
        lang::event::call(App::EVENT_TOUCH_ENDED, touch);
        if (first && app.isKeyDown(App::KEY_LBUTTON)) {
            app.mouseMove(touch.x, touch.y);
            app.keyUp(App::KEY_LBUTTON);
            app.setKeyDown(App::KEY_LBUTTON, false);
        }
        break;
    default:
        app.touchCancel();
        break;
    }
}

} // namespace fuzztouch
