// What scripts do with tag components and what the tag systems keep of it: a tag
// component of no entity that nothing holds leaves no entry, however often it is
// retagged; one on an entity of the tree stays listed under its new tag.

#include "ComponentScript.h"

#include "game/Entity.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lang::Ptr;

class TagLists : public componenttest::ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        for (Ptr<game::TagSystemComponent>& s : systems)
            s = new game::TagSystemComponent();
        host::addSystem(game::TagSystemComponent::TYPE, systems[0].ptr());
    }

    void TearDown() override
    {
        for (Ptr<game::TagSystemComponent>& s : systems)
            s = nullptr;
        ComponentScript::TearDown();
    }

    // The host's system and one that no host knows, which hears the events as well.
    Ptr<game::TagSystemComponent> systems[2];
};

TEST_F(TagLists, LooseTagComponentsLeaveTheSystemsLists)
{
    run("for i = 1, 1000 do local t = Component.TagComponent() t:setTag('x' .. i) end collectgarbage()");
    for (const Ptr<game::TagSystemComponent>& s : systems)
        EXPECT_EQ(s->attachedComponents().size(), 0u);

    // One on an entity of the tree is still found after a script retags it.
    const Ptr<game::Entity> e(new game::Entity("tagged"));
    const Ptr<game::TagComponent> t(new game::TagComponent("before"));
    e->addComponent(t.ptr());
    root->addChild(e.ptr());
    lang::event::process(0);
    global("t", t.ptr());
    run("for i = 1, 3 do t:setTag('after' .. i) end t = nil collectgarbage()");
    EXPECT_EQ(systems[0]->attachedComponents().size(), 1u);
    ASSERT_EQ(systems[0]->getEntities("after3").size(), 1u);
    EXPECT_EQ(systems[0]->getEntities("after3")[0], e.ptr());
    EXPECT_TRUE(systems[0]->getEntities("before").empty());
    e->detachFromParent();
    lang::event::process(0);
}

} // namespace
