#pragma once

#include "lang/Object.h"

#include <cstdint>

namespace audio {

// Read position of one playback: byte offset within the current part and, for
// composite clips, the index of that part.
class AudioClipCursor : public lang::Object
{
public:
    int32_t position = 0;
    int32_t clipIndex = 0;
};

} // namespace audio
