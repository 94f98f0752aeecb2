#pragma once

#include "framework/TouchEvent.h"
#include "game/SystemComponent.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <cstdint>
#include <vector>

namespace game {

// Collects the platform's key, mouse and touch events between frames and hands one
// snapshot a frame to the components that joined it.
class InputSystemComponent : public SystemComponent
{
public:
    struct InputData
    {
        // Events since the previous update, per key code 0 to 93.
        std::vector<bool> keysPressed;
        std::vector<bool> keysReleased;
        int32_t mouseX = 0;
        int32_t mouseY = 0;
        bool mouseMoved = false;
        // Down once this frame's events are applied.
        std::vector<framework::TouchEvent> touches;
        std::vector<framework::TouchEvent> touchesBegan;
        std::vector<framework::TouchEvent> touchesMoved;
        std::vector<framework::TouchEvent> touchesEnded;
    };

    static const char* TYPE;
    // void (float dt, const InputData& input)
    static int UPDATE;
    // void (math::OBB2D* box, bool* found)
    static int GET_INPUT_OBB2D;

    InputSystemComponent();
    ~InputSystemComponent() override;

    void update(float dt);
    const InputData& current() const noexcept { return *m_front; }
    const char* type() const override;

private:
    InputData m_a, m_b;
    InputData* m_front;
    InputData* m_back;
    // Touches whose end came after their begin since the last update: they are in
    // that snapshot, but not carried into the next.
    std::vector<int> m_taps;
    std::vector<int> m_carriedTaps;
    std::vector<lang::Ptr<lang::event::Link>> m_links;
};

} // namespace game
