// The animation system and its two tweens.

#include "SceneProbe.h"

#include "game/AnimationSystemComponent.h"
#include "game/Entity.h"
#include "game/MoveBy.h"
#include "game/RotateBy.h"
#include "game/host.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;

// Every test starts with a newly registered animation system and an entity "E" already linked
// under the root. Adding an entity or a component is followed by lang::event::process(0) before
// its effect is checked, because the change takes hold when the queue runs.
class TweenTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        animation = new game::AnimationSystemComponent();
        // The name has to match the one the tweens attach by, and the system must be registered
        // before a tween joins the entity.
        host::addSystem("game::AnimationSystemComponent", animation.ptr());
        entity = new Entity("E");
        root->addChild(entity.ptr());
        lang::event::process(0);
    }

    void TearDown() override
    {
        // The entity reference is dropped before the base class tears the scene down; the system's
        // is kept until afterwards, so the system outlives that teardown.
        entity = nullptr;
        SceneFixture::TearDown();
        animation = nullptr;
    }

    // The system's logic phase, as the application runs it.
    void logic(float dt) { animation->call<void(float)>(game::SystemComponent::UPDATE_LOGIC, dt); }

    math::float2 position() const { return entity->getTransform().getTranslation2D(); }
    // Compares by identity, so another tween of the same type on the entity does not count.
    bool holds(game::Component* c) const
    {
        for (const auto& p : entity->components())
            if (p.ptr() == c)
                return true;
        return false;
    }

    Ptr<game::AnimationSystemComponent> animation;
    Ptr<Entity> entity;
};

TEST_F(TweenTest, MoveByStepsAndEnds)
{
    struct Row
    {
        math::float2 delta;
        float duration;
        std::vector<float> steps;
        math::float2 end;
        // Number of steps after which the tween must be gone from the entity; end is the offset
        // from the start position, not a position.
        size_t endsAfter;
    };
    // With delta (4, -2) over 2, a step of 0.5 moves by (1, -0.5). In the second row 1.5 moves x
    // by 3, and only 0.5 of the next step is left to use, adding 1. The negative row ends at delta
    // times -0.5.
    const Row rows[] = {
        {{4, -2}, 2, {0.5f, 0.5f, 0.5f, 0.5f}, {4, -2}, 4},
        {{4, -2}, 2, {1.5f, 1.5f}, {4, -2}, 2},   // the last step clamped
        {{4, -2}, 0, {1}, {0, 0}, 1},            // nothing to do: gone at once
        {{4, -2}, -0.5f, {1}, {-2, 1}, 1},       // a negative duration is one step against delta
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.duration);
        // The rows share one entity, so each puts it back at the same start.
        entity->setTransform(math::Transform(10, 20));
        Ptr<game::MoveBy> tween(new game::MoveBy(row.delta, row.duration));
        entity->addComponent(tween.ptr());
        lang::event::process(0);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            EXPECT_TRUE(holds(tween.ptr()));
            logic(row.steps[i]);
            lang::event::process(0);
            EXPECT_EQ(holds(tween.ptr()), i + 1 < row.endsAfter) << "step " << i;
        }
        // Exact comparison works because these steps and offsets are all binary fractions.
        EXPECT_EQ(position().x, 10 + row.end.x);
        EXPECT_EQ(position().y, 20 + row.end.y);
        EXPECT_EQ(tween->remaining() > 0.f, false);
    }
}

TEST_F(TweenTest, RotateByTurnsAndDropsScale)
{
    entity->setTransform(math::Transform(math::float2(3, 4), 0.f, math::float2(2, 2)));
    Ptr<game::RotateBy> tween(new game::RotateBy(static_cast<float>(M_PI / 2), 1));
    entity->addComponent(tween.ptr());
    lang::event::process(0);
    logic(0.25f);
    EXPECT_NEAR(entity->getTransform().getScale2D().x, 1.f, 1e-6f) << "scale dropped at the first step";
    for (int i = 0; i < 3; ++i)
        logic(0.25f);
    lang::event::process(0);
    // The first column is the turned x axis: a quarter turn takes (1, 0) to (0, 1). Had the scale
    // of 2 survived, m(1, 0) would be 2.
    const math::float3x4& m = entity->getTransform().toFloat3x4();
    EXPECT_NEAR(m(0, 0), 0.f, 1e-6f);
    EXPECT_NEAR(m(1, 0), 1.f, 1e-6f);
    EXPECT_EQ(entity->getTransform().getTranslation2D(), math::float2(3, 4));
    EXPECT_FALSE(holds(tween.ptr()));
}

TEST_F(TweenTest, DefaultTweensLeaveAtOnceAndTwoMovesAdd)
{
    Ptr<game::MoveBy> a(new game::MoveBy()), b(new game::MoveBy({1, 0}, 1)), c(new game::MoveBy({0, 2}, 1));
    Ptr<game::RotateBy> r(new game::RotateBy());
    for (game::Component* t : std::vector<game::Component*>{a.ptr(), r.ptr(), b.ptr(), c.ptr()})
        entity->addComponent(t);
    // One run of the queue adds all four, so the single step below reaches them together and they
    // also finish together.
    lang::event::process(0);
    logic(1);
    lang::event::process(0);
    EXPECT_EQ(position(), math::float2(1, 2));
    EXPECT_TRUE(entity->components().empty());
    EXPECT_EQ(entity->getTransform().toFloat3x4()(0, 0), 1.f) << "a zero turn keeps the axes";
}

TEST_F(TweenTest, WithoutSystemOrEntityNothingMoves)
{
    // Drops the system registered in SetUp, so the scene is rebuilt here without one. The
    // fixture's own pointer keeps the old system alive, which is why logic() can still be called.
    host::reset();
    root = new Entity("R2");
    host::detail::setRootEntity(root.ptr());
    entity = new Entity("E");
    root->addChild(entity.ptr());
    lang::event::process(0);
    testsupport::LogCapture log;
    Ptr<game::MoveBy> tween(new game::MoveBy({4, 4}, 1));
    entity->addComponent(tween.ptr());
    lang::event::process(0);
    EXPECT_EQ(log.count(2, "Failed to attach to system \"game::AnimationSystemComponent\""), 1u);
    logic(1);
    lang::event::process(0);
    EXPECT_EQ(position(), math::float2(0, 0));
    EXPECT_TRUE(holds(tween.ptr()));

    Ptr<game::MoveBy> loose(new game::MoveBy({4, 4}, 1));
    // A step of 1 would use up the whole duration, so an unchanged remaining() shows that the time
    // was not counted either.
    loose->update(1);
    EXPECT_EQ(loose->remaining(), 1.f) << "no entity: nothing happens";
    Ptr<game::RotateBy> turn(new game::RotateBy(1, 1));
    turn->update(1);
    EXPECT_EQ(turn->remaining(), 1.f);
}

} // namespace
