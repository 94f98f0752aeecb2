/*
 * Connects the script to the channel controller and keeps the controller's data in an encrypted
 * file. Script calls pass down to the controller, which exists only once the cloud configuration
 * offers its service, so it is checked before use. Events come back up as calls into the same Lua
 * table, and push notifications take that way too. Reading and saving the data share m_unreadable,
 * by which a file that failed to decrypt is moved aside before the next save writes a new one.
 */
#include "services/cloud/ZelvorChannel.h"

#include "channel/ChannelUtils.h"
#include "services/cloud/CloudConfiguration.h"
#include "cloud/notifications/NotificationService.h"
#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "lang/log.h"
#include "util/AES.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

ZelvorChannel::ZelvorChannel(CloudConfiguration* cloudConfiguration, lua::LuaState* state,
                             game::Resources* resources, flurry::Flurry* flurry, const std::string& assetFolder,
                             const std::vector<uint8_t>& fileKey)
    : lua::LuaObject(state), m_cloudConfiguration(cloudConfiguration), m_resources(resources), m_flurry(flurry),
      m_assetFolder(assetFolder), m_fileKey(fileKey)
{
    initialize();
    registerMethod("openChannelView", this, &ZelvorChannel::openChannelView);
    registerMethod("cancelChannelViewLoading", this, &ZelvorChannel::cancelChannelViewLoading);
    registerMethod("updateNewContent", this, &ZelvorChannel::luaUpdateNewContent);
    registerMethod("numOfNewContent", this, &ZelvorChannel::numOfNewContent);
    registerMethod("onMenuInitialised", this, &ZelvorChannel::onMenuInitialised);
    registerMethod("isAvailable", this, &ZelvorChannel::isAvailable);
    registerMethod("isChannelViewOpened", this, &ZelvorChannel::isChannelViewOpened);
    state->globals().setTable("ZelvorChannel", *this);
}

ZelvorChannel::~ZelvorChannel()
{
    // The controller saves the data through this object as it goes.
    m_channel = nullptr;
}

// May be called repeatedly until the service is offered; after that it returns at once. m_channel
// is set before the script is told, so the handler can already open the view.
void ZelvorChannel::initialize()
{
    if (m_channel || !m_cloudConfiguration)
        return;
    if (!m_cloudConfiguration->isServiceAvailable(channel::Channel::serviceName()))
        return;
    lang::Ptr<cirrel::Identity> identity = m_cloudConfiguration->getIdentity();
    m_channel = new channel::Channel(this, m_resources, identity.ptr(), m_flurry, m_assetFolder);
    if (!isNil("onServiceAvailabilityChanged"))
        call("onServiceAvailabilityChanged");
}

void ZelvorChannel::update()
{
    if (m_channel)
        m_channel->update();
}

void ZelvorChannel::activate(bool active)
{
    if (m_channel)
        m_channel->activate(active);
}

void ZelvorChannel::updateServiceConfiguration()
{
    if (m_channel)
        m_channel->updateServiceConfiguration();
}

bool ZelvorChannel::forceUpdateNewContent(bool force)
{
    if (!m_channel)
        return false;
    return m_channel->updateNewContent(force ? channel::Channel::FORCE_UPDATE : channel::Channel::UPDATE_WHEN_DUE);
}

// Dropped while the channel view is open; otherwise handed to the script, even when no controller
// exists.
void ZelvorChannel::onRemoteNotificationReceived(const std::string& payload)
{
    if (m_channel && m_channel->isChannelViewOpened())
        return;
    call("onRemoteNotificationReceived", payload);
}

void ZelvorChannel::openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width,
                                    int height, const std::string& payload, const std::string& entryPoint)
{
    if (!m_channel)
        return;
    std::map<std::string, util::JSON> info = cirrel::NotificationService::serviceInfoFromRemoteNotification(payload);
    // Written after the payload is parsed, so this entry point replaces one the payload may carry
    // under the same key.
    info[channel::ENTRY_POINT] = util::JSON(entryPoint);
    m_channel->openChannelView(p, a, locale, width, height, info);
}

void ZelvorChannel::cancelChannelViewLoading()
{
    if (m_channel)
        m_channel->cancelChannelViewLoading();
}

// A notification that launched the game is passed on here as if it had just arrived, but only if
// it names this service.
void ZelvorChannel::onMenuInitialised()
{
    if (!m_channel || !channel::ChannelLaunchOption::launchedByRemoteNotification())
        return;
    const std::string payload = channel::ChannelLaunchOption::remoteNotificationPayload();
    if (cirrel::NotificationService::serviceIdFromRemoteNotification(payload) == serviceName())
        onRemoteNotificationReceived(payload);
}

void ZelvorChannel::onChannelLoadingFailed()
{
    call("onChannelLoadingFailed");
}

void ZelvorChannel::onChannelShown()
{
    call("onChannelShown");
}

void ZelvorChannel::onChannelClosed()
{
    call("onChannelClosed");
}

void ZelvorChannel::onNewChannelContentUpdated(int count)
{
    call("onNewChannelContentUpdated", static_cast<float>(count));
}

// A failure gives an empty string, which the caller cannot tell from empty data. Only a failed
// decryption sets m_unreadable.
std::string ZelvorChannel::channelData() const
{
    try {
        io::AppDataInputStream in(dataFileName());
        const int size = in.available();
        std::vector<uint8_t> cipher(size > 0 ? static_cast<size_t>(size) : 0);
        int got = 0;
        // A read may deliver less than asked: of 100 bytes it can return 64, and the next pass
        // asks for 36 at offset 64. An early end leaves the loop, and the buffer is cut to what
        // came.
        while (got < size) {
            const int n = in.read(cipher.data() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        cipher.resize(static_cast<size_t>(got));
        std::vector<uint8_t> plain;
        // Key, key length mode and padding must match those in setChannelData(), or saved data no
        // longer decrypts.
        util::AES aes(m_fileKey, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        if (!aes.decrypt(cipher, plain)) {
            m_unreadable = true;
            return std::string();
        }
        return std::string(plain.begin(), plain.end());
    } catch (const std::exception&) {
        return std::string();
    }
}

void ZelvorChannel::setChannelData(const std::string& data)
{
    try {
        if (m_unreadable) {
            // What could not be read is not destroyed by the save.
            const std::string path = io::AppDataInputStream::appDataFilePath(dataFileName());
            // A missing file (ENOENT) is accepted, as there is nothing to keep. Any other rename
            // failure throws before the output is opened, so the old file stays, and m_unreadable
            // stays set for the next save to try again.
            if (std::rename(path.c_str(), (path + ".bad").c_str()) != 0 && errno != ENOENT)
                throw std::runtime_error("cannot keep the unreadable channel data aside");
            m_unreadable = false;
        }
        const std::vector<uint8_t> plain(data.begin(), data.end());
        std::vector<uint8_t> cipher;
        util::AES aes(m_fileKey, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        // Encrypted in full before the output stream is opened, so an exception here leaves the
        // stored file as it was.
        aes.encrypt(plain, cipher);
        io::AppDataOutputStream out(dataFileName());
        if (!cipher.empty())
            out.write(cipher.data(), static_cast<int>(cipher.size()));
        out.close();
    } catch (const std::exception&) {
        lang::log::log("ZelvorChannel", __FILE__, "setChannelData", __LINE__, 1, "Error when writing ChannelData.");
    }
}
