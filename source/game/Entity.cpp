/*
 * Keeps the scene tree's links, component lists and transforms, and turns trees into JSON and
 * back. Changes to a linked tree come in two halves: setParent, detachFromParent, addComponent and
 * removeComponent check and post an event, and the handlers registered here make the change later
 * through eventAttach, eventDetach, eventAdd and eventRemove. TreePlan records the moves still
 * waiting, so that new ones are judged against the tree as it will be. When the changed part hangs
 * under the host's root, the handlers also run the attach or detach cascade over its components.
 * World transforms are cached and worked out on demand.
 */
#include "game/Entity.h"

#include "game/EntityEventComponent.h"
#include "game/EntityHierarchyManager.h"
#include "game/SystemComponent.h"
#include "game/TagComponent.h"
#include "game/TreePlan.h"
#include "game/createUID.h"
#include "game/host.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "util/JSONParser.h"
#include "util/PropertyJSON.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace game {

namespace {

using EntityPtr = lang::Ptr<Entity>;
using ComponentPtr = lang::Ptr<Component>;

// Its constructor runs during static initialisation, so the component names are printed at load; a
// TYPE that is still null by then prints nothing.
struct LoadLines
{
    LoadLines()
    {
        detail::printLoadingComponent(EntityEventComponent::TYPE);
        detail::printLoadingComponent(TagComponent::TYPE);
    }
};

const LoadLines s_loadLines;
const lang::event::Event<void(EntityPtr, EntityPtr, EntityPtr)> s_attachEvent;
const lang::event::Event<void(EntityPtr)> s_detachEvent;
const lang::event::Event<void(EntityPtr, ComponentPtr)> s_addEvent;
const lang::event::Event<void(EntityPtr, ComponentPtr)> s_removeEvent;
// The four links must stand below the four events: objects of one source file are initialised in
// the order of their declaration, and listen needs a constructed event.
const lang::Ptr<lang::event::Link> s_attachLink = lang::event::listen(s_attachEvent, &eventAttachFunc);
const lang::Ptr<lang::event::Link> s_detachLink = lang::event::listen(s_detachEvent, &eventDetachFunc);
const lang::Ptr<lang::event::Link> s_addLink = lang::event::listen(s_addEvent, &eventAddFunc);
const lang::Ptr<lang::event::Link> s_removeLink = lang::event::listen(s_removeEvent, &eventRemoveFunc);

} // namespace

lang::event::Event<void(Entity*)> Entity::EVENT_GONE;

// Each entity costs the written text two levels; below the deepest entity's object,
// its components take the list, the envelope, the data and a few levels of values.
static_assert(2 * Entity::MAX_DEPTH + 12 <= util::JSON_MAX_DEPTH, "a tree at the depth limit must read back");

namespace {

// Only logs; the caller has to return by itself. The child must not be null, since its name is
// read.
void refuse(const char* what, const Entity* child)
{
    lang::log::log("", __FILE__, "eventAttach", __LINE__, 2, "Refusing to attach entity \"%s\": %s",
                   child->name().c_str(), what);
}

} // namespace

void eventAttachFunc(EntityPtr parent, EntityPtr child, EntityPtr before)
{
    detail::TreePlan& plan = detail::TreePlan::get();
    const detail::TreePlan::Move* move = plan.front(child.ptr());
    // Matches only the second half of a setParent whose detach has already been handled. An attach
    // that someone posted directly has no such entry and goes straight on to the checks of
    // eventAttach.
    if (move && move->detached && move->parent == parent.ptr()) {
        const bool refused = move->refused;
        plan.pop(child.ptr());
        // Its detach was never run: the entity stays where it was.
        if (refused)
            return;
    }
    child->eventAttach(parent, before);
}

void eventDetachFunc(EntityPtr entity)
{
    detail::TreePlan& plan = detail::TreePlan::get();
    detail::TreePlan::Move* move = plan.front(entity.ptr());
    if (move && !move->detached && move->parent) {
        // The detach of a move: run only when its attach, which comes next, can be made,
        // so that a subtree never leaves its parent to be dropped.
        move->detached = true;
        // Judged by the links of this moment, not by the plan: handlers run since setParent may
        // have changed the tree. The refused mark stays in the plan entry until the paired attach
        // pops it.
        if (const char* why = entity->cannotMoveUnder(move->parent)) {
            move->refused = true;
            refuse(why, entity.ptr());
            return;
        }
    } else if (move && !move->parent) {
        // A null parent marks a plain detachFromParent. No attach follows that could remove the
        // entry, so it is popped here; left behind, it would be taken for the entity's next move.
        plan.pop(entity.ptr());
    }
    entity->eventDetach();
}

void eventAddFunc(EntityPtr entity, ComponentPtr component)
{
    entity->eventAdd(component);
}

void eventRemoveFunc(EntityPtr entity, ComponentPtr component)
{
    entity->eventRemove(component);
}

Entity::Entity(const std::string& name)
    : m_name(name), m_id(createUID()), m_hierarchyPosition(0), m_parent(nullptr), m_previousSibling(nullptr),
      m_lastChild(nullptr), m_worldDirty(true)
{
}

Entity::~Entity()
{
    // References and components that outlive the entity read null from here on.
    if (m_presence) {
        m_presence->entity = nullptr;
        if (m_presence->watched)
            lang::event::call(EVENT_GONE, this);
    }
    // Released here in the body, while the entity's other members still exist, rather than by the
    // implicit member destruction.
    m_components.clear();
    if (m_nextSibling)
        m_nextSibling->m_previousSibling = nullptr;
    m_nextSibling = nullptr;
    m_lastChild = nullptr;
    // Children that someone else still holds end up unlinked, not pointing at this
    // entity or at a destroyed sibling; released one by one, so a long chain does not
    // recurse.
    EntityPtr child = std::move(m_firstChild);
    while (child) {
        // Moving the link out first leaves the child owning no sibling, so the assignment at the
        // end of the loop releases this one child and not the whole rest of the chain.
        EntityPtr next = std::move(child->m_nextSibling);
        child->m_parent = nullptr;
        child->m_previousSibling = nullptr;
        if (next)
            next->m_previousSibling = nullptr;
        child = std::move(next);
    }
    // A reference made while the components went must not see this entity either.
    if (m_presence)
        m_presence->entity = nullptr;
}

Entity* Entity::root() const noexcept
{
    const Entity* e = this;
    while (e->m_parent)
        e = e->m_parent;
    return const_cast<Entity*>(e);
}

bool Entity::isParent(const Entity* e) const noexcept
{
    if (!e)
        return false;
    for (const Entity* p = m_parent; p; p = p->m_parent)
        if (p == e)
            return true;
    return false;
}

detail::EntityPresence* Entity::presence() const
{
    if (!m_presence)
        m_presence = new detail::EntityPresence(const_cast<Entity*>(this));
    return m_presence.ptr();
}

// False while the host has no root. The answer follows the parent links, so it changes the moment
// an entity is linked or unlinked; the handlers therefore ask after linking but before unlinking.
bool Entity::isLive() const noexcept
{
    const Entity* hostRoot = host::getEntityRoot();
    return hostRoot && root() == hostRoot;
}

// Goes down first, then to the next sibling, else climbs until an ancestor has one. With A holding
// B and C, and B holding D, the order is A, B, D, C, null: from D it climbs to B and steps to C.
// This entity must lie in start's subtree, or the climb would run past the root into a null
// parent.
const Entity* Entity::nextInSubtree(const Entity* start) const noexcept
{
    if (m_firstChild)
        return m_firstChild.ptr();
    const Entity* e = this;
    while (e != start && !e->m_nextSibling)
        e = e->m_parent;
    return e == start ? nullptr : e->m_nextSibling.ptr();
}

// The entity itself is tested too, and with duplicate names the first in pre-order wins.
Entity* Entity::findEntityByName(const std::string& name) const
{
    for (const Entity* e = this; e; e = e->nextInSubtree(this))
        if (e->m_name == name)
            return const_cast<Entity*>(e);
    return nullptr;
}

Entity* Entity::findEntityById(int id) const
{
    for (const Entity* e = this; e; e = e->nextInSubtree(this))
        if (e->m_id == id)
            return const_cast<Entity*>(e);
    return nullptr;
}

void Entity::setTransform(const math::Transform& transform)
{
    m_localTransform = transform;
    invalidateWorldTransforms();
}

const math::Transform& Entity::getWorldTransform() const
{
    if (m_worldDirty)
        calculateWorldTransform();
    return m_worldTransform;
}

// Asks the parent for its cached world transform, so the recursion climbs only as far as the
// nearest ancestor that is not dirty and refreshes each one on the way.
void Entity::calculateWorldTransform() const
{
    m_worldTransform = m_parent ? m_parent->getWorldTransform().transform(m_localTransform) : m_localTransform;
    m_worldDirty = false;
}

// Marks the whole subtree, because each descendant's cached value was built from this one. Code
// that changes m_localTransform or m_parent has to call it, or getWorldTransform goes on returning
// the old value.
void Entity::invalidateWorldTransforms()
{
    for (const Entity* e = this; e; e = e->nextInSubtree(this))
        e->m_worldDirty = true;
}

void Entity::setWorldTransform(const math::Transform& world)
{
    math::Transform local = world;
    if (m_parent) {
        const math::Transform& g = m_parent->getWorldTransform();
        // In 2D the inverse keeps G's column 2 and row 2, which Transform::inverse does.
        local = g.inverse().transform(world);
    }
    // With a parent that only translates by (10, 0) and a wanted world position of (15, 0), local
    // is (5, 0). setTransform marks this entity dirty along with its descendants, so the two lines
    // after it must come last: they store the exact value asked for instead of one recomputed from
    // local.
    setTransform(local);
    m_worldTransform = world;
    m_worldDirty = false;
}

void Entity::addComponent(Component* component)
{
    // The owner is set at once, while the component list changes only when the event runs: until
    // then getEntity answers but components() does not show the component.
    component->initialize(this);
    lang::event::post(s_addEvent, EntityPtr(this), ComponentPtr(component));
}

void Entity::removeComponent(Component* component)
{
    lang::event::post(s_removeEvent, EntityPtr(this), ComponentPtr(component));
}

int Entity::depth() const noexcept
{
    int n = 1;
    for (const Entity* p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

// The level returns to its old value on every climb: for A holding B and C, with D under B, it
// runs 1, 2, 3, 2, 2 and the result is 3. A lone entity gives 1.
int Entity::height() const noexcept
{
    // The pre-order walk, counting the levels it goes down and climbs.
    int level = 1;
    int deepest = 1;
    const Entity* e = this;
    for (;;) {
        if (e->m_firstChild) {
            e = e->m_firstChild.ptr();
            deepest = std::max(deepest, ++level);
            continue;
        }
        while (e != this && !e->m_nextSibling) {
            e = e->m_parent;
            --level;
        }
        if (e == this)
            return deepest;
        e = e->m_nextSibling.ptr();
    }
}

bool Entity::tooDeepUnder(const Entity* parent) const noexcept
{
    // The root counts as depth 1, so a parent at depth 200 takes a subtree of height 58, which
    // makes 258, but not one of height 59.
    return parent->depth() + height() > MAX_DEPTH;
}

// The parent must not be null. The returned text is a literal, which the callers hand to the log
// as the reason.
const char* Entity::cannotMoveUnder(const Entity* parent) const noexcept
{
    if (parent == this || parent->isParent(this))
        return "the parent is inside its own subtree";
    if (tooDeepUnder(parent))
        return "the tree would be deeper than its limit";
    return nullptr;
}

void Entity::setParent(Entity* parent, Entity* before)
{
    // Refused before the detach is queued: the entity stays where it is, with its
    // subtree. The tree is counted as the moves queued before this one leave it.
    if (!parent) {
        refuse("no parent", this);
        return;
    }
    detail::TreePlan& plan = detail::TreePlan::get();
    // These two checks throw where a null parent is merely logged. The sibling in before is not
    // looked at here, as it may still move; eventAttach tests it against the real links.
    if (parent == this || plan.within(parent, this, MAX_DEPTH))
        throw lang::Exception(lang::Format("Moving entity \"{0}\" under its own subtree: it would be its own ancestor",
                                           m_name));
    if (plan.depthOf(parent, MAX_DEPTH) + plan.heightOf(this, MAX_DEPTH) > MAX_DEPTH)
        throw lang::Exception(lang::Format("Moving entity \"{0}\" would make its tree deeper than {1} entities", m_name,
                                           MAX_DEPTH));
    // The detach must be posted ahead of the attach, since eventAttach refuses an entity that is
    // still linked. The plan entry joins the two when they are handled.
    lang::event::post(s_detachEvent, EntityPtr(this));
    lang::event::post(s_attachEvent, EntityPtr(parent), EntityPtr(this), EntityPtr(before));
    plan.queue(this, parent);
}

void Entity::addChild(Entity* child, Entity* before)
{
    child->setParent(this, before);
}

void Entity::detachFromParent()
{
    lang::event::post(s_detachEvent, EntityPtr(this));
    // The null parent tells eventDetachFunc that no attach belongs to this detach.
    detail::TreePlan::get().queue(this, nullptr);
}

void Entity::eventAttach(EntityPtr parent, EntityPtr before)
{
    const EntityPtr self = lang::holdIfCounted(this);
    // The queue is open to any caller: a link that would break the tree is refused.
    if (!parent) {
        refuse("no parent", this);
        return;
    }
    if (parent.ptr() == this || parent->isParent(this)) {
        refuse("the parent is inside its own subtree", this);
        return;
    }
    if (m_parent || m_previousSibling || m_nextSibling) {
        refuse("it is still linked", this);
        return;
    }
    // Moves queued together may pass the limit that none of them passed alone.
    if (tooDeepUnder(parent.ptr())) {
        refuse("the tree would be deeper than its limit", this);
        return;
    }
    if (before && before->m_parent != parent.ptr()) {
        refuse("the sibling to insert before is not a child of the parent; appending", this);
        before = nullptr;
    }
    // The cascade calls scripts: a reset they ask for waits for the link to be made.
    host::SceneScope scope;
    // Done before the attach events, so that a script they run which asks for a world transform
    // gets one built from the new parent.
    invalidateWorldTransforms();
    m_parent = parent.ptr();
    if (before) {
        // Inserting B before C in the list A, C gives A, B, C. The parent's last child needs no
        // change, because before always stands after the new entry; only when before was the first
        // child does the parent's owning link move to this entity.
        m_nextSibling = before;
        m_previousSibling = before->m_previousSibling;
        if (m_previousSibling)
            m_previousSibling->m_nextSibling = self;
        else
            parent->m_firstChild = self;
        before->m_previousSibling = this;
    } else if (!parent->m_firstChild) {
        parent->m_firstChild = self;
        parent->m_lastChild = this;
    } else {
        // The last child is kept, so that appending costs no walk over the siblings.
        Entity* last = parent->m_lastChild;
        last->m_nextSibling = self;
        m_previousSibling = last;
        parent->m_lastChild = this;
    }
    // Asked once the links are complete. Under a parent that is not live, the components stay
    // unattached until an ancestor is linked under the host's root.
    if (isLive())
        callAttachEvents();
    scope.close();
}

void Entity::unlink()
{
    // Needs a parent, and a caller that holds this entity: the owning reference in the parent or
    // the previous sibling is overwritten below, and members are still used after that. The last
    // child is moved back first, while m_previousSibling is still known; for an only child it
    // becomes null.
    if (m_parent->m_lastChild == this)
        m_parent->m_lastChild = m_previousSibling;
    if (m_parent->m_firstChild.ptr() == this) {
        m_parent->m_firstChild = m_nextSibling;
        if (m_nextSibling)
            m_nextSibling->m_previousSibling = nullptr;
    } else {
        m_previousSibling->m_nextSibling = m_nextSibling;
        if (m_nextSibling)
            m_nextSibling->m_previousSibling = m_previousSibling;
    }
    m_parent = nullptr;
    m_nextSibling = nullptr;
    m_previousSibling = nullptr;
}

void Entity::eventDetach()
{
    const EntityPtr self = lang::holdIfCounted(this);
    host::SceneScope scope;
    // The events run while the entity is still linked, so its ancestors can still be reached from
    // the hooks, and isLive would answer false after unlink. The root itself has no parent and
    // only gets the events.
    if (isLive())
        callDetachEvents();
    if (m_parent) {
        unlink();
        invalidateWorldTransforms();
    }
    scope.close();
}

void Entity::relist() const
{
    // The positions not given here start as NONE, so nothing of the earlier search survives.
    // Address and size are what first() and append() compare to tell whether the list is still the
    // one searched.
    m_firsts = Firsts{m_components.data(), m_components.size()};
    for (size_t i = 0; i < m_components.size(); ++i) {
        const char* type = m_components[i]->type();
        if (m_firsts.tag == Firsts::NONE && type == TagComponent::TYPE)
            m_firsts.tag = i;
        if (m_firsts.events == Firsts::NONE && type == EntityEventComponent::TYPE)
            m_firsts.events = i;
    }
}

Component* Entity::first(bool tag) const
{
    if (m_firsts.data != m_components.data() || m_firsts.size != m_components.size())
        relist();
    const char* type = tag ? TagComponent::TYPE : EntityEventComponent::TYPE;
    size_t at = tag ? m_firsts.tag : m_firsts.events;
    // Replaced in place: the entry kept must still be of its type.
    if (at != Firsts::NONE && m_components[at]->type() != type) {
        relist();
        at = tag ? m_firsts.tag : m_firsts.events;
    }
    return at == Firsts::NONE ? nullptr : m_components[at].ptr();
}

void Entity::append(const ComponentPtr& component)
{
    // Taken before push_back, which may move the storage. If the kept positions were already out
    // of date, the new address and size must not be stored, as that would make them look current;
    // the next first() searches instead.
    const bool known = m_firsts.data == m_components.data() && m_firsts.size == m_components.size();
    m_components.push_back(component);
    if (!known)
        return;
    const size_t at = m_components.size() - 1;
    m_firsts.data = m_components.data();
    m_firsts.size = m_components.size();
    // Only an empty place is filled. With a tag at 1 in a list of three, appending a second tag
    // changes the size to 4 and leaves the place at 1.
    if (m_firsts.tag == Firsts::NONE && component->type() == TagComponent::TYPE)
        m_firsts.tag = at;
    if (m_firsts.events == Firsts::NONE && component->type() == EntityEventComponent::TYPE)
        m_firsts.events = at;
}

void Entity::eventAdd(ComponentPtr component)
{
    append(component);
    // Outside the live tree the component is only listed; callAttachEvents attaches it once the
    // entity becomes live.
    if (!isLive())
        return;
    host::SceneScope scope;
    component->attachBase();
    if (component->type() == TagComponent::TYPE)
        EntityEventComponent::callTagAttachedEvents(static_cast<TagComponent*>(component.ptr()));
    else
        EntityEventComponent::callComponentAttachedEvents(component.ptr());
    scope.close();
}

void Entity::eventRemove(ComponentPtr component)
{
    const EntityPtr self = lang::holdIfCounted(this);
    host::SceneScope scope;
    if (isLive()) {
        // Runs opposite to eventAdd: the notice first, then onDetach, then detachBase. The
        // component is still listed and joined to its systems while the first two run.
        if (component->type() == TagComponent::TYPE)
            EntityEventComponent::callTagDetachedEvents(static_cast<TagComponent*>(component.ptr()));
        else
            EntityEventComponent::callComponentDetachedEvents(component.ptr());
        component->onDetach();
        component->detachBase();
    }
    // Erased references are released after the list is consistent again.
    // Each occurrence is erased where it is found: the tail moves as a block.
    std::vector<ComponentPtr> erased;
    auto same = [&component](const ComponentPtr& c) { return c == component; };
    for (auto it = std::find_if(m_components.begin(), m_components.end(), same); it != m_components.end();
         it = std::find_if(it, m_components.end(), same)) {
        erased.push_back(std::move(*it));
        it = m_components.erase(it);
    }
    // The list may grow back to the size and storage that were kept: search it again.
    m_firsts = Firsts{};
    // Only when the list really held the component; a removal that found nothing reports no
    // release.
    if (!erased.empty())
        SystemComponent::releasedByEntity(component.ptr());
    scope.close();
}

void Entity::callAttachEvents()
{
    EntityHierarchyManager* manager = host::getEntityHierarchyManager();
    // A component whose attach throws does not keep the others from attaching; the
    // first error goes to the caller once the cascade is done.
    std::exception_ptr failure;
    for (Entity* e = this; e; e = const_cast<Entity*>(e->nextInSubtree(this))) {
        // Parents come before their children, and each entity is known to the manager and
        // announced before its components attach.
        manager->attachEntity(e);
        EntityEventComponent::callEntityAttachedEvents(e);
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            // Held: its hooks run scripts, which may change the list.
            const ComponentPtr c = e->m_components[i];
            try {
                // An entity-event component may already be attached when the loop gets to it; a
                // second attachBase would add it to its systems and run onAttach again. The notice
                // below is sent either way.
                if (!(c->type() == EntityEventComponent::TYPE && c->attached()))
                    c->attachBase();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
                // A component that failed is not announced. If the second of three throws, the
                // first and third are attached and announced, the rest of the subtree follows, and
                // then the error is rethrown.
                continue;
            }
            EntityEventComponent::callComponentAttachedEvents(c.ptr());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Entity::callDetachEvents()
{
    detachCascade(false);
}

void Entity::callDetachEventsToEnd()
{
    detachCascade(true);
}

namespace {

// With toEnd false an error leaves the cascade at once and reaches the caller. Each step is
// wrapped separately, so with toEnd true a failing notice does not keep the same component's
// onDetach from running.
template <class F>
void cascadeStep(bool toEnd, const Entity* entity, F&& step)
{
    if (!toEnd) {
        step();
        return;
    }
    try {
        step();
    } catch (const std::exception& e) {
        lang::log::log("", __FILE__, "callDetachEvents", __LINE__, 1, "Detaching entity \"%s\" failed: %s",
                       entity->name().c_str(), e.what());
    }
}

} // namespace

// Two passes over a list taken beforehand, read backwards so that children go before parents: A,
// B, D, C is handled as C, D, B, A. The first pass runs the notices and onDetach while all
// components are still in their systems; only the second takes them out. The list holds plain
// pointers, so the entities must outlive the cascade.
void Entity::detachCascade(bool toEnd)
{
    std::vector<Entity*> entities;
    for (Entity* e = this; e; e = const_cast<Entity*>(e->nextInSubtree(this)))
        entities.push_back(e);
    for (size_t n = entities.size(); n-- > 0;) {
        Entity* e = entities[n];
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            const ComponentPtr c = e->m_components[i];
            cascadeStep(toEnd, e, [&c] { EntityEventComponent::callComponentDetachedEvents(c.ptr()); });
            cascadeStep(toEnd, e, [&c] { c->onDetach(); });
        }
        cascadeStep(toEnd, e, [e] { EntityEventComponent::callEntityDetachedEvents(e); });
    }
    EntityHierarchyManager* manager = host::getEntityHierarchyManager();
    for (size_t n = entities.size(); n-- > 0;) {
        Entity* e = entities[n];
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            const ComponentPtr c = e->m_components[i];
            cascadeStep(toEnd, e, [&c] { c->detachBase(); });
        }
        cascadeStep(toEnd, e, [manager, e] { manager->detachEntity(e); });
    }
}

// Only the translation of the local transform is written. Ids are written on request, but
// deserialize does not read them: entities and components that are read in have ids of their own.
util::JSON Entity::serialize(int flags) const
{
    util::JSON json;
    json["name"] = m_name;
    if (flags & SERIALIZE_IDS)
        json["id"] = util::JSON::fromInt64(m_id);
    const math::float2 t = m_localTransform.getTranslation2D();
    util::JSON& tm = json["tm"];
    tm[0u] = static_cast<double>(t.x);
    tm[1u] = static_cast<double>(t.y);
    util::JSON& comps = json["comps"];
    for (size_t i = 0; i < m_components.size(); ++i) {
        const Component* c = m_components[i].ptr();
        util::JSON& envelope = comps[static_cast<unsigned>(i)];
        envelope["type"] = c->type();
        if (flags & SERIALIZE_IDS)
            envelope["id"] = util::JSON::fromInt64(c->id());
        util::JSON data = c->serializeBase();
        // Without properties or data of its own the component gives null, and its envelope carries
        // just the type and, if asked for, the id.
        if (data.isObject())
            envelope["data"] = std::move(data);
    }
    if (!(flags & SERIALIZE_NONRECURSIVE) && m_firstChild) {
        util::JSON& children = json["children"];
        unsigned i = 0;
        for (const Entity* child = m_firstChild.ptr(); child; child = child->m_nextSibling.ptr())
            children[i++] = child->serialize(flags);
    }
    return json;
}

void Entity::deserialize(const util::JSON& json)
{
    // The levels of children the document holds, counted without recursion.
    int levels = 1;
    std::vector<std::pair<const util::JSON*, int>> pending{{&json, 1}};
    while (!pending.empty()) {
        // Copied out of the vector, because pop_back and the emplace_back below would invalidate a
        // reference. The order of visits does not matter, as only the deepest level is kept.
        const auto [object, level] = pending.back();
        pending.pop_back();
        levels = std::max(levels, level);
        if (object->isObject() && object->hasArray("children"))
            for (const util::JSON& child : object->getArray("children"))
                pending.emplace_back(&child, level + 1);
    }
    // Counted from where this entity will stand once its queued moves have run.
    if (detail::TreePlan::get().depthOf(this, MAX_DEPTH) + levels - 1 > MAX_DEPTH)
        throw lang::Exception(lang::Format("Entity::deserialize: the document would make the tree deeper than {0} entities",
                                           MAX_DEPTH));
    // Reached only when the whole document fits. The document's top object describes this entity,
    // hence the minus one above: three levels read into an entity at depth 256 end at 258 and
    // pass, at depth 257 they are refused.
    deserializeAt(json);
}

void Entity::deserializeAt(const util::JSON& json)
{
    if (json.hasString("name"))
        setName(json.getString("name"));
    // A missing key or an array of another length leaves the transform as it is; a missing name is
    // treated the same way.
    if (json.hasArray("tm") && json.getArray("tm").size() == 2) {
        const util::JSON& tm = json["tm"];
        const float x = util::floatFromJSON(tm[0u]);
        const float y = util::floatFromJSON(tm[1u]);
        setTransform(math::Transform(x, y));
    }
    if (json.hasArray("comps")) {
        for (const util::JSON& envelope : json.getArray("comps")) {
            const std::string& type = envelope.getString("type");
            ComponentPtr component = host::getComponentFactory().create(type);
            if (!component)
                throw lang::Exception(lang::Format("Failed to find component: \"{0}\"", type));
            component->initialize(this);
            // Listed before its data is read, so the component already has its owner and its place
            // when deserialize runs. It goes past the event queue and is not attached here, even
            // if this entity is live.
            append(component);
            if (envelope.has("data"))
                component->deserializeBase(envelope["data"]);
        }
    }
    if (json.hasArray("children")) {
        for (const util::JSON& element : json.getArray("children")) {
            const EntityPtr child(new Entity());
            // Queued before the child's own children are read, so the attaches run from the top
            // down. The links are made only after the events are processed, by which time a
            // document read without error has filled in the components.
            addChild(child.ptr());
            child->deserializeAt(element);
        }
    }
}

util::JSON Entity::getDescription() const
{
    util::JSON description;
    // Returns the entry so that a caller can add further keys, as is done for the name. The four
    // keys described are those under which serialize writes an entity, apart from the id.
    auto entry = [&description](const char* key, const char* prettyname, const char* type, const char* datatype) {
        util::JSON& e = description[key];
        e["prettyname"] = prettyname;
        e["type"] = type;
        e["datatype"] = datatype;
        return &e;
    };
    util::JSON* name = entry("name", "Entity", "String", "String");
    (*name)["minlength"] = "0";
    (*name)["maxlength"] = "20";
    entry("tm", "Transform", "Point2D", "IntArray");
    entry("comps", "Components", "ComponentArray", "ObjectArray");
    entry("children", "Child Entities", "EntityArray", "ObjectArray");
    return description;
}

} // namespace game
