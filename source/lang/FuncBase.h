#pragma once

namespace lang {

// A bound call: a callable with all its values stored, run without arguments.
class FuncBase
{
public:
    virtual void operator()() = 0;
    // A new heap copy of the same bound call.
    virtual FuncBase* clone() const = 0;
    virtual ~FuncBase() = default;
};

} // namespace lang
