// 2,000 Sprite::draw a frame from one sheet and a 200-character BitmapFont::drawString,
// beside the same quads drawn straight through gr::Image::draw with precomputed texture
// coordinates: time per frame and heap allocations per steady frame (the goal is none).
#include "game/BitmapFont.h"
#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace {

// Each benchmark builds its own Scene, wraps one whole frame in a lambda and hands it to run(),
// which warms up, times the loop and passes the allocation differences to report(). A frame ends
// with present() and glFinish(), so the timing covers the GL work as well as the calls that queue
// it. The scale in the context's 2D render state is shared by all draws, so each frame sets it for
// the text and puts it back to 1 afterwards. main() has to start the JVM and GL before a Scene is
// built.
constexpr int kSprites = 2000;
constexpr float kTextScale = 0.1f;

struct Scene
{
    lang::Ptr<gr::Context> context;
    lang::Ptr<game::SpriteSheet> sheet;
    lang::Ptr<game::BitmapFont> font;
    game::Sprite* box = nullptr;
    std::string text;

    Scene()
    {
        context = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        sheet = new game::SpriteSheet(context.ptr(), "res/all.dat", true);
        font = new game::BitmapFont(context.ptr(), "res/all.dat");
        box = sheet->getSprite("box");
        // Gives the repeating pattern AB?BA?: i = 2 and 5 take the question mark, and the rest
        // alternate by parity.
        for (int i = 0; i < 200; ++i)
            text += i % 3 == 2 ? "?" : (i % 2 ? "B" : "A");
    }

    // The text is 200 glyphs wide: shrunk so that it stays on screen.
    void scaleText(float s)
    {
        context->getRenderState2D().scale = math::float2(s, s);
    }
};

// The divisor is the number of timed iterations, which leaves out the warm-up frame in run().
void report(benchmark::State& state, long allocations, long news)
{
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["news/frame"] = double(news) / frames;
}

// The first frame runs before the counters are read, so whatever is allocated once on first use
// stays out of the per-frame figures.
template <class Frame>
void run(benchmark::State& state, Scene& scene, Frame frame)
{
    frame();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    report(state, allocationCount() - before, newCount() - newsBefore);
    scene.scaleText(1.f);
}

void BM_SpriteDraw(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    run(state, scene, [&] {
        // Fills a grid of 50 columns and 40 rows: the last sprite, i = 1999, lands at x = 49 * 5 =
        // 245 and y = 39 * 6 = 234, inside the 256 by 256 target.
        for (int i = 0; i < kSprites; ++i)
            scene.box->draw(c, float(i % 50 * 5), float(i / 50 * 6), game::Anchor(game::Anchor::VPIVOT,
                                                                                    game::Anchor::HPIVOT));
        // Positions are scaled too, so the text's y of 2400 comes out at 240.
        scene.scaleText(kTextScale);
        scene.font->drawString(c, scene.text, 0.f, 2400.f, game::Anchor());
        scene.scaleText(1.f);
        c->present();
        glFinish();
    });
}
BENCHMARK(BM_SpriteDraw)->Unit(benchmark::kMicrosecond);

// The same quads, positions and texture coordinates worked out beforehand.
void BM_ImageDraw(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    gr::Image* image = scene.sheet->getImage();
    const math::float2* uv = scene.box->getTextureCoordinates();
    struct Quad
    {
        float x, y, w, h;
        const math::float2* uv;
    };
    std::vector<Quad> glyphs;
    float pen = 0.f;
    const int baseline = scene.font->getMaxAscending();
    for (char ch : scene.text) {
        const game::Sprite* g = scene.font->getGlyph(ch);
        // A character without a glyph adds no quad and leaves the pen where it is.
        if (!g)
            continue;
        glyphs.push_back({pen, 2400.f + float(baseline - g->getPivotY()), float(g->getWidth()), float(g->getHeight()),
                          g->getTextureCoordinates()});
        pen += float(g->getWidth() + scene.font->getTracking());
    }
    gr::Image* glyphImage = scene.font->getSheet()->getImage();
    // Subtracting the pivot by hand stands in for the pivot anchor that BM_SpriteDraw passes.
    const float px = float(scene.box->getPivotX()), py = float(scene.box->getPivotY());
    run(state, scene, [&] {
        for (int i = 0; i < kSprites; ++i)
            image->draw(c, float(i % 50 * 5) - px, float(i / 50 * 6) - py, 5.f, 7.f, uv);
        scene.scaleText(kTextScale);
        for (const Quad& q : glyphs)
            glyphImage->draw(c, q.x, q.y, q.w, q.h, q.uv);
        scene.scaleText(1.f);
        c->present();
        glFinish();
    });
}
BENCHMARK(BM_ImageDraw)->Unit(benchmark::kMicrosecond);

// The text alone, to show its share: measuring and decoding happen in the draw.
void BM_TextDraw(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    run(state, scene, [&] {
        scene.scaleText(kTextScale);
        // At a scale of 0.1, x = 1280 becomes 128, the middle of the 256-wide target.
        scene.font->drawString(c, scene.text, 1280.f, 2400.f, game::Anchor(game::Anchor::BOTTOM, game::Anchor::HCENTER));
        scene.scaleText(1.f);
        c->present();
        glFinish();
    });
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(256, 256);
    testjvm::setBundleFolder(CATAPAX_GAME_BUNDLE);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
