/*
 * Sends quads and lines to a batcher and checks which of them end up in the same draw. The batcher
 * belongs to a recording context: tests change that context's render state, issue requests, call
 * flush and then read the recorded draws, statistics and pooled primitives. A pending batch shows
 * up in the draws only after a flush or after a request that cannot join it, so nearly every check
 * follows a flush. Replacing the context gives an empty recording and a new batcher, while the
 * fixture's shaders and images stay the same within a test and can be compared by pointer.
 */
#include "gr/RenderBatcher.h"
#include "support/gr/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using gr::RenderBatcher;
using testgr::RecordingContext;
using testgr::RecordingImage;
using testgr::RecordingShader;

namespace {

// Corners run left to right, then down to the next row, so corners 1 and 2 are the ends of the
// diagonal that both triangles of a quad share.
const math::float3 kQuad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// Each coordinate equals the x and y of its corner, so a swapped corner shows up in both streams.
// None is 0.5, which the stale stream test relies on.
const math::float2 kUV[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Components are on a 0 to 255 scale. None is 9, the value the stale stream test uses as its
// marker.
const math::float4 kColors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

class RenderBatcherTest : public ::testing::Test
{
protected:
    // Looked up through the context on each call because several tests replace the context midway;
    // a stored reference would still mean the batcher of the earlier one.
    RenderBatcher& batcher() { return *context->getBatcher(); }

    lang::Ptr<RecordingContext> context = new RecordingContext;
    // Two of each, so that a request can differ from the one before by shader or image identity
    // alone.
    lang::Ptr<RecordingShader> shaders[2] = {new RecordingShader, new RecordingShader};
    lang::Ptr<RecordingImage> images[2] = {new RecordingImage, new RecordingImage};
};

// One draw request; -1 selects no shader or no image.
struct Request
{
    RenderBatcher::Type type;
    // Indices into the fixture's two-element arrays, so 0 and 1 are the only valid values besides
    // -1.
    int shader, image;
    // Whether kUV and kColors are passed; false passes null for that stream.
    bool uv, colors;
};

// The baseline request: rows of the tables below vary one property against it.
const Request kTex{RenderBatcher::TYPE_TEX, 0, 0, true, false};

TEST_F(RenderBatcherTest, BreaksBatchesOnlyWhenTheDrawDiffers)
{
    using State = gr::RenderState2D;
    // The change runs between the two requests, so only the second request sees the modified
    // state.
    struct Case
    {
        const char* name;
        Request first;
        std::function<void(State&)> change;
        Request second;
        std::vector<int> vertices; // of each draw
    };
    const auto same = [](State&) {};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first three rows and "two lines" must merge; the others differ in one property that has
    // to split the batch. A newly compared property needs a row here.
    const Case cases[] = {
        {"same everything", kTex, same, kTex, {12}},
        {"saturation is not compared", kTex, [](State& s) { s.colorSaturation = 0.25f; }, kTex, {12}},
        {"transforms are not compared", kTex,
         [](State& s) {
             s.modelTransform = math::float4x4(2.f);
             s.translation = {5, 5};
         },
         kTex, {12}},
        {"other image", kTex, same, {RenderBatcher::TYPE_TEX, 0, 1, true, false}, {6, 6}},
        {"other shader", kTex, same, {RenderBatcher::TYPE_TEX, 1, 0, true, false}, {6, 6}},
        {"quad then line", {RenderBatcher::TYPE_PLAIN, 0, -1, false, true}, same,
         {RenderBatcher::TYPE_LINE, 0, -1, false, true}, {6, 2}},
        {"two lines", {RenderBatcher::TYPE_LINE, 0, -1, false, true}, same,
         {RenderBatcher::TYPE_LINE, 0, -1, false, true}, {4}},
        {"colours appear", kTex, same, {RenderBatcher::TYPE_TEX, 0, 0, true, true}, {6, 6}},
        {"texture coordinates vanish", kTex, same, {RenderBatcher::TYPE_TEX, 0, 0, false, false}, {6, 6}},
        {"clip rectangle", kTex, [](State& s) { s.clipRect = gr::Rect(0, 0, 10, 10); }, kTex, {6, 6}},
        {"alpha factor", kTex, [](State& s) { s.alphaFactor = 0.5f; }, kTex, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each row keeps a clip rectangle or alpha factor set by one row from
        // reaching the next, and starts with no draws.
        context = new RecordingContext;
        auto send = [&](const Request& r) {
            batcher().render(r.type, r.shader < 0 ? nullptr : shaders[r.shader].ptr(), kQuad, r.uv ? kUV : nullptr,
                             r.colors ? kColors : nullptr, r.image < 0 ? nullptr : images[r.image].ptr());
        };
        send(c.first);
        // Writes straight into the context's live state without telling the batcher, so a
        // difference can only be noticed when the next request arrives.
        c.change(context->getRenderState2D());
        send(c.second);
        // Pushes out the last batch; without it the second request would be missing from the
        // draws.
        context->flush();
        std::vector<int> got;
        for (const auto& d : context->draws)
            got.push_back(d.vertices);
        EXPECT_EQ(got, c.vertices);
        // The batch keeps the state of its first draw.
        EXPECT_EQ(context->draws[0].saturation, 1.f);
    }

    // A NaN alpha factor never matches itself.
    context = new RecordingContext;
    // Set before both requests, so they see the very same state and still give two draws. A
    // bitwise comparison of the state would merge them and fail here.
    context->getRenderState2D().alphaFactor = nan;
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    context->flush();
    EXPECT_EQ(context->draws.size(), 2u);
}

TEST_F(RenderBatcherTest, DrawsQuadsAsTwoTrianglesWithTheBatchState)
{
    // This is a reference to the context's own state, so the later change to colorSaturation
    // really alters what the context holds.
    gr::RenderState2D& state = context->getRenderState2D();
    state.clipRect = gr::Rect(1, 2, 3, 4);
    state.alphaFactor = 0.75f;
    state.colorSaturation = 0.5f;
    state.modelTransform = math::float4x4(3.f);
    // The projection is set on the context itself, not in the 2D state, and differs from the model
    // scale so that both factors show in the product.
    context->projection = math::float4x4(2.f);
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, kColors, images[0].ptr());
    // Changed after the batch started: not seen by it.
    state.colorSaturation = 0.f;
    context->flush();

    ASSERT_EQ(context->draws.size(), 1u);
    const testgr::Draw& d = context->draws[0];
    EXPECT_EQ(d.type, gr::Primitive::PRIM_TRI);
    EXPECT_EQ(d.format.getDataFormat(gr::VertexFormat::DT_POSITION), gr::VertexFormat::DF_V3_32);
    EXPECT_EQ(d.format.getDataFormat(gr::VertexFormat::DT_TEX0), gr::VertexFormat::DF_V2_32);
    EXPECT_EQ(d.format.getDataFormat(gr::VertexFormat::DT_DIFFUSE), gr::VertexFormat::DF_V4_8);
    // Corner for each of the six vertices: triangles 0, 1, 2 and 2, 1, 3. Vertex 4, for example,
    // is corner 1, at (1, 0).
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.positions[i].x, kQuad[order[i]].x) << i;
        EXPECT_EQ(d.positions[i].y, kQuad[order[i]].y) << i;
        EXPECT_EQ(d.textureCoordinates[i].x, kUV[order[i]].x) << i;
        EXPECT_EQ(d.textureCoordinates[i].y, kUV[order[i]].y) << i;
    }
    EXPECT_EQ(d.clip, gr::Rect(1, 2, 3, 4));
    // The whole list is compared, so a second entry recorded for this one batch would fail as
    // well.
    EXPECT_EQ(context->clipRects, std::vector<gr::Rect>{gr::Rect(1, 2, 3, 4)});
    EXPECT_EQ(d.alphaFactor, 0.75f);
    EXPECT_EQ(d.saturation, 0.5f);
    EXPECT_EQ(d.basemap, images[0]->getTexture());
    // P x V x M with P = 2I, V = I, M = 3I.
    EXPECT_EQ(d.total.get(0, 0), 6.f);
    EXPECT_EQ(d.total.get(1, 2), 0.f);
    EXPECT_EQ(shaders[0]->ended, 1);
    // After the flush the batcher must hold neither vertices nor the image of the batch it drew.
    EXPECT_EQ(batcher().size(), 0);
    EXPECT_EQ(batcher().getImage(), nullptr);
}

TEST_F(RenderBatcherTest, ColoursAreFloatsOnPlatformsWithoutByteColours)
{
    struct Case
    {
        gr::Context::PlatformType platform;
        gr::VertexFormat::DataFormat format;
    };
    // The same coloured quad is drawn on each platform: GLES2 stores four bytes per colour, DX11
    // and XNA four floats.
    for (const Case& c : {Case{gr::Context::PLATFORM_GLES2, gr::VertexFormat::DF_V4_8},
                          Case{gr::Context::PLATFORM_DX11, gr::VertexFormat::DF_V4_32},
                          Case{gr::Context::PLATFORM_XNA, gr::VertexFormat::DF_V4_32}}) {
        context = new RecordingContext;
        // Set on the new context before its first request, so the batch is built for this platform
        // from the start.
        context->platformType = c.platform;
        batcher().render(RenderBatcher::TYPE_PLAIN, shaders[0].ptr(), kQuad, nullptr, kColors, nullptr);
        context->flush();
        ASSERT_EQ(context->draws.size(), 1u);
        EXPECT_EQ(context->draws[0].format.getDataFormat(gr::VertexFormat::DT_DIFFUSE), c.format);
        // No coordinates were passed, so the vertex format must not contain a texture coordinate
        // stream.
        EXPECT_EQ(context->draws[0].format.getDataFormat(gr::VertexFormat::DT_TEX0), gr::VertexFormat::DF_NONE);
    }
}

// Colours become bytes when the draw is added; the vertex format's own conversion
// is the reference, for values in range and for those it wraps or saturates.
TEST_F(RenderBatcherTest, ByteColoursConvertAsTheVertexFormatDoes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first corner stays within 0 to 255, with a fraction to drop in 127.9. The second goes
    // slightly outside and adds a NaN. The last two hold infinities and values beyond the signed
    // 32-bit range, such as 1e10 and -3e9, where a plain float to integer cast has no defined
    // result.
    const math::float4 colors[4] = {{255.f, 127.9f, 0.f, 1.f},
                                    {256.f, -1.f, 300.7f, nan},
                                    {1e10f, -1e10f, inf, -inf},
                                    {-128.5f, 511.f, 4e9f, -3e9f}};
    uint8_t expected[4][4];
    // Packs the four colours from 16-byte floats to 4-byte elements. The expectation is computed,
    // not written out, so the test follows the vertex format if its conversion changes.
    gr::VertexFormat::copyData(expected, 4, gr::VertexFormat::DF_V4_8, colors, 16, gr::VertexFormat::DF_V4_32, 4);
    batcher().render(RenderBatcher::TYPE_PLAIN, shaders[0].ptr(), kQuad, nullptr, colors, nullptr);
    context->flush();
    ASSERT_EQ(context->draws.size(), 1u);
    const testgr::Draw& d = context->draws[0];
    const int order[6] = {0, 1, 2, 2, 1, 3};
    // Must stop the test on a mismatch, since the loop indexes all six colours.
    ASSERT_EQ(d.colors.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Read back as the recording primitive reads its bytes.
        math::float4 e;
        // This decoding treats bytes as signed, so 255.f comes back as -1. That does no harm here,
        // because both sides go through the same reading.
        gr::VertexFormat::getData(gr::VertexFormat::DF_V4_8, expected[order[i]], &e);
        EXPECT_EQ(d.colors[i].x, e.x) << i;
        EXPECT_EQ(d.colors[i].y, e.y) << i;
        EXPECT_EQ(d.colors[i].z, e.z) << i;
        EXPECT_EQ(d.colors[i].w, e.w) << i;
    }
}

// Sprite quads given by their edges batch, draw and count exactly as the same quads
// sent through render, among other draws and state changes and past the storage held.
TEST_F(RenderBatcherTest, SpriteQuadsByEdgesMatchRender)
{
    using State = gr::RenderState2D;
    // A step: a sprite quad (shader, image, first corner), another draw, or a state change.
    struct Step
    {
        // Selects which fields count: SPRITE reads shader, image and at; OTHER reads other; STATE
        // reads change.
        enum
        {
            SPRITE,
            OTHER,
            STATE
        } kind;
        int shader = 0, image = 0;
        // Left edge of the sprite. The other edges are derived from it, so different values give
        // distinguishable quads.
        float at = 0.f;
        Request other{};
        std::function<void(State&)> change{};
    };
    const auto sprite = [](int shader, int image, float at) { return Step{Step::SPRITE, shader, image, at}; };
    const auto other = [](Request r) { return Step{Step::OTHER, 0, 0, 0.f, r}; };
    const auto state = [](std::function<void(State&)> f) { return Step{Step::STATE, 0, 0, 0.f, {}, f}; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Step> many;
    // 700 quads need 4200 vertices, while the warm-up frame in play draws 100 quads, or 600
    // vertices, so the storage has to grow in the middle of a batch.
    for (int i = 0; i < 700; ++i)
        many.push_back(sprite(0, 0, float(i)));
    // No expected result is listed: each sequence is played twice and the run through render is
    // the reference. The "after" rows leave a batch of another kind pending before the first
    // sprite, and "joins a textured quad" puts sprites between ordinary textured requests.
    const std::pair<const char*, std::vector<Step>> cases[] = {
        {"one batch", {sprite(0, 0, 0), sprite(0, 0, 1), sprite(0, 0, 2)}},
        {"other image, other shader", {sprite(0, 0, 0), sprite(0, 1, 1), sprite(1, 1, 2), sprite(1, 1, 3)}},
        {"clip rectangle",
         {sprite(0, 0, 0), state([](State& s) { s.clipRect = gr::Rect(0, 0, 10, 10); }), sprite(0, 0, 1)}},
        {"alpha factor", {sprite(0, 0, 0), state([](State& s) { s.alphaFactor = 0.5f; }), sprite(0, 0, 1)}},
        {"NaN alpha factor", {state([nan](State& s) { s.alphaFactor = nan; }), sprite(0, 0, 0), sprite(0, 0, 1)}},
        {"after colours", {other({RenderBatcher::TYPE_TEX, 0, 0, true, true}), sprite(0, 0, 0), sprite(0, 0, 1)}},
        {"after no coordinates", {other({RenderBatcher::TYPE_TEX, 0, 0, false, false}), sprite(0, 0, 0)}},
        {"after a line", {other({RenderBatcher::TYPE_LINE, 0, -1, false, true}), sprite(0, 0, 0)}},
        {"after a plain quad", {other({RenderBatcher::TYPE_PLAIN, 0, 0, true, false}), sprite(0, 0, 0)}},
        {"joins a textured quad", {other(kTex), sprite(0, 0, 0), other(kTex)}},
        {"then colours", {sprite(0, 0, 0), other({RenderBatcher::TYPE_TEX, 0, 0, true, true})}},
        {"past the storage held", many},
    };
    // Follows the corner order of kQuad and covers only part of the image, so that left, right,
    // top and bottom all have distinct coordinates.
    const math::float2 uv[4] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.f}, {0.75f, 1.f}};
    // Draws of the steps, sprites by edges or through render, after a frame that left
    // room for more vertices than most cases draw.
    const auto play = [&](const std::vector<Step>& steps, bool edges) {
        context = new RecordingContext;
        for (int i = 0; i < 100; ++i)
            batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
        context->flush();
        // Drops what the warm-up frame recorded, in the draws and in the counters, so that the
        // results cover the steps alone. The context itself is kept because it holds the enlarged
        // storage.
        context->draws.clear();
        context->statistics.reset();
        for (const Step& st : steps) {
            if (st.kind == Step::STATE) {
                st.change(context->getRenderState2D());
            } else if (st.kind == Step::OTHER) {
                const Request& r = st.other;
                batcher().render(r.type, r.shader < 0 ? nullptr : shaders[r.shader].ptr(), kQuad,
                                 r.uv ? kUV : nullptr, r.colors ? kColors : nullptr,
                                 r.image < 0 ? nullptr : images[r.image].ptr());
            } else {
                // A sprite at 1 has left 1, top 1.5, right 3 and bottom 4; four different edges
                // make any mix-up between them visible.
                const float l = st.at, t = st.at + 0.5f, r = st.at + 2.f, b = st.at + 3.f;
                gr::Shader* shader = shaders[st.shader].ptr();
                gr::Image* image = images[st.image].ptr();
                if (edges) {
                    // The state is handed over explicitly here, while render takes none. Passing
                    // the context's live state puts both paths under the same conditions.
                    batcher().renderTexturedQuad(shader, l, t, r, b, 0.125f, uv, image,
                                                 context->getRenderState2D());
                } else {
                    // The same rectangle spelled out as corners in kQuad order, all at the depth
                    // of 0.125 given to the other path.
                    const math::float3 c[4] = {{l, t, 0.125f}, {r, t, 0.125f}, {l, b, 0.125f}, {r, b, 0.125f}};
                    batcher().render(RenderBatcher::TYPE_TEX, shader, c, uv, nullptr, image);
                }
            }
        }
        context->flush();
        // Returned by value, since the next play replaces the context these results come from.
        return std::make_pair(context->draws, context->statistics.texturedRequests);
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        const auto [got, gotRequests] = play(steps, true);
        const auto [want, wantRequests] = play(steps, false);
        EXPECT_EQ(gotRequests, wantRequests);
        // Both lists are indexed together below, so a differing count has to end the test first.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const testgr::Draw &g = got[i], &w = want[i];
            EXPECT_EQ(g.vertices, w.vertices);
            EXPECT_EQ(g.format.getDataFormat(gr::VertexFormat::DT_DIFFUSE),
                      w.format.getDataFormat(gr::VertexFormat::DT_DIFFUSE));
            // Pointers can be compared across the two runs because both use the fixture's shaders
            // and images.
            EXPECT_EQ(g.shader, w.shader);
            EXPECT_EQ(g.basemap, w.basemap);
            EXPECT_EQ(g.clip, w.clip);
            // NaN is unequal to itself, so the NaN row needs two NaN factors to be accepted as a
            // match.
            EXPECT_TRUE(g.alphaFactor == w.alphaFactor || (std::isnan(g.alphaFactor) && std::isnan(w.alphaFactor)));
            // Compares exactly, without a tolerance: the edge path must produce the same floats as
            // render, not merely close ones.
            const auto same = [](const std::vector<math::float4>& a, const std::vector<math::float4>& b) {
                if (a.size() != b.size())
                    return false;
                for (size_t k = 0; k < a.size(); ++k)
                    if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z || a[k].w != b[k].w)
                        return false;
                return true;
            };
            EXPECT_TRUE(same(g.positions, w.positions)) << "draw " << i;
            EXPECT_TRUE(same(g.textureCoordinates, w.textureCoordinates)) << "draw " << i;
            EXPECT_TRUE(same(g.colors, w.colors)) << "draw " << i;
        }
    }
}

TEST_F(RenderBatcherTest, CountsTexturedRequestsAndFlushes)
{
    // Flushing with nothing pending must leave both counters at zero.
    context->flush();
    EXPECT_EQ(context->statistics.texturedFlushes, 0);
    EXPECT_EQ(context->statistics.drawCalls, 0);

    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    EXPECT_EQ(context->statistics.texturedRequests, 2);
    // Both requests are counted on arrival, but their shared batch is still pending.
    EXPECT_EQ(context->statistics.texturedFlushes, 0);
    // The untextured quad cannot join, so it forces out the textured batch: one textured flush,
    // with the request count still at 2.
    batcher().render(RenderBatcher::TYPE_PLAIN, shaders[0].ptr(), kQuad, nullptr, kColors, nullptr);
    EXPECT_EQ(context->statistics.texturedRequests, 2);
    EXPECT_EQ(context->statistics.texturedFlushes, 1);
    context->flush();
    // The final flush draws the untextured batch, which adds a draw call but no textured flush.
    EXPECT_EQ(context->statistics.texturedFlushes, 1);
    EXPECT_EQ(context->statistics.drawCalls, 2);
}

TEST_F(RenderBatcherTest, DrawsOncePerShaderPass)
{
    // One batch with three passes gives three recorded draws, each from the same quad.
    shaders[0]->m_passes = 3;
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    context->flush();
    EXPECT_EQ(context->draws.size(), 3u);
    // With zero passes nothing is drawn, so the count stays at the earlier 3, yet the batch must
    // still be emptied instead of waiting for the next flush.
    shaders[1]->m_passes = 0;
    batcher().render(RenderBatcher::TYPE_TEX, shaders[1].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    context->flush();
    EXPECT_EQ(context->draws.size(), 3u);
    EXPECT_EQ(batcher().size(), 0);
}

TEST_F(RenderBatcherTest, WithFlushingOffEverythingJoinsTheFirstBatch)
{
    batcher().enableFlushing(false);
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    // Differs in both shader and image, which would normally split the batch; here its vertices
    // join and its shader and image are ignored.
    batcher().render(RenderBatcher::TYPE_TEX, shaders[1].ptr(), kQuad, kUV, nullptr, images[1].ptr());
    // With flushing off even an explicit flush draws nothing and keeps the batch, which the flush
    // after re-enabling then draws.
    context->flush();
    EXPECT_TRUE(context->draws.empty());
    batcher().enableFlushing(true);
    context->flush();
    ASSERT_EQ(context->draws.size(), 1u);
    EXPECT_EQ(context->draws[0].vertices, 12);
    EXPECT_EQ(context->draws[0].shader, shaders[0].ptr());
    EXPECT_EQ(context->draws[0].basemap, images[0]->getTexture());
}

// The pooled primitive keeps what the last batch wrote; a batch whose draws leave out
// coordinates or colours must not draw those leftovers.
TEST_F(RenderBatcherTest, MixedDrawsNeverReuseStaleStreams)
{
    // The marker values 0.5 and 9 appear in neither kUV nor kColors, so finding one later means
    // old data was drawn.
    const math::float2 stale[4] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    const math::float4 staleColors[4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    // Float colours read back as given.
    context->platformType = gr::Context::PLATFORM_DX11;
    // Three quads fill 18 vertices, as many as the mixed batch below, so each vertex it uses has a
    // leftover underneath.
    for (int i = 0; i < 3; ++i)
        batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, stale, staleColors, images[0].ptr());
    context->flush();
    context->draws.clear();

    // Keeps the three differing requests in one batch; with flushing on, the change of streams
    // would split them.
    batcher().enableFlushing(false);
    // Uncoloured, then coloured, then without coordinates.
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, kColors, images[0].ptr());
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, nullptr, nullptr, images[0].ptr());
    batcher().enableFlushing(true);
    context->flush();

    ASSERT_EQ(context->draws.size(), 1u);
    const testgr::Draw& d = context->draws[0];
    ASSERT_EQ(d.vertices, 18);
    ASSERT_EQ(d.textureCoordinates.size(), 18u);
    // Vertices 0 to 5 come from the uncoloured quad, 6 to 11 from the coloured one and 12 to 17
    // from the one without coordinates.
    for (int i = 0; i < 18; ++i) {
        EXPECT_NE(d.textureCoordinates[i].x, 0.5f) << i;
        EXPECT_NE(d.colors[i].x, 9.f) << i;
    }
    // Vertex 12 had no coordinate given and must read 0. Vertex 7 is corner 1 of the second quad,
    // so it keeps its own coordinate 1 and, below, its green of 255.
    EXPECT_EQ(d.textureCoordinates[12].x, 0.f);
    EXPECT_EQ(d.textureCoordinates[7].x, 1.f);
    EXPECT_EQ(d.colors[6].x, 255.f);
    EXPECT_EQ(d.colors[7].y, 255.f);
}

TEST_F(RenderBatcherTest, ABatchWithoutShaderIsDroppedUndrawn)
{
    batcher().render(RenderBatcher::TYPE_TEX, nullptr, kQuad, kUV, nullptr, images[0].ptr());
    context->flush();
    EXPECT_TRUE(context->draws.empty());
    // A dropped batch does not count as a textured flush.
    EXPECT_EQ(context->statistics.texturedFlushes, 0);
    // The batcher is usable again, not stuck with the shaderless batch.
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    context->flush();
    ASSERT_EQ(context->draws.size(), 1u);
    // 6 and not 12: the quad sent without a shader must not reappear in the next batch.
    EXPECT_EQ(context->draws[0].vertices, 6);
}

TEST_F(RenderBatcherTest, AFailedDrawRestoresFlushingAndEndsTheShader)
{
    shaders[0]->throwInPass = true;
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    // The exception has to reach the caller; the checks after it cover what must be restored on
    // the way out.
    EXPECT_THROW(context->flush(), std::runtime_error);
    EXPECT_TRUE(batcher().flushingEnabled());
    // Begin and end must balance even when a pass throws, and so must the locks on the primitive
    // below.
    EXPECT_EQ(shaders[0]->begun, 1);
    EXPECT_EQ(shaders[0]->ended, 1);
    ASSERT_EQ(context->pool.size(), 1u);
    EXPECT_EQ(context->pool[0]->locks, context->pool[0]->unlocks);

    shaders[0]->throwInPass = false;
    // No request is sent in between, so this flush has only the earlier quad to draw, and one draw
    // in total is expected over both flushes.
    context->flush();
    EXPECT_EQ(context->draws.size(), 1u);
}

TEST_F(RenderBatcherTest, ResetDropsThePendingBatch)
{
    // Turned off first so that the test can see reset turn it back on.
    batcher().enableFlushing(false);
    batcher().render(RenderBatcher::TYPE_TEX, shaders[0].ptr(), kQuad, kUV, nullptr, images[0].ptr());
    batcher().reset();
    EXPECT_TRUE(batcher().flushingEnabled());
    EXPECT_EQ(batcher().getImage(), nullptr);
    // Flushing is on again by now, so a batch that survived the reset would be drawn here.
    context->flush();
    EXPECT_TRUE(context->draws.empty());
}

TEST_F(RenderBatcherTest, ReusesOnePooledPrimitiveForEqualBatches)
{
    for (int frame = 0; frame < 3; ++frame) {
        // The alternating shader splits each request from the last: 4 draws a frame, 12 over three
        // frames. All have the same format and vertex count, so a single pooled primitive has to
        // serve them.
        for (int i = 0; i < 4; ++i)
            batcher().render(RenderBatcher::TYPE_TEX, shaders[i % 2].ptr(), kQuad, kUV, nullptr, images[0].ptr());
        context->flush();
    }
    EXPECT_EQ(context->draws.size(), 12u);
    EXPECT_EQ(context->pool.size(), 1u);
}

} // namespace
