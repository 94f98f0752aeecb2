#pragma once

#include "game/Component.h"
#include "game/InputSystemComponent.h"

#include <cstdint>
#include <map>
#include <set>

namespace math {
class OBB2D;
}

namespace game {

// Hit tests the mouse and the touches against its entity's bounds every frame and
// fires enter, exit, down, move, up and clicked on the entity's components.
class InputComponent : public Component
{
public:
    struct InputData
    {
        bool inside = false;
        bool pressed = false;
        int32_t lastX = 0;
        int32_t lastY = 0;
    };

    static const char* TYPE;
    static int MOUSE_ENTER, MOUSE_EXIT, MOUSE_DOWN, MOUSE_MOVE, MOUSE_UP, MOUSE_CLICKED;
    static int TOUCH_ENTER, TOUCH_EXIT, TOUCH_DOWN, TOUCH_MOVE, TOUCH_UP, TOUCH_CLICKED;
    static int DOWN, MOVE, UP, CLICKED;

    InputComponent();
    ~InputComponent() override;

    void update(float dt, const InputSystemComponent::InputData& input);
    // bounds may be null.
    void handleMouse(const InputSystemComponent::InputData& input, const math::OBB2D* bounds);
    void handleTouch(const InputSystemComponent::InputData& input, const math::OBB2D* bounds);

    void setGlobalMouseCapture(bool on) noexcept { m_globalMouseCapture = on; }
    void setGlobalTouchCapture(int id, bool on);

    const char* type() const override;

private:
    template <class... A>
    void fire(int id, A... args);

    std::map<int, InputData> m_touchStates;
    bool m_globalMouseCapture;
    std::set<int> m_globalTouchCaptures;
    bool m_mouseInside;
    bool m_mousePressed;
    // The first move's delta counts from (0, 0).
    int32_t m_lastMouseX;
    int32_t m_lastMouseY;
};

// An explicit rectangle stored with the scene, handed out on METHOD_GET_OBB2D.
class OBB2D : public Component
{
public:
    static const char* TYPE;
    // void (game::OBB2D** out)
    static int METHOD_GET_OBB2D;

    OBB2D();
    OBB2D(float left, float right, float top, float bottom);
    ~OBB2D() override;

    void getOBB2D(OBB2D** out) { *out = this; }

    float getLeft() const noexcept { return m_left; }
    float getRight() const noexcept { return m_right; }
    float getTop() const noexcept { return m_top; }
    float getBottom() const noexcept { return m_bottom; }
    void setLeft(float v) noexcept { m_left = v; }
    void setRight(float v) noexcept { m_right = v; }
    void setTop(float v) noexcept { m_top = v; }
    void setBottom(float v) noexcept { m_bottom = v; }

    util::JSON getDescription() const override;
    // {"bounds": [left, top, right, bottom]}
    util::JSON serialize() const override;
    void deserialize(const util::JSON& data) override;
    const char* type() const override;

private:
    float m_left, m_right, m_top, m_bottom;
};

} // namespace game
