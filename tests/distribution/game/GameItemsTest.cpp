/*
 * Checks reads and writes by name on entities and components from Lua: e.kid, e.translation2d,
 * c.count and the like. The fixture builds an entity whose children carry the same names as a
 * component, a transform key and a method, so that the tests can tell which one wins. Reading a
 * transform key gives a copy, while reading an anchor property gives access to the stored value.
 * Later cases in a list often rely on what earlier ones wrote.
 */
#include "GameFixture.h"

#include "lang/event.h"
#include "support/LogCapture.h"
#include "math/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using bindtest::Case;
using game::Entity;
using gametest_bind::GameScript;
using gametest_bind::ProbeComponent;

// An entity with a probe component, a sprite-less second component, children and a
// grandchild, in the script as e.
class GameItems : public GameScript
{
protected:
    // The members below are already initialised when this body runs. probe goes in first and
    // second, of the same type, goes in last, so a lookup by type name has two candidates.
    GameItems()
    {
        entity->addComponent(probe);
        entity->addComponent(new game::Component());
        entity->addComponent(second);
        entity->addChild(new Entity("kid"));
        // This child and the next two clash with a transform key, a method and a component name.
        entity->addChild(new Entity("translation2d"));
        entity->addChild(new Entity("parent"));
        entity->addChild(new Entity("CameraComponent"));
        // The kids must be attached before firstChild() can return one, so the grandchild needs a
        // second round of its own.
        lang::event::process(0.f);
        entity->firstChild()->addChild(new Entity("grandchild"));
        lang::event::process(0.f);
        // Three different coordinates, so a mixed-up axis shows in the results.
        entity->setTransform(math::Transform(math::float3(1.f, 2.f, 3.f)));
        global("e", entity.ptr());
    }

    lang::Ptr<Entity> entity = new Entity("e");
    // Plain pointers: the entity's component list owns both probes, and they stay valid as long as
    // the entity keeps them.
    ProbeComponent* probe = new ProbeComponent();
    ProbeComponent* second = new ProbeComponent();
};

// Components, transform keys and methods win over children of the same name, and only direct
// children are found: e.grandchild is nil although findEntityByName reaches it.
TEST_F(GameItems, EntityMembersReachComponentsTransformAndChildren)
{
    // With the translation (1, 2, 3), x + y of the 2D form gives 3. Setting t.x to 50 changes a
    // copy, so the next read still gives 1. A key that is not a string, such as a table, reads as
    // nil.
    const Case cases[] = {
        {"return bind_equals(e.CameraComponent, e:components()[0]:ptr())", "true"},
        {"return bind_type(e.CameraComponent)", "game::ProbeComponent *"},
        {"return e.kid:name()", "kid"},
        {"return e.grandchild", "nil"},
        {"return e:findEntityByName('grandchild'):name()", "grandchild"},
        {"return e.nothing", "nil"},
        {"return bind_type(e.translation2d)", "math::float2 *"},
        {"return e.translation2d.x + e.translation2d.y", "3"},
        {"return e.translation3d.z", "3"},
        {"local t = e.translation2d t.x = 50 return e.translation2d.x", "1"},
        {"return type(e.parent)", "function"},
        {"return e[{}]", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // A component without a short-name record is logged and reachable as a component.
    testsupport::LogCapture log;
    // The chunk reads e.Component twice, which is why the log check below expects two messages.
    EXPECT_EQ(script.run("return bind_type(e.Component) .. e.Component:type()"), "game::Component *game::Component");
    EXPECT_EQ(log.count(1, "Type not registered for the: Component"), 2u) << log.dump();
}

// Each transform key should change its own part. The starting rotation and scale differ from the
// defaults so that a lost value would show.
TEST_F(GameItems, TransformKeysWriteTheLocalTransform)
{
    entity->setTransform(math::Transform(math::float2(0.f, 0.f), 0.3f, math::float2(2.f, 2.f)));
    EXPECT_EQ(script.run("e.translation2d = Math.float2(7, 8) return e.translation2d.x"), "7");
    math::Transform t = entity->getTransform();
    EXPECT_FLOAT_EQ(t.getTranslation2D().y, 8.f);
    // Rotation and scale are worked out from the stored transform, so they are compared with a
    // tolerance.
    EXPECT_NEAR(t.getRotation2D(), 0.3f, 1e-6f);
    EXPECT_NEAR(t.getScale2D().x, 2.f, 1e-5f);
    EXPECT_EQ(script.run("e.translation3d = Math.float3(1, 2, 9) return e.translation3d.z"), "9");
    // The angles lie between -pi and pi, so each should read back as itself and not as an
    // equivalent angle.
    for (double angle : {0.5, -2.5, 3.0}) {
        // Passed as a global number so that no text formatting can round it. The expected value is
        // cast to float because the transform stores floats.
        lua_pushnumber(script.L(), angle);
        lua_setglobal(script.L(), "angle");
        EXPECT_TRUE(script.sameNumber("e.rotation2d = angle return e.rotation2d", static_cast<float>(angle)))
            << angle;
    }
    // The scale went with the first rotation.
    EXPECT_NEAR(entity->getTransform().getScale2D().x, 1.f, 1e-6f);
    // The x of 1 came from the translation3d write, so setting the rotation kept the position.
    EXPECT_FLOAT_EQ(entity->getTransform().getTranslation2D().x, 1.f);
    // The receiver is argument 1 and the key argument 2, so the value is reported as argument 3.
    EXPECT_EQ(script.error("e.translation2d = 3"),
              "Error in EntitySetItem (arg 3), expected 'math::float2 *' got 'number'");
    // Other keys need a script table; without one they are dropped.
    EXPECT_EQ(script.run("e.speed = 3 e.kid = 4 return e.speed, e.kid:name()"), "nil");
    // The dropped write e.kid = 4 did not hide or replace the child.
    EXPECT_EQ(script.run("return e.kid:name()"), "kid");
}

// Runs reads first, then writes, on one probe. A refused write must leave the earlier value in
// place.
TEST_F(GameItems, ComponentPropertiesReadAndWriteByName)
{
    probeGlobal("c", probe);
    // Set from C++ so that the script can compare the property with its own handle e.
    probe->target.set(entity.ptr());
    // Numbers written to count are cut toward zero, 2.9 to 2 and -2.9 to -2, and '7' is converted.
    // After that 'seven' is refused, so 7 remains. The anchor (2, 3) reads back as 2 * 10 + 3 =
    // 23.
    const Case cases[] = {
        {"return c.text", "abc"},
        {"return c.identifier", "first"},
        {"return bind_equals(c.target, e)", "true"},
        {"return c.anchor.v", "0"},
        {"return c.count", "4"},
        {"return c.extra", "2.5"},
        {"return c.visible", "nil"},
        {"return c.missing", "error: Property \"missing\" not found"},
        {"c.missing = 1", "error: Property \"missing\" not found"},
        {"c.count = 2.9 return c.count", "2"},
        {"c.count = -2.9 return c.count", "-2"},
        {"c.count = '7' return c.count", "7"},
        {"c.count = 'seven'", "error: Property \"count\" type mismatch. Type is \"std::string\""},
        {"c.text = 12 return c.text", "12"},
        {"c.identifier = 'second' return c.identifier", "second"},
        {"c.target = nil", "error: Property \"target\" type mismatch. Type is \"std::string\""},
        {"c.target = Game.Anchor() return c.target", "nil"},
        {"c.anchor = Game.Anchor(2, 3) return c.anchor.v * 10 + c.anchor.h", "23"},
        {"c.anchor.h = 1 return c.anchor.h", "1"},
        {"c.anchor = e", "error: Error in ComponentSetItem (arg 3), expected 'game::Anchor *' got 'game::Entity *'"},
        {"c.visible = true", "error: Property \"visible\" type mismatch. Type is \"std::string\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The script's c.anchor.h = 1 reached the stored anchor itself, unlike a write to a transform
    // copy.
    EXPECT_EQ(probe->anchor.get().h, game::Anchor::HCENTER);
    // Asking for an int named count finds the member property, not the string registered under the
    // same name.
    EXPECT_EQ(probe->getProperty<int>("count").get(), 7);
}

// Counts change notifications for one float. They arrive during the write, as no process() call
// stands between a write and its check.
TEST_F(GameItems, AttachedFloatsNotifyOnRealChangesAndEveryNaN)
{
    probeGlobal("c", probe);
    game::initPropertyHandlers();
    probe->attach();
    int changes = 0;
    // The event is keyed by the address of speed as well as by the id, so changes to other float
    // properties are not counted.
    auto link = lang::event::listen(lang::Property<float>::ChangedEvent(lang::Property<float>::changedId(), &probe->speed),
                                    [&](lang::Property<float>&, const float&) { ++changes; });
    // 1.5 is already the default, so this write is no change.
    script.run("c.speed = 1.5");
    EXPECT_EQ(changes, 0);
    script.run("c.speed = 2");
    EXPECT_EQ(changes, 1);
    // 0/0 is NaN, which is unequal even to itself, so the second write counts as a change too: 1 +
    // 2 = 3.
    script.run("c.speed = 0/0 c.speed = 0/0");
    EXPECT_EQ(changes, 3);
}

} // namespace
