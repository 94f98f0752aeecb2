// 100 texts a frame from a system font whose labels are cached (Java calls per draw:
// the text, getLeft, and getWidth for HCENTER and RIGHT), beside the same texts from a
// bitmap font: time per frame and heap allocations per draw (the goal is none).
#include "game/BitmapFont.h"
#include "game/LabelPool.h"
#include "game/SystemFont.h"
#include "gr/gles2/GL_Context.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace {

constexpr int kTexts = 100;

std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (int i = 0; i < kTexts; ++i)
        out.push_back("Score " + std::to_string(i * 37));
    return out;
}

// The journal would grow by every call; the phone's renderer keeps none.
void setRecording(bool on)
{
    java::ClassRef<java::LocalRef> cls{std::string("com/zelvor/morvane/SystemFontRenderer")};
    java::jni::CallStaticMethod<void>(cls.get(), java::jni::GetStaticMethodID(cls.get(), "setRecording", "(Z)V"),
                                      on);
}

const game::Anchor kAnchors[] = {
    game::Anchor(game::Anchor::TOP, game::Anchor::LEFT),
    game::Anchor(game::Anchor::VCENTER, game::Anchor::HCENTER),
    game::Anchor(game::Anchor::BASELINE, game::Anchor::RIGHT),
};

lang::Ptr<gr::Context> newContext()
{
    lang::Ptr<gr::Context> context =
        gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
    return context;
}

// Draws the frame: the texts through draw(), then the batch to GL. Allocations are
// counted around the draws alone.
template <class Draw>
void frames(benchmark::State& state, gr::Context& context, Draw draw)
{
    const std::vector<std::string> t = texts();
    auto frame = [&] {
        for (int i = 0; i < kTexts; ++i)
            draw(t[size_t(i)], float(i % 10 * 25), float(i / 10 * 25));
    };
    frame();
    context.present();
    context.statistics.reset();
    long allocations = 0, news = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        const long newsBefore = newCount();
        frame();
        allocations += allocationCount() - before;
        news += newCount() - newsBefore;
        context.present();
        glFinish();
    }
    const double draws = double(state.iterations()) * kTexts;
    // Each label is a texture of its own, so a draw also sends the previous batch to
    // GL: allocs counts the driver's mallocs too, news only operator new.
    state.counters["allocs/draw"] = double(allocations) / draws;
    state.counters["news/draw"] = double(news) / draws;
    state.counters["time/draw"] = benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["GL draws/frame"] = double(context.statistics.drawCalls) / double(state.iterations());
}

void BM_SystemFontCachedLabels(benchmark::State& state)
{
    const game::Anchor anchor = kAnchors[state.range(0)];
    lang::Ptr<gr::Context> context = newContext();
    setRecording(false);
    {
        lang::Ptr<game::SystemFont> font =
            new game::SystemFont(context.ptr(), "Sans_Serif", 14, gr::Color(1.f, 1.f, 1.f, 1.f), 0);
        frames(state, *context, [&](const std::string& text, float x, float y) {
            font->drawString(context.ptr(), text, x, y, anchor);
        });
        state.counters["labels"] = game::LabelPool::get().getLabelCount();
    }
    setRecording(true);
}
BENCHMARK(BM_SystemFontCachedLabels)->DenseRange(0, 2)->ArgName("anchor")->Unit(benchmark::kMicrosecond);

// The same texts from the tests' bitmap font: glyph sprites of one image.
void BM_BitmapFont(benchmark::State& state)
{
    const game::Anchor anchor = kAnchors[state.range(0)];
    lang::Ptr<gr::Context> context = newContext();
    lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.ptr(), "fonts/big.fnt");
    frames(state, *context, [&](const std::string& text, float x, float y) {
        font->drawString(context.ptr(), text, x, y, anchor);
    });
}
BENCHMARK(BM_BitmapFont)->DenseRange(0, 2)->ArgName("anchor")->Unit(benchmark::kMicrosecond);

} // namespace
