// Parsing and writing a 1 MB document beside cJSON on the same text, and parsing
// 1 MB documents of several shapes (JSONShapes.h) with both.
#include "JSONShapes.h"

#include "util/JSON.h"
#include "util/JSONParser.h"
#include "util/JSONVisitor.h"
#include "util/traverseJSON.h"

#include <benchmark/benchmark.h>
#include <cJSON.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A mix like the engine's documents: objects of short strings, integers,
// fractions, flags and small arrays.
std::string makeDocument(size_t bytes)
{
    std::string s = "[";
    uint32_t x = 12345;
    // Gives repeatable numbers from a fixed start. The shift drops the 8 low bits, the weakest
    // ones of this kind of generator, and leaves values below 16777216.
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    // The size is checked only between objects, so the text stops after a whole object and ends up
    // somewhat longer than bytes.
    for (int i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        // The doubled backslash puts the escape itself into the text, so a parser has to decode
        // it. The two parts of the score are joined without zero padding: 7 and 5 give 7.5, while
        // 7 and 50 give 7.50.
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(next() % 100000) +
             " caf\\u00e9\",\"score\":" + std::to_string(next() % 1000) + "." + std::to_string(next() % 1000) +
             ",\"active\":" + (next() & 1 ? "true" : "false") + ",\"tags\":[\"alpha\",\"beta\",\"gamma\"]" +
             ",\"pos\":[" + std::to_string(next() % 640) + "," + std::to_string(next() % 480) + ",-1.5e-3]" +
             ",\"meta\":{\"owner\":\"zelvor\",\"level\":" + std::to_string(next() % 50) + ",\"note\":null}}";
    }
    s += "]";
    return s;
}

const std::string& document()
{
    // Built on the first call and then shared, so the benchmarks that use it work on identical
    // text and the reference stays valid until the program ends.
    static const std::string doc = makeDocument(1 << 20);
    return doc;
}

// One text parsed by each, every iteration.
void parseEngine(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // Declared inside the loop, so each parse starts from an empty value and the cost of
        // destroying the result is timed too.
        util::JSON j;
        j.parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseCJSON(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        cJSON* root = cJSON_Parse(text.c_str());
        if (!root) {
            // cJSON_Parse returns null on text it rejects. The break is needed because
            // SkipWithError does not leave the loop by itself.
            state.SkipWithError("cJSON refused the document");
            break;
        }
        benchmark::DoNotOptimize(root);
        // The tree belongs to the caller. Freeing it on each pass stops memory from piling up and
        // matches the engine's loop, which also destroys its result.
        cJSON_Delete(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void JSONParse_Engine(benchmark::State& state)
{
    parseEngine(state, document());
}
BENCHMARK(JSONParse_Engine)->Unit(benchmark::kMillisecond);

void JSONParse_cJSON(benchmark::State& state)
{
    parseCJSON(state, document());
}
BENCHMARK(JSONParse_cJSON)->Unit(benchmark::kMillisecond);

// The scanner alone, without building the value.
void JSONScan_Engine(benchmark::State& state)
{
    const std::string& text = document();
    // One byte more than the text, so that the memcpy below brings the terminating null along.
    std::vector<char> copy(text.size() + 1);
    for (auto _ : state) {
        // json_parse takes a writable buffer, so each pass gets a fresh copy of the text. The copy
        // is inside the loop, so the figure includes a memcpy of the whole document.
        std::memcpy(copy.data(), text.c_str(), copy.size());
        // A new allocator for each pass, so nothing carries over from the previous scan; its
        // construction and destruction are timed as well.
        util::block_allocator allocator(131072);
        char* errorPos;
        const char* errorDesc;
        int errorLine;
        benchmark::DoNotOptimize(util::json_parse(copy.data(), &errorPos, &errorDesc, &errorLine, &allocator));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JSONScan_Engine)->Unit(benchmark::kMillisecond);

void JSONWrite_Engine(benchmark::State& state)
{
    util::JSON j;
    j.parse(document());
    // The rate is based on the length of the written text, not of the source, as the two can
    // differ, for example in how an escaped character is written.
    const size_t size = j.toString(false).size();
    for (auto _ : state) {
        std::string out = j.toString(false);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(JSONWrite_Engine)->Unit(benchmark::kMillisecond);

void JSONWrite_cJSON(benchmark::State& state)
{
    cJSON* root = cJSON_Parse(document().c_str());
    // Printed once outside the timing just to learn the output length, then released, because
    // cJSON hands the caller ownership of the string.
    char* first = cJSON_PrintUnformatted(root);
    const size_t size = std::strlen(first);
    cJSON_free(first);
    for (auto _ : state) {
        char* out = cJSON_PrintUnformatted(root);
        benchmark::DoNotOptimize(out);
        cJSON_free(out);
    }
    cJSON_Delete(root);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(JSONWrite_cJSON)->Unit(benchmark::kMillisecond);

// Each callback adds one to the same counter, so the visitor costs next to nothing and the time is
// mostly the traversal. The total also gives DoNotOptimize a result that depends on the callbacks.
class Counter : public util::JSONVisitor
{
public:
    size_t events = 0;
    void visit(const char*, const char*) override { ++events; }
    void visit(const char*, double) override { ++events; }
    void visit(const char*, bool) override { ++events; }
    void visit(const char*) override { ++events; }
    void startObject(const char*) override { ++events; }
    void endObject() override { ++events; }
    void startArray(const char*) override { ++events; }
    void endArray() override { ++events; }
};

void JSONTraverse_cJSON(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        // A new counter for each pass, so events holds the count of a single traversal.
        Counter c;
        util::traverseJSON(text.c_str(), c);
        benchmark::DoNotOptimize(c.events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JSONTraverse_cJSON)->Unit(benchmark::kMillisecond);

// The generated shapes, each parsed by both on the same text.
void ShapeParse_Engine(benchmark::State& state, jsonshapes::Shape shape)
{
    // The text is generated once per call, before the loop in parseEngine starts, and the
    // temporary string lives until that call returns. parseCJSON is used the same way.
    parseEngine(state, jsonshapes::make(shape, 1 << 20));
}

void ShapeParse_cJSON(benchmark::State& state, jsonshapes::Shape shape)
{
    parseCJSON(state, jsonshapes::make(shape, 1 << 20));
}

// The shapes are registered in pairs, engine then cJSON, with the same shape and size, so
// neighbouring result rows can be compared directly. A new shape needs both lines.
BENCHMARK_CAPTURE(ShapeParse_Engine, objects, jsonshapes::SHAPE_OBJECTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_cJSON, objects, jsonshapes::SHAPE_OBJECTS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_Engine, numbers, jsonshapes::SHAPE_NUMBERS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_cJSON, numbers, jsonshapes::SHAPE_NUMBERS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_Engine, deep, jsonshapes::SHAPE_DEEP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_cJSON, deep, jsonshapes::SHAPE_DEEP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_Engine, strings, jsonshapes::SHAPE_STRINGS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShapeParse_cJSON, strings, jsonshapes::SHAPE_STRINGS)->Unit(benchmark::kMillisecond);

} // namespace
