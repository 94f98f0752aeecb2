// Sprite and label components: corners per anchor, colours, visual boxes, bounds,
// and what they hold of the scope's assets.

#include "SceneProbe.h"
#include "SpriteTestSupport.h"

#include "game/BitmapFont.h"
#include "game/Entity.h"
#include "game/LabelComponent.h"
#include "game/PropertyTypes.h"
#include "game/ResourceScope.h"
#include "game/Sprite.h"
#include "game/SpriteComponent.h"
#include "game/host.h"
#include "math/OBB2D.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using game::Anchor;
using game::Entity;
using lang::Ptr;

// Each test starts with a scope holding the comp sheet and font on root, and an empty entity E
// below root on which it puts its own components. Names resolve through that scope, so a test must
// attach a component and run the event queue before it reads a sprite or a font.
class SpriteLabelTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        game::initPropertyHandlers();
        testjvm::setBundleFolder(gametest::bundle());
        // The context is a member of the fixture, so the host's pointer to it must be cleared
        // again before the fixture is destroyed.
        host::detail::setContext(&context);
        scope = new game::ResourceScope();
        scope->createSpriteSheet("res/comp.dat");
        scope->createBitmapFont("res/comp.dat");
        root->addComponent(scope.ptr());
        entity = new Entity("E");
        root->addChild(entity.ptr());
        lang::event::process(0);
    }

    // The references go first, then the base takes the scene down while a context is still set,
    // and the context is cleared last.
    void TearDown() override
    {
        entity = nullptr;
        scope = nullptr;
        SceneFixture::TearDown();
        host::detail::setContext(nullptr);
    }

    // The name is set before the component is attached, and the queue is run so that the returned
    // component already has its sprite. Each call adds one more component to the same entity and
    // removes none.
    Ptr<game::SpriteComponent> spriteNamed(const char* name)
    {
        Ptr<game::SpriteComponent> c(new game::SpriteComponent());
        c->sprite().set(name);
        entity->addComponent(c.ptr());
        lang::event::process(0);
        return c;
    }

    gametest::FakeContext context;
    Ptr<game::ResourceScope> scope;
    Ptr<Entity> entity;
};

// Reads exactly four corners, x before y, so c must point at four elements. A vector compares by
// value and prints its numbers when a check fails.
std::vector<float> flat(const math::float2* c)
{
    return {c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y};
}

TEST_F(SpriteLabelTest, SpriteCornersPerAnchor)
{
    Ptr<game::SpriteComponent> c = spriteNamed("s");
    ASSERT_NE(c->getSprite(), nullptr);
    struct Row
    {
        Anchor anchor;
        std::vector<float> corners;
    };
    // 10 x 20, pivot (4, 6): top-left, top-right, bottom-left, bottom-right.
    const Row rows[] = {
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), {-5, -10, 5, -10, -5, 10, 5, 10}},
        {Anchor(Anchor::TOP, Anchor::LEFT), {0, 0, 10, 0, 0, 20, 10, 20}},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), {-10, -20, 0, -20, -10, 0, 0, 0}},
        {Anchor(Anchor::BASELINE, Anchor::LEFT), {0, -6, 10, -6, 0, 14, 10, 14}},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), {-4, -6, 6, -6, -4, 14, 6, 14}},
    };
    // No anchor has been set yet, so this also checks the default. With the pivot at (4, 6) the
    // left edge is 0 - 4 = -4, the right 10 - 4 = 6, the top 0 - 6 = -6 and the bottom 20 - 6 =
    // 14.
    EXPECT_EQ(flat(c->getCorners()), rows[4].corners) << "the default anchor, placed at attach";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.corners[0]);
        // The first row differs from the default anchor and each later row from the one before it,
        // so each set below is a real change and has to overwrite these corners.
        const math::float2 custom[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
        c->setCorners(custom);
        c->anchor().set(row.anchor);
        EXPECT_EQ(flat(c->getCorners()), row.corners) << "an anchor change replaces custom corners";
        // The box stays centred as for the pivot anchor.
        math::OBB2D box;
        bool found = false;
        c->getOBB2D(&box, &found);
        ASSERT_TRUE(found);
        // The centre comes from the pivot corners: (-4 + 6) / 2 = 1 and (-6 + 14) / 2 = 4. The
        // extents are half sizes, 5 and 10 for the 10 x 20 sprite.
        EXPECT_FLOAT_EQ(box.getTransform().getTranslation().x, 1.f);
        EXPECT_FLOAT_EQ(box.getTransform().getTranslation().y, 4.f);
        EXPECT_FLOAT_EQ(box.getExtents().x, 5.f);
        EXPECT_FLOAT_EQ(box.getExtents().y, 10.f);
    }

    Ptr<game::SpriteComponent> odd = spriteNamed("odd");
    odd->anchor().set(Anchor(Anchor::VCENTER, Anchor::LEFT));
    // An odd height of 5 is halved to 2.5 and not rounded to a whole pixel.
    EXPECT_EQ(flat(odd->getCorners()), (std::vector<float>{0, -2.5f, 4, -2.5f, 0, 2.5f, 4, 2.5f}));
}

TEST_F(SpriteLabelTest, SpriteDrawsWithColoursOnlyWhenEnabled)
{
    Ptr<game::SpriteComponent> c = spriteNamed("s");
    entity->setTransform(math::Transform(100, 50));
    // The cast holds only because the sheet was created while the fixture's FakeContext was set.
    auto* image = static_cast<gametest::FakeImage*>(c->getSprite()->getSheet()->getImage());
    c->render(&context);
    c->setCornerColorsEnabled(true);
    c->render(&context);
    ASSERT_EQ(image->draws.size(), 2u);
    // Without the switch the image gets a null colour pointer, not four white colours. Once it is
    // on, corners that were never given a colour are opaque white.
    EXPECT_EQ(image->draws[0].colours, nullptr);
    ASSERT_NE(image->draws[1].colours, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image->draws[1].colours[i], math::float4(255, 255, 255, 255));
    // The entity stands at (100, 50), so the pivot corners move to x = 100 - 4 = 96 on the left
    // and y = 50 + 14 = 64 at the bottom.
    EXPECT_FLOAT_EQ(image->draws[0].corner[0].x, 96.f) << "corners under the world transform";
    EXPECT_FLOAT_EQ(image->draws[0].corner[3].y, 64.f);

    // An unknown name: no sprite, nothing drawn, no box.
    c->sprite().set("unknown");
    // The change takes effect on the attached component at once, without running the queue.
    EXPECT_EQ(c->getSprite(), nullptr);
    c->render(&context);
    EXPECT_EQ(image->draws.size(), 2u);
    math::OBB2D box;
    bool found = false;
    c->getOBB2D(&box, &found);
    EXPECT_FALSE(found);
}

TEST_F(SpriteLabelTest, AssetsOutliveTheScope)
{
    Ptr<game::SpriteComponent> s = spriteNamed("s");
    Ptr<game::LabelComponent> l(new game::LabelComponent());
    l->font().set("comp");
    l->text().set("AB");
    entity->addComponent(l.ptr());
    lang::event::process(0);
    ASSERT_NE(l->getFont(), nullptr);
    root->removeComponent(scope.ptr());
    lang::event::process(0);
    // The fixture's own reference must go too, or it would keep the scope alive and the draws
    // below would prove nothing.
    scope = nullptr;
    // Drawn after the scope is gone: the sprite, its sheet and the font are held.
    s->render(&context);
    l->render(&context);
    EXPECT_EQ(s->getSprite()->getWidth(), 10);
}

TEST_F(SpriteLabelTest, LabelBoundsSizeAndBox)
{
    Ptr<game::LabelComponent> l(new game::LabelComponent());
    l->font().set("comp");
    l->text().set("AB");
    entity->addComponent(l.ptr());
    lang::event::process(0);
    game::IFont* font = l->getFont();
    ASSERT_NE(font, nullptr);
    // The expected numbers are asked of the font itself, so the test does not depend on the
    // metrics in the resource file.
    const gr::Rect bounds = font->getBounds("AB", Anchor(Anchor::BASELINE, Anchor::LEFT), 0, 2147483647);
    EXPECT_EQ(l->getBounds().right() - l->getBounds().left(), bounds.right() - bounds.left());
    EXPECT_EQ(l->size().get(), math::float2(static_cast<float>(bounds.right() - bounds.left()),
                                            static_cast<float>(bounds.bottom() - bounds.top())));

    // Rotated by a quarter turn: the box turns, its centre with it.
    entity->setTransform(math::Transform(math::float2(0, 0), static_cast<float>(M_PI / 2)));
    math::OBB2D box;
    bool found = false;
    l->getOBB2D(&box, &found);
    ASSERT_TRUE(found);
    // A quarter turn about the origin takes (x, y) to (-y, x), so a centre at (8, -3) would land
    // at (3, 8). The tolerance is for pi / 2, which a float holds only nearly.
    const float cx = static_cast<float>(bounds.left() + bounds.right()) * 0.5f;
    const float cy = static_cast<float>(bounds.top() + bounds.bottom()) * 0.5f;
    EXPECT_NEAR(box.getTransform().getTranslation().x, -cy, 1e-4f);
    EXPECT_NEAR(box.getTransform().getTranslation().y, cx, 1e-4f);

    l->text().set("");
    EXPECT_EQ(l->size().get().x, 0.f);
    // Cleared before each query, because the call before left it true and a query that sets
    // nothing would pass unnoticed.
    found = false;
    l->getOBB2D(&box, &found);
    EXPECT_TRUE(found) << "an empty text still has its box";

    l->font().set("none");
    EXPECT_EQ(l->getFont(), nullptr);
    found = false;
    l->getOBB2D(&box, &found);
    EXPECT_FALSE(found);
}

TEST_F(SpriteLabelTest, Descriptions)
{
    Ptr<game::SpriteComponent> s(new game::SpriteComponent());
    Ptr<game::LabelComponent> l(new game::LabelComponent());
    std::vector<std::string> keys;
    // The objects are kept in named variables so that they live through the loops over their
    // contents.
    const util::JSON sd = s->getDescription(), ld = l->getDescription();
    for (const auto& [k, v] : sd.getObject())
        keys.push_back(k);
    // The anchor, which the other tests set, is not part of the description, nor is the label's
    // size below.
    EXPECT_EQ(keys, (std::vector<std::string>{"layer", "shader", "sprite"}));
    keys.clear();
    for (const auto& [k, v] : ld.getObject())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"font", "layer", "shader", "text"}));
}

} // namespace
