// Feeds arbitrary bytes as the cloud's reply to the SDK's requests, through the
// SDK's own client with the network replaced (FuzzCloud.h). The first byte picks
// the exchange: the device login's tokens, the service configuration,
// the user's token refresh with its profile, a storage load, a storage save, the
// server time. Properties: a reply that is accepted is stored so that it reads
// back the same; a rejected one changes no stored state.
#include "FuzzCloud.h"

#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/IdentityLevel1.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/JsonUserProfileParser.h"
#include "cloud/JsonAccessParser.h"
#include "cloud/SecureStorage.h"
#include "cloud/ServiceConfigurationTable.h"
#include "cloud/Time.h"
#include "cloud/storage/Storage.h"
#include "lang/Exception.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace {

using fuzzcloud::fault;

const char* const REFRESH_NAME = "FuzzRefreshToken";
const char* const STORED_REFRESH = "stored-refresh";
const char* const CACHED_PROFILE = R"({"accountId":"cached","personal":{"firstName":"Ann"}})";

class Level1 : public cirrel::IdentityLevel1
{
public:
    Level1() : cirrel::IdentityLevel1(fuzzcloud::SERVER, "fuzz-client", "1.0", "fuzz-secret") {}
    void login() override {}
};

class User : public cirrel::IdentityLevel2
{
public:
    explicit User(cirrel::Identity* device) : cirrel::IdentityLevel2(device) {}
    std::string getRefreshTokenName() const override { return REFRESH_NAME; }
    void retrieveTokens() override { throw cirrel::CloudServiceException("no first login here", -1); }
    std::string cachedProfile() { return getUserProfileJSON(); }
};

bool sameServices(const std::map<std::string, cirrel::ServiceConfiguration>& a,
                  const std::map<std::string, cirrel::ServiceConfiguration>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || i->second.getName() != j->second.getName() ||
            i->second.getUrl() != j->second.getUrl() || i->second.getParameters() != j->second.getParameters())
            return false;
    return true;
}

// The device login's request is signed with a salt from the platform's UUIDs (the
// JVM): its reply goes to the parser the request hands it to.
void deviceLogin(const std::string& reply)
{
    cirrel::Tokens tokens;
    try {
        tokens = cirrel::JsonAccessParser().parse(reply);
    } catch (const cirrel::CloudServiceException&) {
        return;
    }
    if (tokens.getAccessToken().empty() || tokens.getRefreshToken().empty())
        fault("login accepted without both tokens", reply);
    if (tokens.getExpirationTime() != 0 && tokens.getExpirationTime() <= static_cast<long>(cirrel::Clock::seconds()))
        fault("login accepted with a lifetime that already ended", reply);
}

void configuration(const std::string& reply)
{
    const std::string cached = R"({"services":[{"name":"storage","url":"https://fuzz.invalid/storage/"}]})";
    cirrel::SecureStorage().set(cirrel::ServiceConfigurationTable::CACHE_KEY, cached);
    const lang::Ptr<Level1> level1(new Level1);
    const auto before = level1->getAllServiceConfigurations();
    fuzzcloud::setReply(reply);
    try {
        level1->fetchConfiguration("fuzz-access");
    } catch (const cirrel::CloudServiceException&) {
        if (cirrel::SecureStorage().get(cirrel::ServiceConfigurationTable::CACHE_KEY) != cached)
            fault("rejected configuration replaced the cache", reply);
        if (!sameServices(level1->getAllServiceConfigurations(), before))
            fault("rejected configuration changed the services", reply);
        return;
    }
    const std::string stored = fuzzcloud::throughJSONText(reply);
    if (cirrel::SecureStorage().get(cirrel::ServiceConfigurationTable::CACHE_KEY) != stored)
        fault("accepted configuration not cached", reply);
    if (stored != reply)
        return;
    // The next start reads the cache.
    const lang::Ptr<Level1> restarted(new Level1);
    if (!sameServices(restarted->getAllServiceConfigurations(), level1->getAllServiceConfigurations()))
        fault("cached configuration reads back otherwise", reply);
}

void userRefresh(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> device(new fuzzcloud::Identity({"identityLevel2"}));
    const lang::Ptr<User> user(new User(device.ptr()));
    cirrel::SecureStorage().set(REFRESH_NAME, STORED_REFRESH);
    cirrel::SecureStorage().set("CloudUserProfile_default", CACHED_PROFILE);
    fuzzcloud::setReply(reply);
    try {
        user->login();
    } catch (const cirrel::CloudServiceException&) {
        if (cirrel::SecureStorage().get(REFRESH_NAME) != STORED_REFRESH)
            fault("rejected refresh replaced the stored refresh token", reply);
        if (user->cachedProfile() != CACHED_PROFILE)
            fault("rejected refresh replaced the cached profile", reply);
        return;
    }
    const std::string refresh = cirrel::SecureStorage().get(REFRESH_NAME);
    if (refresh.empty() || refresh != fuzzcloud::throughJSONText(user->getRefreshTokenValue()))
        fault("refresh token not stored as held", reply);
    if (user->getAccessTokenValue().empty())
        return;
    // The profile came from the same reply and was cached as the registry keeps it,
    // unless that text no longer parses.
    const cirrel::JsonUserProfileParser parser;
    std::string stored = fuzzcloud::throughJSONText(reply);
    try {
        parser.parse(stored);
    } catch (const cirrel::CloudServiceException&) {
        stored.clear();
    }
    if (user->cachedProfile() != stored)
        fault("accepted profile not cached", reply);
    const cirrel::UserProfile profile = user->getUserProfile();
    // What the game sends is JSON text, which holds only UTF-8.
    for (const auto* map : {&profile.getParameters(), &profile.getPhoneNumberParameters()})
        for (const auto& [name, value] : *map)
            if (fuzzcloud::throughJSONText(name) != name || fuzzcloud::throughJSONText(value) != value)
                return;
    // What the game sends back of it reads again the same.
    const cirrel::UserProfile sent = parser.parse(parser.create(profile).toString(false));
    cirrel::UserProfile::Parameters changeable = profile.getParameters();
    changeable.erase("email");
    changeable.erase("isConfirmed");
    if (sent.getParameters() != changeable)
        fault("profile parameters do not read back", reply);
    const auto& phone = profile.getPhoneNumberParameters();
    const auto number = phone.find("phoneNumber");
    const bool withPhone = number != phone.end() && !number->second.empty();
    if (sent.getPhoneNumberParameters() != (withPhone ? phone : cirrel::UserProfile::Parameters()))
        fault("phone number does not read back", reply);
}

cirrel::Storage::Values storedValues()
{
    return {
        {"a", cirrel::StoredValue("", "", false, true)},
        {"b", cirrel::StoredValue("plain", "h1", true, false)},
        {"c", cirrel::StoredValue("packed", "h2", false, true)},
    };
}

void storageLoad(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"storage"}));
    const cirrel::Storage::Values before = storedValues();
    cirrel::Storage::Values values = before;
    fuzzcloud::setReply(reply);
    try {
        cirrel::Storage::get(identity.ptr(), values);
    } catch (const cirrel::CloudServiceException& e) {
        // An answer that is not the array changes nothing; later faults keep what was merged.
        if (std::string(e.what()) == "JSON parse error when parsing storage" && !(values == before))
            fault("rejected storage answer changed the values", reply);
    } catch (const lang::Exception&) {
        // Base64 of another alphabet: the decoder's own error.
    }
    if (values.size() != before.size())
        fault("storage answer changed the keys", reply);
    for (auto i = values.cbegin(), j = before.cbegin(); i != values.cend(); ++i, ++j)
        if (i->first != j->first || i->second.compress != j->second.compress)
            fault("storage answer changed a key or its compression", reply);
}

void storageSave(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"storage"}));
    const cirrel::Storage::Values sent = storedValues();
    cirrel::Storage::Values values = sent;
    fuzzcloud::setReply(reply);
    try {
        cirrel::Storage::set(identity.ptr(), values);
    } catch (const std::exception&) {
    }
    // A save's answer never empties what was just stored.
    for (const auto& [key, stored] : sent)
        if (!stored.value.empty() && values.at(key).value.empty())
            fault("save answer lost a sent value", reply);
}

void serverTime(const std::string& reply)
{
    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"identityLevel2"}));
    fuzzcloud::setReply(reply);
    try {
        cirrel::Time(identity.ptr()).get();
    } catch (const lang::Exception&) {
        // A reply without a numeric "time": the JSON layer's error.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzcloud::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzzcloud::clearFolder();
    fuzzcloud::takeRequests();
    switch (data[0] % 6) {
    case 0: deviceLogin(reply); break;
    case 1: configuration(reply); break;
    case 2: userRefresh(reply); break;
    case 3: storageLoad(reply); break;
    case 4: storageSave(reply); break;
    case 5: serverTime(reply); break;
    }
    return 0;
}
