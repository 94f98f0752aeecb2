#pragma once

namespace audio {

// PCM format: channel count, sample width and frames per second.
struct AudioConfiguration
{
    int channels;
    int bitsPerSample;
    int samplesPerSecond;
};

// Whether outputs and inputs can be created at this many frames per second.
inline bool isSupportedRate(int samplesPerSecond)
{
    static const int rates[] = {11025, 8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 12000, 24000, 64000};
    for (int rate : rates)
        if (rate == samplesPerSecond)
            return true;
    return false;
}

} // namespace audio
