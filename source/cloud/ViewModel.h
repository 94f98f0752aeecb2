#pragma once

#include "cloud/Tokens.h"
#include "cloud/UserProfile.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace cirrel {

// What the user identity and its account pages share: the page's parameters and
// lists going in, the login's tokens and profile coming out.
struct ViewModel
{
    std::map<std::string, std::string> parameters;
    Tokens tokens;
    UserProfile profile;
    std::string profileJson;
    bool mergeRequired = false;
    // The upgrade page (guest to full account) instead of the login page.
    bool upgrade = false;
    // The status of the last failed login, 0 otherwise; written by login() on a
    // worker, read by the page's URL worker.
    std::atomic<int32_t> refreshFailureCode{0};
    std::string ownerList;
    std::string userList;
};

class Identity;
class ZelvorIdentity;

// Shows the account pages for a user identity. update() runs once per frame on
// the game thread and reports what happened since the last call.
class ViewProvider
{
public:
    using State = int32_t;

    enum Result : int
    {
        NOTHING = 0,
        READY = 1,
        LOGGED_IN = 2,
        FAILED = 3,
        LOGGED_OUT = 4,
    };

    ViewProvider(ViewModel& model, ZelvorIdentity* level2, Identity* level1)
        : m_model(&model), m_level2(level2), m_level1(level1)
    {
    }
    virtual ~ViewProvider() = default;
    ViewProvider(const ViewProvider&) = delete;
    ViewProvider& operator=(const ViewProvider&) = delete;

    // Preloads the page hidden; a, b, c, d are the view's rectangle.
    virtual void load(int a, int b, int c, int d, int timeoutSeconds, const std::string& language,
                      const std::string& initialView) = 0;
    virtual void show(const std::string& viewName) = 0;
    virtual void cancelLoad() = 0;

    ViewModel* getModel() const { return m_model; }
    ZelvorIdentity* getLevel2Identity() const { return m_level2; }
    Identity* getLevel1Identity() const { return m_level1; }
    virtual State getState() const { return m_state; }
    virtual void setState(State state) { m_state = state; }

    virtual int update() = 0;

private:
    ViewModel* m_model;
    ZelvorIdentity* m_level2;
    Identity* m_level1;
    State m_state = 0;
};

} // namespace cirrel
