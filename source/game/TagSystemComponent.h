#pragma once

#include "game/SystemComponent.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <map>
#include <string>
#include <vector>

namespace game {

class Entity;
class TagComponent;

// Lists, per tag, the entities whose attached tag components carry it, and follows
// every tag change.
class TagSystemComponent : public SystemComponent
{
public:
    static const char* TYPE;

    TagSystemComponent();
    ~TagSystemComponent() override;

    // Only tag components are taken.
    void add(Component* component) override;
    void remove(Component* component) override;

    // Created empty for a tag without entry; the reference lives as long as the system.
    // An entity that goes leaves every list at once.
    std::vector<Entity*>& getEntities(const std::string& tag);

    // Every tag system hears every tag change, of any tag component: joined to it, to
    // another system or to none. The change takes the component out and puts it back
    // if it was in the list or has an entity: one of no entity that the system never
    // held is not kept for good.
    void preUpdateComponent(TagComponent* component);
    void postUpdateComponent(TagComponent* component);

    const char* type() const override;

private:
    void entityGone(Entity* entity);

    std::map<const std::string, std::vector<Entity*>> m_taggedEntities;
    // Components taken out by a change that has not been announced done yet.
    std::vector<lang::Ptr<Component>> m_changing;
    lang::Ptr<lang::event::Link> m_preUpdateLink;
    lang::Ptr<lang::event::Link> m_postUpdateLink;
    // A listed entity may go while its tag component stays: one that never joined, or
    // one a script added by hand.
    lang::Ptr<lang::event::Link> m_goneLink;
};

} // namespace game
