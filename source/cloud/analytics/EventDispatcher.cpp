#include "cloud/analytics/EventDispatcher.h"

#include "cloud/CloudServiceException.h"
#include "cloud/Clock.h"
#include "cloud/CompressGzip.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/Identity.h"
#include "cloud/ProtoBufBody.h"
#include "cloud/Request.h"
#include "cloud/Time.h"
#include "cloud/analytics/EventConverter.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/getServiceUrl.h"
#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "lang/log.h"
#include "util/AES.h"
#include "util/RegistryAccessor.h"

#include <google/protobuf/io/coded_stream.h>

#include <cstdlib>
#include <vector>

namespace cirrel::analytics {

namespace {

const char* const TAG = "Analytics::EventDispatcher";
const char* const COLLECTOR = "collector";
// The file may hold many batches: the older runtime's default limit.
constexpr int READ_LIMIT = 64 << 20;
// Device and server clocks this close are taken to agree.
constexpr int TIME_TOLERANCE_SECONDS = 3600;

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The file holds access tokens, so it is kept encrypted with the registry's key.
std::string encrypt(const std::string& plain)
{
    util::AES aes(util::RegistryAccessor::getRegistryKey(), util::AES::KEY_LENGTH_BITS_256, util::AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> out;
    aes.encrypt(bytesOf(plain), out);
    return std::string(out.begin(), out.end());
}

// The gzip stream inside the file; a plain gzip file of an older version is read too.
// Only what the reader takes is inflated: a small file may stand for gigabytes.
std::string inflateFile(const std::string& content)
{
    if (content.size() % 16 == 0) {
        util::AES aes(util::RegistryAccessor::getRegistryKey(), util::AES::KEY_LENGTH_BITS_256,
                      util::AES::PAD_MODE_PKCS7);
        std::vector<uint8_t> plain;
        if (aes.decrypt(bytesOf(content), plain)) {
            try {
                return Gzip::decompress(std::string(plain.begin(), plain.end()), READ_LIMIT);
            } catch (const std::exception&) {
            }
        }
    }
    return Gzip::decompress(content, READ_LIMIT);
}

// The file holds no field these records do not know: what the parser kept as such is
// damage, possibly cut off inside, and written back it would hide every later batch.
void dropUnknownFields(StoredLogs& logs)
{
    logs.mutable_unknown_fields()->clear();
    for (EventLog& log : *logs.mutable_eventlogs()) {
        log.mutable_unknown_fields()->clear();
        for (Event& event : *log.mutable_events()) {
            event.mutable_unknown_fields()->clear();
            for (Parameter& parameter : *event.mutable_parameters())
                parameter.mutable_unknown_fields()->clear();
        }
    }
}

std::string readFile(const std::string& name)
{
    io::AppDataInputStream in(name);
    std::string content;
    char buffer[65536];
    for (int n; (n = in.read(buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<size_t>(n));
    return content;
}

} // namespace

EventDispatcher::EventDispatcher(Identity* identity, EventQueue* queue, unsigned sleepIntervalMs,
                                 unsigned processingPeriodMs)
    : m_identity(identity), m_queue(queue), m_sleepInterval(sleepIntervalMs), m_processingPeriod(processingPeriodMs)
{
    m_queue->addListener(this);
}

EventDispatcher::~EventDispatcher()
{
    stop();
    m_queue->removeListener(this);
    if (m_alive) {
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_alive = false;
        }
        m_wake.notify_all();
        // Joins: the worker ends its cycle, if one runs, and flushes.
        m_worker = nullptr;
    }
}

void EventDispatcher::start()
{
    m_running = true;
    if (!m_worker) {
        m_alive = true;
        try {
            m_worker = new lang::Thread(lang::Functor(&EventDispatcher::waitAndProcessPendingEvents, this), true);
        } catch (...) {
            m_alive = false;
            throw;
        }
    }
}

void EventDispatcher::stop()
{
    m_running = false;
}

bool EventDispatcher::sleepInterval()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_sleepInterval), [this] { return !m_alive; });
    return m_alive;
}

void EventDispatcher::waitAndProcessPendingEvents()
{
    long remaining = static_cast<long>(m_processingPeriod);
    while (m_alive) {
        if (remaining == static_cast<long>(m_processingPeriod) || remaining <= 0) {
            if (m_running) {
                try {
                    processPendingEvents(0.8f, 0);
                } catch (const std::exception& e) {
                    lang::log::log(TAG, __FILE__, "waitAndProcessPendingEvents", __LINE__, 2,
                                   "Failed to process events: %s", e.what());
                } catch (...) {
                    lang::log::log(TAG, __FILE__, "waitAndProcessPendingEvents", __LINE__, 2,
                                   "Failed to process events: %s", "unknown exception");
                }
                remaining = static_cast<long>(m_processingPeriod);
            }
        }
        if (!sleepInterval())
            break;
        remaining -= static_cast<long>(m_sleepInterval);
    }
    try {
        lang::MutexLock lock(m_mutex);
        if (m_queue->isEmpty())
            return;
        StoredLogs stored;
        loadStoredLogs(stored);
        popAndConvert(stored, nullptr, true);
        writeRecentSerializedEventsToDisk(stored);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "waitAndProcessPendingEvents", __LINE__, 2, "Failed to flush events: %s",
                       e.what());
    }
}

void EventDispatcher::processPendingEvents(float threshold, int connectionTimeoutMs)
{
    lang::MutexLock lock(m_mutex);
    StoredLogs stored;
    loadStoredLogs(stored);
    if (stored.eventlogs_size() == 0 ||
        static_cast<float>(m_queue->size()) / static_cast<float>(EventQueue::getMaximumSize()) > threshold)
        popAndConvertPendingEvents(stored);
    if (stored.eventlogs_size() == 0)
        return;
    // Everything is on disk before anything is sent.
    writeRecentSerializedEventsToDisk(stored);
    StoredLogs failed;
    uploadStoredLogs(stored, failed, connectionTimeoutMs);
    if (failed.eventlogs_size() > 0)
        writeRecentSerializedEventsToDisk(failed);
    else
        clear();
}

void EventDispatcher::flushPendingEvents()
{
    lang::MutexLock lock(m_mutex);
    if (m_queue->isEmpty())
        return;
    StoredLogs stored;
    loadStoredLogs(stored);
    popAndConvertPendingEvents(stored);
    writeRecentSerializedEventsToDisk(stored);
}

void EventDispatcher::clear()
{
    lang::MutexLock lock(m_mutex);
    writeSerializedEventsToDisk("");
}

bool EventDispatcher::hasPendingEvents() const
{
    return !m_queue->isEmpty();
}

int EventDispatcher::persistedEventCount()
{
    lang::MutexLock lock(m_mutex);
    StoredLogs stored;
    loadStoredLogs(stored);
    int count = 0;
    for (const EventLog& log : stored.eventlogs())
        count += log.events_size();
    return count;
}

void EventDispatcher::loadStoredLogs(StoredLogs& out)
{
    lang::MutexLock lock(m_mutex);
    try {
        const std::string content = readFile(logFileName());
        if (content.empty())
            return;
        const std::string bytes = inflateFile(content);
        google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  static_cast<int>(bytes.size()));
        in.SetTotalBytesLimit(READ_LIMIT);
        // What parsed before a fault stays in out.
        out.MergePartialFromCodedStream(&in);
        dropUnknownFields(out);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "loadStoredLogs", __LINE__, 2, "Could not read persisted events: %s", e.what());
    }
}

void EventDispatcher::popAndConvertPendingEvents(StoredLogs& stored, EventLog* out)
{
    popAndConvert(stored, out, false);
}

void EventDispatcher::popAndConvert(StoredLogs& stored, EventLog* out, bool ending)
{
    lang::MutexLock lock(m_mutex);
    // Ending never logs in: an expired token is left for the upload to fill in.
    auto token = [&] {
        if (ending)
            return m_identity->hasAccessTokenExpired() ? std::string() : m_identity->getAccessTokenValue();
        return m_identity->getAccessToken(Identity::DEVICE_TOKEN_FALLBACK);
    };
    EventLog* target = nullptr;
    for (EventLog& log : *stored.mutable_eventlogs())
        if (log.identitytoken() == token()) {
            target = &log;
            break;
        }
    const bool appended = target == nullptr;
    if (appended)
        target = stored.add_eventlogs();

    if (!m_timeSynchronised && !ending) {
        try {
            const int server = Time(m_identity).get();
            if (server >= 0) {
                m_timeSynchronised = true;
                const long long d = static_cast<long long>(server) - static_cast<long long>(Clock::seconds());
                m_serverTimeOffset = std::llabs(d) <= TIME_TOLERANCE_SECONDS ? 0 : static_cast<int>(d);
            }
        } catch (const std::exception&) {
            // Asked again with the next batch.
        }
    }
    const int offset = m_serverTimeOffset;
    while (!m_queue->isEmpty())
        *target->add_events() = EventConverter::eventToCollectorEvent(m_queue->popLoggedEvent(), offset);

    if (target->events_size() == 0) {
        if (appended)
            stored.mutable_eventlogs()->RemoveLast();
        return;
    }
    try {
        target->set_identitytoken(token());
    } catch (const CloudServiceException&) {
        // Filled in at upload.
        target->set_identitytoken("");
    }
    if (out)
        out->CopyFrom(*target);
}

void EventDispatcher::uploadStoredLogs(const StoredLogs& stored, StoredLogs& failed, int connectionTimeoutMs)
{
    lang::MutexLock lock(m_mutex);
    for (const EventLog& log : stored.eventlogs()) {
        EventLog batch = log;
        try {
            uploadEventLog(batch, connectionTimeoutMs);
        } catch (const CloudServiceException& e) {
            // The collector refused this batch for good.
            if (e.code != 400)
                *failed.add_eventlogs() = batch;
        }
    }
}

void EventDispatcher::uploadEventLog(EventLog& batch, int connectionTimeoutMs)
{
    if (batch.events_size() == 0)
        return;
    lang::MutexLock lock(m_mutex);
    const std::string token = m_identity->getAccessToken(Identity::DEVICE_TOKEN_FALLBACK);
    if (token.empty())
        throw CloudServiceException("Cannot send analytics events without a valid access token", -1);
    if (!m_identity->isServiceAvailable(COLLECTOR))
        throw CloudServiceException("Cannot send analytics events without valid service configuration", -1);
    if (batch.identitytoken().empty())
        batch.set_identitytoken(token);
    Request request(getServiceUrl(*m_identity, m_identity->getServiceConfiguration(COLLECTOR).getName()) + "events");
    request.setConnectionTimeout(connectionTimeoutMs);
    const ProtoBufBody body(Gzip::compress(batch.SerializePartialAsString(), 9));
    request << CompressGzip(body);
    HttpCloudClient().post(*m_identity, request, Identity::DEVICE_TOKEN_FALLBACK);
}

bool EventDispatcher::writeRecentSerializedEventsToDisk(StoredLogs& logs)
{
    lang::MutexLock lock(m_mutex);
    // Partly: a file read only in part leaves records without their required fields,
    // which the checking form refuses with an exception, losing the new events too.
    std::string data = Gzip::compress(logs.SerializePartialAsString(), 9);
    if (data.size() > MAXIMUM_FILE_SIZE) {
        removeOldEvents(logs, 4000000.0f / static_cast<float>(data.size()));
        data = Gzip::compress(logs.SerializePartialAsString(), 9);
    }
    return writeSerializedEventsToDisk(data);
}

void EventDispatcher::removeOldEvents(StoredLogs& logs, float fraction)
{
    size_t total = logs.ByteSizeLong();
    const float target = static_cast<float>(total) * fraction;
    // Counted first and removed at once: erasing from the front one by one is quadratic.
    int batches = 0;
    while (batches < logs.eventlogs_size()) {
        const size_t size = logs.eventlogs(batches).ByteSizeLong();
        if (!(static_cast<float>(total - size) > target))
            break;
        total -= size;
        ++batches;
    }
    logs.mutable_eventlogs()->DeleteSubrange(0, batches);
    if (logs.eventlogs_size() == 0)
        return;
    EventLog& first = *logs.mutable_eventlogs(0);
    int events = 0;
    while (events < first.events_size()) {
        const size_t size = first.events(events).ByteSizeLong();
        if (!(static_cast<float>(total - size) > target))
            break;
        total -= size;
        ++events;
    }
    first.mutable_events()->DeleteSubrange(0, events);
}

bool EventDispatcher::writeSerializedEventsToDisk(const std::string& data)
{
    lang::MutexLock lock(m_mutex);
    try {
        const std::string content = data.empty() ? data : encrypt(data);
        io::AppDataOutputStream out(logFileName());
        if (!content.empty())
            out.write(content.data(), static_cast<int>(content.size()));
        // A failed close keeps the old file.
        out.close();
        return true;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "writeSerializedEventsToDisk", __LINE__, 2,
                       "Could not write persisted events: %s", e.what());
        return false;
    }
}

} // namespace cirrel::analytics
