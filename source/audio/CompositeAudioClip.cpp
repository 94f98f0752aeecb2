/*
 * Joins several clips into one that plays them in order. The playing state lives in the caller's
 * cursor, not here: clipIndex names the current part and position is the place within it, so
 * several instances can play one composite at once. The format getters answer with the first
 * part's values, and the parts' formats are not compared.
 */
#include "audio/CompositeAudioClip.h"

#include <cstdint>

namespace audio {

// The cursor holds a single part index, so a composite part is played through its
// own parts, taken in its place; those are never composites themselves.
CompositeAudioClip::CompositeAudioClip(const std::vector<lang::Ptr<AudioClip>>& clips)
{
    m_clips.reserve(clips.size());
    for (const lang::Ptr<AudioClip>& clip : clips) {
        if (const auto* composite = dynamic_cast<const CompositeAudioClip*>(clip.ptr()))
            m_clips.insert(m_clips.end(), composite->m_clips.begin(), composite->m_clips.end());
        else
            m_clips.push_back(clip);
    }
}

// Example: parts of 100 and 50 bytes, read 120 at a time, give 100, then 50, then 0. If a read
// ends exactly with a part, the next one finds that part empty and goes straight on to the
// following part, so no 0 appears between them.
int CompositeAudioClip::getData(void* dst, int bytes, AudioClipCursor* cursor)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    int total = 0;
    for (;;) {
        if (cursor->clipIndex < 0 || static_cast<size_t>(cursor->clipIndex) >= m_clips.size())
            return total;
        const int got = m_clips[static_cast<size_t>(cursor->clipIndex)]->getData(out + total, bytes - total, cursor);
        total += got;
        if (got > 0) {
            if (total < bytes)
                continue;
            return total;
        }
        // The index stays on the last part, so further reads keep returning 0.
        if (static_cast<size_t>(cursor->clipIndex) + 1 >= m_clips.size())
            return total;
        // The read that finishes a part returns that part's bytes only.
        ++cursor->clipIndex;
        cursor->position = 0;
        if (total > 0)
            return total;
    }
}

int CompositeAudioClip::audioFormat() const
{
    return m_clips.empty() ? 0 : m_clips.front()->audioFormat();
}

int CompositeAudioClip::channels() const
{
    return m_clips.empty() ? 0 : m_clips.front()->channels();
}

int CompositeAudioClip::sampleRate() const
{
    return m_clips.empty() ? 0 : m_clips.front()->sampleRate();
}

int CompositeAudioClip::byteRate() const
{
    return m_clips.empty() ? 0 : m_clips.front()->byteRate();
}

int CompositeAudioClip::blockAlign() const
{
    return m_clips.empty() ? 0 : m_clips.front()->blockAlign();
}

int CompositeAudioClip::bitsPerSample() const
{
    return m_clips.empty() ? 0 : m_clips.front()->bitsPerSample();
}

int CompositeAudioClip::dataSize() const
{
    // Summed in 64 bits, as the total of several int sizes may not fit an int; the result is then
    // capped.
    int64_t total = 0;
    for (const lang::Ptr<AudioClip>& clip : m_clips) {
        const int size = clip->dataSize();
        if (size == -1)
            return -1;
        total += size;
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

} // namespace audio
