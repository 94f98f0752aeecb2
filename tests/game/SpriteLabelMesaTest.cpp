// Sprite and label components through a camera on the GL ES 2 context: the pixels
// each anchor covers, the camera's z order, and label ink inside its bounds.

#include "ResourceFixture.h"
#include "SceneProbe.h"
#include "SpriteTestSupport.h"

#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/LabelComponent.h"
#include "game/PropertyTypes.h"
#include "game/ResourceScope.h"
#include "game/SpriteComponent.h"
#include "game/host.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "java/StringRef.h"
#include "support/LogCapture.h"
#include "util/JSON.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Anchor;
using game::Entity;
using gr::gles2::GL_State;
using lang::Ptr;

// Side of the square context and of the area read back; each pixel a test looks at must lie in 0
// to 63.
constexpr int kSize = 64;
const testgl::Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

// A rectangle of pixels counted from the top left, y downwards. The right and bottom edges are
// exclusive: x = 19 with w = 5 covers columns 19 to 23.
struct Box
{
    int x, y, w, h;
    testgl::Rgba colour;
};

class SpriteLabelMesaTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        game::initPropertyHandlers();
        // These settings live outside the fixture, so values left by an earlier test in the
        // process are put back before the new context is made.
        testgl::restoreDefaults();
        GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        testjvm::setBundleFolder(gametest::bundle());
        context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        // Set before the scope loads its sheet and font, because their images belong to this
        // context.
        host::detail::setContext(context.ptr());
        graphics = new game::GraphicsSystemComponent();
        host::addSystem("game::GraphicsSystemComponent", graphics.ptr());
        scope = new game::ResourceScope();
        scope->createSpriteSheet("res/all.dat");
        scope->createBitmapFont("res/all.dat");
        root->addComponent(scope.ptr());
        Ptr<Entity> cam(new Entity("Cam"));
        Ptr<game::CameraComponent> camera(new game::CameraComponent());
        // The tests give their sprites and labels no layer, so they are seen only because this
        // camera draws the default one.
        camera->layers().set({lang::Identifier("default")});
        cam->addComponent(camera.ptr());
        root->addChild(cam.ptr());
        lang::event::process(0);
    }

    void TearDown() override
    {
        scope = nullptr;
        SceneFixture::TearDown();
        // The components hold their sheets, whose images belong to the context.
        entities.clear();
        // These are dropped by hand because members are destroyed only after TearDown returns,
        // which would be after the context has been released below.
        root = nullptr;
        events = nullptr;
        graphics = nullptr;
        host::detail::setContext(nullptr);
        context = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    }

    // Entity and sprite share the name. The caller must run the event queue before drawing, and
    // the entity is also kept in entities, which TearDown empties before the context goes.
    Ptr<game::SpriteComponent> spriteAt(const char* name, float x, float y, float z, Anchor anchor)
    {
        Ptr<Entity> e(new Entity(name));
        e->setTransform(math::Transform(x, y, z, math::Transform::MODE_3D));
        Ptr<game::SpriteComponent> s(new game::SpriteComponent());
        s->sprite().set(name);
        s->anchor().set(anchor);
        e->addComponent(s.ptr());
        root->addChild(e.ptr());
        entities.push_back(e);
        return s;
    }

    // Draws one frame without a main loop by calling the render event on the graphics system. The
    // clear colour is opaque black, equal to kBlack, and the flush has to come before the read so
    // that pending drawing is in the pixels.
    std::vector<uint8_t> draw()
    {
        context->clear(0xff000000u, true, false, false);
        graphics->call<void(gr::Context*)>(game::SystemComponent::UPDATE_RENDER, static_cast<gr::Context*>(context.ptr()));
        context->flush();
        return testgl::readPixels(0, 0, kSize, kSize);
    }

    // GL returns the bottom row first, so y is turned over. For (22, 43) the row is 63 - 43 = 20
    // and the byte offset (20 * 64 + 22) * 4 = 5208. Nothing checks the range.
    static testgl::Rgba at(const std::vector<uint8_t>& px, int x, int y)
    {
        const uint8_t* p = &px[size_t(((kSize - 1 - y) * kSize + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }

    // Compares the whole frame, so stray pixels outside the boxes count as well. Where boxes
    // overlap the later one in the list wins, so they must be given in the order they are drawn.
    int mismatches(const std::vector<Box>& boxes)
    {
        const std::vector<uint8_t> px = draw();
        int bad = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                testgl::Rgba want = kBlack;
                for (const Box& b : boxes)
                    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                        want = b.colour;
                // The counter moves only on a wrong pixel, because && skips it otherwise. All
                // wrong pixels are counted, but only the first five are printed.
                if (!(at(px, x, y) == want) && bad++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << at(px, x, y) << ", not " << want;
            }
        return bad;
    }

    Ptr<gr::Context> context;
    Ptr<game::GraphicsSystemComponent> graphics;
    Ptr<game::ResourceScope> scope;
    std::vector<Ptr<Entity>> entities;
};

TEST_F(SpriteLabelMesaTest, EachAnchorCoversItsPixels)
{
    // box: 5 x 7, pivot (1, 2), green, at (20, 30).
    Ptr<game::SpriteComponent> s = spriteAt("box", 20, 30, 0, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    lang::event::process(0);
    struct Row
    {
        Anchor anchor;
        Box box;
    };
    // Each box starts at the entity's (20, 30) less the anchor's offset in the sprite: the pivot
    // gives 20 - 1 = 19 and 30 - 2 = 28, the bottom right 20 - 5 = 15 and 30 - 7 = 23.
    const Row rows[] = {
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), {19, 28, 5, 7, kGreen}},
        {Anchor(Anchor::TOP, Anchor::LEFT), {20, 30, 5, 7, kGreen}},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), {15, 23, 5, 7, kGreen}},
        {Anchor(Anchor::TOP, Anchor::RIGHT), {15, 30, 5, 7, kGreen}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box.x);
        s->anchor().set(row.anchor);
        EXPECT_EQ(mismatches({row.box}), 0);
    }
}

TEST_F(SpriteLabelMesaTest, LargerZIsDrawnFirst)
{
    // The green box comes later in the tree but lies further back: the red bar covers it.
    spriteAt("bar", 18, 30, 0.2f, Anchor(Anchor::TOP, Anchor::LEFT));
    spriteAt("box", 20, 28, 0.5f, Anchor(Anchor::TOP, Anchor::LEFT));
    lang::event::process(0);
    // Green covers columns 20 to 24 and rows 28 to 34, red columns 18 to 23 and rows 30 to 31. The
    // 4 x 2 pixels they share must be red.
    EXPECT_EQ(mismatches({{20, 28, 5, 7, kGreen}, {18, 30, 6, 2, kRed}}), 0);
}

TEST_F(SpriteLabelMesaTest, LabelInkLiesInsideItsBoundsUpright)
{
    Ptr<Entity> e(new Entity("T"));
    e->setTransform(math::Transform(10, 40));
    Ptr<game::LabelComponent> label(new game::LabelComponent());
    label->font().set("all");
    label->text().set("AB");
    e->addComponent(label.ptr());
    root->addChild(e.ptr());
    lang::event::process(0);
    ASSERT_NE(label->getFont(), nullptr);
    // Relative to the label's origin, so the entity's position (10, 40) is added when pixels are
    // tested against it.
    const gr::Rect b = label->getBounds();
    // Upright and in the same place when the entity is turned a quarter.
    for (float angle : {0.f, 1.5707964f}) {
        SCOPED_TRACE(angle);
        e->setTransform(math::Transform(math::float2(10, 40), angle));
        const std::vector<uint8_t> px = draw();
        int inside = 0, outside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (at(px, x, y) == kBlack)
                    continue;
                const bool in = x >= 10 + b.left() && x < 10 + b.right() && y >= 40 + b.top() && y < 40 + b.bottom();
                (in ? inside : outside)++;
            }
        // A blank label would have no ink outside either, so more than a quarter of the area must
        // be inked: over 50 pixels for bounds of 20 x 10.
        EXPECT_GT(inside, (b.right() - b.left()) * (b.bottom() - b.top()) / 4);
        EXPECT_EQ(outside, 0);
    }
}

// A label wider than any texture is drawn cut to the largest one; one too large to draw
// at all is logged once and tried again only with a new text. Either way the renderables
// after it, and the next frames, are drawn.
TEST_F(SpriteLabelMesaTest, ALabelTooLargeForATextureNeverStopsTheFrame)
{
    const char* const renderer = "com/zelvor/morvane/SystemFontRenderer";
    // Adds one system font to the scope. The fixed metrics in force at the call are the ones meant
    // for that font, so each call follows its own setFixedMetrics, and the reset waits until both
    // fonts exist.
    auto systemFont = [&](const char* id) {
        util::JSON fonts;
        fonts.parse(std::string("{\"fonts\": [{\"type\": \"system\", \"id\": \"") + id
                    + "\", \"name\": \"Sans_Serif\", \"size\": 12}]}");
        scope->deserialize(fonts);
    };
    // 11 pixels a character by 13, drawn opaque white in the even columns below the top row.
    restest::callStatic<void>(renderer, "setFixedMetrics", "(IIIIII)V", 10, 3, 0, 11, 0, -10);
    systemFont("long");
    // 100,000 pixels a character by 100,003.
    restest::callStatic<void>(renderer, "setFixedMetrics", "(IIIIII)V", 100000, 3, 0, 100000, 0, -100000);
    systemFont("vast");
    restest::callStatic<void>(renderer, "reset", "()V");

    // The labels lie at z 0.5 and the sprite below at 0. Larger z is drawn first, so the sprite's
    // turn comes after both labels.
    auto labelAt = [&](const char* font, const std::string& text, float x, float y) {
        Ptr<Entity> e(new Entity(font));
        e->setTransform(math::Transform(x, y, 0.5f, math::Transform::MODE_3D));
        Ptr<game::LabelComponent> label(new game::LabelComponent());
        label->font().set(font);
        label->text().set(text);
        e->addComponent(label.ptr());
        root->addChild(e.ptr());
        entities.push_back(e);
        return label;
    };
    // Starts before the labels are attached, so a message logged at attach is counted as well as
    // one from a draw.
    testsupport::LogCapture log;
    // 4000 characters of 11 pixels make 44,000 pixels.
    labelAt("long", std::string(4000, 'a'), 2, 30);
    Ptr<game::LabelComponent> vast = labelAt("vast", "abc", 0, 60);
    spriteAt("box", 20, 40, 0, Anchor(Anchor::TOP, Anchor::LEFT));
    lang::event::process(0);
    // Counts the messages that contain the text, each once however often it occurs in it.
    auto count = [&](const char* part) {
        int n = 0;
        for (const std::string& m : log.messages())
            n += m.find(part) != std::string::npos;
        return n;
    };
    const auto journal = [&] {
        // The temporary StringRef holds the Java string until the end of the statement, by which
        // time std::string has copied the characters.
        return std::string(java::StringRef<java::LocalRef>(
                               restest::callStatic<jstring>("com/zelvor/morvane/ServiceCalls", "take", "()Ljava/lang/String;"))
                               .c_str());
    };
    // Frame 0 tries to draw "abc", frame 1 must not try it again, and frame 2 brings a new text of
    // the same length, which is tried afresh.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 2)
            vast->text().set("abd");
        // The result is dropped on purpose: taking the journal empties it, so the check below sees
        // only what this frame's draw measured.
        journal();
        std::vector<uint8_t> px;
        ASSERT_NO_THROW(px = draw());
        // The box covers columns 20 to 24 and rows 40 to 46, so this is its middle pixel.
        EXPECT_EQ(at(px, 22, 43), kGreen) << "the sprite after the labels";
        // The label starts at x = 2, and 10 pixels above its baseline at 30 put its top at 20. The
        // pixel is therefore in column 0, an even one, five rows below the top.
        EXPECT_EQ(at(px, 2, 25), (testgl::Rgba{255, 255, 255, 255})) << "the cut label";
        EXPECT_EQ(journal().find("(abc)") != std::string::npos, frame == 0) << "measured while it may draw";
    }
    // One message for three frames: the cut label is not reported again while its text stays the
    // same.
    EXPECT_EQ(count("cut to"), 1);
    EXPECT_EQ(count("not drawn"), 2) << "once for each text";
}

} // namespace
