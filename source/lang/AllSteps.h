#pragma once

#include <exception>

namespace lang {

// Steps that all run, each whatever an earlier one threw: a pause whose first handler
// fails still ends the sessions after it. finish() throws the first failure.
class AllSteps
{
public:
    template <class F>
    void run(F&& step) noexcept
    {
        try {
            step();
        } catch (...) {
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }

    void finish() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::exception_ptr m_failure;
};

} // namespace lang
