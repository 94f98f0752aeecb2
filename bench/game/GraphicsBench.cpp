// The scene frame of the component application against a recording context:
// renderables drawn through two cameras, and a camera's list rebuilt.

#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/PropertyTypes.h"
#include "game/RenderableComponent.h"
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
    explicit Scene(int n)
    {
        lang::event::clearEvents();
        context = new testgr::RecordingContext();
        context->recording = false;
        app = std::make_unique<game::App>(&os, context.ptr());
        graphics = new game::GraphicsSystemComponent();
        host::addSystem("game::GraphicsSystemComponent", graphics.ptr());
        root = new Entity("root");
        host::detail::setRootEntity(root.ptr());
        for (int c = 0; c < 2; ++c) {
            Ptr<Entity> e(new Entity("camera"));
            Ptr<game::CameraComponent> camera(new game::CameraComponent());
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
            e->setTransform(math::Transform(0.f, 0.f, static_cast<float>(i % 7), math::Transform::MODE_3D));
            e->addComponent(Ptr<game::Component>(new CountingRenderable()).ptr());
            state->addChild(e.ptr());
        }
        lang::event::process(0);
        host::pushGameState(state.ptr());
    }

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
    scene.app->update(0.016f, scene.context.ptr(), framework::App::UPDATE_ALL);
    const long before = newCount();
    for (auto _ : state)
        scene.app->update(0.016f, scene.context.ptr(), framework::App::UPDATE_ALL);
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["draws/iter"] =
        benchmark::Counter(static_cast<double>(CountingRenderable::draws), benchmark::Counter::kAvgIterations);
    CountingRenderable::draws = 0;
}
BENCHMARK(BM_SceneFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CameraRebuild(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    game::CameraComponent* camera = scene.cameras.front().ptr();
    camera->refreshRenderables();
    const long before = newCount();
    for (auto _ : state)
        camera->refreshRenderables();
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CameraRebuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
