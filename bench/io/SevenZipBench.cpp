/*
 * Times the 7z reader on two archives held in memory. One is packed from generated scripts by the
 * external 7z program and is opened through ZipFileInputStream, with or without reading its
 * entries; the other is assembled byte by byte and goes straight to SevenZipDatabase. Each archive
 * is built once, on first use, and shared by later runs. An empty bundle means that packing
 * failed, and its benchmarks are then skipped with an error.
 */
#include "io/ByteArrayInputStream.h"
#include "io/SevenZipDatabase.h"
#include "io/ZipFileInputStream.h"

#include "support/SevenZipWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Must stay a multiple of 30, the number of folders: 3000 / 30 puts 100 files in each, while 3010
// / 30 would still write 100 and the counter would be wrong.
constexpr int ENTRIES = 3000;

// A bundle of 3,000 small scripts in folders, as the 7z tool packs it by default
// (solid LZMA2, packed header).
const std::vector<uint8_t>& bundle()
{
    // A function-local static runs this lambda on the first call and keeps the result, so files
    // and the 7z process cost nothing in later calls.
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
        // Changing into src first makes the stored paths relative to it. The archive is written
        // one level up, outside the folder being packed, so it does not take itself in.
        if (std::system(("cd " + root + "/src && 7z a -bd " + archive + " . >/dev/null").c_str()) == 0) {
            std::ifstream in(archive, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::system(("rm -rf " + root).c_str());
        return out;
    }();
    return bytes;
}

// Runs body on the bundle opened afresh in each iteration.
template <class Body>
void onBundle(benchmark::State& state, Body body)
{
    const std::vector<uint8_t>& bytes = bundle();
    if (bytes.empty()) {
        state.SkipWithError("cannot write the bundle (7z)");
        return;
    }
    for (auto _ : state) {
        io::ByteArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        io::ZipFileInputStream zip(stream, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
        body(zip);
    }
    // This is the number of scripts written, not what getEntryCount() returns.
    state.counters["entries"] = ENTRIES;
}

void BM_SevenZipOpen(benchmark::State& state)
{
    onBundle(state, [](io::ZipFileInputStream& zip) { benchmark::DoNotOptimize(zip.getEntryCount()); });
}
BENCHMARK(BM_SevenZipOpen)->Unit(benchmark::kMillisecond);

// Opens the bundle and reads every entry once, in archive order.
void BM_SevenZipExtractAll(benchmark::State& state)
{
    onBundle(state, [](io::ZipFileInputStream& zip) {
        size_t total = 0;
        uint8_t buffer[4096];
        for (int i = 0; i < zip.getEntryCount(); ++i) {
            lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
            // A read may return less than the buffer holds, so the loop goes on until it gets zero
            // or a negative value.
            for (int n; (n = entry->read(buffer, sizeof buffer)) > 0;)
                total += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(total);
    });
}
BENCHMARK(BM_SevenZipExtractAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// An archive whose database holds one folder of 64 chained copy coders and 20,000
// files in it: the database reader alone, on a plain header.
const std::vector<uint8_t>& manyCoders()
{
    static const std::vector<uint8_t> bytes = [] {
        constexpr int CODERS = 64, FILES = 20000;
        std::vector<uint8_t> h{0x01, 0x04, 0x06, 0x00, 0x01, 0x09};
        testsupport::putSevenZipNumber(h, FILES);
        h.insert(h.end(), {0x00, 0x07, 0x0B, 0x01, 0x00});
        testsupport::putSevenZipNumber(h, CODERS);
        for (int i = 0; i < CODERS; ++i)
            h.insert(h.end(), {0x01, 0x00});
        // Chains the coders in pairs (1, 0), (2, 1) up to (63, 62): 63 links for 64 coders.
        for (int i = 0; i + 1 < CODERS; ++i) {
            testsupport::putSevenZipNumber(h, static_cast<uint64_t>(i + 1));
            testsupport::putSevenZipNumber(h, static_cast<uint64_t>(i));
        }
        h.push_back(0x0C);
        // One unpacked size for each coder. A copy coder does not change the length, so all 64
        // sizes are the same.
        for (int i = 0; i < CODERS; ++i)
            testsupport::putSevenZipNumber(h, FILES);
        h.insert(h.end(), {0x00, 0x08, 0x0D});
        testsupport::putSevenZipNumber(h, FILES);
        h.push_back(0x09);
        // Writes 19,999 sizes of one byte. The last file's size is left out, since it follows from
        // the folder's total: 20,000 - 19,999 = 1.
        for (int i = 0; i + 1 < FILES; ++i)
            testsupport::putSevenZipNumber(h, 1);
        h.insert(h.end(), {0x00, 0x00, 0x05});
        testsupport::putSevenZipNumber(h, FILES);
        // The names are gathered apart because their byte count has to be written ahead of them.
        // Each character takes two bytes, low byte first, and two zero bytes end a name, so "f0"
        // takes six bytes.
        std::vector<uint8_t> names{0};
        for (int i = 0; i < FILES; ++i) {
            std::string name = "f";
            name += std::to_string(i);
            for (char c : name) {
                names.push_back(static_cast<uint8_t>(c));
                names.push_back(0);
            }
            names.insert(names.end(), {0, 0});
        }
        h.push_back(0x11);
        testsupport::putSevenZipNumber(h, names.size());
        h.insert(h.end(), names.begin(), names.end());
        h.insert(h.end(), {0x00, 0x00});

        return testsupport::sevenZipArchive(std::vector<uint8_t>(FILES, 'x'), h);
    }();
    return bytes;
}

void BM_SevenZipDatabaseManyCoders(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = manyCoders();
    for (auto _ : state) {
        io::ByteArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        io::SevenZipDatabase database;
        // The literal 20000 has to follow FILES in manyCoders(), which is local to that lambda.
        if (database.read(stream, static_cast<int>(bytes.size())) != 0 || database.files.size() != 20000) {
            state.SkipWithError("the database did not read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SevenZipDatabaseManyCoders)->Unit(benchmark::kMillisecond);

} // namespace
