#pragma once

#include "lang/Exception.h"

namespace lua {

// The one failure of the Lua layer: a Lua message with its call-stack listing,
// or one of the layer's type-check and load messages.
class LuaException : public lang::Exception
{
public:
    explicit LuaException(const lang::Format& msg) : lang::Exception(msg) {}
};

} // namespace lua
