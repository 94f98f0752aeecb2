#pragma once

#include "game/Component.h"
#include "game/EntityRef.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"
#include "math/Transform.h"
#include "util/JSON.h"

#include <string>
#include <type_traits>
#include <vector>

namespace game {

class EntityEventComponent;
class TagComponent;

// A node of the scene tree. A parent owns its first child and each child its next
// sibling; parent and previous-sibling links are back references. Every change of
// the links or of the component list is queued and applied by lang::event::process.
class Entity : public lang::Object
{
public:
    // Flags of serialize.
    static constexpr int SERIALIZE_NONRECURSIVE = 1;
    static constexpr int SERIALIZE_IDS = 2;

    // Entities from a tree's root down to its deepest one, both counted. A move or a
    // read that would pass it is refused, so that every tree reads back from the text
    // it is written as: each entity costs the document two levels, and its
    // components' data a few more below it. Scene files hold chains of up to 256
    // entities, and the application stands its game state two below the root.
    static constexpr int MAX_DEPTH = 258;

    // An entity that EntityRef::watch marked is going; its references read null
    // already. Only its address may be compared.
    static lang::event::Event<void(Entity*)> EVENT_GONE;

    explicit Entity(const std::string& name = std::string());
    ~Entity() override;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    void setName(const std::string& name) { m_name = name; }
    const std::string& name() const noexcept { return m_name; }
    int id() const noexcept { return m_id; }

    unsigned int getHierarchyPosition() const noexcept { return m_hierarchyPosition; }
    void setHierarchyPosition(unsigned int position) noexcept { m_hierarchyPosition = position; }

    Entity* parent() const noexcept { return m_parent; }
    Entity* firstChild() const noexcept { return m_firstChild.ptr(); }
    Entity* nextSibling() const noexcept { return m_nextSibling.ptr(); }
    Entity* previousSibling() const noexcept { return m_previousSibling; }
    Entity* root() const noexcept;
    // True for the parent and every further ancestor; false for this and for null.
    bool isParent(const Entity* e) const noexcept;
    const std::vector<lang::Ptr<Component>>& components() const noexcept { return m_components; }

    // Depth-first pre-order over this subtree, this entity first.
    Entity* findEntityByName(const std::string& name) const;
    Entity* findEntityById(int id) const;

    // The first component whose type() is T::TYPE, compared by address. Where the
    // first tag and entity-event components stand is kept: every notice asks for them,
    // on every entity up to the root.
    template <class T>
    T* getComponent() const
    {
        if constexpr (std::is_same_v<T, TagComponent>)
            return static_cast<T*>(first(true));
        if constexpr (std::is_same_v<T, EntityEventComponent>)
            return static_cast<T*>(first(false));
        for (const lang::Ptr<Component>& c : m_components)
            if (c->type() == T::TYPE)
                return static_cast<T*>(c.ptr());
        return nullptr;
    }

    // The delegates of id of every component, components in list order, the length
    // read again after each. The entity and each component are held while the
    // delegates run: a script they call may let go of either.
    template <class Sig, class... A>
    void callComponents(int id, A&&... args) const
    {
        const lang::Ptr<Entity> self = lang::holdIfCounted(const_cast<Entity*>(this));
        for (size_t i = 0; i < m_components.size(); ++i) {
            const lang::Ptr<Component> component = m_components[i];
            component->template call<Sig>(id, args...);
        }
    }

    template <class... P, class... A>
    void call(const lang::event::Event<void(P...)>& event, A&&... args) const
    {
        callComponents<void(P...)>(event.id(), std::forward<A>(args)...);
    }

    const math::Transform& getTransform() const noexcept { return m_localTransform; }
    void setTransform(const math::Transform& transform);
    const math::Transform& getWorldTransform() const;
    void calculateWorldTransform() const;
    void invalidateWorldTransforms();
    void setWorldTransform(const math::Transform& world);

    // Queued changes. A move that would make the tree deeper than MAX_DEPTH, or put the
    // entity under its own subtree, once the moves queued before it have run, throws
    // lang::Exception and queues nothing; a null parent is logged and queues nothing.
    // A move whose attach cannot be made when the queue reaches it (a caller of the
    // handlers changed the tree meanwhile) is refused whole, its detach not run.
    void addComponent(Component* component);
    void removeComponent(Component* component);
    void setParent(Entity* parent, Entity* before = nullptr);
    void addChild(Entity* child, Entity* before = nullptr);
    void detachFromParent();

    // What the queued changes run.
    void eventAttach(lang::Ptr<Entity> parent, lang::Ptr<Entity> before);
    void eventDetach();
    void eventAdd(lang::Ptr<Component> component);
    void eventRemove(lang::Ptr<Component> component);

    void callAttachEvents();
    void callDetachEvents();
    // The detach cascade of a tree that goes whatever happens (a reset, a replaced
    // root): a step that throws, a script's error among them, is logged, and the
    // cascade still runs to its end.
    void callDetachEventsToEnd();

    // {"name", "id" with SERIALIZE_IDS, "tm", "comps", "children" unless non-recursive}.
    util::JSON serialize(int flags = 0) const;
    // Adds what json describes: components at once and unattached, children queued.
    // Throws at the first error; what was read before stays. A document whose
    // children would make the tree deeper than MAX_DEPTH, counted from where this
    // entity will stand once its queued moves have run, is refused before any of it
    // is read.
    void deserialize(const util::JSON& json);
    util::JSON getDescription() const;

    // Linked under the host's root entity, or the root itself.
    bool isLive() const noexcept;

    // What references to this entity share; made on first use.
    detail::EntityPresence* presence() const;

private:
    // Entities from the root down to this one, both counted.
    int depth() const noexcept;
    // Levels of this subtree, this entity counted.
    int height() const noexcept;
    void detachCascade(bool toEnd);
    // True when this subtree under parent would pass MAX_DEPTH.
    bool tooDeepUnder(const Entity* parent) const noexcept;
    // Why this entity cannot be linked under parent by the links of the moment; null
    // when it can.
    const char* cannotMoveUnder(const Entity* parent) const noexcept;
    friend void eventDetachFunc(lang::Ptr<Entity> entity);
    void deserializeAt(const util::JSON& json);
    void unlink();
    // The first tag or entity-event component, or null. A list that changed other than
    // through this class (a script holds it) is searched again.
    Component* first(bool tag) const;
    // The engine's own append: where the firsts stand stays known.
    void append(const lang::Ptr<Component>& component);
    void relist() const;
    // The next entity of the pre-order walk of start's subtree, null at its end.
    const Entity* nextInSubtree(const Entity* start) const noexcept;

    std::string m_name;
    int m_id;
    unsigned int m_hierarchyPosition;
    Entity* m_parent;
    lang::Ptr<Entity> m_firstChild;
    lang::Ptr<Entity> m_nextSibling;
    Entity* m_previousSibling;
    // Not owning: the end of the chain of children, null when there are none.
    Entity* m_lastChild;
    math::Transform m_localTransform;
    mutable math::Transform m_worldTransform;
    mutable bool m_worldDirty;
    std::vector<lang::Ptr<Component>> m_components;
    // Where the first tag and entity-event components stand in the list as it was at
    // this address and of this size; NONE for none.
    struct Firsts
    {
        static constexpr size_t NONE = static_cast<size_t>(-1);
        const void* data = nullptr;
        size_t size = 0;
        size_t tag = NONE;
        size_t events = NONE;
    };
    mutable Firsts m_firsts;
    mutable lang::Ptr<detail::EntityPresence> m_presence;
};

void eventAttachFunc(lang::Ptr<Entity> parent, lang::Ptr<Entity> child, lang::Ptr<Entity> before);
void eventDetachFunc(lang::Ptr<Entity> entity);
void eventAddFunc(lang::Ptr<Entity> entity, lang::Ptr<Component> component);
void eventRemoveFunc(lang::Ptr<Entity> entity, lang::Ptr<Component> component);

} // namespace game
