// Renderable arrays, cameras and the graphics system, against a context that
// journals what the cameras set.

#include "SceneGraphics.h"

#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/RenderableArray.h"
#include "game/TagComponent.h"
#include "lang/Exception.h"
#include "util/JSON.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using game::CameraComponent;
using game::Entity;
using game::RenderableArray;
using lang::Identifier;
using lang::Ptr;
using scenegraphics::Journal;
using scenegraphics::TestRenderable;

// Writes an entry as name@position, where the position is its index in the array it was added to,
// not its entity's place in the hierarchy. The cast requires that the array holds nothing but
// TestRenderable objects.
std::vector<std::string> names(const RenderableArray& a)
{
    std::vector<std::string> out;
    for (const auto& e : a.getRenderables())
        out.push_back(static_cast<TestRenderable*>(e.renderable)->name() + "@" + std::to_string(e.position));
    return out;
}

// Entities placed by hand at hierarchy positions, their renderables added directly.
TEST(RenderableArrayTest, HierarchyOrderPositionsAndRemoval)
{
    Ptr<Entity> e5(new Entity("e5")), e2(new Entity("e2")), e9(new Entity("e9"));
    // No live tree numbers these entities, so the positions are set by hand, with gaps and out of
    // creation order. They must be in place before add, which sorts by them.
    e5->setHierarchyPosition(5);
    e2->setHierarchyPosition(2);
    e9->setHierarchyPosition(9);
    Ptr<TestRenderable> a(new TestRenderable(nullptr, "a")), b(new TestRenderable(nullptr, "b")),
        c(new TestRenderable(nullptr, "c")), d(new TestRenderable(nullptr, "d"));
    // initialize gives a renderable its entity without attaching it to a system. a and d share e5
    // to test the tie.
    a->initialize(e5.ptr());
    b->initialize(e2.ptr());
    c->initialize(e9.ptr());
    d->initialize(e5.ptr());

    RenderableArray array("default");
    array.add(a.ptr());
    array.add(b.ptr());
    array.add(c.ptr());
    // Added in hierarchy order 5, 2, 9 and stored as 2, 5, 9, then numbered from 0.
    EXPECT_EQ(names(array), (std::vector<std::string>{"b@0", "a@1", "c@2"}));
    array.add(d.ptr());
    // d has the same hierarchy position as a, so it goes in behind it, and c moves from 2 to 3.
    EXPECT_EQ(names(array), (std::vector<std::string>{"b@0", "a@1", "d@2", "c@3"})) << "right after its sibling";
    array.remove(a.ptr());
    EXPECT_EQ(names(array), (std::vector<std::string>{"b@0", "d@1", "c@2"})) << "the tail renumbered";
    array.remove(a.ptr());
    EXPECT_EQ(array.getRenderables().size(), 3u) << "a renderable not held changes nothing";

    // A camera's copy takes the accepted entries in source order, positions unchanged.
    c->layer().set(Identifier("ui"));
    // The source still holds c, because a layer change does not remove an entry. The copy tests
    // the layer c has now, so it needs "ui" in its list to take c.
    RenderableArray copy("");
    // Naming "ui" first does not bring c to the front: the list only filters.
    copy.getRenderables({Identifier("ui"), Identifier("default")}, array);
    EXPECT_EQ(names(copy), (std::vector<std::string>{"b@0", "d@1", "c@2"}));
    copy.clear();
    // c keeps the 2 it had in the source although it is now the sole entry, so a position in a
    // copy is not an index into that copy.
    copy.getRenderables({Identifier("ui")}, array);
    EXPECT_EQ(names(copy), (std::vector<std::string>{"c@2"}));
}

TEST(RenderableArrayTest, LayerAcceptance)
{
    // One case: the layers a camera would ask for, the layer of the single renderable, and whether
    // the two match.
    struct Row
    {
        std::vector<Identifier> layers;
        const char* renderableLayer;
        bool accepted;
    };
    // ALL_LAYERS matches whatever the renderable's layer is, one match in a longer list is enough,
    // and an empty list takes nothing.
    const Row rows[] = {
        {{Identifier("ALL_LAYERS")}, "default", true},
        {{Identifier("ALL_LAYERS")}, "hud", true},
        {{Identifier("default")}, "default", true},
        {{Identifier("default")}, "hud", false},
        {{Identifier("hud"), Identifier("default")}, "default", true},
        {{}, "default", false},
    };
    Ptr<Entity> e(new Entity("e"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.renderableLayer);
        Ptr<TestRenderable> r(new TestRenderable(nullptr, "r", row.renderableLayer));
        r->initialize(e.ptr());
        // The source takes all layers, so the outcome depends on the list given to getRenderables
        // alone.
        RenderableArray source("ALL_LAYERS");
        source.add(r.ptr());
        RenderableArray array("");
        array.getRenderables(row.layers, source);
        // findLayer answers from the layer list of the preceding getRenderables call, so it has to
        // be asked after it.
        EXPECT_EQ(array.findLayer(Identifier(row.renderableLayer)), row.accepted);
        EXPECT_EQ(array.getRenderables().size(), row.accepted ? 1u : 0u);
    }
}

class GraphicsTest : public scenegraphics::GraphicsFixture
{
};

TEST_F(GraphicsTest, ListenerOperationsCoverTheSubtree)
{
    // A: B: C, D beside A; a "hud" renderable on C stays out of a "default" array.
    Ptr<Entity> a = entityAt("A"), b = entityAt("B", 0, a.ptr()), c = entityAt("C", 0, b.ptr()), d = entityAt("D");
    Ptr<TestRenderable> ra = renderableOn(a.ptr(), "a"), rc = renderableOn(c.ptr(), "c"),
                        hud = renderableOn(c.ptr(), "hud", "hud"), rd = renderableOn(d.ptr(), "d");
    // The parents and components must be linked before attachEntity walks down from A.
    lang::event::process(0);
    RenderableArray array("default");
    array.attachEntity(a.ptr());
    EXPECT_EQ(names(array), (std::vector<std::string>{"a@0", "c@1"})) << "D is not below A";
    // Detaching B removes c, although that renderable sits one level lower, on C. The "a" entry on
    // B's parent stays.
    array.detachEntity(b.ptr());
    EXPECT_EQ(names(array), (std::vector<std::string>{"a@0"}));
}

TEST_F(GraphicsTest, SystemArrayFollowsTheTreeAndDirtiesCameras)
{
    Ptr<Entity> cam = entityAt("Cam");
    Ptr<CameraComponent> camera = cameraOn(cam.ptr(), 0);
    Ptr<Entity> a = entityAt("A"), b = entityAt("B");
    Ptr<TestRenderable> rb = renderableOn(b.ptr(), "b");
    lang::event::process(0);
    EXPECT_EQ(names(*graphics->getRenderables()), (std::vector<std::string>{"b@0"}));
    // Drawing also rebuilds the camera's own list, which is what clears the dirty flag tested
    // next.
    EXPECT_EQ(frame(), (Journal{"draw b"}));
    EXPECT_FALSE(camera->renderablesDirty());

    // a joins after b but its entity comes earlier in the tree, so it must be inserted in front
    // and b moves from 0 to 1.
    Ptr<TestRenderable> ra = renderableOn(a.ptr(), "a");
    lang::event::process(0);
    EXPECT_TRUE(camera->renderablesDirty()) << "a renderable joining dirties every camera";
    EXPECT_EQ(names(*graphics->getRenderables()), (std::vector<std::string>{"a@0", "b@1"})) << "hierarchy order";
    EXPECT_EQ(frame(), (Journal{"draw a", "draw b"}));

    // A changed layer waits for the next rebuild.
    ra->layer().set(Identifier("hud"));
    // The camera still draws from the list it built while a was on "default".
    EXPECT_EQ(frame(), (Journal{"draw a", "draw b"}));
    // Setting the camera's layers does cause a rebuild. It reads a's new layer, so a is now the
    // one match and b, on "default", drops out.
    camera->layers().set({Identifier("hud")});
    EXPECT_EQ(frame(), (Journal{"draw a"}));
    camera->layers().set({Identifier("ALL_LAYERS")});
    EXPECT_EQ(frame(), (Journal{"draw a", "draw b"}));

    // a and ra are still held by their handles, so the renderable leaves the list because its
    // entity left the tree, not because it was destroyed.
    a->detachFromParent();
    lang::event::process(0);
    EXPECT_EQ(frame(), (Journal{"draw b"}));
    cam->removeComponent(camera.ptr());
    lang::event::process(0);
    EXPECT_TRUE(host::getCameraManager()->getCameras().empty());
    EXPECT_EQ(frame(), Journal{}) << "no camera, nothing drawn";
}

TEST_F(GraphicsTest, CamerasDrawByDepthRenderablesByZ)
{
    // Renderables at z 5, 0, 5 in hierarchy order A, B, C.
    Ptr<Entity> a = entityAt("A", 5), b = entityAt("B", 0), c = entityAt("C", 5);
    renderableOn(a.ptr(), "A");
    renderableOn(b.ptr(), "B");
    renderableOn(c.ptr(), "C");
    Ptr<Entity> e1 = entityAt("E1"), e2 = entityAt("E2"), e3 = entityAt("E3");
    // Depths 1, -1, 1 put c2 first and leave c1 and c3 tied.
    Ptr<CameraComponent> c1 = cameraOn(e1.ptr(), 1), c2 = cameraOn(e2.ptr(), -1), c3 = cameraOn(e3.ptr(), 1);
    lang::event::process(0);
    const std::vector<CameraComponent*> sorted{c2.ptr(), c1.ptr(), c3.ptr()};
    EXPECT_EQ(host::getCameraManager()->getCameras(), sorted) << "ascending depth, equal depths in add order";
    // Larger z is drawn first, and the tie between A and C keeps hierarchy order.
    const Journal abc{"draw A", "draw C", "draw B"};
    // Three cameras on the same layer each draw the whole list, giving nine draws.
    EXPECT_EQ(frame(), (Journal{"draw A", "draw C", "draw B", "draw A", "draw C", "draw B", "draw A", "draw C",
                                "draw B"}));

    // There is no process call before the check, so the setter itself must move c1 from second to
    // first.
    c1->depth().set(-2);
    EXPECT_EQ(host::getCameraManager()->getCameras(), (std::vector<CameraComponent*>{c1.ptr(), c2.ptr(), c3.ptr()}))
        << "an attached depth re-sorts at once";

    // Only the z of the entity's own local transform counts.
    b->setTransform(math::Transform(0, 0, 9, math::Transform::MODE_3D));
    // Leaves c1 as the one active camera, so the journal holds a single pass that can be compared
    // with abc.
    c2->enabled().set(false);
    c3->enabled().set(false);
    EXPECT_EQ(frame(), abc) << "z is read at the rebuild, not every frame";
    c1->layers().set({Identifier("default")});
    // Makes the camera rebuild before the next frame. B's new z of 9 is read then and puts it
    // ahead of A and C at 5.
    c1->hierarchyChanged();
    EXPECT_EQ(frame(), (Journal{"draw B", "draw A", "draw C"}));
}

TEST_F(GraphicsTest, ApplySetsTargetViewAndProjection)
{
    Ptr<Entity> e = entityAt("Cam");
    e->setTransform(math::Transform(10, 20));
    Ptr<CameraComponent> camera = cameraOn(e.ptr(), 0);
    lang::event::process(0);

    // A null projectionCall means that no projection call is expected for that type.
    struct Row
    {
        CameraComponent::ProjectionType type;
        const char* projectionCall;
    };
    // The perspective numbers are the camera's defaults, as the test sets none of them. The last
    // row is a value outside the three types above it and must leave the projection alone.
    const Row rows[] = {
        {CameraComponent::PROJECTION_PERSPECTIVE, "setPerspectiveProjection 60 0.5 100 1.33"},
        {CameraComponent::PROJECTION_ORTHOGRAPHIC, "setOrthographicProjection"},
        {CameraComponent::PROJECTION_USER, "setProjection"},
        {static_cast<CameraComponent::ProjectionType>(7), nullptr},
    };
    math::float4x4 user(1.f);
    // The 3 at (0, 0) marks the matrix, so the user row can tell that this one reached the
    // context.
    user(0, 0) = 3;
    camera->projtm().set(user);
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        camera->projectionType().set(row.type);
        context.calls.clear();
        // Puts a known 2 at (0, 0) before each frame. Without the reset, the last row would see
        // the matrix left by the user row.
        context.projection = math::float4x4(2.f);
        frame();
        // The whole vector is compared, so the order counts as well: target, then view, then
        // projection.
        Journal want{"setRenderTarget null", "setViewTransform"};
        if (row.projectionCall)
            want.push_back(row.projectionCall);
        EXPECT_EQ(context.calls, want);
        // The view is the inverse of the camera's world transform.
        EXPECT_FLOAT_EQ(context.view(0, 3), -10.f);
        // The camera stands at (10, 20), so the view moves the world by (-10, -20).
        EXPECT_FLOAT_EQ(context.view(1, 3), -20.f);
        if (row.type == CameraComponent::PROJECTION_USER) {
            EXPECT_FLOAT_EQ(context.projection(0, 0), 3.f);
        }
        if (!row.projectionCall) {
            EXPECT_FLOAT_EQ(context.projection(0, 0), 2.f) << "left as it was";
        }
    }

    camera->enabled().set(false);
    context.calls.clear();
    // Gives the camera something on its layer, so the empty journal comes from its being disabled
    // and not from an empty scene.
    renderableOn(e.ptr(), "r");
    lang::event::process(0);
    EXPECT_EQ(frame(), Journal{});
    EXPECT_TRUE(context.calls.empty()) << "a disabled camera sets nothing";
}

// A depth that is not a number sorts as 0, so the others stay in ascending order.
TEST_F(GraphicsTest, ANotANumberDepthSortsAsZero)
{
    // A NaN compares false with everything, itself included, so sorting by the raw values would
    // have no consistent order.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float depths[] = {inf, -1, nan, 1, -inf, -1, nan, 0};
    std::vector<Ptr<Entity>> entities;
    std::vector<Ptr<CameraComponent>> cameras;
    for (float depth : depths) {
        entities.push_back(entityAt("E"));
        cameras.push_back(cameraOn(entities.back().ptr(), depth));
    }
    lang::event::process(0);
    std::vector<CameraComponent*> sorted;
    // Indices into depths: -inf is 4, the two -1 are 1 and 5, the NaNs at 2 and 6 tie with the 0
    // at 7, then 1 is at 3 and inf at 0.
    for (int i : {4, 1, 5, 2, 6, 7, 3, 0})
        sorted.push_back(cameras[size_t(i)].ptr());
    EXPECT_EQ(host::getCameraManager()->getCameras(), sorted) << "equal depths in add order";
}

// The camera's error reaches the caller, and the entity's other components attach.
TEST_F(GraphicsTest, ACameraThatThrowsAtAttachLeavesTheOthersAttaching)
{
    // A working camera is attached first, because the one under test has no layers and could not
    // show whether r is drawn.
    Ptr<Entity> seer = entityAt("Seer");
    cameraOn(seer.ptr(), 0);
    lang::event::process(0);
    // The entity is filled before it joins the root, so both components attach during one process
    // call. The camera is added first and therefore fails before r has its turn.
    Ptr<Entity> e(new Entity("Cam"));
    Ptr<CameraComponent> camera(new CameraComponent());
    e->addComponent(camera.ptr());
    Ptr<TestRenderable> r = renderableOn(e.ptr(), "r");
    root->addChild(e.ptr());
    try {
        lang::event::process(0);
        FAIL() << "no exception";
    } catch (const lang::Exception& ex) {
        EXPECT_STREQ(ex.what(), "Camera layers not set");
    }
    // The exception has already left process by now, so r was attached in spite of it.
    EXPECT_TRUE(r->attached());
    // One draw, not two: the failed camera adds none.
    EXPECT_EQ(frame(), Journal{"draw r"}) << "drawn by the camera that has layers";
}

TEST_F(GraphicsTest, CameraWithoutLayersThrowsAtAttach)
{
    Ptr<Entity> e = entityAt("Cam");
    // The entity is live before the camera is added, so here the attach is triggered by the
    // component joining and not by the entity joining the root.
    lang::event::process(0);
    Ptr<CameraComponent> camera(new CameraComponent());
    e->addComponent(camera.ptr());
    try {
        lang::event::process(0);
        FAIL() << "no exception";
    } catch (const lang::Exception& ex) {
        EXPECT_STREQ(ex.what(), "Camera layers not set");
    }
    // The camera joins the manager before its layers are checked, and the exception does not take
    // it out again.
    EXPECT_EQ(host::getCameraManager()->getCameras(), std::vector<CameraComponent*>{camera.ptr()})
        << "already listed";
    context.calls.clear();
    EXPECT_EQ(frame(), Journal{});
    // The listed camera still takes part in the frame. It sets up the context but accepts no
    // renderable, so the journal stays empty.
    EXPECT_EQ(context.calls.size(), 3u) << "target, view and projection are still set";
}

TEST_F(GraphicsTest, Descriptions)
{
    struct Row
    {
        CameraComponent::ProjectionType type;
        std::vector<std::string> keys;
    };
    // The described keys depend on the projection type: the perspective fields and projtm appear
    // only with their own type. The expected names are in alphabetical order, as the JSON object
    // yields them.
    const Row rows[] = {
        {CameraComponent::PROJECTION_ORTHOGRAPHIC, {"depth", "layers", "projectiontype"}},
        {CameraComponent::PROJECTION_PERSPECTIVE, {"aspect", "back", "depth", "fov", "front", "layers", "projectiontype"}},
        {CameraComponent::PROJECTION_USER, {"depth", "layers", "projectiontype", "projtm"}},
    };
    Ptr<CameraComponent> camera(new CameraComponent());
    for (const Row& row : rows) {
        // The same camera serves all rows, so a key left over from the previous type would show
        // up, such as fov after the switch to the user projection.
        camera->projectionType().set(row.type);
        const util::JSON d = camera->getDescription();
        std::vector<std::string> keys;
        for (const auto& [key, value] : d.getObject())
            keys.push_back(key);
        EXPECT_EQ(keys, row.keys);
    }
    // The loop ended on PROJECTION_USER, which is why projtm can be read from this description.
    const util::JSON d = camera->getDescription();
    EXPECT_EQ(d.get("projectiontype").toString(false),
              R"({"datatype":"Int","prettyname":"Projection Type","type":"Enum"})");
    EXPECT_EQ(d.get("projtm").toString(false), R"({"datatype":"FloatMatrix","prettyname":"Projtm","type":"Float4x4"})");

    Ptr<TestRenderable> r(new TestRenderable(nullptr, "r"));
    EXPECT_EQ(r->getDescription().toString(false),
              R"({"layer":{"datatype":"String","prettyname":"Layer","type":"Layer"},)"
              R"("shader":{"datatype":"String","prettyname":"Shader","type":"Shader"}})");
}

TEST_F(GraphicsTest, CameraPropertiesRoundTripThroughSceneJSON)
{
    Ptr<Entity> e = entityAt("Cam");
    // Values that differ from the plain setup, depth 3 and two layers, so the copy cannot match by
    // holding what cameraOn sets by default.
    Ptr<CameraComponent> camera = cameraOn(e.ptr(), 3, {Identifier("default"), Identifier("hud")});
    camera->projectionType().set(CameraComponent::PROJECTION_USER);
    lang::event::process(0);
    const util::JSON json = e->serialize(0);
    // The camera is the entity's single component, so its data is in entry 0.
    const util::JSON& data = json.get("comps").get(0u).get("data");
    EXPECT_EQ(data.get("layers").toString(false), R"(["default","hud"])");
    // The enum is written as its number, here 2 for PROJECTION_USER, so renumbering the enum would
    // change what stored scenes mean.
    EXPECT_EQ(data.getInt("projectionType"), 2);

    Ptr<Entity> copy(new Entity());
    // The copy is never put under the root and no event is processed: the component and its values
    // must be readable straight after deserialize.
    copy->deserialize(json);
    auto* read = copy->getComponent<CameraComponent>();
    // Stops the test here on a null, since read is dereferenced below.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->layers().get(), (std::vector<Identifier>{Identifier("default"), Identifier("hud")}));
    EXPECT_EQ(read->projectionType().get(), CameraComponent::PROJECTION_USER);
    EXPECT_FLOAT_EQ(read->depth().get(), 3.f);
}

TEST_F(GraphicsTest, ShaderNameResolvesThroughTheContext)
{
    Ptr<Entity> e = entityAt("E");
    Ptr<TestRenderable> r = renderableOn(e.ptr(), "r");
    // The renderable has not been attached yet, as its events are still queued, so there is no
    // context to ask and the name waits.
    r->shader().set("sprite");
    EXPECT_TRUE(context.calls.empty()) << "detached: only stored";
    lang::event::process(0);
    // The request is the context's shader path from the fixture, a slash and the stored name.
    EXPECT_EQ(context.calls, Journal{"createShader shaders/gles2/sprite"}) << "resolved at attach";
    EXPECT_EQ(r->getShader(), context.shaders["shaders/gles2/sprite"].ptr());
    r->shader().set("");
    EXPECT_EQ(r->getShader(), nullptr);
}

// A camera destroyed while listed leaves the manager; a listed renderable is held
// until it leaves the system; others are not taken.
TEST_F(GraphicsTest, DestroyedWhileListedLeavesTheLists)
{
    // Joined as an attach does before it throws, then dropped without a detach.
    Ptr<Entity> f = entityAt("F");
    lang::event::process(0);
    // A plain pointer that owns nothing. It lets the test reach r2 after the block has released
    // its own handle.
    game::RenderableComponent* held = nullptr;
    {
        Ptr<CameraComponent> bad(new CameraComponent());
        Ptr<TestRenderable> r2(new TestRenderable(&journal, "r2"));
        r2->initialize(f.ptr());
        bad->initialize(f.ptr());
        // Calling attachSystems directly registers the camera without the layer check of a full
        // attach, so nothing is thrown although it has no layers.
        bad->attachSystems();
        r2->attachSystems();
        EXPECT_EQ(host::getCameraManager()->getCameras().size(), 1u);
        EXPECT_EQ(graphics->getRenderables()->getRenderables().size(), 1u);
        held = r2.ptr();
    }
    // The manager did not keep the camera alive: it was destroyed at the end of the block and took
    // itself off the list.
    EXPECT_TRUE(host::getCameraManager()->getCameras().empty());
    ASSERT_EQ(graphics->getRenderables()->getRenderables().size(), 1u);
    // The system's array holds a reference, so r2 still exists and held can be used.
    EXPECT_EQ(graphics->getRenderables()->getRenderables()[0].renderable, held);
    // Gives up the array's reference to r2, so held must not be used after this call.
    held->detachSystems();
    EXPECT_TRUE(graphics->getRenderables()->getRenderables().empty());

    Ptr<game::TagComponent> tag(new game::TagComponent("x"));
    tag->initialize(f.ptr());
    // Called directly with a component of neither kind: both add and remove must accept it and
    // leave the lists as they are.
    graphics->add(tag.ptr());
    graphics->remove(tag.ptr());
    EXPECT_TRUE(graphics->getRenderables()->getRenderables().empty()) << "neither camera nor renderable";
    EXPECT_EQ(frame(), Journal{});
}

} // namespace
