/*
 * Gathers key, mouse and touch events as they arrive and publishes them once per update as one
 * snapshot. Listeners write to the back buffer; update() swaps the buffers, works out which
 * touches are down, resets the new back buffer and sends the front one to the joined components.
 * The list of touches is carried from one snapshot to the next, while key, move and touch events
 * last for one.
 */
#include "game/InputSystemComponent.h"

#include "framework/App.h"
#include "game/host.h"
#include "lang/FastDelegate.h"

#include <algorithm>
#include <utility>

namespace game {

const char* InputSystemComponent::TYPE;
int InputSystemComponent::UPDATE;
int InputSystemComponent::GET_INPUT_OBB2D;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new InputSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(InputSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::InputSystemComponent", host::ComponentCreator(&create));
    InputSystemComponent::TYPE = "game::InputSystemComponent";
    InputSystemComponent::UPDATE = lang::event::detail::getNextID();
    InputSystemComponent::GET_INPUT_OBB2D = lang::event::detail::getNextID();
    return true;
}();

bool validKey(int key)
{
    return key >= 0 && key < framework::App::KEY_COUNT;
}

} // namespace

InputSystemComponent::InputSystemComponent() : m_front(&m_a), m_back(&m_b)
{
    // Sized once here; update() only refills these vectors, so any key that passes validKey() is a
    // valid index.
    for (InputData* d : {&m_a, &m_b}) {
        d->keysPressed.assign(framework::App::KEY_COUNT, false);
        d->keysReleased.assign(framework::App::KEY_COUNT, false);
    }
    addDelegate(UPDATE_INPUT, lang::FastDelegate1<float>(this, &InputSystemComponent::update));
    using framework::App;
    // The event carries any int: codes outside the key table are dropped.
    m_links.push_back(lang::event::listen(App::EVENT_KEY_DOWN, [this](App::KeyType key) {
        if (validKey(key))
            m_back->keysPressed[static_cast<size_t>(key)] = true;
    }));
    m_links.push_back(lang::event::listen(App::EVENT_KEY_UP, [this](App::KeyType key) {
        if (validKey(key))
            m_back->keysReleased[static_cast<size_t>(key)] = true;
    }));
    m_links.push_back(lang::event::listen(App::EVENT_MOUSE_MOVE, [this](int x, int y) {
        // Compared with the last known position, so a repeated one is no move. Going from 5 to 8
        // and back to 5 between updates still counts.
        if (x != m_back->mouseX || y != m_back->mouseY)
            m_back->mouseMoved = true;
        m_back->mouseX = x;
        m_back->mouseY = y;
    }));
    m_links.push_back(lang::event::listen(App::EVENT_TOUCH_BEGAN, [this](const framework::TouchEvent& t) {
        m_back->touchesBegan.push_back(t);
    }));
    m_links.push_back(lang::event::listen(App::EVENT_TOUCH_MOVED, [this](const framework::TouchEvent& t) {
        m_back->touchesMoved.push_back(t);
    }));
    m_links.push_back(lang::event::listen(App::EVENT_TOUCH_ENDED, [this](const framework::TouchEvent& t) {
        const auto& began = m_back->touchesBegan;
        if (std::find_if(began.begin(), began.end(), [&t](const framework::TouchEvent& b) { return b.id == t.id; }) !=
            began.end())
            m_taps.push_back(t.id);
        m_back->touchesEnded.push_back(t);
    }));
}

InputSystemComponent::~InputSystemComponent()
{
    // The listeners capture this and write to the buffers, so their links are let go before any
    // member is destroyed.
    m_links.clear();
}

void InputSystemComponent::update(float dt)
{
    // The front now holds the newly collected events, and the back is the previous snapshot with
    // its list of touches.
    std::swap(m_front, m_back);
    InputData& f = *m_front;
    InputData& b = *m_back;
    // The taps of the previous snapshot leave the list it carries over.
    for (int id : m_carriedTaps) {
        // Searched from the end, where begun touches are appended. base() lies one past the
        // element, so the iterator is advanced first to erase the one found.
        auto it = std::find_if(b.touches.rbegin(), b.touches.rend(),
                               [id](const framework::TouchEvent& t) { return t.id == id; });
        if (it != b.touches.rend())
            b.touches.erase(std::next(it).base());
    }
    m_carriedTaps = std::move(m_taps);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    m_taps.clear();
    // Ends are applied before begins. A touch that did both would otherwise vanish from its only
    // snapshot; it is listed now and removed by the next update.
    for (const framework::TouchEvent& e : f.touchesEnded)
        b.touches.erase(std::remove_if(b.touches.begin(), b.touches.end(),
                                       [&e](const framework::TouchEvent& t) { return t.id == e.id; }),
                        b.touches.end());
    for (const framework::TouchEvent& t : f.touchesBegan)
        b.touches.push_back(t);
    for (const framework::TouchEvent& m : f.touchesMoved) {
        auto it = std::find_if(b.touches.begin(), b.touches.end(),
                               [&m](const framework::TouchEvent& t) { return t.id == m.id; });
        if (it != b.touches.end())
            *it = m;
    }
    // After the next swap this copy is the list that update starts from.
    f.touches = b.touches;
    std::fill(b.keysPressed.begin(), b.keysPressed.end(), false);
    std::fill(b.keysReleased.begin(), b.keysReleased.end(), false);
    b.mouseMoved = false;
    b.mouseX = f.mouseX;
    b.mouseY = f.mouseY;
    b.touchesBegan.clear();
    b.touchesMoved.clear();
    b.touchesEnded.clear();
    // Sent last, with the back buffer already reset, so events raised by a handler are kept for
    // the next update.
    callComponents<void(float, const InputData&)>(UPDATE, dt, f);
}

const char* InputSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
