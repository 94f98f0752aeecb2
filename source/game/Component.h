#pragma once

#include "game/EntityRef.h"
#include "game/PropertyTypes.h"
#include "lang/DelegateMemento.h"
#include "lang/FastDelegate.h"
#include "lang/Object.h"
#include "lang/PropertyObject.h"
#include "lang/event.h"
#include "util/JSON.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace game {

class Entity;
class SystemComponent;

// Base of every scene component: properties, an owning entity, the systems it
// joins while attached and, per event id, the member functions bound to it.
class Component : public lang::PropertyObject, public lang::Object
{
public:
    Component();
    ~Component() override;

    // Records the owner; nothing else. The owner is not kept alive: once it is gone
    // the component has no entity.
    void initialize(Entity* entity) { m_entity = entity; }
    Entity* getEntity() const noexcept { return m_entity.get(); }
    int id() const noexcept { return m_id; }

    virtual util::JSON getDescription() const;
    // The class's own data besides its properties.
    virtual util::JSON serialize() const;
    virtual void deserialize(const util::JSON& data);
    virtual void onAttach();
    virtual void onDetach();
    // Registered classes return their TYPE; type tests compare the pointers.
    virtual const char* type() const;

    // Systems joined, properties attached, then onAttach.
    void attachBase();
    // Properties detached, then systems left; the callers run onDetach before.
    void detachBase();

    void registerToSystem(const std::string& name);
    void attachSystems();
    void detachSystems();
    // With notify false the system is forgotten without being told.
    void detachSystem(SystemComponent* system, bool notify);
    // The system joined under name, while the host still has it; null otherwise.
    SystemComponent* joinedSystem(const std::string& name) const;
    const std::map<std::string, SystemComponent*>& registeredSystems() const noexcept { return m_registeredSystems; }

    // serialize() with the properties written into it; null when there is neither.
    util::JSON serializeBase() const;
    // Properties first, then the class's own keys.
    void deserializeBase(const util::JSON& data);

    // A delegate bound to an id stays bound for the component's life.
    template <class Sig>
    void addDelegate(int id, const lang::FastDelegate<Sig>& delegate)
    {
        m_delegates[id].push_back(delegate.getMemento());
    }

    // Newest first; the count is taken first and each entry read afresh, so a
    // delegate bound meanwhile waits for the next call.
    template <class Sig, class... A>
    void call(int id, A&&... args)
    {
        auto it = m_delegates.find(id);
        if (it == m_delegates.end())
            return;
        for (size_t k = it->second.size(); k-- > 0;) {
            const lang::FastDelegate<Sig> delegate(it->second[k]);
            delegate(args...);
        }
    }

    // Only the delegate bound last, when there is one.
    template <class Sig, class... A>
    void callNewest(int id, A&&... args)
    {
        auto it = m_delegates.find(id);
        if (it == m_delegates.end() || it->second.empty())
            return;
        const lang::FastDelegate<Sig> delegate(it->second.back());
        delegate(args...);
    }

    template <class... P, class... A>
    void call(const lang::event::Event<void(P...)>& event, A&&... args)
    {
        call<void(P...)>(event.id(), std::forward<A>(args)...);
    }

    bool hasDelegates(int id) const
    {
        auto it = m_delegates.find(id);
        return it != m_delegates.end() && !it->second.empty();
    }

private:
    EntityRef m_entity;
    int m_id;
    std::map<std::string, SystemComponent*> m_registeredSystems;
    std::map<int, std::vector<lang::DelegateMemento>> m_delegates;
};

namespace detail {

// The load-time line of a component class whose TYPE is already set.
void printLoadingComponent(const char* type);

} // namespace detail

} // namespace game
