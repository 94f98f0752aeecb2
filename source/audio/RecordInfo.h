#pragma once

#include "lang/Object.h"

#include <cstdint>
#include <vector>

namespace audio {

// A recording not yet stopped.
class RecordInfo : public lang::Object
{
public:
    int32_t id = 0;
    std::vector<uint8_t> data;
};

} // namespace audio
