#pragma once

#include "game/Component.h"
#include "game/SceneScope.h"
#include "lang/Ptr.h"

#include <cstddef>
#include <vector>

namespace game {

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

    // A component already present is appended again.
    virtual void add(Component* component);
    // Every occurrence goes.
    virtual void remove(Component* component);

    const std::vector<lang::Ptr<Component>>& attachedComponents() const noexcept { return m_attachedComponents; }

    // The frame step: the delegates of id of every joined component, in join order;
    // the length is read again after each, so components joining meanwhile are reached.
    // The system and each component are held while the delegates run, and a reset they
    // ask for waits: a script may take a component out of the list or reset the host.
    template <class Sig, class... A>
    void callComponents(int id, A&&... args)
    {
        const lang::Ptr<Component> self(this);
        host::SceneScope scope;
        for (size_t i = 0; i < m_attachedComponents.size(); ++i) {
            const lang::Ptr<Component> component = m_attachedComponents[i];
            component->template call<Sig>(id, args...);
        }
        scope.close();
    }

protected:
    std::vector<lang::Ptr<Component>> m_attachedComponents;
};

} // namespace game
