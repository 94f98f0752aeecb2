#pragma once

#include "cloud/Workers.h"
#include "lang/Ptr.h"

#include <optional>
#include <string>

namespace cirrel {

class Identity;

// An identity's access token (mode 0) for a page being shown, on the game thread:
// the current one while it is valid, else one fetched on a joinable worker (the
// fetch may log in), so the frame never waits on the network.
class TokenFetch
{
public:
    TokenFetch();
    // Waits for the workers that still run: the identities they use outlive this.
    ~TokenFetch();
    TokenFetch(const TokenFetch&) = delete;
    TokenFetch& operator=(const TokenFetch&) = delete;

    // The current token when it has not expired. Otherwise nullopt, and a fetch
    // runs: the one already running for this identity, or a new one.
    std::optional<std::string> current(Identity& identity);
    // The result of that fetch once it has ended, "" when it failed; nullopt while
    // it runs or when none was started. A result is given once.
    std::optional<std::string> fetched();

private:
    struct Job;
    static void run(lang::Ptr<Job> job);

    // The fetch whose result is awaited.
    lang::Ptr<Job> m_current;
    // Its worker, and those of fetches nobody waits for any more, kept until they end.
    Workers m_workers;
};

} // namespace cirrel
