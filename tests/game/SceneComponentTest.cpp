/*
 * Exercises the component base without a full game: creation by name through the factory, delegate
 * order, joining and leaving systems, and serialization of a bare component. A component registers
 * with a system by name, joins it in attachBase and leaves in detachBase, while the system keeps a
 * list it walks when callComponents raises an event. The system tests share the fixture's system,
 * which components find under "ProbeSystem", and call the attach and detach steps directly so the
 * list can be checked after each one.
 */
#include "SceneProbe.h"

#include "game/AnimationSystemComponent.h"
#include "game/AudioSourceComponent.h"
#include "game/AudioSystemComponent.h"
#include "game/Component.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/LabelComponent.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/MoveBy.h"
#include "game/RotateBy.h"
#include "game/SpriteComponent.h"
#include "game/StateComponent.h"
#include "game/CameraComponent.h"
#include "game/EntityEventComponent.h"
#include "game/GraphicsSystemComponent.h"
#include "game/ResourceScope.h"
#include "game/SystemComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Component;
using game::SystemComponent;
using lang::Ptr;
using sceneprobe::Journal;
using sceneprobe::Probe;

// Every class that registers itself at load time, with the TYPE it sets.
TEST(ComponentFactoryTest, HoldsEveryRegisteredClass)
{
    // type is the address of the class's TYPE variable, so the loop can check the pointer itself
    // as well as its text.
    struct Row
    {
        const char* name;
        const char* const* type;
    };
    const Row rows[] = {
        {"game::AnimationSystemComponent", &game::AnimationSystemComponent::TYPE},
        {"game::AudioListenerComponent", &game::AudioListenerComponent::TYPE},
        {"game::AudioSourceComponent", &game::AudioSourceComponent::TYPE},
        {"game::AudioSystemComponent", &game::AudioSystemComponent::TYPE},
        {"game::CameraComponent", &game::CameraComponent::TYPE},
        {"game::EntityEventComponent", &game::EntityEventComponent::TYPE},
        {"game::GraphicsSystemComponent", &game::GraphicsSystemComponent::TYPE},
        {"game::InputComponent", &game::InputComponent::TYPE},
        {"game::InputSystemComponent", &game::InputSystemComponent::TYPE},
        {"game::LabelComponent", &game::LabelComponent::TYPE},
        {"game::LuaComponent", &game::LuaComponent::TYPE},
        {"game::LuaSystemComponent", &game::LuaSystemComponent::TYPE},
        {"game::MoveBy", &game::MoveBy::TYPE},
        {"game::OBB2D", &game::OBB2D::TYPE},
        {"game::ResourceScope", &game::ResourceScope::TYPE},
        {"game::RotateBy", &game::RotateBy::TYPE},
        {"game::SpriteComponent", &game::SpriteComponent::TYPE},
        {"game::StateComponent", &game::StateComponent::TYPE},
        {"game::TagComponent", &game::TagComponent::TYPE},
        {"game::TagSystemComponent", &game::TagSystemComponent::TYPE},
    };
    const auto& creators = host::getComponentFactory().creators();
    // The loop finds a listed class that is not registered; this size check finds a registered
    // class that is not listed. A newly registered class therefore needs a row above.
    EXPECT_EQ(creators.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(*row.type, nullptr);
        EXPECT_STREQ(*row.type, row.name);
        Ptr<Component> c = host::getComponentFactory().create(row.name);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->type(), *row.type) << "the same pointer";
        EXPECT_EQ(c->getEntity(), nullptr);
    }
    // Unknown names give null. The base class is not creatable by name, and the trailing space
    // shows that names must match exactly, with no trimming.
    EXPECT_FALSE(host::getComponentFactory().create("game::Component"));
    EXPECT_FALSE(host::getComponentFactory().create("game::TagComponent "));
}

// Each handler appends its letter and its argument to one string, so the string records both which
// delegates ran and in what order.
class Binder : public Component
{
public:
    explicit Binder(std::string* out) : m_out(out) {}
    void a(int v) { *m_out += "a" + std::to_string(v); }
    void b(int v) { *m_out += "b" + std::to_string(v); }
    void c(int v)
    {
        *m_out += "c" + std::to_string(v);
        // Binds d on the first run only. Without the flag each later call would add another d, and
        // the strings expected from the second call on would no longer hold.
        if (!m_bound) {
            m_bound = true;
            addDelegate(ID, lang::FastDelegate1<int>(this, &Binder::d));
        }
    }
    void d(int v) { *m_out += "d" + std::to_string(v); }
    static const int ID = 7777;

private:
    // Borrowed from the test and written only while a delegate runs.
    std::string* m_out;
    bool m_bound = false;
};

TEST(ComponentDelegateTest, NewestFirstAndOneBoundDuringACallWaits)
{
    std::string out;
    Ptr<Binder> c(new Binder(&out));
    c->addDelegate(Binder::ID, lang::FastDelegate1<int>(c.ptr(), &Binder::a));
    c->addDelegate(Binder::ID, lang::FastDelegate1<int>(c.ptr(), &Binder::b));
    c->addDelegate(Binder::ID, lang::FastDelegate1<int>(c.ptr(), &Binder::c));
    // Runs c, b, a, the reverse of binding. c binds d during this call, yet d is not reached until
    // the next one, where it comes first as the newest: "d2c2b2a2".
    c->call<void(int)>(Binder::ID, 1);
    EXPECT_EQ(out, "c1b1a1");
    out.clear();
    c->call(lang::event::Event<void(int)>(Binder::ID), 2);
    EXPECT_EQ(out, "d2c2b2a2");
    out.clear();
    // An id with no delegates is a quiet no-op.
    c->call<void(int)>(Binder::ID + 1, 3);
    EXPECT_EQ(out, "");

    // Entity::call runs the delegates of every component in list order.
    Ptr<game::Entity> e(new game::Entity("e"));
    std::string out2;
    Ptr<Binder> second(new Binder(&out2));
    second->addDelegate(Binder::ID, lang::FastDelegate1<int>(second.ptr(), &Binder::a));
    e->addComponent(c.ptr());
    e->addComponent(second.ptr());
    lang::event::process(0);
    out.clear();
    // The newest-first rule holds within one component only: c's four delegates run, then the
    // single one of second, each writing to its own string.
    e->call(lang::event::Event<void(int)>(Binder::ID), 4);
    EXPECT_EQ(out, "d4c4b4a4");
    EXPECT_EQ(out2, "a4");
}

class SystemsTest : public sceneprobe::SceneFixture
{
};

TEST_F(SystemsTest, JoiningFollowsAttachAndDetach)
{
    Ptr<Probe> p(new Probe(nullptr, "p")), q(new Probe(nullptr, "q"));
    // A Probe comes already registered with this system, as q joins below without such a call;
    // repeating the name leaves one entry.
    p->registerToSystem("ProbeSystem");
    EXPECT_EQ(p->registeredSystems().size(), 1u);
    // Copies the system's list as raw pointers, in order, so it can be compared with an expected
    // vector.
    auto members = [&] {
        std::vector<Component*> v;
        for (const auto& c : system->attachedComponents())
            v.push_back(c.ptr());
        return v;
    };
    p->attachBase();
    q->attachBase();
    p->onDetach();
    p->detachBase();
    // Detaching clears the system pointer but keeps the entry under its name, which is what lets
    // the next attachBase join again.
    EXPECT_EQ(p->registeredSystems().at("ProbeSystem"), nullptr);
    p->attachBase();
    EXPECT_EQ(members(), (std::vector<Component*>{q.ptr(), p.ptr()})) << "re-attached goes to the end";
    p->registerToSystem("ProbeSystem");
    EXPECT_EQ(p->registeredSystems().at("ProbeSystem"), system.ptr()) << "stays joined";

    // Joined twice: listed twice, driven twice per step, one detach removes both.
    int runs = 0;
    struct Counter : Component
    {
        int* n;
        explicit Counter(int* n) : n(n) { registerToSystem("ProbeSystem"); }
        void step(float) { ++*n; }
    };
    Ptr<Counter> c(new Counter(&runs));
    c->addDelegate(SystemComponent::UPDATE_LOGIC, lang::FastDelegate1<float>(c.ptr(), &Counter::step));
    c->attachBase();
    // No detach comes between the two attaches, so the list is now q, p, c, c and one step raises
    // runs to 2.
    c->attachBase();
    system->callComponents<void(float)>(SystemComponent::UPDATE_LOGIC, 0.5f);
    EXPECT_EQ(runs, 2);
    c->detachBase();
    EXPECT_EQ(members(), (std::vector<Component*>{q.ptr(), p.ptr()}));
    p->detachBase();
    q->detachBase();
    EXPECT_TRUE(members().empty());
}

// The length is read again after each component, so one joining in the middle of
// a step is reached in that step.
TEST_F(SystemsTest, ComponentJoiningDuringAStepIsReached)
{
    // Writes its name when stepped, and attaches its recruit, if it has one, from inside that
    // step. The recruit is cleared afterwards so that it joins only once.
    struct Stepper : Component
    {
        std::string* out;
        std::string name;
        Component* recruit = nullptr;
        Stepper(std::string* out, std::string name) : out(out), name(std::move(name))
        {
            registerToSystem("ProbeSystem");
            addDelegate(SystemComponent::UPDATE_LOGIC, lang::FastDelegate1<float>(this, &Stepper::step));
        }
        void step(float)
        {
            *out += name;
            if (recruit) {
                recruit->attachBase();
                recruit = nullptr;
            }
        }
    };
    std::string out;
    Ptr<Stepper> first(new Stepper(&out, "1")), late(new Stepper(&out, "2"));
    first->recruit = late.ptr();
    first->attachBase();
    // The list holds only first when the step begins. first writes "1" and attaches late, the list
    // grows to two, and the same step goes on to write "2".
    system->callComponents<void(float)>(SystemComponent::UPDATE_LOGIC, 0.f);
    EXPECT_EQ(out, "12");
    first->detachBase();
    late->detachBase();
}

TEST_F(SystemsTest, MissingSystemIsLoggedAndJoinedLater)
{
    testsupport::LogCapture log;
    Ptr<Probe> p(new Probe(nullptr, "p"));
    p->registerToSystem("game::AudioSystemComponent");
    p->attachBase();
    // One missing system does not stop the attach: p still counts as attached and still joins the
    // fixture's system.
    EXPECT_EQ(log.count(2, "Failed to attach to system \"game::AudioSystemComponent\""), 1u);
    EXPECT_TRUE(p->attached());
    EXPECT_EQ(system->attachedComponents().size(), 1u);
    p->onDetach();
    p->detachBase();
    Ptr<sceneprobe::ProbeSystem> audio(new sceneprobe::ProbeSystem());
    // Systems are looked up by the name given here, not by their class, so a ProbeSystem can stand
    // under the audio name. The second attach then finds it and logs no new failure.
    host::addSystem("game::AudioSystemComponent", audio.ptr());
    p->attachBase();
    EXPECT_EQ(audio->attachedComponents().size(), 1u);
    EXPECT_EQ(log.count("Failed to attach"), 1u);
    p->detachBase();
}

TEST_F(SystemsTest, DestroyingAJoinedSystemWarnsAndUnjoins)
{
    Ptr<SystemComponent> doomed(new SystemComponent());
    std::vector<Ptr<Probe>> probes;
    for (int i = 0; i < 3; ++i) {
        probes.emplace_back(new Probe(nullptr, "p"));
        probes.back()->registerToSystem("Doomed");
    }
    host::addSystem("Doomed", doomed.ptr());
    for (auto& p : probes)
        p->attachBase();
    testsupport::LogCapture log;
    // Drops the test's own reference first, so that the reset destroys the system while the log is
    // being captured and the probes are still joined.
    doomed = nullptr;
    host::reset();
    ASSERT_EQ(log.count(2, "Destructing system with 3 attached components, detaching..."), 1u) << log.dump();
    for (const auto& l : log.lines())
        if (l.message.find("Destructing system with 3") != std::string::npos) {
            EXPECT_EQ(l.tag, "SystemComponent");
        }
    // The probes outlive their system. Its destruction nulls their entry but leaves them attached,
    // so detachBase must cope with a registration that has no system behind it.
    for (auto& p : probes) {
        EXPECT_EQ(p->registeredSystems().at("Doomed"), nullptr);
        EXPECT_TRUE(p->attached());
        p->detachBase();
    }
}

// A bare component has nothing to save, so both forms are null rather than empty objects. It still
// reports a type name, though the factory does not create it under that name.
TEST(ComponentJSONTest, BaseWithoutDataOrPropertiesSerializesToNull)
{
    Ptr<Component> c(new Component());
    EXPECT_TRUE(c->serializeBase().isNull());
    EXPECT_TRUE(c->getDescription().isNull());
    EXPECT_STREQ(c->type(), "game::Component");
}

} // namespace
