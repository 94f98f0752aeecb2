// 2,000 sprites a frame drawn by name: from Lua through res.drawSprite and from C++
// through Resources::drawSprite, beside direct Sprite::draw calls and a raw Lua C
// closure that draws the same sprite. A short name and one longer than the
// small-string buffer; time per frame and heap allocations per steady frame (goal: none).
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <GLES2/gl2.h>

#include <string>

namespace {

constexpr int kSprites = 2000;
const char* const kLongName = "box_with_a_name_longer_than_any_small_string_buffer";

struct Scene
{
    lang::Ptr<gr::Context> context;
    lang::Ptr<lua::LuaState> lua;
    lang::Ptr<game::LuaResources> res;
    game::Sprite* box = nullptr;

    Scene()
    {
        context = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        lua = new lua::LuaState();
        res = new game::LuaResources(lua.ptr(), context.ptr());
        game::Resources& r = res->getResources();
        game::SpriteSheet* sheet = r.createSpriteSheet("res/all.dat", false, true);
        box = sheet->getSprite("box");
        // The same rectangle under a long name, registered with the rest.
        sheet->createSprite(kLongName, box->getPositionInSheetX(), box->getPositionInSheetY(), box->getWidth(),
                            box->getHeight(), box->getPivotX(), box->getPivotY());
        r.addSpriteSheet("all", sheet);
    }

    ~Scene()
    {
        res = nullptr;
        lua = nullptr;
    }

    void present()
    {
        context->present();
        glFinish();
    }
};

const char* nameOf(benchmark::State& state)
{
    return state.range(0) ? kLongName : "box";
}

template <class Frame>
void run(benchmark::State& state, Scene& scene, Frame frame)
{
    frame();
    scene.present();
    long allocations = 0, news = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        const long newsBefore = newCount();
        frame();
        allocations += allocationCount() - before;
        news += newCount() - newsBefore;
        scene.present();
    }
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["news/frame"] = double(news) / frames;
}

// A script function that draws the frame, called with one protected call a frame.
void runScript(benchmark::State& state, Scene& scene, const std::string& body)
{
    const std::string code = "function frame() for i = 0, 1999 do " + body + " end end";
    scene.lua->compile(code.data(), static_cast<int>(code.size()), "bench", nullptr);
    lua_State* L = scene.lua->getLuaState();
    run(state, scene, [&] {
        lua_getglobal(L, "frame");
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    });
}

void BM_LuaResDrawSprite(benchmark::State& state)
{
    Scene scene;
    runScript(state, scene, std::string("res.drawSprite('") + nameOf(state) + "', i % 50 * 5, (i - i % 50) / 50 * 6)");
}
BENCHMARK(BM_LuaResDrawSprite)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMicrosecond);

void BM_ResourcesDrawSprite(benchmark::State& state)
{
    Scene scene;
    const std::string name = nameOf(state);
    const game::Resources& r = scene.res->getResources();
    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    run(state, scene, [&] {
        for (int i = 0; i < kSprites; ++i)
            r.drawSprite(name, float(i % 50 * 5), float(i / 50 * 6), anchor);
    });
}
BENCHMARK(BM_ResourcesDrawSprite)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMicrosecond);

void BM_DirectSpriteDraw(benchmark::State& state)
{
    Scene scene;
    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    gr::Context* c = scene.context.ptr();
    run(state, scene, [&] {
        for (int i = 0; i < kSprites; ++i)
            scene.box->draw(c, float(i % 50 * 5), float(i / 50 * 6), anchor);
    });
}
BENCHMARK(BM_DirectSpriteDraw)->Unit(benchmark::kMicrosecond);

// The least a script call can cost: a C closure holding the sprite and the context.
int drawBox(lua_State* L)
{
    const auto* sprite = static_cast<const game::Sprite*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* context = static_cast<gr::Context*>(lua_touserdata(L, lua_upvalueindex(2)));
    sprite->draw(context, float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)),
                 game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
    return 0;
}

void BM_RawLuaClosure(benchmark::State& state)
{
    Scene scene;
    lua_State* L = scene.lua->getLuaState();
    lua_pushlightuserdata(L, scene.box);
    lua_pushlightuserdata(L, scene.context.ptr());
    lua_pushcclosure(L, drawBox, 2);
    lua_setglobal(L, "drawBox");
    runScript(state, scene, "drawBox(i % 50 * 5, (i - i % 50) / 50 * 6)");
}
BENCHMARK(BM_RawLuaClosure)->Unit(benchmark::kMicrosecond);

} // namespace
