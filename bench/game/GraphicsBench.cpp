// The scene frame of the component application against a recording context:
// renderables drawn through two cameras, a camera's list rebuilt, the input phase and
// sprite components.

#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/PropertyTypes.h"
#include "game/RenderableComponent.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/Sprite.h"
#include "game/SpriteComponent.h"
#include "game/SpriteSheet.h"
#include "game/host.h"
#include "lang/event.h"
#include "support/gr/RecordingContext.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;

// Stands in for a real renderable so that a frame's cost is the engine's own work: drawing only
// bumps a counter. The counter is static, so the instances of one scene add to the same total, and
// a benchmark that reports it has to put it back to zero.
class CountingRenderable : public game::RenderableComponent
{
public:
    CountingRenderable() { registerToSystem("game::GraphicsSystemComponent"); }
    void render(gr::Context*) override { ++draws; }
    void getOBB2D(math::OBB2D*, bool*) override {}
    static inline long draws = 0;
};

// A live root with the graphics system, two cameras and n renderables on entities of
// varied z under a game state.
struct Scene
{
    // The order matters. Left-over events are dropped first, then the app, the graphics system and
    // the root exist before entities are hung on them. The events queued by building the tree are
    // processed before the state is pushed, so the frame loop starts on a settled scene.
    explicit Scene(int n)
    {
        lang::event::clearEvents();
        context = new testgr::RecordingContext();
        // Set before anything draws, so it holds for the whole life of the scene.
        context->recording = false;
        app = std::make_unique<game::App>(&os, context.ptr());
        graphics = new game::GraphicsSystemComponent();
        host::addSystem("game::GraphicsSystemComponent", graphics.ptr());
        root = new Entity("root");
        host::detail::setRootEntity(root.ptr());
        for (int c = 0; c < 2; ++c) {
            Ptr<Entity> e(new Entity("camera"));
            Ptr<game::CameraComponent> camera(new game::CameraComponent());
            // Both cameras name the same layer and differ only in depth, 0 and 1.
            // BM_SpriteComponents relies on this: its direct path draws each sprite twice to match
            // them.
            camera->layers().set({lang::Identifier("default")});
            camera->depth().set(static_cast<float>(c));
            e->addComponent(camera.ptr());
            root->addChild(e.ptr());
            cameras.push_back(camera);
        }
        state = new Entity("state");
        root->addChild(state.ptr());
        for (int i = 0; i < n; ++i) {
            Ptr<Entity> e(new Entity("e"));
            // Depths repeat from 0 to 6, so entity 8 gets z = 1 and shares it with entities 1 and
            // 15. The renderables therefore arrive out of depth order and with many ties.
            e->setTransform(math::Transform(0.f, 0.f, static_cast<float>(i % 7), math::Transform::MODE_3D));
            // The temporary Ptr lasts until the end of this statement; from then on the entity
            // keeps the component alive.
            e->addComponent(Ptr<game::Component>(new CountingRenderable()).ptr());
            state->addChild(e.ptr());
        }
        lang::event::process(0);
        host::pushGameState(state.ptr());
    }

    // Handles into the tree go first, then the app, then the graphics system and last the context.
    // Left to the members' reverse declaration order, the graphics system's handle would be
    // dropped before the app. The OS interface is the first member and so outlives the app, which
    // was given its address.
    ~Scene()
    {
        cameras.clear();
        state = nullptr;
        root = nullptr;
        app.reset();
        graphics = nullptr;
        context = nullptr;
    }

    framework::AndroidOSInterface os;
    Ptr<testgr::RecordingContext> context;
    std::unique_ptr<game::App> app;
    Ptr<game::GraphicsSystemComponent> graphics;
    Ptr<Entity> root, state;
    std::vector<Ptr<game::CameraComponent>> cameras;
};

void BM_SceneFrame(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    // One untimed update before the baseline keeps first-frame work, such as containers growing,
    // out of the allocation count.
    scene.app->update(0.016f, scene.context.ptr(), framework::App::UPDATE_ALL);
    const long before = newCount();
    for (auto _ : state)
        scene.app->update(0.016f, scene.context.ptr(), framework::App::UPDATE_ALL);
    // The kAvgIterations flag divides the total by the number of iterations, so a steady frame
    // without operator new reports 0.
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["draws/iter"] =
        benchmark::Counter(static_cast<double>(CountingRenderable::draws), benchmark::Counter::kAvgIterations);
    // The library may run this function several times while it looks for an iteration count, and
    // the static would otherwise carry draws from one run into the next.
    CountingRenderable::draws = 0;
}
BENCHMARK(BM_SceneFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CameraRebuild(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    // A plain pointer is enough here, as the scene holds the camera until the function returns.
    game::CameraComponent* camera = scene.cameras.front().ptr();
    // The first rebuild is left out of the count, so that the loop measures refilling a list that
    // has been filled once already.
    camera->refreshRenderables();
    const long before = newCount();
    for (auto _ : state)
        camera->refreshRenderables();
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CameraRebuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// 200 input components on sprite entities (their visual box is the bounds) and five
// touches moving every frame: the platform events and the input phase.
void BM_InputPhase(benchmark::State& state)
{
    // No counting renderables, but the cameras, the root and the state entity are still there to
    // hang the sprites on.
    Scene scene(0);
    Ptr<gr::Image> image(new testgr::RecordingImage());
    Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image.ptr()));
    // The pivot (8, 8) is the middle of the 16x16 rectangle. The sprite is held as a plain
    // pointer, with its sheet kept in scope for the whole run.
    game::Sprite* sprite = sheet->createSprite("s", 0, 0, 16, 16, 8, 8);
    Ptr<game::InputSystemComponent> input(new game::InputSystemComponent());
    host::addSystem("game::InputSystemComponent", input.ptr());
    std::vector<Ptr<game::SpriteComponent>> sprites;
    for (int i = 0; i < 200; ++i) {
        Ptr<Entity> e(new Entity("e"));
        // A grid of 20 columns and 10 rows, 16 units apart: entity 45 lands in column 5, row 2, at
        // (80, 32). Integer division gives the row.
        e->setTransform(math::Transform(static_cast<float>(i % 20) * 16.f, static_cast<float>(i / 20) * 16.f));
        Ptr<game::SpriteComponent> s(new game::SpriteComponent());
        e->addComponent(s.ptr());
        e->addComponent(Ptr<game::Component>(new game::InputComponent()).ptr());
        scene.state->addChild(e.ptr());
        sprites.push_back(s);
    }
    lang::event::process(0);
    // No scope here: the name's hook would resolve to nothing, so it is taken off.
    for (auto& s : sprites) {
        s->sprite().detach();
        s->setSprite(sprite);
    }
    // Each touch id has to begin before it can move. Touch 3, for example, begins at (90, 60).
    for (int t = 0; t < 5; ++t)
        lang::event::call(framework::App::EVENT_TOUCH_BEGAN, framework::TouchEvent(t, t * 30, t * 20));
    int frame = 0;
    // The frame number keeps growing across warm-up and timed steps, so each touch moves by one
    // unit both ways per step. The remainders wrap it into a 320 by 160 area, the extent of the
    // sprite grid: touch 4 at frame 200 is at (0, 120).
    auto step = [&] {
        ++frame;
        for (int t = 0; t < 5; ++t)
            lang::event::call(framework::App::EVENT_TOUCH_MOVED,
                              framework::TouchEvent(t, (t * 30 + frame) % 320, (t * 20 + frame) % 160));
        // The input phase is sent straight to the system rather than through the app's update, so
        // no rendering is timed.
        input->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.016f);
    };
    step();
    step();
    const long before = newCount();
    for (auto _ : state)
        step();
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InputPhase)->Unit(benchmark::kMicrosecond);

// 1,000 sprite components drawn through the scene's two cameras, against the same 2,000
// draws made directly.
void BM_SpriteComponents(benchmark::State& state)
{
    // Argument 0 goes through the graphics system and its cameras, argument 1 calls the sprite
    // itself; the label set at the end tells them apart in the results.
    const bool direct = state.range(0) != 0;
    Scene scene(0);
    Ptr<gr::Image> image(new testgr::RecordingImage());
    Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image.ptr()));
    game::Sprite* sprite = sheet->createSprite("s", 0, 0, 16, 16, 8, 8);
    std::vector<Ptr<game::SpriteComponent>> sprites;
    // Kept beside the components, index for index, because the direct path needs each entity's
    // world transform.
    std::vector<Ptr<Entity>> entities;
    for (int i = 0; i < 1000; ++i) {
        Ptr<Entity> e(new Entity("e"));
        // 40 columns and 25 rows, 8 units apart: entity 85 is at (40, 16). The sprites are 16
        // wide, so neighbours overlap.
        e->setTransform(math::Transform(static_cast<float>(i % 40) * 8.f, static_cast<float>(i / 40) * 8.f));
        Ptr<game::SpriteComponent> s(new game::SpriteComponent());
        e->addComponent(s.ptr());
        scene.state->addChild(e.ptr());
        sprites.push_back(s);
        entities.push_back(e);
    }
    lang::event::process(0);
    // No scope here: the name's hook would resolve to nothing, so it is taken off.
    for (auto& s : sprites) {
        s->sprite().detach();
        s->setSprite(sprite);
    }
    gr::Context* context = scene.context.ptr();
    // Both branches are meant to issue the same 1,000 x 2 draws, so their difference is what the
    // entity, component and camera layers cost.
    auto render = [&] {
        if (direct) {
            // Twice, as the scene's two cameras draw every sprite.
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < sprites.size(); ++i)
                    sprite->draw(context, entities[i]->getWorldTransform(), sprites[i]->getCorners(), nullptr,
                                 nullptr);
        } else {
            scene.graphics->call<void(gr::Context*)>(game::SystemComponent::UPDATE_RENDER, context);
        }
    };
    // An untimed pass before the baseline, so that first-use work is not counted.
    render();
    const long before = newCount();
    for (auto _ : state)
        render();
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(direct ? "Sprite::draw directly" : "through the cameras");
}
BENCHMARK(BM_SpriteComponents)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
