#pragma once

#include "cloud/ZelvorDeviceIdentity.h"
#include "lang/Ptr.h"

#include "support/cloud/FakeCloud.h"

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

} // namespace cloudtest
