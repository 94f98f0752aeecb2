// Objects a script made through Gr, used by the engine or by other handles after the
// script dropped its own handle and collected.

#include "GlScript.h"

#include "gr/BaseTexture.h"
#include "gr/Shader.h"
#include "gr/gles2/GL_Primitive.h"
#include "gr/gles2/GL_Texture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace {

using bindtest::Case;

class GrLifetime : public bindtest::GlScript
{
protected:
    void SetUp() override
    {
        GlScript::SetUp();
        // Every live texture is then on the context's list.
        context->enableTextureShadowing(true);
        // The built-in shaders first, so that the scripts' createShader makes copies.
        global("sprite", gl().getSpriteShader());
        gl().getSpriteAlphaShader();
        gl().getPlainShader();
        global("quad", quad, 4);
        global("reds", reds.data(), static_cast<uint32_t>(reds.size()));
    }

    // Live textures that nothing of the engine holds: a script's dropped objects that
    // were not freed. The engine's own shaders keep the last texture drawn with them.
    int strayTextures()
    {
        std::set<const gr::BaseTexture*> held;
        for (gr::Shader* s : {gl().getSpriteShader(), gl().getSpriteAlphaShader(), gl().getPlainShader()})
            held.insert(s->getTexture("BASEMAP"));
        for (const auto& p : gl().dynamicPrimitives())
            if (p->shader())
                held.insert(p->shader()->getTexture("BASEMAP"));
        int stray = 0;
        for (const gr::gles2::GL_Texture* t : gl().registeredTextures())
            stray += held.count(t) ? 0 : 1;
        return stray;
    }

    // The batcher's device space, the upper-left quarter.
    math::float3 quad[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    // 2 x 2 pixels of three bytes.
    std::vector<uint8_t> reds = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
};

// One case per engine object or handle that holds what a script made.
TEST_F(GrLifetime, HoldersKeepWhatTheyUse)
{
    const Case cases[] = {
        // The render target while it is the target.
        {"rt = ctx:createTexture(16, 16, 0, ctx:SurfaceFormat(), Gr.Context_USAGE_RENDERTARGET)"
         " ctx:setRenderTarget(rt) rt = nil collectgarbage('collect') ctx:clear(0xFF000000)"
         " local c = ctx:capture() ctx:setRenderTarget(nil) return c:width() .. 'x' .. c:height()",
         "16x16"},
        // An image's texture, also when the image goes first.
        {"local i = ctx:createImage(8, 4, 0, ctx:SurfaceFormat(), Gr.Context_USAGE_RENDERTARGET)"
         " local t = i:getTexture() i = nil collectgarbage('collect') ctx:setRenderTarget(t) t = nil"
         " collectgarbage('collect') local c = ctx:capture() ctx:setRenderTarget(nil) return c:width() .. c:height()",
         "84"},
        // The pending image of a script's batcher, and the handle read from it.
        {"local b = Gr.RenderBatcher(ctx) local i = ctx:createImage(2, 2, 0, ctx:SurfaceFormat())"
         " b:render(Gr.RenderBatcher_TYPE_TEX, sprite, quad, nil, nil, i) local pending = b:getImage()"
         " i = nil collectgarbage('collect') b:flush() collectgarbage('collect') return pending:width()",
         "2"},
        // A shader made again is a copy held only by its handle and its users.
        {"local s = ctx:createShader('shaders/gles2/2d-sprite')"
         " local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
         " p:setShader(s) p:setShader(nil) collectgarbage('collect') p:setShader(s) return bind_equals(p:shader(), s)",
         "true"},
        // A primitive's shader, read back after the primitive and the shader's handle went.
        {"local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
         " p:setShader(ctx:createShader('shaders/gles2/2d-sprite-alpha')) local s = p:shader() p = nil"
         " collectgarbage('collect') local q = ctx:createPrimitive(Gr.Primitive_PRIM_TRI,"
         " Gr.VertexFormat():addPosition(), 3, 0) q:setShader(s)"
         " return bind_type(s) .. tostring(bind_equals(q:shader(), s))",
         "gr::Shader *true"},
        // A primitive's vertex format: a copy of the layout, and the view of it keeps the primitive.
        {"local f = Gr.VertexFormat():addPosition():addDiffuse() local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI,"
         " f, 3, 0) f = nil collectgarbage('collect') local v = p:vertexFormat() p = nil collectgarbage('collect')"
         " return v:vertexSize() .. ' ' .. v:getDataFormat(Gr.VertexFormat_DT_DIFFUSE)",
         "16 12"},
        // capture into an image hands back a handle of its own.
        {"local i = ctx:createImage(64, 64, 0, ctx:SurfaceFormat()) local c = ctx:capture(i) i = nil"
         " collectgarbage('collect') return c:width() .. tostring(bind_equals(ctx:capture(c), c))",
         "64true"},
        // The used-bone table: valid while its primitive lives, and may be its own source.
        {"local p = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition():addWeights(10, 10), 3,"
         " 0) p:setVertexBoneWeights(0, Math.float4(1, 0, 0, 0), 1) p:packBones() local b = p:usedBoneArray()"
         " p:setUsedBones(b, 1) p = nil collectgarbage('collect') local q = ctx:createPrimitive(Gr.Primitive_PRIM_TRI,"
         " Gr.VertexFormat():addPosition(), 3, 0) q:setUsedBones(b, 1) return q:usedBones()",
         "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), c.expected) << c.script;
        script->collect();
        EXPECT_EQ(strayTextures(), 0) << c.script;
    }
}

// An image pending in the context's batcher reaches the screen at the flush, and then
// its texture stays bound to the shader that drew it, after the script let it go.
TEST_F(GrLifetime, BatchedImagesOutliveTheirHandles)
{
    ASSERT_EQ(run("local i = ctx:createImage(2, 2, 0, ctx:SurfaceFormat()) i:blt(0, 0, reds, 6, 0, 2, 2, i:format())"
                  " ctx:clear(0xFF000000) i:draw(ctx, 8, 8, 0, 0, 2, 2, 16, 16) i = nil collectgarbage('collect')"
                  " ctx:flush() collectgarbage('collect')"),
              "nil");
    EXPECT_EQ(pixel(12, 12), (testgl::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(30, 30), (testgl::Rgba{0, 0, 0, 255}));
    const gr::BaseTexture* bound = gl().getSpriteShader()->getTexture("BASEMAP");
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->width(), 2);
    EXPECT_EQ(bound->references(), 1);
}

// A script's objects may outlive the context that made them: they neither reach it
// while they go nor draw through it, and what the script tries with them is an error.
TEST_F(GrLifetime, ObjectsThatOutliveTheirContextLeaveItAlone)
{
    ASSERT_EQ(run("img = ctx:createImage(2, 2, 0, ctx:SurfaceFormat()) img:blt(0, 0, reds, 6, 0, 2, 2, img:format())"
                  " tex = ctx:createTexture(4, 4, 0, ctx:SurfaceFormat(), 0)"
                  " bat = Gr.RenderBatcher(ctx) bat:render(Gr.RenderBatcher_TYPE_TEX, sprite, quad, nil, nil,"
                  " ctx:createImage(2, 2, 0, ctx:SurfaceFormat()))"
                  " kept = Gr.RenderBatcher(ctx) kept:render(Gr.RenderBatcher_TYPE_TEX, sprite, quad, nil, nil, img)"
                  " prim = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, Gr.VertexFormat():addPosition(), 3, 0)"
                  " shd = ctx:createShader('shaders/gles2/2d-sprite') ctx = nil sprite = nil"),
              "nil");
    ASSERT_EQ(gl().registeredTextures().size(), 3u) << "the two images' textures and the plain one";
    context = nullptr;
    const Case cases[] = {
        {"img:draw(nil, 0, 0, 0, 0, 2, 2, 2, 2)", "The image's context is gone"},
        {"bat:render(Gr.RenderBatcher_TYPE_TEX, shd, quad, nil, nil, img)", "The render batcher's context is gone"},
        {"prim:render()", "The primitive's context is gone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error(c.script), c.expected) << c.script;
    // Nothing reaches the freed context: flushing drops the batch.
    EXPECT_EQ(run("bat:flush() return bat:getImage() == nil"), "true");
    EXPECT_EQ(run("img = nil tex = nil bat = nil prim = nil shd = nil collectgarbage('collect') return 1"), "1");
    // The last batcher goes with the state, its image still pending.
    script.reset();
}

// A seeded sequence of Gr calls over small pools of handles. Errors raised to the
// script (a handle of a kind that cannot do the call, a slot still empty) are expected;
// the engine must not touch freed memory, and nothing dropped may stay alive.
const char* const kSequenceOps = R"(
local P = {tex = {}, img = {}, prim = {}, shd = {}, bat = {}, bone = {}, fmt = {}}
local kinds = {'tex', 'img', 'prim', 'shd', 'bat', 'bone', 'fmt'}
local layouts = {Gr.VertexFormat():addPosition(), Gr.VertexFormat():addPosition():addWeights(10, 10),
                 Gr.VertexFormat():addPosition():addDiffuse():addWeights(10, 10)}
local shaders = {'shaders/gles2/2d-sprite', 'shaders/gles2/2d-sprite-alpha', 'shaders/gles2/2d-vertexcolor'}
local one = Math.float4(1, 0, 0, 0)
local triangle = Math.float4(0, 0, 0, 1)
local hibernated = false
-- name, call, weight: the slow GL work comes less often.
ops = {
  {'texture', function(a, b, n) P.tex[a] = ctx:createTexture(8 * (n + 1), 8, 0, ctx:SurfaceFormat(),
                                           n % 2 == 0 and Gr.Context_USAGE_RENDERTARGET or 0) end, 3},
  {'image', function(a, b, n) if n == 0 then P.img[a] = ctx:createImage(4, 4, 0, ctx:SurfaceFormat())
                              else P.img[a] = ctx:createImage(4 * n, 4, 0, ctx:SurfaceFormat(),
                                     n == 3 and Gr.Context_USAGE_RENDERTARGET or Gr.Context_USAGE_STATIC) end end, 3},
  {'blt', function(a) P.img[a]:blt(0, 0, reds, 6, 0, 2, 2, P.img[a]:format()) end, 2},
  {'primitive', function(a, b, n) P.prim[a] = ctx:createPrimitive(Gr.Primitive_PRIM_TRI, layouts[n % 3 + 1], 3, 0)
                                  end, 3},
  {'shader', function(a, b, n) P.shd[a] = ctx:createShader(shaders[n % 3 + 1]) end, 3},
  {'batcher', function(a) P.bat[a] = Gr.RenderBatcher(ctx) end, 2},
  {'getTexture', function(a, b) P.tex[a] = P.img[b]:getTexture() end, 3},
  {'capture', function(a, b, n) if n < 2 then P.img[a] = ctx:capture() else P.img[a] = ctx:capture(P.img[b]) end
                                end, 2},
  {'getImage', function(a, b, n) if n == 0 then P.img[a] = ctx:getBatcher():getImage()
                                 else P.img[a] = P.bat[b]:getImage() end end, 3},
  {'getShader', function(a, b) P.shd[a] = P.prim[b]:shader() end, 3},
  {'vertexFormat', function(a, b) P.fmt[a] = P.prim[b]:vertexFormat() end, 2},
  {'usedBoneArray', function(a, b) local p = P.prim[b] p:setVertexBoneWeights(0, one, 1) p:packBones()
                                   P.bone[a] = p:usedBoneArray() end, 3},
  {'setRenderTarget', function(a, b, n) if n == 0 then ctx:setRenderTarget(nil)
                                        elseif n == 1 then ctx:setRenderTarget(P.img[a]:getTexture())
                                        else ctx:setRenderTarget(P.tex[a]) end end, 4},
  {'setShader', function(a, b) P.prim[a]:setShader(P.shd[b]) end, 3},
  {'setUsedBones', function(a, b) P.prim[a]:setUsedBones(P.bone[b], 1) end, 4},
  {'renderPrimitive', function(a) local p = P.prim[a] p:lock(Gr.ContextObject_LOCK_WRITE)
                                  p:setVertexPositions(0, triangle, 1) p:unlock() p:render() end, 2},
  {'drawImage', function(a, b, n) P.img[a]:draw(ctx, 4 * n, 4, 8, 8, nil) end, 3},
  {'drawCorners', function(a, b) P.img[a]:draw(ctx, quad, nil, P.shd[b]) end, 3},
  {'batch', function(a, b, n) P.bat[a]:render(Gr.RenderBatcher_TYPE_TEX, P.shd[b] or sprite, quad, nil, nil,
                                              P.img[n % 2 + 1]) end, 3},
  {'batcherFlush', function(a, b, n) if n == 0 then ctx:getBatcher():flush() else P.bat[a]:flush() end end, 3},
  {'batcherReset', function(a, b, n) if n == 0 then ctx:getBatcher():reset() else P.bat[a]:reset() end end, 2},
  {'enableFlushing', function(a, b, n) local bat = n < 2 and ctx:getBatcher() or P.bat[a]
                                       bat:enableFlushing(n % 2 == 1) end, 2},
  {'contextDraw', function(a, b, n) ctx:clear(0xFF000000) ctx:fillRect2D(0xFFFF0000, n, n, 4, 4) ctx:flush() end, 1},
  {'present', function() ctx:present() end, 1},
  {'reset', function(a, b, n) ctx:reset(32 + 16 * n, 64) end, 1},
  {'hibernate', function() ctx:hibernateContext() hibernated = true end, 1},
  {'resume', function() ctx:resumeContext() hibernated = false end, 1},
  {'drop', function(a, b, n) P[kinds[(2 * n + a - 1) % #kinds + 1]][b] = nil end, 4},
  {'collect', function() collectgarbage('collect') end, 2},
  {'step', function() collectgarbage('step', 1) end, 2},
}
function cleanup()
  for _, pool in pairs(P) do for i = 1, 2 do pool[i] = nil end end
  ctx:setRenderTarget(nil)
  ctx:getBatcher():reset()
  ctx:reset(64, 64)
  if hibernated then ctx:resumeContext() hibernated = false end
  collectgarbage('collect')
end
)";

// splitmix64: the same numbers on every machine.
struct Random
{
    uint64_t state;
    uint32_t below(uint32_t n)
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) % n);
    }
};

// What the sanitizer report names: the sequence running when it struck.
uint64_t g_seed = 0;
std::string g_trace;

#ifdef __SANITIZE_ADDRESS__
void reportSequence(const char*)
{
    std::fprintf(stderr, "GrLifetime.RandomSequences: failing seed %llu, calls: %s\n",
                 static_cast<unsigned long long>(g_seed), g_trace.c_str());
}
#endif

TEST_F(GrLifetime, RandomSequences)
{
#ifdef __SANITIZE_ADDRESS__
    __asan_set_error_report_callback(reportSequence);
#endif
    lua_State* L = script->L();
    ASSERT_EQ(run(kSequenceOps), "nil");
    lua_getglobal(L, "ops");
    const int count = static_cast<int>(lua_objlen(L, -1));
    std::vector<int> functions;
    std::vector<std::string> names;
    // Running sums of the weights: a draw below upTo[k] picks op k.
    std::vector<uint32_t> upTo;
    uint32_t total = 0;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 3);
        total += static_cast<uint32_t>(lua_tointeger(L, -1));
        upTo.push_back(total);
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 2);
        functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    ASSERT_GT(count, 0);

    constexpr uint64_t kSequences = 2000;
    constexpr int kCalls = 24;
    std::vector<int> succeeded(functions.size());
    g_trace.reserve(kCalls * 32);
    for (uint64_t seed = 1; seed <= kSequences; ++seed) {
        g_seed = seed;
        g_trace.clear();
        Random random{seed};
        for (int call = 0; call < kCalls; ++call) {
            const uint32_t pick = random.below(total);
            uint32_t op = 0;
            while (pick >= upTo[op])
                ++op;
            const int a = static_cast<int>(random.below(2)) + 1;
            const int b = static_cast<int>(random.below(2)) + 1;
            const int n = static_cast<int>(random.below(4));
            g_trace += names[op] + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(n) + ") ";
            lua_rawgeti(L, LUA_REGISTRYINDEX, functions[op]);
            lua_pushinteger(L, a);
            lua_pushinteger(L, b);
            lua_pushinteger(L, n);
            if (lua_pcall(L, 3, 0, 0) == 0)
                ++succeeded[op];
            else
                lua_pop(L, 1);
        }
        ASSERT_EQ(run("cleanup()"), "nil") << "seed " << seed << ": " << g_trace;
        ASSERT_EQ(strayTextures(), 0) << "seed " << seed << ": " << g_trace;
        ASSERT_EQ(gl().renderTarget(), nullptr);
    }
    // Every kind of call got through, so the sequences reached what they are meant to.
    for (size_t op = 0; op < functions.size(); ++op)
        EXPECT_GT(succeeded[op], 0) << names[op];
#ifdef __SANITIZE_ADDRESS__
    __asan_set_error_report_callback(nullptr);
#endif
}

} // namespace
