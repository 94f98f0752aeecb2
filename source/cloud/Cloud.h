#pragma once

#include <string>

namespace cirrel {

class HttpClient;

// The SDK's process-wide settings.
class Cloud
{
public:
    // A value <= 0 stores 30000; returns what was stored.
    static int setRequestTimeout(int ms);
    // Connect timeout of requests without their own, in ms; 0 until set.
    static int requestTimeout();
    // The one client every SDK request goes through.
    static HttpClient* getClientInstance();
    static bool isEnabled() { return true; }
    static bool isWebViewPreloadEnabled() { return true; }

    // The constant the request-hash lines are made with, shared with the server;
    // the build's configured value until set. Never logged.
    static void setRequestHashKey(const std::string& key);
    static std::string requestHashKey();

    // Base URL of the cloud server, without a trailing "/"; the build's configured
    // endpoint until set.
    static void setServerUrl(const std::string& url);
    static std::string serverUrl();
};

} // namespace cirrel
