/*
 * Gets an access token without blocking the calling thread on the fetch. current() answers at once
 * with a valid token or starts a worker on a Job; run() fills that Job, and fetched() polls it and
 * hands the result out once. The Job is shared through lang::Ptr, so a worker whose Job was
 * dropped here can still write to it. Its mutex guards token and done, the fields that change
 * while the worker runs.
 */
#include "cloud/TokenFetch.h"

#include "cloud/Identity.h"
#include "lang/Functor.h"
#include "lang/Object.h"
#include "lang/log.h"

#include <mutex>

namespace cirrel {

struct TokenFetch::Job : lang::Object
{
    explicit Job(Identity* identity) : identity(identity) {}

    Identity* const identity;
    std::mutex mutex;
    bool done = false;
    std::string token;
};

TokenFetch::TokenFetch() = default;

TokenFetch::~TokenFetch()
{
    m_workers.joinAll();
}

void TokenFetch::run(lang::Ptr<Job> job)
{
    std::string token;
    // No exception may leave the worker; each one ends as an empty token, which fetched() reports
    // as failure.
    try {
        token = job->identity->getAccessToken(Identity::OWN_TOKEN);
    } catch (const std::exception& e) {
        lang::log::log("TokenFetch", __FILE__, "run", __LINE__, 2, "No access token for the page: %s", e.what());
    } catch (...) {
        lang::log::log("TokenFetch", __FILE__, "run", __LINE__, 2, "No access token for the page");
    }
    // Locked only after the token call, so current() and fetched() do not wait here for the length
    // of a login.
    std::lock_guard<std::mutex> lock(job->mutex);
    job->token = token;
    job->done = true;
}

std::optional<std::string> TokenFetch::current(Identity& identity)
{
    m_workers.releaseFinished();
    if (m_current) {
        bool done;
        {
            std::lock_guard<std::mutex> lock(m_current->mutex);
            done = m_current->done;
        }
        // Only a running fetch for the same identity is joined. A finished result nobody
        // collected, or a fetch for another identity, is dropped.
        if (!done && m_current->identity == &identity)
            return std::nullopt;
        // Its worker stays among the workers until it has ended.
        m_current = nullptr;
    }
    if (!identity.hasAccessTokenExpired()) {
        // An empty value falls through to a fetch, as an empty string would read as a failed one.
        const std::string token = identity.getAccessTokenValue();
        if (!token.empty())
            return token;
    }
    m_current = new Job(&identity);
    try {
        m_workers.start(lang::Functor(&TokenFetch::run, m_current));
    } catch (const std::exception& e) {
        lang::log::log("TokenFetch", __FILE__, "current", __LINE__, 1, "No worker for the access token: %s", e.what());
        // The failure is the fetch's result.
        m_current->done = true;
    }
    return std::nullopt;
}

std::optional<std::string> TokenFetch::fetched()
{
    if (!m_current)
        return std::nullopt;
    std::string token;
    {
        std::lock_guard<std::mutex> lock(m_current->mutex);
        if (!m_current->done)
            return std::nullopt;
        token = m_current->token;
    }
    m_current = nullptr;
    return token;
}

} // namespace cirrel
