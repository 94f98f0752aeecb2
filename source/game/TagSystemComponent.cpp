/*
 * Maps each tag to the entities whose tag components carry it, and keeps the map current through
 * three event links made in the constructor. A tag change arrives in two halves: the first takes
 * the component out under its old tag and parks it in m_changing, the second adds it back under
 * the tag it has by then. Parking keeps the component alive in between and records that this
 * system held it. The lists hold plain entity pointers, so entityGone has to sweep an entity out
 * of them when it goes.
 */
#include "game/TagSystemComponent.h"

#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"
#include "game/host.h"
#include "lang/log.h"

#include <algorithm>
#include <iterator>

namespace game {

const char* TagSystemComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new TagSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(TagSystemComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(TagComponent::TYPE);
    host::getComponentFactory().registerCreator("game::TagSystemComponent", host::ComponentCreator(&create));
    TagSystemComponent::TYPE = "game::TagSystemComponent";
    return true;
}();

} // namespace

TagSystemComponent::TagSystemComponent()
{
    // Needs the events that TagComponent's static initialiser installs; a system built before that
    // would listen to the initial ones with id 0.
    m_preUpdateLink = lang::event::listen(TagComponent::EVENT_PRE_UPDATE, [this](TagComponent* c) {
        preUpdateComponent(c);
    });
    m_postUpdateLink = lang::event::listen(TagComponent::EVENT_POST_UPDATE, [this](TagComponent* c) {
        postUpdateComponent(c);
    });
    m_goneLink = lang::event::listen(Entity::EVENT_GONE, [this](Entity* e) { entityGone(e); });
}

TagSystemComponent::~TagSystemComponent()
{
    // The handlers capture this, so the links are dropped first, while the map and m_changing they
    // work on still exist.
    m_goneLink = nullptr;
    m_postUpdateLink = nullptr;
    m_preUpdateLink = nullptr;
}

void TagSystemComponent::add(Component* component)
{
    // Compared by address, not by text: type() returns the very pointer that TYPE holds.
    if (component->type() != TagComponent::TYPE) {
        lang::log::log("TagSystemComponent", __FILE__, "add", __LINE__, 2,
                       "Trying to add Component type of %s to TagSystemComponent. Only TagComponents are supported",
                       component->type());
        return;
    }
    SystemComponent::add(component);
    auto* tagComponent = static_cast<TagComponent*>(component);
    Entity* entity = tagComponent->getEntity();
    // Without a tag or an entity the component is still handed to the base, but there is nothing
    // to list yet. A later setTag takes it through remove and add again, which lists it once both
    // are there.
    if (tagComponent->getTag().empty() || !entity)
        return;
    std::vector<Entity*>& list = m_taggedEntities[tagComponent->getTag()];
    if (std::find(list.begin(), list.end(), entity) == list.end()) {
        list.push_back(entity);
        EntityRef(entity).watch();
    }
}

void TagSystemComponent::remove(Component* component)
{
    if (component->type() != TagComponent::TYPE) {
        lang::log::log("TagSystemComponent", __FILE__, "remove", __LINE__, 2,
                       "Trying to remove Component type of %s from TagSystemComponent. Only TagComponents are supported",
                       component->type());
        return;
    }
    // Held while the base lets go of its references.
    const lang::Ptr<Component> hold(component);
    SystemComponent::remove(component);
    auto* tagComponent = static_cast<TagComponent*>(component);
    // Finds the list by the tag the component has now, so a removal has to come before the tag
    // changes. If "a" had already become "b", this would search list "b" and leave the entity in
    // list "a".
    std::vector<Entity*>& list = m_taggedEntities[tagComponent->getTag()];
    list.erase(std::remove(list.begin(), list.end(), tagComponent->getEntity()), list.end());
}

std::vector<Entity*>& TagSystemComponent::getEntities(const std::string& tag)
{
    return m_taggedEntities[tag];
}

void TagSystemComponent::entityGone(Entity* entity)
{
    for (auto& [tag, list] : m_taggedEntities)
        list.erase(std::remove(list.begin(), list.end(), entity), list.end());
    // Tag components this system heard of are kept no longer than their entity: its
    // own read no entity from here on. The base's removal, so its counts and records
    // go too; released after the list is consistent again.
    std::vector<lang::Ptr<Component>> gone;
    // Collected first, because the removal below changes the list being walked. That removal goes
    // straight to the base: the sweep above has already cleared the entity lists, and a component
    // without entity gives nothing to search them for.
    for (const lang::Ptr<Component>& c : m_attachedComponents)
        if (!c->getEntity())
            gone.push_back(c);
    for (const lang::Ptr<Component>& c : gone)
        SystemComponent::remove(c.ptr());
    // A change whose end never came keeps none of them either.
    for (auto it = m_changing.begin(); it != m_changing.end();) {
        if ((*it)->getEntity()) {
            ++it;
        } else {
            // The reference is moved out before the erase, so a component that dies with it does
            // so after this loop, not in the middle of changing m_changing.
            gone.push_back(std::move(*it));
            it = m_changing.erase(it);
        }
    }
}

void TagSystemComponent::preUpdateComponent(TagComponent* component)
{
    EntityEventComponent::callTagDetachedEvents(component);
    const auto listed = [component](const lang::Ptr<Component>& c) { return c.ptr() == component; };
    // Has to precede remove(), after which the component would no longer count as attached. The
    // second test prevents a double entry when an earlier change was never announced done.
    if (std::any_of(m_attachedComponents.begin(), m_attachedComponents.end(), listed)
        && std::none_of(m_changing.begin(), m_changing.end(), listed))
        m_changing.emplace_back(component);
    remove(component);
}

// For a change from "a" to "b", getTag() already gives "b" here, so add() files the entity there.
// When setTag kept the old tag after a failure, the same steps return the entity to list "a".
void TagSystemComponent::postUpdateComponent(TagComponent* component)
{
    EntityEventComponent::callTagAttachedEvents(component);
    const auto listed = [component](const lang::Ptr<Component>& c) { return c.ptr() == component; };
    const auto it = std::find_if(m_changing.begin(), m_changing.end(), listed);
    const bool wasListed = it != m_changing.end();
    // Held until added back.
    const lang::Ptr<Component> hold = wasListed ? *it : lang::Ptr<Component>();
    if (wasListed)
        m_changing.erase(it);
    // A change whose start this system did not hear may find it listed still.
    if ((wasListed || component->getEntity())
        && std::none_of(m_attachedComponents.begin(), m_attachedComponents.end(), listed))
        add(component);
}

const char* TagSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
