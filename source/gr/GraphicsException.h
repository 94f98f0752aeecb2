#pragma once

#include "lang/Exception.h"

namespace gr {

// Failures of the graphics subsystem.
class GraphicsException : public lang::Exception
{
public:
    explicit GraphicsException(const lang::Format& msg) : lang::Exception(msg) {}
};

} // namespace gr
