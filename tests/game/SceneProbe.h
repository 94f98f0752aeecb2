#pragma once

// Probes of the scene tests: a component and a system that write what happens to
// them into one journal, an entity observer, and a fixture that gives every test a
// fresh live root and leaves the host empty.

#include "game/Component.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/EntityHierarchyListener.h"
#include "game/EntityHierarchyManager.h"
#include "game/SystemComponent.h"
#include "game/host.h"
#include "lang/PropertyHandlers.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sceneprobe {

using Journal = std::vector<std::string>;

class ProbeSystem : public game::SystemComponent
{
public:
    explicit ProbeSystem(Journal* journal = nullptr) : m_journal(journal) {}
    void add(game::Component* c) override;
    void remove(game::Component* c) override;

private:
    Journal* m_journal;
};

// Joins "ProbeSystem"; its int property "value" journals each run of its hook, which
// attachBase causes once.
class Probe : public game::Component
{
public:
    Probe(Journal* journal, const std::string& name) : m_journal(journal), m_name(name)
    {
        registerToSystem("ProbeSystem");
        registerProperty("value", m_value, 0, lang::Property<int>::Hook(this, &Probe::valueSet));
    }

    PropertyMap& getProperties() const override
    {
        static PropertyMap properties;
        return properties;
    }

    void onAttach() override { note("onAttach"); }
    void onDetach() override { note("onDetach"); }

    void note(const std::string& what)
    {
        if (m_journal)
            m_journal->push_back(what + " " + m_name);
    }

    const std::string& name() const { return m_name; }
    lang::Property<int>& value() { return m_value; }

private:
    void valueSet(lang::Property<int>&) { note("props"); }

    Journal* m_journal;
    std::string m_name;
    lang::Property<int> m_value;
};

inline void ProbeSystem::add(game::Component* c)
{
    if (auto* p = dynamic_cast<Probe*>(c))
        p->note("join");
    SystemComponent::add(c);
}

inline void ProbeSystem::remove(game::Component* c)
{
    if (auto* p = dynamic_cast<Probe*>(c))
        p->note("leave");
    SystemComponent::remove(c);
}

// Journals the notices of an entity event component and of the hierarchy manager;
// components other than probes are left out.
class Observer : public game::EntityHierarchyListener
{
public:
    explicit Observer(Journal* journal) : m_journal(journal) {}

    void watch(game::EntityEventComponent* events)
    {
        events->addEntityAttachedHandler("", game::EntityEventComponent::EntityDelegate(this, &Observer::entityAttached));
        events->addEntityDetachedHandler("", game::EntityEventComponent::EntityDelegate(this, &Observer::entityDetached));
        events->addComponentAttachedHandler(nullptr, "",
                                            game::EntityEventComponent::ComponentDelegate(this, &Observer::componentAttached));
        events->addComponentDetachedHandler(nullptr, "",
                                            game::EntityEventComponent::ComponentDelegate(this, &Observer::componentDetached));
    }

    void attachEntity(game::Entity* e) override { m_journal->push_back("hier+ " + e->name()); }
    void detachEntity(game::Entity* e) override { m_journal->push_back("hier- " + e->name()); }

    void entityAttached(game::Entity* e) { m_journal->push_back("ent+ " + e->name()); }
    void entityDetached(game::Entity* e) { m_journal->push_back("ent- " + e->name()); }
    void componentAttached(game::Component* c)
    {
        if (auto* p = dynamic_cast<Probe*>(c))
            m_journal->push_back("comp+ " + p->name());
    }
    void componentDetached(game::Component* c)
    {
        if (auto* p = dynamic_cast<Probe*>(c))
            m_journal->push_back("comp- " + p->name());
    }

private:
    Journal* m_journal;
};

// A live root "R" carrying an observed entity event component, the probe system
// registered, and the hierarchy manager watched. TearDown empties the host.
class SceneFixture : public ::testing::Test
{
protected:
    SceneFixture() : observer(&journal) {}

    void SetUp() override
    {
        lang::event::clearEvents();
        lang::createPropertyHandlers();
        system = new ProbeSystem(&journal);
        host::addSystem("ProbeSystem", system.ptr());
        root = new game::Entity("R");
        events = new game::EntityEventComponent(root.ptr());
        observer.watch(events.ptr());
        root->addComponent(events.ptr());
        host::detail::setRootEntity(root.ptr());
        lang::event::process(0);
        host::getEntityHierarchyManager()->registerHierachyListener(&observer);
        journal.clear();
    }

    void TearDown() override
    {
        host::getEntityHierarchyManager()->unregisterHierachyListener(&observer);
        lang::event::clearEvents();
        host::reset();
    }

public:
    Journal journal;
    Observer observer;
    lang::Ptr<ProbeSystem> system;
    lang::Ptr<game::Entity> root;
    lang::Ptr<game::EntityEventComponent> events;
};

} // namespace sceneprobe
