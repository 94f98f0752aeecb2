#pragma once

#include "game/Component.h"
#include "game/SceneScope.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace game {

class Entity;

// Base of the systems: keeps the components that joined and drives them in the
// frame phases.
class SystemComponent : public Component
{
public:
    // void (float dt)
    static int UPDATE_INPUT;
    // void (float dt)
    static int UPDATE_LOGIC;
    // void (gr::Context* context)
    static int UPDATE_RENDER;

    SystemComponent();
    ~SystemComponent() override;

    // A component already present is appended again. One that has not joined this
    // system itself (a script added it) is kept while it is on its entity: it leaves
    // when the entity goes or lets go of it.
    virtual void add(Component* component);
    // Every occurrence goes.
    virtual void remove(Component* component);

    // The entity let go of component: the host's systems that hold it by hand let it go.
    static void releasedByEntity(Component* component);

    const std::vector<lang::Ptr<Component>>& attachedComponents() const noexcept { return m_attachedComponents; }

    // The frame step: the delegates of id of every joined component, in join order;
    // the length is read again after each, so components joining meanwhile are reached.
    // The system and each component are held while the delegates run, and a reset they
    // ask for waits: a script may take components out of the list or reset the host.
    // A component taken out before the step's place moves the place back with it, so
    // each component still joined when its turn comes is called once.
    template <class Sig, class... A>
    void callComponents(int id, A&&... args)
    {
        const lang::Ptr<Component> self = lang::holdIfCounted<Component>(this);
        host::SceneScope scope;
        size_t next = 0;
        const Step step(this, &next);
        while (next < m_attachedComponents.size()) {
            const lang::Ptr<Component> component = m_attachedComponents[next++];
            component->template call<Sig>(id, args...);
        }
        scope.close();
    }

protected:
    // For a system that lists components its own way, from its add() and remove(): one
    // added without having joined is held, and let go through remove() when its entity
    // goes or lets go of it.
    void noteAdded(Component* component);
    void noteRemoved(const Component* component) { m_byHand.erase(component); }
    // First in the destructor of such a system: nothing is let go through it while it goes.
    void forgetAdded();

    std::vector<lang::Ptr<Component>> m_attachedComponents;
    // How often add listed each component, so that a removal stops at the last one.
    std::unordered_map<const Component*, unsigned int> m_listed;

private:
    // A running step's place in the list, known to remove while the step runs.
    class Step
    {
    public:
        Step(SystemComponent* system, size_t* next) : m_system(system) { system->m_steps.push_back(next); }
        ~Step() { m_system->m_steps.pop_back(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        SystemComponent* m_system;
    };

    // Records component as added by hand, or not; held when the base's list does not hold it.
    void note(Component* component, bool hold);
    void entityGone();

    // The places of the steps running now, innermost last.
    std::vector<size_t*> m_steps;
    // Listed components that had an entity when added without having joined; null for those
    // the base's list holds.
    std::unordered_map<const Component*, lang::Ptr<Component>> m_byHand;
    // Heard from the first such component on.
    lang::Ptr<lang::event::Link> m_goneLink;
};

} // namespace game
