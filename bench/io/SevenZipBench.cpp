#include "io/ByteArrayInputStream.h"
#include "io/ZipFileInputStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int ENTRIES = 3000;

// A bundle of 3,000 small scripts in folders, as the 7z tool packs it by default
// (solid LZMA2, packed header).
const std::vector<uint8_t>& bundle()
{
    static const std::vector<uint8_t> bytes = [] {
        char dir[] = "/tmp/sevenzipbenchXXXXXX";
        std::vector<uint8_t> out;
        if (!mkdtemp(dir))
            return out;
        const std::string root = dir;
        for (int d = 0; d < 30; ++d) {
            const std::string folder = root + "/src/levels" + std::to_string(d);
            if (std::system(("mkdir -p " + folder).c_str()) != 0)
                return out;
            for (int i = 0; i < ENTRIES / 30; ++i) {
                std::ofstream f(folder + "/level" + std::to_string(i) + ".lua");
                for (int line = 0; line < 10; ++line)
                    f << "blocks[" << line << "] = { x = " << (d * 131 + i * 17 + line) % 997 << ", kind = 'plank' }\n";
            }
        }
        const std::string archive = root + "/bundle.7z";
        if (std::system(("cd " + root + "/src && 7z a -bd " + archive + " . >/dev/null").c_str()) == 0) {
            std::ifstream in(archive, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::system(("rm -rf " + root).c_str());
        return out;
    }();
    return bytes;
}

void BM_SevenZipOpen(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bundle();
    if (bytes.empty()) {
        state.SkipWithError("cannot write the bundle (7z)");
        return;
    }
    for (auto _ : state) {
        io::ByteArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        io::ZipFileInputStream zip(stream, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
        benchmark::DoNotOptimize(zip.getEntryCount());
    }
    state.counters["entries"] = ENTRIES;
}
BENCHMARK(BM_SevenZipOpen)->Unit(benchmark::kMillisecond);

// Opens the bundle and reads every entry once, in archive order.
void BM_SevenZipExtractAll(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = bundle();
    if (bytes.empty()) {
        state.SkipWithError("cannot write the bundle (7z)");
        return;
    }
    for (auto _ : state) {
        io::ByteArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        io::ZipFileInputStream zip(stream, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
        size_t total = 0;
        uint8_t buffer[4096];
        for (int i = 0; i < zip.getEntryCount(); ++i) {
            lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
            for (int n; (n = entry->read(buffer, sizeof buffer)) > 0;)
                total += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["entries"] = ENTRIES;
}
BENCHMARK(BM_SevenZipExtractAll)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
