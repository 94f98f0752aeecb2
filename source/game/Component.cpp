#include "game/Component.h"

#include "game/SystemComponent.h"
#include "game/createUID.h"
#include "game/host.h"
#include "lang/log.h"
#include "util/PropertyJSON.h"

#include <cstdio>

namespace game {

Component::Component() : m_id(createUID()) {}

Component::~Component() = default;

util::JSON Component::getDescription() const
{
    return util::JSON();
}

util::JSON Component::serialize() const
{
    return util::JSON();
}

void Component::deserialize(const util::JSON&) {}

void Component::onAttach() {}

void Component::onDetach() {}

const char* Component::type() const
{
    return "game::Component";
}

void Component::attachBase()
{
    attachSystems();
    lang::PropertyObject::attach();
    onAttach();
}

void Component::detachBase()
{
    lang::PropertyObject::detach();
    detachSystems();
}

void Component::registerToSystem(const std::string& name)
{
    m_registeredSystems.emplace(name, nullptr);
}

void Component::attachSystems()
{
    for (auto& [name, system] : m_registeredSystems) {
        system = host::getSystem(name);
        if (system)
            system->add(this);
        else
            lang::log::log("Component", __FILE__, "attachSystems", __LINE__, 2, "Failed to attach to system \"%s\"",
                           name.c_str());
    }
}

void Component::detachSystems()
{
    // Held: a system that lets go may hold the last reference.
    const lang::Ptr<Component> self = lang::holdIfCounted<Component>(this);
    for (auto& [name, system] : m_registeredSystems) {
        if (SystemComponent* joined = joinedSystem(name))
            joined->remove(this);
        system = nullptr;
    }
}

SystemComponent* Component::joinedSystem(const std::string& name) const
{
    auto it = m_registeredSystems.find(name);
    if (it == m_registeredSystems.end() || !it->second)
        return nullptr;
    // A system tells only the components it lists when it goes; one that a script
    // took a component out of may be gone: the host still has it, or it is not asked.
    return host::getSystem(name) == it->second ? it->second : nullptr;
}

void Component::detachSystem(SystemComponent* system, bool notify)
{
    // Held while the system lets go of it; not when a dying system only says so.
    const lang::Ptr<Component> self = lang::holdIfCounted<Component>(notify ? this : nullptr);
    for (auto& entry : m_registeredSystems) {
        if (entry.second == system) {
            if (notify)
                system->remove(this);
            entry.second = nullptr;
        }
    }
}

util::JSON Component::serializeBase() const
{
    util::JSON data = serialize();
    util::toJSON(*this, data);
    return data;
}

void Component::deserializeBase(const util::JSON& data)
{
    util::fromJSON(*this, data);
    deserialize(data);
}

namespace detail {

void printLoadingComponent(const char* type)
{
    if (type)
        std::printf("Loading Component: %s\n", type);
}

} // namespace detail

} // namespace game
