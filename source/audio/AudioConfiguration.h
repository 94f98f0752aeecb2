#pragma once

namespace audio {

// PCM format: channel count, sample width and frames per second.
struct AudioConfiguration
{
    int channels;
    int bitsPerSample;
    int samplesPerSecond;
};

} // namespace audio
