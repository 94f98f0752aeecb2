#pragma once

#include "cloud/Clock.h"
#include "cloud/IdentityLevel1.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "lang/Ptr.h"

#include "support/cloud/FakeCloudServer.h"

#include <atomic>
#include <string>
#include <vector>

namespace cloudtest {

// The fake's configuration lists these services, each below "/<name>/" of the
// fake; "identityLevel2" keeps the fake's usual front pages.
inline void offerServices(const std::vector<std::string>& names)
{
    util::JSON state = testsupport::fakeCloud().state("identity");
    util::JSON::ArrayType services;
    for (const std::string& name : names) {
        util::JSON service;
        service["name"] = name;
        service["url"] = "{base}/" + name + "/";
        if (name == "identityLevel2")
            service["parameters"]["profileFront"] = "{base}/front/profile";
        services.push_back(service);
    }
    state["services"] = services;
    testsupport::fakeCloud().seed("identity", state);
}

// A device identity logged in to the fake, its configuration loaded.
inline lang::Ptr<cirrel::ZelvorDeviceIdentity> loggedInDevice()
{
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device(new cirrel::ZelvorDeviceIdentity(
        testsupport::fakeCloud().url(""), "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET, "", "", "", ""));
    device->login();
    return device;
}

// A device identity for the threaded tests, which run without a JVM too: the signed
// device login needs the platform (its salt is a platform UUID), so this one has the
// fake register a fresh device token pair, then fetches the configuration with it.
class TestDevice : public cirrel::IdentityLevel1
{
public:
    TestDevice()
        : IdentityLevel1(testsupport::fakeCloud().url(""), "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET)
    {
    }

    void login() override
    {
        const LoginLock lock(*this);
        const std::string n = std::to_string(++m_logins);
        const std::string access = "test-device-access-" + n;
        const std::string refresh = "test-device-refresh-" + n;
        util::JSON state = testsupport::fakeCloud().state("identity");
        state["tokens"][access]["kind"] = "device";
        state["tokens"][access]["expires"] = 0.0;
        state["tokens"][access]["account"] = util::JSON();
        state["refreshTokens"].getArray().emplace_back(refresh);
        testsupport::fakeCloud().seed("identity", state);
        fetchConfiguration(access);
        // The lifetime the fake gives its device tokens, on the SDK's clock.
        updateTokens(cirrel::Tokens(access, refresh, static_cast<long>(cirrel::Clock::seconds()) + 3600));
    }

private:
    std::atomic<int> m_logins{0};
};

inline lang::Ptr<TestDevice> loggedInTestDevice()
{
    lang::Ptr<TestDevice> device(new TestDevice);
    device->login();
    return device;
}

} // namespace cloudtest
