// Message rendering and UTF-8 to UTF-16 conversion, each beside the C library doing
// the same job (snprintf, iconv).
#include "lang/Format.h"
#include "lang/string.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iconv.h>
#include <string>

namespace {

const lang::Format& message()
{
    // Built once and reused, so the timed loop covers rendering and not the construction of the
    // Format. The last argument prints in hexadecimal: 48879 is beef.
    static const lang::Format f("Failed to load \"{0}\" at line {1,d}: scale {2,0.00}, id {3,x}", "data/levels/cave.lua",
                                42, 3.25, 48879);
    return f;
}

void BM_FormatIntoBuffer(benchmark::State& state)
{
    char buf[256];
    const lang::Format& f = message();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.format(buf, sizeof buf));
        // Makes the compiler treat buf as read by someone, so the writes into it cannot be
        // removed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatIntoBuffer);

void BM_SnprintfIntoBuffer(benchmark::State& state)
{
    char buf[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "Failed to load \"%s\" at line %d: scale %.2f, id %x",
                                               "data/levels/cave.lua", 42, 3.25, 48879));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfIntoBuffer);

// Mostly ASCII with two-, three- and four-byte characters, as game text is.
std::string sampleText(size_t bytes)
{
    const std::string piece = "Level complete! Punkte: 1200 \xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n";
    std::string s;
    // Whole pieces are added, so no character is cut in half and the text may run over the
    // request. A piece is 46 bytes: asking for 64 gives 92, and asking for 4096 gives 4140. The
    // byte rates therefore use text.size().
    while (s.size() < bytes)
        s += piece;
    return s;
}

void BM_UTF8ToUTF16(benchmark::State& state)
{
    const std::string text = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lang::string::toUTF16string(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UTF8ToUTF16)->Arg(64)->Arg(4096);

void BM_IconvUTF8ToUTF16(benchmark::State& state)
{
    const std::string text = sampleText(static_cast<size_t>(state.range(0)));
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        // Same result shape as the engine: a fresh string of units.
        lang::u16string out(text.size(), u'\0');
        // iconv moves both pointers and lowers both counts as it works, so all four are set anew
        // in each iteration.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* o = reinterpret_cast<char*>(out.data());
        // Counted in bytes, two for each unit. One unit per input byte is enough room, as UTF-8
        // never needs fewer bytes than UTF-16 needs units.
        size_t outLeft = out.size() * 2;
        iconv(cd, &in, &inLeft, &o, &outLeft);
        // Cuts off the unused units. For 92 input bytes 76 units are written, 32 bytes stay free,
        // and 92 - 16 = 76.
        out.resize(out.size() - outLeft / 2);
        benchmark::DoNotOptimize(out);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IconvUTF8ToUTF16)->Arg(64)->Arg(4096);

} // namespace
