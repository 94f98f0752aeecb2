/*
 * Registers a component that keeps handler lists and calls them when entities, components or tags
 * come and go at its entity or below. The static notices read the tag and type of what changed,
 * then climb from the entity through its parents and call the matching lists of each observer met.
 * That climb needs the parent links, so a detach must be announced while the entity is still
 * linked, or its ancestors hear nothing. The iterate methods go the other way, down the subtree,
 * and report what is already there.
 */
#include "game/EntityEventComponent.h"

#include "game/Entity.h"
#include "game/TagComponent.h"
#include "game/host.h"

namespace game {

// Null until the registration below assigns it. The handler maps compare types by address, not by
// text, so a handler must be filed under the same pointer that the component's type() returns.
const char* EntityEventComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new EntityEventComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(TagComponent::TYPE);
    host::getComponentFactory().registerCreator("game::EntityEventComponent", host::ComponentCreator(&create));
    EntityEventComponent::TYPE = "game::EntityEventComponent";
    return true;
}();

template <class Arg>
void callList(const EntityEventComponent::TagHandlers& handlers, const std::string& tag, Arg* arg)
{
    auto it = handlers.find(tag);
    if (it == handlers.end())
        return;
    const EntityEventComponent::HandlerList& list = it->second;
    // Index and size are read anew each round because a handler may append to this very list and
    // so move the vector's storage.
    for (size_t i = 0; i < list.size(); ++i) {
        // The delegate is rebuilt as a local, so the one being run does not lie in storage that an
        // append could free.
        const lang::FastDelegate1<Arg*> delegate(list[i]);
        delegate(arg);
    }
}

void callTyped(const EntityEventComponent::TypeHandlers& handlers, const char* type, const std::string& tag,
               Component* component)
{
    // Null is an ordinary key here and finds only the handlers filed under null. "Any type" works
    // because the notices ask once with null and once with the real type.
    auto it = handlers.find(type);
    if (it != handlers.end())
        callList(it->second, tag, component);
}

// The tag of the entity's first tag component; false when it has none.
bool entityTag(const Entity* entity, std::string& tag)
{
    const TagComponent* tagComponent = entity->getComponent<TagComponent>();
    if (!tagComponent)
        return false;
    tag = tagComponent->getTag();
    return true;
}

// Starts at the entity itself, so its own observer hears before those of its ancestors. The parent
// is read after f returns, so a handler that moves the entity changes who hears next.
template <class F>
void forEachObserver(Entity* start, F&& f)
{
    for (Entity* e = start; e; e = e->parent())
        if (EntityEventComponent* observer = e->getComponent<EntityEventComponent>())
            f(*observer);
}

// Visits start and its descendants in pre-order without recursion. The tag only decides whether f
// is called: children of an entity that does not match are still visited. The links of e are read
// after f(e), so f must leave e alive.
template <class F>
void walkSubtree(Entity* start, const std::string& tag, F&& f)
{
    if (!start)
        return;
    std::string entityTagText;
    Entity* e = start;
    while (e) {
        if (tag.empty() || (entityTag(e, entityTagText) && entityTagText == tag))
            f(e);
        if (e->firstChild()) {
            e = e->firstChild();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, but not past start, whose own
        // siblings are outside the walk. With A over B and C, and D under B, the order is A, B, D,
        // C: from D it climbs to B and moves to C, and from C it reaches A and ends.
        while (e != start && !e->nextSibling())
            e = e->parent();
        e = e == start ? nullptr : e->nextSibling();
    }
}

} // namespace

EntityEventComponent::EntityEventComponent(Entity* entity)
{
    initialize(entity);
}

EntityEventComponent::~EntityEventComponent()
{
    m_componentDetachedHandlers.clear();
    m_componentAttachedHandlers.clear();
    m_entityDetachedHandlers.clear();
    m_entityAttachedHandlers.clear();
}

util::JSON EntityEventComponent::getDescription() const
{
    return util::JSON();
}

const char* EntityEventComponent::type() const
{
    return TYPE;
}

void EntityEventComponent::registerLuaHandler(const char*, const char*) {}

// The tag's list is created on first use. Duplicates are not checked, so a delegate added twice is
// called twice.
void EntityEventComponent::addEntityAttachedHandler(const std::string& tag, const EntityDelegate& delegate)
{
    m_entityAttachedHandlers[tag].push_back(delegate.getMemento());
}

void EntityEventComponent::addEntityDetachedHandler(const std::string& tag, const EntityDelegate& delegate)
{
    m_entityDetachedHandlers[tag].push_back(delegate.getMemento());
}

void EntityEventComponent::addComponentAttachedHandler(const char* type, const std::string& tag,
                                                       const ComponentDelegate& delegate)
{
    m_componentAttachedHandlers[type][tag].push_back(delegate.getMemento());
}

void EntityEventComponent::addComponentDetachedHandler(const char* type, const std::string& tag,
                                                       const ComponentDelegate& delegate)
{
    m_componentDetachedHandlers[type][tag].push_back(delegate.getMemento());
}

void EntityEventComponent::callComponentAttachedEvents(const char* type, const std::string& tag, Component* component)
{
    callTyped(m_componentAttachedHandlers, type, tag, component);
}

void EntityEventComponent::callComponentDetachedEvents(const char* type, const std::string& tag, Component* component)
{
    callTyped(m_componentDetachedHandlers, type, tag, component);
}

void EntityEventComponent::callEntityAttachedEvents(const std::string& tag, Entity* entity)
{
    callList(m_entityAttachedHandlers, tag, entity);
}

void EntityEventComponent::callEntityDetachedEvents(const std::string& tag, Entity* entity)
{
    callList(m_entityDetachedHandlers, tag, entity);
}

void EntityEventComponent::iterateAttachedComponents(const char* type, const std::string& tag,
                                                     const lang::DelegateMemento& delegate)
{
    const ComponentDelegate call(delegate);
    walkSubtree(getEntity(), tag, [&](Entity* e) {
        for (size_t i = 0; i < e->components().size(); ++i) {
            Component* c = e->components()[i].ptr();
            // Compares addresses, as the handler maps do; a null type lets every component
            // through.
            if (type && c->type() != type)
                continue;
            // The delegate's object may be recorded by its Component base address or by the
            // address of the complete object. These can differ under multiple inheritance, so both
            // are compared.
            if (delegate.object() == static_cast<const void*>(c) || delegate.object() == dynamic_cast<const void*>(c))
                continue;
            call(c);
        }
    });
}

void EntityEventComponent::iterateAttachedEntities(const std::string& tag, const EntityDelegate& delegate)
{
    walkSubtree(getEntity(), tag, [&](Entity* e) { delegate(e); });
}

// Each observer is asked for up to four lists, from general to specific. For a component on an
// entity tagged "door" these are (null, ""), (type, ""), (null, "door") and (type, "door");
// without a tag component only the first two. Tag and type are read once before the climb, so all
// observers are asked with the same keys even if a handler changes the tag.
void EntityEventComponent::callComponentAttachedEvents(Component* component)
{
    Entity* entity = component ? component->getEntity() : nullptr;
    if (!entity)
        return;
    std::string tag;
    const bool tagged = entityTag(entity, tag);
    const char* type = component->type();
    forEachObserver(entity, [&](EntityEventComponent& o) {
        o.callComponentAttachedEvents(nullptr, std::string(), component);
        o.callComponentAttachedEvents(type, std::string(), component);
        if (tagged) {
            o.callComponentAttachedEvents(nullptr, tag, component);
            o.callComponentAttachedEvents(type, tag, component);
        }
    });
}

// Must run while the component still knows its entity; otherwise it returns without telling
// anyone. The lists are asked in the same order as for attaching.
void EntityEventComponent::callComponentDetachedEvents(Component* component)
{
    Entity* entity = component ? component->getEntity() : nullptr;
    if (!entity)
        return;
    std::string tag;
    const bool tagged = entityTag(entity, tag);
    const char* type = component->type();
    forEachObserver(entity, [&](EntityEventComponent& o) {
        o.callComponentDetachedEvents(nullptr, std::string(), component);
        o.callComponentDetachedEvents(type, std::string(), component);
        if (tagged) {
            o.callComponentDetachedEvents(nullptr, tag, component);
            o.callComponentDetachedEvents(type, tag, component);
        }
    });
}

// Tells only the entity lists; the components the entity carries are not announced here.
void EntityEventComponent::callEntityAttachedEvents(Entity* entity)
{
    if (!entity)
        return;
    std::string tag;
    const bool tagged = entityTag(entity, tag);
    forEachObserver(entity, [&](EntityEventComponent& o) {
        o.callEntityAttachedEvents(std::string(), entity);
        if (tagged)
            o.callEntityAttachedEvents(tag, entity);
    });
}

// The tag is read from the entity's tag component, so that must still be in place for the tagged
// handlers to hear of the detach.
void EntityEventComponent::callEntityDetachedEvents(Entity* entity)
{
    if (!entity)
        return;
    std::string tag;
    const bool tagged = entityTag(entity, tag);
    forEachObserver(entity, [&](EntityEventComponent& o) {
        o.callEntityDetachedEvents(std::string(), entity);
        if (tagged)
            o.callEntityDetachedEvents(tag, entity);
    });
}

// For an entity that gains a tag: to handlers filed under that tag, the entity and its components
// now count as attached. Lists under the empty tag are left out, since they do not depend on the
// tag.
void EntityEventComponent::callTagAttachedEvents(TagComponent* tagComponent)
{
    Entity* entity = tagComponent ? tagComponent->getEntity() : nullptr;
    if (!entity)
        return;
    const std::string tag = tagComponent->getTag();
    forEachObserver(entity, [&](EntityEventComponent& o) {
        o.callEntityAttachedEvents(tag, entity);
        // The tag component itself is among these. With three components an observer is asked for
        // seven lists: one for the entity and two for each component.
        for (size_t i = 0; i < entity->components().size(); ++i) {
            Component* k = entity->components()[i].ptr();
            o.callComponentAttachedEvents(nullptr, tag, k);
            o.callComponentAttachedEvents(k->type(), tag, k);
        }
    });
}

// Mirrors the attach notice in reverse, components first and the entity last. It needs the tag
// component still holding its old tag and its entity.
void EntityEventComponent::callTagDetachedEvents(TagComponent* tagComponent)
{
    Entity* entity = tagComponent ? tagComponent->getEntity() : nullptr;
    if (!entity)
        return;
    const std::string tag = tagComponent->getTag();
    forEachObserver(entity, [&](EntityEventComponent& o) {
        for (size_t i = 0; i < entity->components().size(); ++i) {
            Component* k = entity->components()[i].ptr();
            o.callComponentDetachedEvents(nullptr, tag, k);
            o.callComponentDetachedEvents(k->type(), tag, k);
        }
        o.callEntityDetachedEvents(tag, entity);
    });
}

} // namespace game
