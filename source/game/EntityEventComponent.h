#pragma once

#include "game/Component.h"
#include "lang/DelegateMemento.h"
#include "lang/FastDelegate.h"

#include <map>
#include <string>
#include <vector>

namespace game {

class Entity;
class TagComponent;

// Observes the subtree of its entity: every attach and detach below it is told to
// the observers filed under the empty tag or the entity's tag and, for components,
// under no type or the component's type.
class EntityEventComponent : public Component
{
public:
    using EntityDelegate = lang::FastDelegate1<Entity*>;
    using ComponentDelegate = lang::FastDelegate1<Component*>;
    using HandlerList = std::vector<lang::DelegateMemento>;
    using TagHandlers = std::map<std::string, HandlerList>;
    using TypeHandlers = std::map<const char*, TagHandlers>;

    static const char* TYPE;

    explicit EntityEventComponent(Entity* entity = nullptr);
    ~EntityEventComponent() override;

    util::JSON getDescription() const override;
    const char* type() const override;

    // Offered to scripts; registers nothing.
    void registerLuaHandler(const char* event, const char* function);

    // Observers are appended to the list of their (type, tag); a null type means any type.
    void addEntityAttachedHandler(const std::string& tag, const EntityDelegate& delegate);
    void addEntityDetachedHandler(const std::string& tag, const EntityDelegate& delegate);
    void addComponentAttachedHandler(const char* type, const std::string& tag, const ComponentDelegate& delegate);
    void addComponentDetachedHandler(const char* type, const std::string& tag, const ComponentDelegate& delegate);

    // One list each; a delegate appended during the walk is called too.
    void callComponentAttachedEvents(const char* type, const std::string& tag, Component* component);
    void callComponentDetachedEvents(const char* type, const std::string& tag, Component* component);
    void callEntityAttachedEvents(const std::string& tag, Entity* entity);
    void callEntityDetachedEvents(const std::string& tag, Entity* entity);

    // Over this entity's subtree, restricted to entities of tag unless it is empty.
    // delegate is a FastDelegate1<Component*>; it is never handed its own object.
    void iterateAttachedComponents(const char* type, const std::string& tag, const lang::DelegateMemento& delegate);
    void iterateAttachedEntities(const std::string& tag, const EntityDelegate& delegate);

    // The notices, told to the first entity event component of the entity and of
    // each ancestor.
    static void callComponentAttachedEvents(Component* component);
    static void callComponentDetachedEvents(Component* component);
    static void callEntityAttachedEvents(Entity* entity);
    static void callEntityDetachedEvents(Entity* entity);
    static void callTagAttachedEvents(TagComponent* tagComponent);
    static void callTagDetachedEvents(TagComponent* tagComponent);

private:
    TagHandlers m_entityAttachedHandlers;
    TagHandlers m_entityDetachedHandlers;
    TypeHandlers m_componentAttachedHandlers;
    TypeHandlers m_componentDetachedHandlers;
};

} // namespace game
