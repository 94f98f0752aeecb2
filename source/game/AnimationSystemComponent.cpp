/*
 * Passes the frame time of the logic phase on to the components that listen for UPDATE. The
 * constructor ties update to UPDATE_LOGIC, and update sends dt on through callComponents.
 */
#include "game/AnimationSystemComponent.h"

#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"

namespace game {

const char* AnimationSystemComponent::TYPE;
int AnimationSystemComponent::UPDATE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new AnimationSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(AnimationSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::AnimationSystemComponent", host::ComponentCreator(&create));
    AnimationSystemComponent::TYPE = "game::AnimationSystemComponent";
    // UPDATE is 0 until this initialiser has run, so other static initialisers must not copy it;
    // read it at run time.
    AnimationSystemComponent::UPDATE = lang::event::detail::getNextID();
    return true;
}();

} // namespace

AnimationSystemComponent::AnimationSystemComponent()
{
    addDelegate(UPDATE_LOGIC, lang::FastDelegate1<float>(this, &AnimationSystemComponent::update));
}

void AnimationSystemComponent::update(float dt)
{
    callComponents<void(float)>(UPDATE, dt);
}

const char* AnimationSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
