// Loads arbitrary bytes as the analytics event log file ("cirrel_analog.pb" in the
// app-data folder) through cirrel::analytics::EventDispatcher, with the SDK's
// network replaced (FuzzCloud.h). The first byte picks the form: 0, the rest is the
// file as it stands; 1, the rest is the stored batches' serialised form, which is
// gzip-compressed and encrypted here as the dispatcher writes it, so mutations
// reach the message parser; 2, the same without the encryption (an older
// version's plain gzip file). Then one queued event is flushed into the file: what
// was read stays, the new event is added, and the file written reads back.
#include "FuzzCloud.h"

#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "io/AppDataOutputStream.h"
#include "util/AES.h"
#include "util/RegistryAccessor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzzcloud::fault;

void writeLog(const std::string& content)
{
    io::AppDataOutputStream out(cirrel::analytics::EventDispatcher::logFileName());
    if (!content.empty())
        out.write(content.data(), static_cast<int>(content.size()));
    out.close();
}

std::string encrypt(const std::string& plain)
{
    util::AES aes(util::RegistryAccessor::getRegistryKey(), util::AES::KEY_LENGTH_BITS_256,
                  util::AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> out;
    aes.encrypt(reinterpret_cast<const uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(plain.data()) + plain.size(), out);
    return std::string(out.begin(), out.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzcloud::setUp();
    fuzzcloud::setReply(R"({"time":1700000000})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    fuzzcloud::clearFolder();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: writeLog(rest); break;
    case 1: writeLog(encrypt(cirrel::analytics::Gzip::compress(rest))); break;
    case 2: writeLog(cirrel::analytics::Gzip::compress(rest)); break;
    }

    const lang::Ptr<fuzzcloud::Identity> identity(new fuzzcloud::Identity({"collector", "identityLevel2"}));
    lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
    lang::Ptr<cirrel::analytics::EventDispatcher> dispatcher(
        new cirrel::analytics::EventDispatcher(identity.ptr(), queue.ptr(), 1000, 1000));
    const int before = dispatcher->persistedEventCount();
    if (before < 0)
        fault("negative event count");

    lang::analytics::Event event;
    event.name = "fuzz_event";
    event.time = 1700000000000LL;
    event.parameters["k"] = "v";
    queue->pushLoggedEvent(event);
    dispatcher->flushPendingEvents();
    if (!queue->isEmpty())
        fault("flush left the event queued");
    // Batches over the size cap lose their oldest events, never the new one.
    const int after = dispatcher->persistedEventCount();
    if (after < 1 || after > before + 1)
        fault("flushed file holds another count", std::to_string(before) + " -> " + std::to_string(after));
    dispatcher = nullptr;
    queue = nullptr;
    fuzzcloud::takeRequests();
    return 0;
}
