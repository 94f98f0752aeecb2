/*
 * Manages one audio output, one audio input and a map of clips that the output plays by id. Clips
 * made from a file, from raw data or from other clips all enter the map through registerClip,
 * which stops a replaced clip first. Playing shifts the output's own play number by a base that
 * moves up when an output is released, and the methods taking a play id shift it back. Clips can
 * be created and released without an output, but playing or stopping them needs one.
 */
#include "game/Resources.h"

#include "audio/AudioClip.h"
#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/AudioReader.h"
#include "audio/CompositeAudioClip.h"
#include "io/BundleInputStream.h"
#include "io/FileFormat.h"
#include "lang/Exception.h"

#include <algorithm>
#include <vector>

namespace game {

namespace {

// Bytes requested per read when the decoded size is not known in advance; the buffer is kept large
// enough for one full step.
constexpr int DECODE_STEP = 4096;

[[noreturn]] void noOutput(const char* what)
{
    throw lang::Exception(lang::Format(what));
}

} // namespace

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& configuration)
{
    // The old output goes before the new one is built: the platform has one track.
    releaseAudioOutput();
    // If the constructor throws, there is no output afterwards, as the old one is already gone.
    // Registered clips are kept either way.
    audioOutput = new audio::AudioOutput(configuration);
    return audioOutput.ptr();
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& configuration)
{
    // Assigning the new input directly would keep the old one held while its successor is being
    // built.
    audioInput = nullptr;
    audioInput = new audio::AudioInput(configuration);
    return audioInput.ptr();
}

void Resources::releaseAudioOutput()
{
    audioOutput = nullptr;
    // Moves the base past every id handed out so far. After plays 0, 1 and 2 the end is 3, so play
    // 0 of the next output becomes id 3. A second release changes nothing, since base and end are
    // already equal.
    playIdBase = playIdEnd;
}

void Resources::releaseAudioInput()
{
    audioInput = nullptr;
}

audio::AudioOutput* Resources::getAudioOutput() const
{
    return audioOutput.ptr();
}

audio::AudioInput* Resources::getAudioInput() const
{
    return audioInput.ptr();
}

bool Resources::startAudioOutput()
{
    if (!audioOutput)
        noOutput("Trying to start audio output but no audio output has been created");
    return audioOutput->startOutput();
}

// Having no output is no error here, unlike in startAudioOutput.
void Resources::stopAudioOutput()
{
    if (audioOutput)
        audioOutput->stopOutput();
}

void Resources::startAudioInput()
{
    if (!audioInput)
        noOutput("Trying to start audio input but no audio input has been created");
    audioInput->startInput();
}

void Resources::stopAudioInput()
{
    if (audioInput)
        audioInput->stopInput();
}

float Resources::getMasterVolume() const
{
    return audioOutput ? audioOutput->getMasterVolume() : 0.f;
}

// Without an output the value is dropped, not kept for an output created later.
void Resources::setMasterVolume(float volume)
{
    if (audioOutput)
        audioOutput->setMasterVolume(volume);
}

// The clip is complete before registerClip touches the map, so a file that fails to open or decode
// leaves the old clip registered and playing. The format is guessed from the file as passed,
// without the folder.
audio::AudioClip* Resources::createAudio(const std::string& file, const std::string& id, bool stream)
{
    const io::PathName name(file);
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(fullPath(name), io::BundleInputStream::READ_MODE_WHOLE);
    const io::FileFormat format = io::guessFileFormat(file);
    lang::Ptr<audio::AudioClip> clip;
    // A streamed clip takes over the open stream; otherwise the whole file is decoded here and the
    // clip gets plain sample bytes.
    if (stream) {
        clip = new audio::AudioClip(in, format);
    } else {
        lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, format);
        std::vector<unsigned char> pcm;
        int total = 0;
        // A size of 0 or more is the full decoded length, so a single read is enough. A negative
        // one means the reader cannot tell.
        if (reader->dataSize() >= 0) {
            pcm.resize(static_cast<size_t>(reader->dataSize()));
            total = reader->readData(pcm.data(), 0, reader->dataSize());
        } else {
            // The decoded size is known only at the end of the data.
            for (;;) {
                // Grows the buffer to 4096, 8192, then 16384 bytes as data arrives. Doubling keeps
                // the number of reallocations small for long clips.
                if (pcm.size() < static_cast<size_t>(total) + DECODE_STEP)
                    pcm.resize(std::max(pcm.size() * 2, pcm.size() + DECODE_STEP));
                const int got = reader->readData(pcm.data() + total, total, DECODE_STEP);
                // A negative result adds nothing, and any read shorter than a full step ends the
                // loop. For 10000 bytes the reads give 4096, 4096 and 1808; an exact multiple of
                // the step takes one more read that finds nothing.
                total += std::max(got, 0);
                if (got < DECODE_STEP)
                    break;
            }
        }
        // Cuts the buffer to the bytes really delivered, since it may have grown beyond them or
        // the single read may have come up short. A negative total gives 0 bytes.
        pcm.resize(static_cast<size_t>(std::max(total, 0)));
        const audio::AudioConfiguration configuration{reader->channels(), reader->bitsPerSample(),
                                                      reader->sampleRate()};
        clip = new audio::AudioClip(pcm.data(), static_cast<int>(pcm.size()), configuration);
    }
    return registerClip(id, clip);
}

audio::AudioClip* Resources::createAudio(const std::string& id, const void* data, int bytes,
                                         const audio::AudioConfiguration& configuration)
{
    return registerClip(id, new audio::AudioClip(data, bytes, configuration));
}

audio::AudioClip* Resources::createCompositeAudio(const std::string& id,
                                                  const std::vector<lang::Ptr<audio::AudioClip>>& clips)
{
    return registerClip(id, new audio::CompositeAudioClip(clips));
}

audio::AudioClip* Resources::registerClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip)
{
    const auto it = audioClips.find(id);
    if (it == audioClips.end())
        return audioClips.emplace(id, clip).first->second.ptr();
    // The output may still be playing the old clip, so it is stopped before the slot lets go of
    // it. A new id needs no stop.
    if (audioOutput)
        audioOutput->stopClip(it->second.ptr());
    it->second = clip;
    return clip.ptr();
}

void Resources::releaseAudio(const std::string& id)
{
    const auto it = audioClips.find(id);
    if (it == audioClips.end())
        return;
    // Stopped while the map still holds the clip, as the erase may destroy it. An unknown id
    // returned above without error.
    if (audioOutput)
        audioOutput->stopClip(it->second.ptr());
    audioClips.erase(it);
}

audio::AudioClip* Resources::getAudioClip(const std::string& id) const
{
    const auto it = audioClips.find(id);
    return it == audioClips.end() ? nullptr : it->second.ptr();
}

int Resources::playAudio(const std::string& id, float volume, bool loop, int track) const
{
    if (!audioOutput)
        noOutput("Trying to play audio clip but no audio output has been created");
    const auto it = audioClips.find(id);
    if (it == audioClips.end())
        return -1;
    const int outputId = audioOutput->playClip(it->second.ptr(), volume, loop, track);
    if (outputId < 0)
        return -1;
    // Only a play that really started moves the end. With a base of 3, the output's play 2 is
    // returned as 5 and the end becomes 6. The field is mutable because playing is a const
    // operation here.
    playIdEnd = playIdBase + outputId + 1;
    return playIdBase + outputId;
}

void Resources::stopAudio(const std::string& id)
{
    if (!audioOutput)
        noOutput("Trying to stop audio clip but no audio output has been created");
    const auto it = audioClips.find(id);
    if (it != audioClips.end())
        audioOutput->stopClip(it->second.ptr());
}

// Ids below the base belong to earlier outputs and are ignored: with a base of 3, id 1 stops
// nothing and id 4 stops play 1 of the current output. The -1 of a failed play is ignored too, as
// the base is never negative.
void Resources::stopAudio(int playId)
{
    if (!audioOutput)
        noOutput("Trying to stop audio clip but no audio output has been created");
    if (playId >= playIdBase)
        audioOutput->stopClip(playId - playIdBase);
}

void Resources::stopAllAudio() const
{
    if (!audioOutput)
        noOutput("Trying to stop all audio clips but no audio output has been created");
    audioOutput->stopClips();
}

void Resources::pauseAllAudio() const
{
    if (!audioOutput)
        noOutput("Trying to pause all audio clips but no audio output has been created");
    audioOutput->pauseClips();
}

void Resources::resumeAllAudio() const
{
    if (!audioOutput)
        noOutput("Trying to resume all audio clips but no audio output has been created");
    audioOutput->resumeClips();
}

// Unlike the stop methods this can be asked without an output, and an unknown id counts as not
// playing.
bool Resources::isAudioPlaying(const std::string& id) const
{
    if (!audioOutput)
        return false;
    const auto it = audioClips.find(id);
    return it != audioClips.end() && audioOutput->isClipPlaying(it->second.ptr());
}

// Uses the same shift as stopAudio. The order of the tests matters: the output is checked before
// it is used, and ids of earlier outputs never reach it.
bool Resources::isAudioPlaying(int playId) const
{
    return audioOutput && playId >= playIdBase && audioOutput->isClipPlaying(playId - playIdBase);
}

} // namespace game
