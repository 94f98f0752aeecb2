/*
 * Turns the input system's snapshot of each frame into events on the entity that owns the
 * component. update() asks the entity for a box, then passes the snapshot and the box to the mouse
 * and touch handlers, which compare them with the state kept from earlier frames. Every event goes
 * out through fire(), and a handler may change or re-enter this component, so state is stored or
 * copied before firing and looked up again afterwards. The second component here, OBB2D, is a
 * plain rectangle that is saved with the scene.
 */
#include "game/InputComponent.h"

#include "framework/App.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "math/OBB2D.h"
#include "util/PropertyJSON.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

const char* InputComponent::TYPE;
int InputComponent::MOUSE_ENTER, InputComponent::MOUSE_EXIT, InputComponent::MOUSE_DOWN, InputComponent::MOUSE_MOVE,
    InputComponent::MOUSE_UP, InputComponent::MOUSE_CLICKED;
int InputComponent::TOUCH_ENTER, InputComponent::TOUCH_EXIT, InputComponent::TOUCH_DOWN, InputComponent::TOUCH_MOVE,
    InputComponent::TOUCH_UP, InputComponent::TOUCH_CLICKED;
int InputComponent::DOWN, InputComponent::MOVE, InputComponent::UP, InputComponent::CLICKED;
const char* OBB2D::TYPE;
int OBB2D::METHOD_GET_OBB2D;

namespace {

lang::Ptr<Component> createInput()
{
    return lang::Ptr<Component>(new InputComponent());
}

lang::Ptr<Component> createBox()
{
    return lang::Ptr<Component>(new OBB2D());
}

const bool s_registered = [] {
    detail::printLoadingComponent(InputComponent::TYPE);
    detail::printLoadingComponent(InputSystemComponent::TYPE);
    detail::printLoadingComponent(GraphicsSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::InputComponent", host::ComponentCreator(&createInput));
    InputComponent::TYPE = "game::InputComponent";
    // The loop works through pointers so that each event gets an id of its own; an event missing
    // from this list would keep the id zero.
    for (int* id : {&InputComponent::MOUSE_ENTER, &InputComponent::MOUSE_EXIT, &InputComponent::MOUSE_DOWN,
                    &InputComponent::MOUSE_MOVE, &InputComponent::MOUSE_UP, &InputComponent::MOUSE_CLICKED,
                    &InputComponent::TOUCH_ENTER, &InputComponent::TOUCH_EXIT, &InputComponent::TOUCH_DOWN,
                    &InputComponent::TOUCH_MOVE, &InputComponent::TOUCH_UP, &InputComponent::TOUCH_CLICKED,
                    &InputComponent::DOWN, &InputComponent::MOVE, &InputComponent::UP, &InputComponent::CLICKED})
        *id = lang::event::detail::getNextID();
    detail::printLoadingComponent(OBB2D::TYPE);
    host::getComponentFactory().registerCreator("game::OBB2D", host::ComponentCreator(&createBox));
    OBB2D::TYPE = "game::OBB2D";
    OBB2D::METHOD_GET_OBB2D = lang::event::detail::getNextID();
    return true;
}();

// A move between two int positions, saturated: touches reach the ends of the range.
int delta(int to, int from)
{
    // Widened to 64 bits before subtracting, because the int difference could overflow. From -1 to
    // 2147483647 the move is 2147483648, which is clamped to 2147483647.
    return static_cast<int>(std::clamp<int64_t>(int64_t(to) - from, INT_MIN, INT_MAX));
}

} // namespace

InputComponent::InputComponent()
    : m_globalMouseCapture(false), m_mouseInside(false), m_mousePressed(false), m_lastMouseX(0), m_lastMouseY(0)
{
    addDelegate(InputSystemComponent::UPDATE,
                lang::FastDelegate2<float, const InputSystemComponent::InputData&>(this, &InputComponent::update));
    registerToSystem("game::InputSystemComponent");
}

InputComponent::~InputComponent() = default;

// The delegate signature is built from the argument types, so they have to match what listeners
// registered: four ints make void(int, int, int, int). Without an entity nothing is fired.
template <class... A>
void InputComponent::fire(int id, A... args)
{
    if (const Entity* entity = getEntity())
        entity->callComponents<void(A...)>(id, args...);
}

void InputComponent::update(float, const InputSystemComponent::InputData& input)
{
    math::OBB2D box;
    bool found = false;
    // A box meant for input wins over the visual one, which is asked for only if nobody set found.
    // If neither is answered, bounds is null and only captured input or touches already marked
    // inside get through.
    fire<math::OBB2D*, bool*>(InputSystemComponent::GET_INPUT_OBB2D, &box, &found);
    if (!found)
        fire<math::OBB2D*, bool*>(GraphicsSystemComponent::GET_VISUAL_OBB2D, &box, &found);
    const math::OBB2D* bounds = found ? &box : nullptr;
    handleMouse(input, bounds);
    handleTouch(input, bounds);
}

void InputComponent::handleMouse(const InputSystemComponent::InputData& input, const math::OBB2D* bounds)
{
    const int x = input.mouseX, y = input.mouseY;
    // Without bounds, capture alone decides. The inside state then stays as it was, and neither
    // enter nor exit is fired.
    bool handle = m_globalMouseCapture;
    if (bounds) {
        const bool inside = bounds->overlaps(math::float2(static_cast<float>(x), static_cast<float>(y)));
        // The state first: a handler may update this component again.
        const bool wasInside = m_mouseInside;
        m_mouseInside = inside;
        if (wasInside && !inside)
            fire(MOUSE_EXIT, x, y);
        else if (!wasInside && inside)
            fire(MOUSE_ENTER, x, y);
        handle = inside || m_globalMouseCapture;
    }
    const size_t button = framework::App::KEY_LBUTTON;
    if (handle) {
        // Press, move and release are handled in this order, so a press and release within one
        // snapshot still give down, up and clicked in a single call. All of them report the
        // snapshot's final mouse position.
        if (input.keysPressed[button]) {
            m_mousePressed = true;
            fire(MOUSE_DOWN, x, y);
            fire(DOWN, x, y);
        }
        if (input.mouseMoved) {
            const int dx = delta(x, m_lastMouseX), dy = delta(y, m_lastMouseY);
            fire(MOUSE_MOVE, x, y, dx, dy);
            fire(MOVE, x, y, dx, dy);
        }
        if (input.keysReleased[button]) {
            // Copied and cleared before firing, since a handler may come back into this component.
            // Clicked needs a press that was handled here as well as the release.
            const bool wasPressed = m_mousePressed;
            m_mousePressed = false;
            fire(MOUSE_UP, x, y);
            fire(UP, x, y);
            if (wasPressed) {
                fire(MOUSE_CLICKED, x, y);
                fire(CLICKED);
            }
        }
    } else if (input.keysReleased[button]) {
        // A release elsewhere ends the press. Pressing inside, dragging out and letting go gives
        // no click, and the stale press can't turn a later release into one.
        m_mousePressed = false;
    }
    // Kept up to date even when the mouse is not handled, so a move from x 100 outside to x 110
    // inside reports 10 rather than the distance since the last handled move.
    m_lastMouseX = x;
    m_lastMouseY = y;
}

void InputComponent::handleTouch(const InputSystemComponent::InputData& input, const math::OBB2D* bounds)
{
    if (bounds) {
        // Runs before the began, moved and ended lists, which depend on the inside flag set here.
        // A touch that ended this frame is missing from touches unless it also began in it, so it
        // keeps the flag from the last update that listed it.
        for (const framework::TouchEvent& t : input.touches) {
            const bool inside = bounds->overlaps(math::float2(static_cast<float>(t.x), static_cast<float>(t.y)));
            // The state first: a handler may update this component again, ending the touch.
            InputData& s = m_touchStates[t.id];
            const bool wasInside = s.inside;
            s.inside = inside;
            if (!wasInside && inside)
                fire(TOUCH_ENTER, t.id, t.x, t.y);
            else if (wasInside && !inside)
                fire(TOUCH_EXIT, t.id, t.x, t.y);
        }
    }
    // Looked up at each use, so a capture switched on by a TOUCH_DOWN handler already counts for
    // moves in the same snapshot.
    auto captured = [this](int id) { return m_globalTouchCaptures.count(id) > 0; };
    for (const framework::TouchEvent& t : input.touchesBegan) {
        if (m_touchStates[t.id].inside || captured(t.id)) {
            m_touchStates[t.id].pressed = true;
            fire(TOUCH_DOWN, t.id, t.x, t.y);
            fire(DOWN, t.x, t.y);
        }
        // Looked up again because a handler may have erased the entry. The start is stored for
        // touches outside too: one that begins at x 10 and moves to x 14 reports 4.
        InputData& s = m_touchStates[t.id];
        s.lastX = t.x;
        s.lastY = t.y;
    }
    for (const framework::TouchEvent& t : input.touchesMoved) {
        // A copy, not a reference, as the handlers fired below may erase the entry.
        const InputData s = m_touchStates[t.id];
        if (s.inside || captured(t.id)) {
            const int dx = delta(t.x, s.lastX), dy = delta(t.y, s.lastY);
            fire(TOUCH_MOVE, t.id, t.x, t.y, dx, dy);
            fire(MOVE, t.x, t.y, dx, dy);
        }
        InputData& after = m_touchStates[t.id];
        after.lastX = t.x;
        after.lastY = t.y;
    }
    for (const framework::TouchEvent& t : input.touchesEnded) {
        const InputData s = m_touchStates[t.id];
        // Erased before firing, so finished touches don't pile up and a reused id starts from a
        // fresh state. The copy above still tells whether the touch was pressed.
        m_touchStates.erase(t.id);
        if (s.inside || captured(t.id)) {
            fire(TOUCH_UP, t.id, t.x, t.y);
            fire(UP, t.x, t.y);
            if (s.pressed) {
                fire(TOUCH_CLICKED, t.id, t.x, t.y);
                fire(CLICKED);
            }
        }
    }
}

void InputComponent::setGlobalTouchCapture(int id, bool on)
{
    // The end of a touch does not take its id out of this set; a capture lasts until it is
    // switched off here. Switching it on twice needs only one switch off.
    if (on)
        m_globalTouchCaptures.insert(id);
    else
        m_globalTouchCaptures.erase(id);
}

const char* InputComponent::type() const
{
    return TYPE;
}

OBB2D::OBB2D() : OBB2D(0.f, 0.f, 0.f, 0.f) {}

OBB2D::OBB2D(float left, float right, float top, float bottom)
    : m_left(left), m_right(right), m_top(top), m_bottom(bottom)
{
    // This id differs from the two that InputComponent::update() asks for, so the rectangle does
    // not answer the hit test directly. Listeners get a pointer to this component, not a copy.
    addDelegate(METHOD_GET_OBB2D, lang::FastDelegate1<OBB2D**>(this, &OBB2D::getOBB2D));
}

OBB2D::~OBB2D() = default;

util::JSON OBB2D::getDescription() const
{
    util::JSON description;
    util::JSON& bounds = description["bounds"];
    bounds["prettyname"] = "Bounds";
    bounds["type"] = "Rectangle";
    bounds["datatype"] = "FloatArray";
    return description;
}

util::JSON OBB2D::serialize() const
{
    util::JSON data;
    util::JSON& bounds = data["bounds"];
    // The stored order is left, top, right, bottom, unlike the constructor's left, right, top,
    // bottom. OBB2D(0, 10, 2, 5) is saved as [0, 2, 10, 5], and deserialize() must read the same
    // order.
    bounds[0u] = static_cast<double>(m_left);
    bounds[1u] = static_cast<double>(m_top);
    bounds[2u] = static_cast<double>(m_right);
    bounds[3u] = static_cast<double>(m_bottom);
    return data;
}

void OBB2D::deserialize(const util::JSON& data)
{
    // Data without the array leaves the current rectangle unchanged.
    if (!data.hasArray("bounds"))
        return;
    const util::JSON& bounds = data.get("bounds");
    m_left = util::floatFromJSON(bounds[0u]);
    m_top = util::floatFromJSON(bounds[1u]);
    m_right = util::floatFromJSON(bounds[2u]);
    m_bottom = util::floatFromJSON(bounds[3u]);
}

const char* OBB2D::type() const
{
    return TYPE;
}

} // namespace game
