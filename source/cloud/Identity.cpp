/*
 * Holds an identity's tokens, logs in when they have expired and lets a logout overtake a running
 * login. Locks are taken in the order login, store, state: login spans the network exchanges,
 * store covers the saving of results, and state covers a brief copy or replacement. Cancelling
 * works by counting: an exchange notes the cancel count at its start, a logout raises it, and
 * storeLock refuses a thread whose noted count is out of date. Subclasses supply login() and save
 * their results through storeLock.
 */
#include "cloud/Identity.h"

#include "cloud/CloudServiceException.h"

#include <atomic>
#include <vector>

namespace cirrel {

struct Identity::State
{
    lang::Mutex login;
    std::mutex state;
    // Recursive because saving nests: logout holds it while cancelExchanges takes it again, and a
    // subclass may hold it around updateTokens.
    std::recursive_mutex store;
    Tokens tokens;
    // Counts the logouts and whatever else cancels the open exchanges; written under store.
    std::atomic<uint64_t> cancels{0};
};

namespace {

// The exchanges open on this thread: the cancel count each began with.
struct Ticket
{
    const Identity* identity;
    uint64_t cancels;
    unsigned depth;
};

thread_local std::vector<Ticket> t_tickets;

Ticket* ticketOf(const Identity* identity)
{
    for (Ticket& ticket : t_tickets)
        if (ticket.identity == identity)
            return &ticket;
    return nullptr;
}

} // namespace

Identity::Exchange::Exchange(const Identity& identity) : m_identity(identity)
{
    // A nested exchange keeps the outer one's count. Taking a new count here would hide a logout
    // that came after the outer exchange began.
    if (Ticket* ticket = ticketOf(&identity))
        ++ticket->depth;
    else
        t_tickets.push_back({&identity, identity.cancels(), 1});
}

Identity::Exchange::~Exchange()
{
    for (auto it = t_tickets.begin(); it != t_tickets.end(); ++it)
        if (it->identity == &m_identity) {
            if (--it->depth == 0)
                t_tickets.erase(it);
            return;
        }
}

Identity::Identity() : m_state(std::make_unique<State>()) {}

Identity::~Identity() = default;

lang::Mutex& Identity::loginMutex() const
{
    return m_state->login;
}

std::mutex& Identity::stateMutex() const
{
    return m_state->state;
}

uint64_t Identity::cancels() const
{
    return m_state->cancels.load();
}

bool Identity::exchangeCancelled() const
{
    const Ticket* ticket = ticketOf(this);
    // A thread without an open exchange has nothing to cancel and may store. With one begun at
    // count 4, a logout on another thread makes the count 5, and the mismatch shows.
    return ticket && ticket->cancels != cancels();
}

std::unique_lock<std::recursive_mutex> Identity::storeLock() const
{
    std::unique_lock<std::recursive_mutex> lock(m_state->store);
    // Tested with the lock already held: a logout needs the same lock to raise the count, so none
    // can slip in between this test and the caller's store.
    if (exchangeCancelled())
        throw CloudServiceException("Request cancelled by a later logout or login", -1);
    return lock;
}

void Identity::cancelExchanges()
{
    std::lock_guard<std::recursive_mutex> store(m_state->store);
    const uint64_t count = ++m_state->cancels;
    // This thread's own exchange goes on: what it stores next is its own decision.
    if (Ticket* ticket = ticketOf(this))
        ticket->cancels = count;
}

void Identity::logout()
{
    // Held over both steps, so no other thread can store tokens between the cancelling and the
    // reset. The login mutex is not taken, which is why a logout does not wait for a login.
    std::lock_guard<std::recursive_mutex> store(m_state->store);
    cancelExchanges();
    std::lock_guard<std::mutex> lock(m_state->state);
    m_state->tokens.reset();
}

bool Identity::isLoggedIn() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return !m_state->tokens.getAccessToken().empty();
}

std::string Identity::loggedInAccessToken()
{
    {
        // The quick path: an unexpired token is answered without touching the login mutex, so
        // callers are not held up by a login in progress.
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getAccessToken();
    }
    lang::MutexLock login(m_state->login);
    {
        // Another thread may have logged in while this one waited.
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getAccessToken();
    }
    // The state lock is released by now, since login() takes it again to store its tokens. The
    // login mutex is recursive, so the LoginLock inside login() can take it a second time.
    this->login();
    return getAccessTokenValue();
}

void Identity::throwNoAccessToken()
{
    throw CloudServiceException("Login gave no access token", -1);
}

std::string Identity::getAccessToken(AccessTokenRetrievalMode)
{
    std::string token = loggedInAccessToken();
    if (token.empty())
        throwNoAccessToken();
    return token;
}

std::string Identity::getRefreshToken()
{
    {
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getRefreshToken();
    }
    lang::MutexLock login(m_state->login);
    {
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getRefreshToken();
    }
    this->login();
    return getRefreshTokenValue();
}

std::string Identity::getAccessTokenValue() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.getAccessToken();
}

std::string Identity::getRefreshTokenValue() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.getRefreshToken();
}

bool Identity::hasAccessTokenExpired() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.hasAccessTokenExpired();
}

void Identity::updateTokens(const Tokens& tokens)
{
    // Throws before anything changes when this thread's exchange was cancelled, so tokens from an
    // overtaken login are dropped here.
    const auto store = storeLock();
    std::lock_guard<std::mutex> lock(m_state->state);
    m_state->tokens = tokens;
}

} // namespace cirrel
