#pragma once

// The cloud SDK without a network for the fuzz targets: every request of the SDK's
// client gets the reply set last, an identity offers the services below a fixed
// URL with a token that never expires, and app-data files (the registry among
// them) go to a folder of their own under a test key.
#include "cloud/Identity.h"
#include "lang/Ptr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzcloud {

// Once per process: the proxy, the app-data folder and the registry key.
void setUp();
// The folder app-data files go to.
const std::string& folder();
// Deletes the registry file and every other file of the folder.
void clearFolder();

// What every request is answered with from now on.
void setReply(const std::string& body, int status = 200, const std::vector<std::string>& headers = {});
// The requests since the last call, as "GET url" or "POST url body".
std::vector<std::string> takeRequests();

const char* const SERVER = "https://fuzz.invalid";

// Offers "<name>" at SERVER + "/<name>/" for each name; login changes nothing.
class Identity : public cirrel::Identity
{
public:
    explicit Identity(const std::vector<std::string>& services);

    void login() override {}
    std::string getServerUrl() const override { return SERVER; }
    cirrel::ServiceConfiguration getServiceConfiguration(const std::string& name) const override;
    bool isServiceAvailable(const std::string& name) const override;
    std::map<std::string, cirrel::ServiceConfiguration> getAllServiceConfigurations() const override;

    std::map<std::string, cirrel::ServiceConfiguration> services;
};

// A text as a JSON string gives it back after a trip through JSON text: bytes that
// are no UTF-8 do not survive it, so a registry value may differ from what was set.
std::string throughJSONText(const std::string& text);

// Splits the input at each occurrence of the separator byte.
std::vector<std::string> split(const uint8_t* data, size_t size, char separator);

[[noreturn]] void fault(const char* what, const std::string& detail = std::string());

} // namespace fuzzcloud
