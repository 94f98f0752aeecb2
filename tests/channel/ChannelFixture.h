#pragma once

#include "channel/ChannelAudioEngine.h"
#include "channel/ChannelInterstitial.h"
#include "cloud/Identity.h"
#include "cloud/ServiceConfiguration.h"

#include "support/cloud/FakeCloud.h"

#include "java/LocalRef.h"

#include <jni.h>

#include <map>
#include <string>
#include <vector>

namespace channeltest {

// An identity with a fixed token and a fixed service list; never logs in.
class TestIdentity : public cirrel::Identity
{
public:
    void login() override {}
    std::string getAccessToken(AccessTokenRetrievalMode) override;
    std::string getServerUrl() const override { return "https://cloud.test"; }
    cirrel::ServiceConfiguration getServiceConfiguration(const std::string& name) const override;
    bool isServiceAvailable(const std::string& name) const override { return services.count(name) > 0; }
    std::map<std::string, cirrel::ServiceConfiguration> getAllServiceConfigurations() const override
    {
        return services;
    }

    std::map<std::string, cirrel::ServiceConfiguration> services;
    std::string token = "tok+en/1";
    bool failing = false;
    int tokenCalls = 0;
};

// Notes every sound call as "create name path", "play name", "release name".
class RecordingAudio : public channel::NimbaraChannelAudioEngine
{
public:
    void createAudio(const std::string& name, const std::string& path) override
    {
        calls.push_back("create " + name + " " + path);
    }
    void releaseAudio(const std::string& name) override { calls.push_back("release " + name); }
    void playAudio(const std::string& name) override { calls.push_back("play " + name); }
    std::vector<std::string> calls;
};

// The interstitial the screen would get from the ad manager; notes its calls.
class RecordingInterstitial : public channel::ChannelInterstitial
{
public:
    explicit RecordingInterstitial(std::vector<std::string>* calls) : m_calls(calls) {}
    void setListener(cirrel::ads::Manager::Listener* l) override
    {
        listener = l;
        m_calls->push_back(l ? "setListener" : "clearListener");
    }
    void addPlacement(const std::string& p) override { m_calls->push_back("add " + p); }
    void precache(const std::string& p) override { m_calls->push_back("precache " + p); }
    bool show(const std::string& p) override
    {
        m_calls->push_back("show " + p);
        return showable;
    }
    cirrel::ads::Manager::Listener* listener = nullptr;
    bool showable = true;

private:
    std::vector<std::string>* m_calls;
};

// The stand-ins' journals since the last take, one call per line.
std::string takeWebCalls();
std::string takeServiceCalls();
java::LocalRef latestWebView();
void firePageLoaded(bool ok, const std::string& url);
int fireLinkClicked(const std::string& url);
void fireCallNative(const std::string& text);
// The player's handle in the service journal's last playWithPath, 0 without one.
jlong playerHandle(const std::string& serviceCalls);
void fireVideoStarted(jlong handle);
void fireVideoEnded(jlong handle, int reason, float a, float b);

// Natives bound, journals and the frame queue empty, the channel's process-wide
// values at their defaults, the fake cloud reset.
class ChannelTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace channeltest
