// Opening a 10 MB 7z archive held in memory and extracting its first entry, as
// the game loads a bundle file. The archive is made with p7zip at start-up.
#include "io/ByteArrayInputStream.h"
#include "io/ZipFileInputStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Text-like data that compresses about as well as scripts do.
std::vector<uint8_t> content(size_t n, uint32_t seed)
{
    static const char* words[] = {"local ", "function ", "return ", "end\n", "self.", "x = ", "1.5, ", "{ ", "} ",
                                  "if ", "then ", "nil ", "true ", "\"name\" ", "for i = 1, n do\n", "-- note\n"};
    std::vector<uint8_t> b;
    b.reserve(n);
    while (b.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) & 15];
        for (; *w && b.size() < n; ++w)
            b.push_back(static_cast<uint8_t>(*w));
        if ((seed & 0xFF) < 16)
            b.push_back(static_cast<uint8_t>('a' + (seed >> 8) % 26));
    }
    return b;
}

struct Archive
{
    std::vector<uint8_t> bytes;
    size_t firstSize = 0;

    // entries: the archive holds count files of total / count bytes each.
    Archive(size_t total, int count, const char* options)
    {
        char dir[] = "/tmp/catapax-bench-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        std::string list;
        for (int i = 0; i < count; ++i) {
            const std::string name = "entry" + std::to_string(i) + ".lua";
            const auto data = content(total / size_t(count), uint32_t(i + 1));
            std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
            list += " " + name;
            if (i == 0)
                firstSize = data.size();
        }
        const std::string cmd = std::string("cd ") + dir + " && 7z a " + options + " a.7z" + list + " >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        std::ifstream in(std::string(dir) + "/a.7z", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::system((std::string("rm -rf ") + dir).c_str());
    }
};

void run(benchmark::State& state, const Archive& a)
{
    for (auto _ : state) {
        io::ByteArrayInputStream stream(a.bytes.data(), int(a.bytes.size()));
        io::ZipFileInputStream zip(stream, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
        auto entry = zip.getEntryStream(0);
        benchmark::DoNotOptimize(entry->available());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.firstSize));
    state.counters["archive_bytes"] = double(a.bytes.size());
}

// One 10 MB entry.
void SevenZipFirstEntry_Single(benchmark::State& state)
{
    static const Archive a(10 << 20, 1, "-m0=LZMA2");
    run(state, a);
}
BENCHMARK(SevenZipFirstEntry_Single)->Unit(benchmark::kMillisecond);

// Ten 1 MB entries in one solid block: the first entry decodes only its share.
void SevenZipFirstEntry_Solid(benchmark::State& state)
{
    static const Archive a(10 << 20, 10, "-m0=LZMA2 -ms=on");
    run(state, a);
}
BENCHMARK(SevenZipFirstEntry_Solid)->Unit(benchmark::kMillisecond);

} // namespace
