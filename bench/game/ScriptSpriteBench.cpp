// Sprites by name from a script as a game draws them: 2,000 res.drawSprite calls a
// frame, 64 named 32x32 sprites of one 256x256 sheet at fixed pseudo-random positions.
// Beside it a peer of the same shape: the same Lua 5.1 loop calling a minimal C
// function that writes the quad into a vertex array, drawn with one glDrawArrays from
// a buffer object. "Submit" times the script call alone (the flush is paused), "Frame"
// the script call, the flush and glFinish; SideBySide runs engine and peer frames in
// turn and gives both ratios. The Stage benchmarks peel the engine's path layer by
// layer over the same 2,000 draws: an empty C function called by the same loop (the
// script's own cost), res.drawSprite of names not registered (call, arguments and
// resolution without drawing), Resources::drawSprite from C++, Sprite::draw from C++,
// and the batcher's sprite entry fed precomputed clip-space quads. Counters: ns per sprite,
// draw calls, heap allocations (the submission's and the whole frame's, the driver's
// included) and page faults of the frame thread per steady frame.
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/RenderBatcher.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <GLES2/gl2.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kDraws = 2000;
constexpr int kNames = 64;
constexpr int kCell = 32;
constexpr int kSheet = 256;

// The fixed draw list: which sprite, where (pivot position, screen pixels).
struct Draws
{
    std::vector<int> sprite;
    std::vector<float> x, y;

    Draws()
    {
        uint32_t seed = 12345u;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        for (int i = 0; i < kDraws; ++i) {
            sprite.push_back(int(next(kNames)));
            x.push_back(float(kCell / 2 + next(uint32_t(testgl::width() - kCell))));
            y.push_back(float(kCell / 2 + next(uint32_t(testgl::height() - kCell))));
        }
    }

    // ks, xs, ys[1..2000]: the list as a script loops over it, ks 1-based.
    void setGlobals(lua_State* L) const
    {
        auto setArray = [L](const char* global, auto value) {
            lua_createtable(L, kDraws, 0);
            for (int i = 0; i < kDraws; ++i) {
                lua_pushnumber(L, value(size_t(i)));
                lua_rawseti(L, -2, i + 1);
            }
            lua_setglobal(L, global);
        };
        setArray("ks", [this](size_t i) { return double(sprite[i] + 1); });
        setArray("xs", [this](size_t i) { return double(x[i]); });
        setArray("ys", [this](size_t i) { return double(y[i]); });
    }
};

std::string spriteName(int i)
{
    return "sprite_" + std::to_string(i / 10) + std::to_string(i % 10);
}

std::vector<uint8_t> sheetPixels()
{
    std::vector<uint8_t> pixels(size_t(kSheet) * kSheet * 4);
    for (int y = 0; y < kSheet; ++y)
        for (int x = 0; x < kSheet; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSheet + size_t(x)) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t((x + y) % 64 < 48 ? 255 : 128);
        }
    return pixels;
}

struct Scene
{
    Draws draws;
    lang::Ptr<gr::Context> context;
    lang::Ptr<lua::LuaState> lua;
    lang::Ptr<game::LuaResources> res;
    lang::Ptr<gr::Image> image;
    std::vector<game::Sprite*> sprites;
    std::vector<std::string> names;

    Scene()
    {
        gr::gles2::GL_State::reset();
        context = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        lua = new lua::LuaState();
        res = new game::LuaResources(lua.ptr(), context.ptr());
        image = context->createImage(kSheet, kSheet, 0, img::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
        const std::vector<uint8_t> pixels = sheetPixels();
        image->blt(0, 0, pixels.data(), kSheet * 4, 0, kSheet, kSheet, image->format());
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
        for (int i = 0; i < kNames; ++i) {
            names.push_back(spriteName(i));
            sprites.push_back(sheet->createSprite(names.back(), i % 8 * kCell, i / 8 * kCell, kCell, kCell,
                                                  kCell / 2, kCell / 2));
        }
        res->getResources().addSpriteSheet("sheet", sheet.ptr());
        setGlobals();
    }

    ~Scene()
    {
        res = nullptr;
        lua = nullptr;
    }

    // names[1..64], and ks, xs, ys[1..2000]: the draw list as the script sees it.
    void setGlobals()
    {
        lua_State* L = lua->getLuaState();
        lua_createtable(L, kNames, 0);
        for (int i = 0; i < kNames; ++i) {
            lua_pushstring(L, names[size_t(i)].c_str());
            lua_rawseti(L, -2, i + 1);
        }
        lua_setglobal(L, "names");
        draws.setGlobals(L);
    }

    // A global function frame() (or another name) looping over the draw list with
    // call(table, x, y).
    void compileFrame(const std::string& call, const std::string& table, const std::string& function = "frame")
    {
        const std::string code = "local " + table + ", ks, xs, ys = " + table +
                                 ", ks, xs, ys\n"
                                 "function " +
                                 function +
                                 "()\n"
                                 "  for i = 1, 2000 do " +
                                 call + "(" + table +
                                 "[ks[i]], xs[i], ys[i]) end\n"
                                 "end\n";
        lua->compile(code.data(), static_cast<int>(code.size()), "bench", nullptr);
    }

    void present()
    {
        context->present();
        glFinish();
    }
};

// Minor page faults of the calling thread so far.
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void callFrame(benchmark::State& state, lua_State* L, const char* function = "frame")
{
    lua_getglobal(L, function);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

// Runs submit then present each iteration; with submitOnly the present is not timed.
// allocations counts the malloc family too (Lua's and the GL driver's); news only operator new.
template <class Submit, class Present>
void run(benchmark::State& state, gr::Context* context, bool submitOnly, Submit submit, Present present)
{
    submit();
    present();
    submit();
    present();
    if (context)
        context->statistics.reset();
    long submitAllocations = 0, allocations = 0, news = 0;
    const long faults = threadFaults();
    for (auto _ : state) {
        const long before = allocationCount();
        const long newsBefore = newCount();
        submit();
        submitAllocations += allocationCount() - before;
        if (submitOnly)
            state.PauseTiming();
        present();
        if (submitOnly)
            state.ResumeTiming();
        allocations += allocationCount() - before;
        news += newCount() - newsBefore;
    }
    const double frames = double(state.iterations());
    state.counters["ns/sprite"] =
        benchmark::Counter(frames * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (context)
        state.counters["draws/frame"] = double(context->statistics.drawCalls) / frames;
    // The submission's own, then the whole frame's with the driver's flush.
    state.counters["allocs/submit"] = double(submitAllocations) / frames;
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["news/frame"] = double(news) / frames;
    state.counters["faults/frame"] = double(threadFaults() - faults) / frames;
}

void scriptSprites(benchmark::State& state, bool submitOnly)
{
    Scene scene;
    scene.compileFrame("res.drawSprite", "names");
    lua_State* L = scene.lua->getLuaState();
    run(state, scene.context.ptr(), submitOnly, [&] { callFrame(state, L); }, [&] { scene.present(); });
}

void BM_ScriptSpritesSubmit(benchmark::State& state)
{
    scriptSprites(state, true);
}
BENCHMARK(BM_ScriptSpritesSubmit)->Unit(benchmark::kMicrosecond);

void BM_ScriptSpritesFrame(benchmark::State& state)
{
    scriptSprites(state, false);
}
BENCHMARK(BM_ScriptSpritesFrame)->Unit(benchmark::kMicrosecond);

// Stage: the loop calling a C function that reads nothing and draws nothing.
int noop(lua_State*)
{
    return 0;
}

// frame() of the loop calling empty.drawSprite, a C function that does nothing.
void compileEmptyLoop(Scene& scene, const std::string& function = "frame")
{
    lua_State* L = scene.lua->getLuaState();
    lua_newtable(L);
    lua_pushcfunction(L, noop);
    lua_setfield(L, -2, "drawSprite");
    lua_setglobal(L, "empty");
    scene.compileFrame("empty.drawSprite", "names", function);
}

// frame() drawing names that the registry does not hold.
void compileUnknownNames(Scene& scene, const std::string& function = "frame")
{
    lua_State* L = scene.lua->getLuaState();
    lua_createtable(L, kNames, 0);
    for (int i = 0; i < kNames; ++i) {
        lua_pushstring(L, ("unknown_" + scene.names[size_t(i)]).c_str());
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "unknown");
    scene.compileFrame("res.drawSprite", "unknown", function);
}

void BM_StageScriptLoop(benchmark::State& state)
{
    Scene scene;
    compileEmptyLoop(scene);
    lua_State* L = scene.lua->getLuaState();
    run(state, scene.context.ptr(), true, [&] { callFrame(state, L); }, [&] { scene.present(); });
}
BENCHMARK(BM_StageScriptLoop)->Unit(benchmark::kMicrosecond);

// Stage: res.drawSprite with names the registry does not hold: the script, the call,
// the arguments and the name's resolution, and no drawing.
void BM_StageScriptUnknownNames(benchmark::State& state)
{
    Scene scene;
    compileUnknownNames(scene);
    lua_State* L = scene.lua->getLuaState();
    run(state, scene.context.ptr(), true, [&] { callFrame(state, L); }, [&] { scene.present(); });
}
BENCHMARK(BM_StageScriptUnknownNames)->Unit(benchmark::kMicrosecond);

// Stage: by name from C++, no script.
void BM_StageResourcesDrawSprite(benchmark::State& state)
{
    Scene scene;
    const game::Resources& r = scene.res->getResources();
    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    const Draws& d = scene.draws;
    run(state, scene.context.ptr(), true,
        [&] {
            for (int i = 0; i < kDraws; ++i)
                r.drawSprite(scene.names[size_t(d.sprite[size_t(i)])], d.x[size_t(i)], d.y[size_t(i)], anchor);
        },
        [&] { scene.present(); });
}
BENCHMARK(BM_StageResourcesDrawSprite)->Unit(benchmark::kMicrosecond);

// Stage: the sprite itself, no name.
void BM_StageSpriteDraw(benchmark::State& state)
{
    Scene scene;
    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    gr::Context* c = scene.context.ptr();
    const Draws& d = scene.draws;
    run(state, c, true,
        [&] {
            for (int i = 0; i < kDraws; ++i)
                scene.sprites[size_t(d.sprite[size_t(i)])]->draw(c, d.x[size_t(i)], d.y[size_t(i)], anchor);
        },
        [&] { scene.present(); });
}
BENCHMARK(BM_StageSpriteDraw)->Unit(benchmark::kMicrosecond);

// Stage: the batcher's entry for sprites with the clip-space quads they make, worked out beforehand.
void BM_StageBatcher(benchmark::State& state)
{
    Scene scene;
    auto* gl = static_cast<gr::gles2::GL_Context*>(scene.context.ptr());
    gr::Shader* shader = gl->getSpriteAlphaShader();
    const Draws& d = scene.draws;
    // Left, top, right, bottom of each quad.
    std::vector<float> edges;
    const float kx = 2.f / float(testgl::width()), ky = -2.f / float(testgl::height());
    for (int i = 0; i < kDraws; ++i) {
        const float left = (d.x[size_t(i)] - kCell / 2) * kx - 1.f, right = left + kCell * kx;
        const float top = (d.y[size_t(i)] - kCell / 2) * ky + 1.f, bottom = top + kCell * ky;
        edges.insert(edges.end(), {left, top, right, bottom});
    }
    gr::RenderBatcher* batcher = scene.context->getBatcher();
    gr::Image* image = scene.image.ptr();
    const gr::RenderState2D& s = scene.context->getRenderState2D();
    run(state, scene.context.ptr(), true,
        [&] {
            for (int i = 0; i < kDraws; ++i) {
                const float* e = &edges[size_t(i) * 4];
                batcher->renderTexturedQuad(shader, e[0], e[1], e[2], e[3], 0.001f,
                                            scene.sprites[size_t(d.sprite[size_t(i)])]->getTextureCoordinates(),
                                            image, s);
            }
        },
        [&] { scene.present(); });
}
BENCHMARK(BM_StageBatcher)->Unit(benchmark::kMicrosecond);

// The peer: quads as light userdata, a C function that checks and reads its
// arguments, writes six vertices (the batcher's layout) and one draw a frame.
struct PeerQuad
{
    float u0, v0, u1, v1;
    float width, height, pivotX, pivotY;
};

struct PeerVertex
{
    float x, y, z, u, v;
    uint8_t color[4];
};

struct Peer
{
    std::vector<PeerVertex> vertices;
    size_t used = 0;
    float kx = 0.f, ky = 0.f;
    GLuint program = 0, buffer = 0, texture = 0;
    GLint position = -1, uv = -1, color = -1, sampler = -1;
};

int peerDraw(lua_State* L)
{
    Peer* peer = static_cast<Peer*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA)
        luaL_typerror(L, 1, "quad");
    const auto* q = static_cast<const PeerQuad*>(lua_touserdata(L, 1));
    const float x = float(luaL_checknumber(L, 2)) - q->pivotX;
    const float y = float(luaL_checknumber(L, 3)) - q->pivotY;
    if (peer->used + 6 > peer->vertices.size())
        return 0;
    const float l = x * peer->kx - 1.f, r = (x + q->width) * peer->kx - 1.f;
    const float t = y * peer->ky + 1.f, b = (y + q->height) * peer->ky + 1.f;
    PeerVertex* v = peer->vertices.data() + peer->used;
    const PeerVertex c0{l, t, 0.001f, q->u0, q->v0, {255, 255, 255, 255}};
    const PeerVertex c1{r, t, 0.001f, q->u1, q->v0, {255, 255, 255, 255}};
    const PeerVertex c2{l, b, 0.001f, q->u0, q->v1, {255, 255, 255, 255}};
    const PeerVertex c3{r, b, 0.001f, q->u1, q->v1, {255, 255, 255, 255}};
    v[0] = c0;
    v[1] = c1;
    v[2] = c2;
    v[3] = c2;
    v[4] = c1;
    v[5] = c3;
    peer->used += 6;
    return 0;
}

GLuint compile(GLenum type, const char* source)
{
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

void peerSetUp(Peer& peer, const std::vector<uint8_t>& pixels)
{
    peer.vertices.resize(size_t(kDraws) * 6);
    peer.kx = 2.f / float(testgl::width());
    peer.ky = -2.f / float(testgl::height());
    const GLuint vs = compile(GL_VERTEX_SHADER, "attribute vec4 p; attribute vec2 t; attribute vec4 c;\n"
                                                "varying vec2 vt; varying vec4 vc;\n"
                                                "void main() { vt = t; vc = c; gl_Position = p; }");
    const GLuint fs = compile(GL_FRAGMENT_SHADER, "precision mediump float; uniform sampler2D s;\n"
                                                  "varying vec2 vt; varying vec4 vc;\n"
                                                  "void main() { gl_FragColor = texture2D(s, vt) * vc; }");
    peer.program = glCreateProgram();
    glAttachShader(peer.program, vs);
    glAttachShader(peer.program, fs);
    glLinkProgram(peer.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    peer.position = glGetAttribLocation(peer.program, "p");
    peer.uv = glGetAttribLocation(peer.program, "t");
    peer.color = glGetAttribLocation(peer.program, "c");
    peer.sampler = glGetUniformLocation(peer.program, "s");
    glGenTextures(1, &peer.texture);
    glBindTexture(GL_TEXTURE_2D, peer.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSheet, kSheet, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenBuffers(1, &peer.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, peer.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(peer.vertices.size() * sizeof(PeerVertex)), nullptr, GL_STREAM_DRAW);
}

void peerFlush(Peer& peer)
{
    glUseProgram(peer.program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, peer.texture);
    glUniform1i(peer.sampler, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, peer.buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(peer.used * sizeof(PeerVertex)), peer.vertices.data());
    const GLsizei stride = sizeof(PeerVertex);
    glEnableVertexAttribArray(GLuint(peer.position));
    glEnableVertexAttribArray(GLuint(peer.uv));
    glEnableVertexAttribArray(GLuint(peer.color));
    glVertexAttribPointer(GLuint(peer.position), 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(GLuint(peer.uv), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(PeerVertex, u)));
    glVertexAttribPointer(GLuint(peer.color), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(PeerVertex, color)));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(peer.used));
    glDisableVertexAttribArray(GLuint(peer.position));
    glDisableVertexAttribArray(GLuint(peer.uv));
    glDisableVertexAttribArray(GLuint(peer.color));
    peer.used = 0;
}

void peerTearDown(Peer& peer)
{
    glDeleteBuffers(1, &peer.buffer);
    glDeleteTextures(1, &peer.texture);
    glDeleteProgram(peer.program);
    // The engine's state shadow must match GL again for the benchmarks after this one.
    testgl::restoreDefaults();
    gr::gles2::GL_State::reset();
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

// The peer's Lua state, quads and GL objects, with the same draw list.
struct PeerScene
{
    Draws draws;
    lang::Ptr<lua::LuaState> lua;
    Peer peer;
    std::vector<PeerQuad> quads;

    PeerScene()
    {
        lua = new lua::LuaState();
        lua_State* L = lua->getLuaState();
        peerSetUp(peer, sheetPixels());
        for (int i = 0; i < kNames; ++i) {
            const float u0 = float(i % 8 * kCell) / kSheet, v0 = float(i / 8 * kCell) / kSheet;
            quads.push_back({u0, v0, u0 + float(kCell) / kSheet, v0 + float(kCell) / kSheet, float(kCell),
                             float(kCell), float(kCell / 2), float(kCell / 2)});
        }
        lua_createtable(L, kNames, 0);
        for (int i = 0; i < kNames; ++i) {
            lua_pushlightuserdata(L, &quads[size_t(i)]);
            lua_rawseti(L, -2, i + 1);
        }
        lua_setglobal(L, "quads");
        draws.setGlobals(L);
        lua_newtable(L);
        lua_pushlightuserdata(L, &peer);
        lua_pushcclosure(L, peerDraw, 1);
        lua_setfield(L, -2, "draw");
        lua_setglobal(L, "peer");
        const std::string code = "local quads, ks, xs, ys = quads, ks, xs, ys\n"
                                 "function frame()\n"
                                 "  for i = 1, 2000 do peer.draw(quads[ks[i]], xs[i], ys[i]) end\n"
                                 "end\n";
        lua->compile(code.data(), static_cast<int>(code.size()), "peer", nullptr);
    }

    ~PeerScene() { peerTearDown(peer); }

    void present()
    {
        peerFlush(peer);
        glFinish();
    }
};

void peerQuads(benchmark::State& state, bool submitOnly)
{
    PeerScene scene;
    lua_State* L = scene.lua->getLuaState();
    run(state, nullptr, submitOnly, [&] { callFrame(state, L); }, [&] { scene.present(); });
    state.counters["draws/frame"] = 1;
}

void BM_PeerSubmit(benchmark::State& state)
{
    peerQuads(state, true);
}
BENCHMARK(BM_PeerSubmit)->Unit(benchmark::kMicrosecond);

void BM_PeerFrame(benchmark::State& state)
{
    peerQuads(state, false);
}
BENCHMARK(BM_PeerFrame)->Unit(benchmark::kMicrosecond);

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Engine and peer frames in turn, each submission on the thread's CPU clock, so that
// both see the same load of a shared machine: the submission ratio, and the same for
// the whole frame (submission, flush, glFinish). The GL state shadow is put back
// between the two sides; that work is not timed.
void BM_SideBySide(benchmark::State& state)
{
    PeerScene peer;
    Scene engine;
    engine.compileFrame("res.drawSprite", "names");
    lua_State* E = engine.lua->getLuaState();
    lua_State* P = peer.lua->getLuaState();
    auto resetGl = [] {
        testgl::restoreDefaults();
        gr::gles2::GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    };
    double engineSubmit = 0, peerSubmit = 0, engineFrame = 0, peerFrame = 0;
    for (int warm = 0; warm < 2; ++warm) {
        callFrame(state, E);
        engine.present();
        resetGl();
        callFrame(state, P);
        peer.present();
        resetGl();
    }
    for (auto _ : state) {
        double t0 = threadSeconds();
        callFrame(state, E);
        double t1 = threadSeconds();
        engine.present();
        double t2 = threadSeconds();
        engineSubmit += t1 - t0;
        engineFrame += t2 - t0;
        resetGl();
        t0 = threadSeconds();
        callFrame(state, P);
        t1 = threadSeconds();
        peer.present();
        t2 = threadSeconds();
        peerSubmit += t1 - t0;
        peerFrame += t2 - t0;
        resetGl();
    }
    const double sprites = double(state.iterations()) * kDraws;
    state.counters["engine ns/sprite"] = engineSubmit / sprites * 1e9;
    state.counters["peer ns/sprite"] = peerSubmit / sprites * 1e9;
    state.counters["submit ratio"] = engineSubmit / peerSubmit;
    state.counters["frame ratio"] = engineFrame / peerFrame;
    state.counters["engine frame us"] = engineFrame / double(state.iterations()) * 1e6;
    state.counters["peer frame us"] = peerFrame / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond);

// The submissions of BM_SideBySide split in turn, each on the thread's CPU clock: on
// each side the loop calling an empty C function (the script's own cost), then on the
// engine's res.drawSprite of unregistered names (call, arguments and name lookup) and
// on the peer's the empty loop again, so that both submissions find the script's
// tables as warm; then the submission and the flush. Per sprite: each of them, and
// what the engine's and the peer's functions cost beyond their loop.
void BM_SideBySideStages(benchmark::State& state)
{
    PeerScene peer;
    Scene engine;
    engine.compileFrame("res.drawSprite", "names");
    compileEmptyLoop(engine, "frameEmpty");
    compileUnknownNames(engine, "frameUnknown");
    lua_State* E = engine.lua->getLuaState();
    lua_State* P = peer.lua->getLuaState();
    lua_newtable(P);
    lua_pushcfunction(P, noop);
    lua_setfield(P, -2, "draw");
    lua_setglobal(P, "empty");
    const std::string emptyLoop = "local quads, ks, xs, ys = quads, ks, xs, ys\n"
                                  "function frameEmpty()\n"
                                  "  for i = 1, 2000 do empty.draw(quads[ks[i]], xs[i], ys[i]) end\n"
                                  "end\n";
    peer.lua->compile(emptyLoop.data(), static_cast<int>(emptyLoop.size()), "peer", nullptr);
    auto resetGl = [] {
        testgl::restoreDefaults();
        gr::gles2::GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    };
    double loop = 0, peerLoop = 0, unknown = 0, engineSubmit = 0, peerSubmit = 0;
    auto timed = [&](lua_State* L, const char* function) {
        const double t0 = threadSeconds();
        callFrame(state, L, function);
        return threadSeconds() - t0;
    };
    for (int warm = 0; warm < 2; ++warm) {
        timed(E, "frameEmpty");
        timed(E, "frameUnknown");
        callFrame(state, E);
        engine.present();
        resetGl();
        timed(P, "frameEmpty");
        callFrame(state, P);
        peer.present();
        resetGl();
    }
    for (auto _ : state) {
        loop += timed(E, "frameEmpty");
        unknown += timed(E, "frameUnknown");
        engineSubmit += timed(E, "frame");
        engine.present();
        resetGl();
        peerLoop += timed(P, "frameEmpty");
        timed(P, "frameEmpty");
        peerSubmit += timed(P, "frame");
        peer.present();
        resetGl();
    }
    const double perSprite = 1e9 / (double(state.iterations()) * kDraws);
    state.counters["loop ns"] = loop * perSprite;
    state.counters["peer loop ns"] = peerLoop * perSprite;
    state.counters["unknown ns"] = unknown * perSprite;
    state.counters["engine ns"] = engineSubmit * perSprite;
    state.counters["peer ns"] = peerSubmit * perSprite;
    state.counters["engine beyond loop"] = (engineSubmit - loop) * perSprite;
    state.counters["peer beyond loop"] = (peerSubmit - peerLoop) * perSprite;
    state.counters["submit ratio"] = engineSubmit / peerSubmit;
}
BENCHMARK(BM_SideBySideStages)->Unit(benchmark::kMillisecond);

} // namespace
