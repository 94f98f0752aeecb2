#pragma once

#include "channel/Channel.h"
#include "lang/Ptr.h"
#include "lua/LuaObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CloudConfiguration;

namespace flurry {
class Flurry;
}
namespace game {
class Resources;
}
namespace lua {
class LuaState;
}

// The script's global "ZelvorChannel": opens the video channel once the cloud offers
// it, reports the channel's events to the script and keeps the channel data in an
// encrypted app-data file. Game thread only.
class ZelvorChannel : public lua::LuaObject, public channel::ChannelListener
{
public:
    ZelvorChannel(CloudConfiguration* cloudConfiguration, lua::LuaState* state, game::Resources* resources,
                  flurry::Flurry* flurry, const std::string& assetFolder, const std::vector<uint8_t>& fileKey);
    ~ZelvorChannel() override;

    // The channel data file in the app-data folder.
    static std::string dataFileName() { return channel::Channel::serviceName() + ".json"; }

    void initialize();
    void update();
    void activate(bool active);
    void updateServiceConfiguration();
    bool isAvailable() { return m_channel != nullptr; }
    bool isChannelViewOpened() { return m_channel && m_channel->isChannelViewOpened(); }
    bool forceUpdateNewContent(bool force);
    bool updateNewContent() { return forceUpdateNewContent(false); }
    void onRemoteNotificationReceived(const std::string& payload);
    static std::string serviceName() { return channel::Channel::serviceName(); }
    channel::Channel* getChannel() const { return m_channel.ptr(); }

    // Lua methods.
    void openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width, int height,
                         const std::string& payload, const std::string& entryPoint);
    void cancelChannelViewLoading();
    bool luaUpdateNewContent() { return updateNewContent(); }
    int numOfNewContent() { return m_channel ? m_channel->numOfNewContent() : 0; }
    void onMenuInitialised();

    void onChannelLoadingFailed() override;
    void onChannelShown() override;
    void onChannelClosed() override;
    void onNewChannelContentUpdated(int count) override;
    std::string channelData() const override;
    void setChannelData(const std::string& data) override;

private:
    lang::Ptr<channel::Channel> m_channel;
    CloudConfiguration* m_cloudConfiguration;
    game::Resources* m_resources;
    flurry::Flurry* m_flurry;
    std::string m_assetFolder;
    std::vector<uint8_t> m_fileKey;
    // The file could not be read: it is kept aside before the next save replaces it.
    mutable bool m_unreadable = false;
};
