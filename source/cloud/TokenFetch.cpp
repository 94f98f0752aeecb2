#include "cloud/TokenFetch.h"

#include "cloud/Identity.h"
#include "lang/Functor.h"
#include "lang/Object.h"
#include "lang/Thread.h"
#include "lang/log.h"

#include <algorithm>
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
    m_current = Worker();
    m_retired.clear();
}

void TokenFetch::run(lang::Ptr<Job> job)
{
    std::string token;
    try {
        token = job->identity->getAccessToken(Identity::OWN_TOKEN);
    } catch (const std::exception& e) {
        lang::log::log("TokenFetch", __FILE__, "run", __LINE__, 2, "No access token for the page: %s", e.what());
    } catch (...) {
        lang::log::log("TokenFetch", __FILE__, "run", __LINE__, 2, "No access token for the page");
    }
    std::lock_guard<std::mutex> lock(job->mutex);
    job->token = token;
    job->done = true;
}

std::optional<std::string> TokenFetch::current(Identity& identity)
{
    releaseFinished();
    if (m_current.job) {
        bool done;
        {
            std::lock_guard<std::mutex> lock(m_current.job->mutex);
            done = m_current.job->done;
        }
        if (!done && m_current.job->identity == &identity)
            return std::nullopt;
        retire();
    }
    if (!identity.hasAccessTokenExpired()) {
        const std::string token = identity.getAccessTokenValue();
        if (!token.empty())
            return token;
    }
    lang::Ptr<Job> job(new Job(&identity));
    try {
        m_current.thread = new lang::Thread(lang::Functor(&TokenFetch::run, job), true);
        m_current.job = job;
    } catch (const std::exception& e) {
        lang::log::log("TokenFetch", __FILE__, "current", __LINE__, 1, "No worker for the access token: %s", e.what());
        // The failure is the fetch's result.
        job->done = true;
        m_current.job = job;
        m_current.thread = nullptr;
    }
    return std::nullopt;
}

std::optional<std::string> TokenFetch::fetched()
{
    if (!m_current.job)
        return std::nullopt;
    std::string token;
    {
        std::lock_guard<std::mutex> lock(m_current.job->mutex);
        if (!m_current.job->done)
            return std::nullopt;
        token = m_current.job->token;
    }
    // Its body has returned: this join does not wait on the network.
    m_current = Worker();
    return token;
}

void TokenFetch::retire()
{
    if (m_current.thread)
        m_retired.push_back(m_current);
    m_current = Worker();
}

void TokenFetch::releaseFinished()
{
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const Worker& worker) {
                                       std::lock_guard<std::mutex> lock(worker.job->mutex);
                                       return worker.job->done;
                                   }),
                    m_retired.end());
}

} // namespace cirrel
