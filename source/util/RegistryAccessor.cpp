#include "util/RegistryAccessor.h"

#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "io/moveAside.h"
#include "lang/log.h"
#include "util/AES.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace util {

namespace {

const char REGISTRY_FILE[] = "morvane.registry";

// Destroyed at exit in reverse: the value before the mutex.
struct RegistryState
{
    lang::Mutex mutex;
    int nesting = 0;
    JSON value;
    std::vector<uint8_t> key; // empty: the shipped key
    bool keepFile = false; // a bad file could not be moved aside: never write over it
};

RegistryState& state()
{
    static RegistryState s;
    return s;
}

// Exists from load time on, before any thread opens an accessor.
const bool initRegistry = (state(), true);

// Built byte by byte, never held as one constant.
std::vector<uint8_t> registryKey()
{
    const RegistryState& s = state();
    if (!s.key.empty())
        return s.key;
    std::vector<uint8_t> key(32);
    uint32_t x = 0x6D3A91C5u;
    for (size_t i = 0; i < key.size(); ++i) {
        x = x * 1103515245u + 12345u + static_cast<uint32_t>(i);
        key[i] = static_cast<uint8_t>((x >> 16) ^ (x >> 5));
    }
    return key;
}

// Keeps an unreadable file under another name so that the next write-back does
// not destroy what it holds.
void moveAside(RegistryState& s, const std::string& path)
{
    const io::KeptAside kept = io::moveAside(path, ".bad");
    if (kept.error) {
        lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1,
                       "Registry could not move %s aside, changes will not be saved: %s", path.c_str(),
                       std::strerror(kept.error));
        s.keepFile = true;
    }
}

void load(RegistryState& s)
{
    s.value = JSON(JSON::ObjectType());
    s.keepFile = false;
    std::string path;
    try {
        path = io::AppDataInputStream::appDataFilePath(REGISTRY_FILE);
    } catch (const std::exception& e) {
        // No file can be read or written under such a folder.
        lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1, "Registry load failed: %s", e.what());
        return;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return; // first start
    try {
        io::AppDataInputStream in(REGISTRY_FILE);
        const std::vector<uint8_t> data = io::toVector(in);
        std::vector<uint8_t> plain;
        AES aes(registryKey(), AES::KEY_LENGTH_BITS_AUTO, AES::PAD_MODE_RANDOM);
        if (!aes.decrypt(data, plain)) {
            lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1,
                           "Registry load failed because the file seems to be corrupted");
            moveAside(s, path);
            return;
        }
        JSON parsed;
        parsed.parse(std::string(plain.begin(), plain.end()));
        // Every user reaches its members by name: any other top level is a damaged
        // file. Empty text gives Null, which member access turns into an Object.
        if (!parsed.isObject() && !parsed.isNull()) {
            lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1,
                           "Registry load failed because the file seems to be corrupted: %s",
                           "the top level is not an object");
            moveAside(s, path);
            return;
        }
        s.value = std::move(parsed);
    } catch (const JSON::ParseError& e) {
        // The parse message quotes the decrypted text, which holds tokens: only
        // the reason and the line go to the log.
        const std::string text = lang::Format("Parsing JSON failed!\nReason: {0}\nLine: {1}", e.reason(),
                                              static_cast<double>(e.line()))
                                     .format();
        lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1,
                       "Registry load failed because the file seems to be corrupted: %s", text.c_str());
        moveAside(s, path);
    } catch (const JSON::JSONException& e) {
        lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1,
                       "Registry load failed because the file seems to be corrupted: %s", e.what());
        moveAside(s, path);
    } catch (const std::exception& e) {
        lang::log::log("", __FILE__, "RegistryAccessor", __LINE__, 1, "Registry load failed: %s", e.what());
        moveAside(s, path);
    }
}

void flush(RegistryState& s)
{
    if (s.keepFile)
        return;
    try {
        const std::string text = s.value.toString(false);
        std::vector<uint8_t> cipher;
        AES aes(registryKey(), AES::KEY_LENGTH_BITS_AUTO, AES::PAD_MODE_RANDOM);
        aes.encrypt(reinterpret_cast<const uint8_t*>(text.data()),
                    reinterpret_cast<const uint8_t*>(text.data()) + text.size(), cipher);
        io::AppDataOutputStream out(REGISTRY_FILE);
        if (!cipher.empty())
            out.write(cipher.data(), static_cast<int>(cipher.size()));
        out.close();
    } catch (const std::exception& e) {
        lang::log::log("", __FILE__, "~RegistryAccessor", __LINE__, 1, "Registry flush failed: %s", e.what());
    }
}

} // namespace

RegistryAccessor::RegistryAccessor() : m_mutex(&state().mutex)
{
    m_mutex->lock();
    RegistryState& s = state();
    if (s.nesting++ > 0)
        return;
    load(s);
}

RegistryAccessor::~RegistryAccessor()
{
    RegistryState& s = state();
    flush(s);
    --s.nesting;
    m_mutex->unlock();
}

JSON& RegistryAccessor::registry()
{
    return state().value;
}

void RegistryAccessor::setRegistryKey(const std::vector<uint8_t>& key)
{
    if (!key.empty() && key.size() != 32)
        throw lang::Exception(lang::Format("Registry key must be 32 bytes, got {0}", key.size()));
    RegistryState& s = state();
    lang::MutexLock lock(s.mutex);
    s.key = key;
}

std::vector<uint8_t> RegistryAccessor::getRegistryKey()
{
    RegistryState& s = state();
    lang::MutexLock lock(s.mutex);
    return registryKey();
}

} // namespace util
