#pragma once

#include "lang/Exception.h"

namespace io {

// Failure of a stream, path name or the virtual file system; the message names the stream.
class IOException : public lang::Exception
{
public:
    explicit IOException(const lang::Format& msg) : lang::Exception(msg) {}
};

} // namespace io
