// Mixing one 65,536-byte buffer of 44100 Hz stereo 16-bit output, reported as a
// share of the buffer's playing time (0.37 s): with 8 in-memory instances (at an
// ordinary volume and at a loud one), and with 2 MP3 instances decoded while they play. "allocs" counts heap allocations
// per buffer after warm-up.

#include "audio/AudioClip.h"
#include "audio/AudioMixer.h"

#include "io/ByteArrayInputStream.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace {

using audio::AudioClip;
using audio::AudioConfiguration;
using audio::AudioMixer;

constexpr unsigned kBufferBytes = 65536;
const AudioConfiguration kOutput{2, 16, 44100};
const double kBufferSeconds = kBufferBytes / 4.0 / 44100.0;

std::vector<uint8_t> noise(size_t bytes)
{
    std::vector<uint8_t> b(bytes);
    uint32_t x = 12345;
    for (uint8_t& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

// Ten seconds of two tones, encoded by lame, read once into memory.
const std::vector<uint8_t>& mp3File()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::string dir = "/tmp/catapax-audio-bench";
        const std::string cmd = "mkdir -p " + dir +
                                " && python3 -c \"import math,struct,wave\n"
                                "w=wave.open('" + dir + "/t.wav','wb');w.setnchannels(2);w.setsampwidth(2);"
                                "w.setframerate(44100)\n"
                                "w.writeframes(b''.join(struct.pack('<hh',int(9000*math.sin(i*0.0627)),"
                                "int(9000*math.sin(i*0.0941))) for i in range(441000)))\n"
                                "w.close()\" && lame --quiet -b 192 " + dir + "/t.wav " + dir + "/t.mp3";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not make the MP3 (python3, lame)\n");
            std::exit(1);
        }
        std::ifstream in(dir + "/t.mp3", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void run(benchmark::State& state, AudioMixer& mixer)
{
    std::vector<uint8_t> out(kBufferBytes);
    for (int i = 0; i < 4; ++i)
        mixer.mixUnlimited16(kOutput, out.data(), kBufferBytes);
    const long before = allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mixer.mixUnlimited16(kOutput, out.data(), kBufferBytes);
        benchmark::DoNotOptimize(out.data());
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long allocations = allocationCount() - before;
    // Mixing time over the playing time of the buffers mixed, in percent.
    state.counters["percent"] = 100.0 * elapsed / (static_cast<double>(state.iterations()) * kBufferSeconds);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations),
                                                  benchmark::Counter::kAvgIterations);
}

void mix8InMemory(benchmark::State& state, float volume)
{
    AudioMixer mixer;
    mixer.start();
    std::vector<lang::Ptr<AudioClip>> clips;
    for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> pcm = noise(44100 * 4 + 4096 * static_cast<size_t>(i));
        // Mono and stereo clips, as a game mixes them.
        const AudioConfiguration format{i % 2 ? 2 : 1, 16, 44100};
        clips.emplace_back(new AudioClip(pcm.data(), static_cast<int>(pcm.size()), format));
        mixer.playClip(clips.back().ptr(), volume, true, i);
    }
    run(state, mixer);
}

void BM_Mix8InMemory(benchmark::State& state)
{
    mix8InMemory(state, 0.7f);
}
BENCHMARK(BM_Mix8InMemory)->Unit(benchmark::kMicrosecond);

// Gains past 16, which mix in 64 bits.
void BM_Mix8InMemoryLoud(benchmark::State& state)
{
    mix8InMemory(state, 100.0f);
}
BENCHMARK(BM_Mix8InMemoryLoud)->Unit(benchmark::kMicrosecond);

void BM_Mix2StreamedMp3(benchmark::State& state)
{
    const std::vector<uint8_t>& file = mp3File();
    AudioMixer mixer;
    mixer.start();
    std::vector<lang::Ptr<AudioClip>> clips;
    for (int i = 0; i < 2; ++i) {
        lang::Ptr<io::InputStream> stream(new io::ByteArrayInputStream(file.data(), static_cast<int>(file.size())));
        clips.emplace_back(new AudioClip(stream, io::FILEFORMAT_MP3));
        mixer.playClip(clips.back().ptr(), 0.8f, true, i);
    }
    run(state, mixer);
}
BENCHMARK(BM_Mix2StreamedMp3)->Unit(benchmark::kMicrosecond);

} // namespace
