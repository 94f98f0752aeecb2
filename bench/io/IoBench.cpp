/*
 * Times the io layer at five jobs: reading typed values from memory, joining a path, parsing a
 * URI, reading a whole file and opening a URI through a VFS link. Inputs are prepared ahead of the
 * timed loops, and results go to DoNotOptimize so that the work is not dropped. The file case
 * needs a writable /tmp, and the link case sets up its handler and links before it opens anything.
 */
#include "io/ByteArrayInputStream.h"
#include "io/DataInputStream.h"
#include "io/FileInputStream.h"
#include "io/PathName.h"
#include "io/URI.h"
#include "io/VFS.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Asset containers are read value by value: a record of ints, floats and a name.
void BM_DataInputRecords(benchmark::State& state)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i) {
        // Fields lie in the order the timed loop reads them back, so a change here needs a
        // matching change in those three reads.
        const uint8_t rec[] = {0, 0, 1, 2, 0x3F, 0x80, 0, 0, 0, 5, 'f', 'r', 'a', 'm', 'e'};
        data.insert(data.end(), rec, rec + sizeof(rec));
    }
    io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
    for (auto _ : state) {
        // The stream outlives the iterations; without this rewind the second one would start at
        // the end of the data.
        in.seek(0, io::InputStream::SEEK_FROM_START);
        io::DataInputStream d(in);
        int sum = 0;
        for (int i = 0; i < 1000; ++i) {
            sum += d.readInt();
            sum += static_cast<int>(d.readFloat());
            sum += static_cast<int>(d.readUTF().size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DataInputRecords);

void BM_PathNameJoin(benchmark::State& state)
{
    for (auto _ : state) {
        io::PathName p("data/levels/world1/", "../world2/./level_03.lua");
        benchmark::DoNotOptimize(p.extension());
    }
}
BENCHMARK(BM_PathNameJoin);

void BM_URIParse(benchmark::State& state)
{
    for (auto _ : state) {
        io::URI u("bundle:///data/levels/world2/level_03.lua");
        benchmark::DoNotOptimize(u.path().size());
    }
}
BENCHMARK(BM_URIParse);

void BM_FileToVector(benchmark::State& state)
{
    // mkstemp writes the final name into this array, so it cannot be a string constant.
    char name[] = "/tmp/iobenchXXXXXX";
    const int fd = mkstemp(name);
    std::vector<char> block(state.range(0), 'x');
    if (fd < 0 || write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        state.SkipWithError("cannot write the fixture");
        return;
    }
    close(fd);
    for (auto _ : state) {
        io::FileInputStream in(name);
        benchmark::DoNotOptimize(io::toVector(in).data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::remove(name);
}
BENCHMARK(BM_FileToVector)->Arg(4 << 10)->Arg(1 << 20);

io::InputStream* openEmpty(const io::URI&)
{
    // The URI is ignored, so the benchmark below measures finding the handler and not reading
    // data.
    return new io::ByteArrayInputStream();
}

void BM_VFSOpenThroughLink(benchmark::State& state)
{
    io::VFS::addSchemeReadHandler("mem", openEmpty);
    io::VFS::link(io::URI("mem:///data/levels/"), "/levels/");
    io::VFS::link(io::URI("mem:///data/vehicles/"), "/vehicles/");
    const io::URI uri("/levels/world2/level_03.lua");
    for (auto _ : state)
        benchmark::DoNotOptimize(io::VFS::openRead(uri).ptr());
}
BENCHMARK(BM_VFSOpenThroughLink);

} // namespace
