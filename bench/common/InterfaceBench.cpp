// A framed box of nine parts through the script's drawBoxNative, and clipText of a
// 2,000-character text at a narrow width beside one getStringWidth over the whole
// text (the layer under it), on Mesa: time and heap allocations per call. Long texts
// in a one-pixel and a wide box show that fitting costs the text's length, with the
// bitmap font and with a system font.
#include "BenchHost.h"

#include "game/Resources.h"
#include "gr/Color.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Words of one to eleven letters, 2,000 characters in all.
std::string longText()
{
    static const char* const words[] = {"a", "sling", "throws", "characters", "into", "towers", "of",
                                        "wooden", "blocks", "that", "break", "apart"};
    std::string text;
    for (int i = 0; text.size() < 2000; ++i)
        text += std::string(words[i % 12]) + (i % 17 == 16 ? "\n" : i % 5 == 4 ? "-" : " ");
    text.resize(2000);
    return text;
}

const char* const kScript =
    "P = {topLeft = 'box_tl', topRight = 'box_tr', bottomLeft = 'box_bl', bottomRight = 'box_br', "
    "topMiddle = 'box_top', bottomMiddle = 'box_bottom', left = 'box_left', right = 'box_right', "
    "center = 'box_center'}\n"
    "local drawBox, parts = drawBoxNative, P\n"
    "function box() drawBox(parts, 20, 20, 24, 16, 'HCENTER', 'VCENTER') end\n"
    "local clip = clipText\n"
    "function fit() clip('NO_SET', TEXT, 60) end\n"
    "function fitIn(width) clip('NO_SET', TEXT, width) end\n"
    "function calculatePlaytime() end\n";

// The sheet of box parts and the monospace font of the interface tests; the text is
// the id of a set that does not exist, which is its own text.
struct Host : benchhost::Host
{
    Host()
        : benchhost::Host(CATAPAX_GAME_BUNDLE, kScript, 64, 64, [](benchhost::Host& h) {
              game::Resources& r = h.res->getResources();
              r.createSpriteSheet("iface/ui.dat", false, true);
              r.createBitmapFont("iface/mono.fnt", false);
              r.useFont("mono");
              h.host->setString("TEXT", longText());
          })
    {
    }
};

void report(benchmark::State& state, long allocations)
{
    state.counters["allocs/call"] = double(allocations) / double(state.iterations());
}

void BM_DrawBoxNative(benchmark::State& state)
{
    Host h;
    h.host->call("box");
    h.context->flush();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.host->call("box");
        allocations += allocationCount() - before;
        state.PauseTiming();
        h.context->flush();
        state.ResumeTiming();
    }
    report(state, allocations);
}
BENCHMARK(BM_DrawBoxNative);

void BM_ClipText(benchmark::State& state)
{
    Host h;
    h.host->call("fit");
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.host->call("fit");
        allocations += allocationCount() - before;
    }
    state.counters["lines"] = double(h.host->getTable("clippedText").getTable("lines").size());
    report(state, allocations);
}
BENCHMARK(BM_ClipText);

// The long texts of a narrow and a wide box: one word of range(0) letters cut a letter
// a line, and range(0) words on one line.
void clipLong(benchmark::State& state, Host& h, const std::string& text, float width)
{
    h.host->setString("TEXT", text);
    h.host->call("fitIn", width);
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.host->call("fitIn", width);
        allocations += allocationCount() - before;
    }
    state.counters["lines"] = double(h.host->getTable("clippedText").getTable("lines").size());
    report(state, allocations);
}

void clipLong(benchmark::State& state, const std::string& text, float width)
{
    Host h;
    clipLong(state, h, text, width);
}

void BM_ClipTextLongWordInOnePixel(benchmark::State& state)
{
    clipLong(state, std::string(static_cast<size_t>(state.range(0)), 'a'), 1.f);
}
BENCHMARK(BM_ClipTextLongWordInOnePixel)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ClipTextWordsOnOneLine(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "word ";
    clipLong(state, text, 1e9f);
}
BENCHMARK(BM_ClipTextWordsOnOneLine)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same through a system font, whose every run is measured in Java: range(0) words
// on one wide line, and the 2,000-character text at the narrow width.
void clipSystem(benchmark::State& state, const std::string& text, float width)
{
    Host h;
    h.res->getResources().createSystemFont("sys", "Sans_Serif", 12, gr::Color(1.f, 1.f, 1.f, 1.f), 0, false);
    h.res->getResources().useFont("sys");
    clipLong(state, h, text, width);
}

void BM_ClipTextSystemFontWordsOnOneLine(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "ab ";
    clipSystem(state, text, 1e9f);
}
BENCHMARK(BM_ClipTextSystemFontWordsOnOneLine)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ClipTextSystemFontNarrow(benchmark::State& state)
{
    clipSystem(state, longText(), 60.f);
}
BENCHMARK(BM_ClipTextSystemFontNarrow)->Unit(benchmark::kMillisecond);

void BM_GetStringWidthWholeText(benchmark::State& state)
{
    Host h;
    const game::Resources& r = h.res->getResources();
    const std::string text = longText();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        benchmark::DoNotOptimize(r.getStringWidth(text, 0, static_cast<int>(text.size())));
        allocations += allocationCount() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_GetStringWidthWholeText);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
