#pragma once

#include "lang/Object.h"

namespace gr {

class Context;

// What the objects a context makes hold in place of the context itself: the context
// clears it as it goes, so that an object outliving it (kept by a script, say) knows
// and leaves it alone.
class ContextLink : public lang::Object
{
public:
    explicit ContextLink(Context* context) noexcept : m_context(context) {}

    // Null once the context is being destroyed.
    Context* context() const noexcept { return m_context; }
    void clear() noexcept { m_context = nullptr; }

private:
    Context* m_context;
};

} // namespace gr
