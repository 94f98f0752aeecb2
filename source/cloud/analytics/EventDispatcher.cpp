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
#include <google/protobuf/wire_format_lite.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace cirrel::analytics {

namespace {

using google::protobuf::internal::WireFormatLite;

const char* const TAG = "Analytics::EventDispatcher";
const char* const COLLECTOR = "collector";
// The file may hold many batches: the older runtime's default limit, on the inflated
// bytes. The writer keeps within it too, so that whatever it writes reads back whole.
constexpr size_t READ_LIMIT = 64 << 20;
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

// The gzip stream inside the file, inflated as far as it goes, so that a file cut
// short keeps what comes before the cut; a plain gzip file of an older version is
// read too. Only what the reader takes is inflated: a small file may stand for gigabytes.
std::string inflateFile(const std::string& content)
{
    std::string decrypted;
    const size_t blocks = content.size() / util::AES::BLOCK_SIZE * util::AES::BLOCK_SIZE;
    if (blocks > 0) {
        // Not unpadded: every whole block of a cut file decrypts, and the stream ends
        // before the pad of a whole one.
        util::AES aes(util::RegistryAccessor::getRegistryKey(), util::AES::KEY_LENGTH_BITS_256,
                      util::AES::PAD_MODE_NOPAD);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
        std::vector<uint8_t> plain;
        if (aes.decrypt(bytes, bytes + blocks, plain)) {
            bool complete = false;
            decrypted = Gzip::decompressPrefix(std::string(plain.begin(), plain.end()), READ_LIMIT, complete);
            if (complete)
                return decrypted;
        }
    }
    bool complete = false;
    std::string raw = Gzip::decompressPrefix(content, READ_LIMIT, complete);
    // Read the wrong way, either kind gives next to nothing.
    return complete || raw.size() > decrypted.size() ? raw : decrypted;
}

// Protocol-buffer fields of a byte range, as far as they go.
class Fields
{
public:
    explicit Fields(std::string_view bytes)
        : m_p(reinterpret_cast<const uint8_t*>(bytes.data())), m_end(m_p + bytes.size())
    {
    }

    // The next length-delimited field: its number and its bytes, as many as there
    // are (whole is false when the range ends inside them). Fields of other wire types
    // are skipped. False at the end of the range and where the bytes stop making sense.
    bool next(uint32_t& number, std::string_view& bytes, bool& whole)
    {
        for (;;) {
            uint64_t tag;
            if (m_p >= m_end || !varint(tag) || tag >> 3 == 0 || tag > UINT32_MAX)
                return false;
            number = static_cast<uint32_t>(tag >> 3);
            if ((tag & 7) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
                uint64_t length;
                if (!varint(length))
                    return false;
                const size_t left = static_cast<size_t>(m_end - m_p);
                whole = length <= left;
                const size_t taken = whole ? static_cast<size_t>(length) : left;
                bytes = std::string_view(reinterpret_cast<const char*>(m_p), taken);
                m_p += taken;
                return true;
            }
            google::protobuf::io::CodedInputStream in(m_p, static_cast<int>(m_end - m_p));
            if (!WireFormatLite::SkipField(&in, static_cast<uint32_t>(tag)))
                return false;
            m_p += in.CurrentPosition();
        }
    }

private:
    bool varint(uint64_t& value)
    {
        value = 0;
        for (int shift = 0; shift < 64 && m_p < m_end; shift += 7) {
            const uint8_t byte = *m_p++;
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
};

// The readers below keep what the bytes hold in full: unknown fields are skipped and
// not kept (the next upload would send them again), and a record the bytes end inside
// is left out, so that no half of an event ever reaches the collector.

// Calls f with the number and bytes of each field the range holds whole.
template <class F>
void forEachWholeField(std::string_view bytes, F&& f)
{
    Fields fields(bytes);
    uint32_t number;
    std::string_view value;
    bool whole;
    while (fields.next(number, value, whole) && whole)
        f(number, value);
}

bool readParameter(std::string_view bytes, Parameter& out)
{
    forEachWholeField(bytes, [&out](uint32_t number, std::string_view value) {
        if (number == Parameter::kKeyFieldNumber)
            out.set_key(value.data(), value.size());
        else if (number == Parameter::kValueFieldNumber)
            out.set_value(value.data(), value.size());
    });
    return out.has_key() && out.has_value();
}

bool readEvent(std::string_view bytes, Event& out)
{
    forEachWholeField(bytes, [&out](uint32_t number, std::string_view value) {
        if (number == Event::kTypeFieldNumber) {
            out.set_type(value.data(), value.size());
        } else if (number == Event::kTimeStampFieldNumber) {
            out.set_timestamp(value.data(), value.size());
        } else if (number == Event::kParametersFieldNumber) {
            Parameter parameter;
            if (readParameter(value, parameter))
                *out.add_parameters() = std::move(parameter);
        }
    });
    return out.has_type() && out.has_timestamp();
}

void readEventLog(std::string_view bytes, EventLog& out)
{
    forEachWholeField(bytes, [&out](uint32_t number, std::string_view value) {
        if (number == EventLog::kIdentityTokenFieldNumber) {
            out.set_identitytoken(value.data(), value.size());
        } else if (number == EventLog::kEventsFieldNumber) {
            Event event;
            if (readEvent(value, event))
                *out.add_events() = std::move(event);
        }
    });
}

// A batch the bytes end inside keeps its token and its whole events.
void readStoredLogs(std::string_view bytes, StoredLogs& out)
{
    Fields fields(bytes);
    uint32_t number;
    std::string_view value;
    bool whole;
    while (fields.next(number, value, whole)) {
        if (number != StoredLogs::kEventLogsFieldNumber)
            continue;
        EventLog log;
        readEventLog(value, log);
        if (log.has_identitytoken() || log.events_size() > 0)
            *out.add_eventlogs() = std::move(log);
        if (!whole)
            return;
    }
}

size_t fieldSize(size_t size)
{
    return 1 + google::protobuf::io::CodedOutputStream::VarintSize64(size) + size;
}

// Drops the oldest batches, then the oldest events of the first batch left, one at a
// time while drop(total, size, batch) holds for the next one: total is what the logs
// take now and size what that element takes, both as sizeOf counts. Returns the total left.
template <class SizeOf, class Drop>
size_t dropOldest(StoredLogs& logs, size_t total, SizeOf sizeOf, Drop drop)
{
    // Counted first and removed at once: erasing from the front one by one is quadratic.
    const auto count = [&](const auto& elements, bool batch) {
        int n = 0;
        while (n < elements.size()) {
            const size_t size = sizeOf(elements.Get(n));
            if (!drop(total, size, batch))
                break;
            total -= size;
            ++n;
        }
        return n;
    };
    logs.mutable_eventlogs()->DeleteSubrange(0, count(logs.eventlogs(), true));
    if (logs.eventlogs_size() == 0)
        return total;
    EventLog& first = *logs.mutable_eventlogs(0);
    first.mutable_events()->DeleteSubrange(0, count(first.events(), false));
    return total;
}

// Drops the oldest batches, then the oldest events of the oldest batch left, until
// the serialised logs take at most limit bytes.
void keepWithin(StoredLogs& logs, size_t limit)
{
    // Elements with their tag and length, as they lie in the serialised logs.
    const auto framed = [](const auto& element) { return fieldSize(element.ByteSizeLong()); };
    // A whole batch goes only when the rest is still too much; else its events go.
    const size_t total = dropOldest(logs, logs.ByteSizeLong(), framed, [limit](size_t total, size_t size, bool batch) {
        return batch ? total - size > limit : total > limit;
    });
    // A token on its own past the limit.
    if (total > limit && logs.eventlogs_size() > 0)
        logs.mutable_eventlogs()->DeleteSubrange(0, 1);
}

// Whether a missing events file was logged since the last write; process-wide, as all
// dispatchers share the file.
std::atomic<bool> s_missingFileLogged{false};

// Set while the file could not be replaced after an upload: it still holds batches
// that were sent, which must not go up again, whichever dispatcher reads it next.
struct Owed
{
    std::mutex mutex;
    std::optional<StoredLogs> logs;
};

// Never destroyed: a dispatcher may flush from another static's destructor.
Owed& owed()
{
    static Owed* const o = new Owed;
    return *o;
}

void forgetOwed()
{
    Owed& o = owed();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.logs.reset();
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
        loadOwed(stored);
        std::vector<lang::analytics::Event> taken;
        popAndConvert(stored, nullptr, true, &taken);
        writeOrRestore(stored, taken);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "waitAndProcessPendingEvents", __LINE__, 2, "Failed to flush events: %s",
                       e.what());
    }
}

void EventDispatcher::processPendingEvents(float threshold, int connectionTimeoutMs)
{
    lang::MutexLock lock(m_mutex);
    StoredLogs stored;
    loadOwed(stored);
    std::vector<lang::analytics::Event> taken;
    if (stored.eventlogs_size() == 0 ||
        static_cast<float>(m_queue->size()) / static_cast<float>(EventQueue::getMaximumSize()) > threshold)
        popAndConvert(stored, nullptr, false, &taken);
    if (stored.eventlogs_size() == 0)
        return;
    // Everything is on disk before anything is sent. What could not be written waits in
    // the queue, and the cycle goes on with what was owed before.
    const bool popped = !taken.empty();
    if (!writeOrRestore(stored, taken) && popped) {
        stored.Clear();
        loadOwed(stored);
        if (stored.eventlogs_size() == 0)
            return;
    }
    StoredLogs failed;
    uploadStoredLogs(stored, failed, connectionTimeoutMs);
    keepOwed(failed);
}

void EventDispatcher::flushPendingEvents()
{
    lang::MutexLock lock(m_mutex);
    if (m_queue->isEmpty())
        return;
    StoredLogs stored;
    loadOwed(stored);
    std::vector<lang::analytics::Event> taken;
    popAndConvert(stored, nullptr, false, &taken);
    writeOrRestore(stored, taken);
}

void EventDispatcher::clear()
{
    lang::MutexLock lock(m_mutex);
    StoredLogs none;
    keepOwed(none);
}

void EventDispatcher::loadOwed(StoredLogs& out)
{
    lang::MutexLock lock(m_mutex);
    {
        Owed& o = owed();
        std::lock_guard<std::mutex> kept(o.mutex);
        if (o.logs) {
            out.MergeFrom(*o.logs);
            return;
        }
    }
    loadStoredLogs(out);
}

void EventDispatcher::keepOwed(StoredLogs& owed)
{
    lang::MutexLock lock(m_mutex);
    const bool written =
        owed.eventlogs_size() > 0 ? writeRecentSerializedEventsToDisk(owed) : writeSerializedEventsToDisk("");
    if (written) {
        forgetOwed();
        return;
    }
    lang::log::log(TAG, __FILE__, "keepOwed", __LINE__, 2,
                   "The events file keeps batches already sent; they are not sent again");
    Owed& o = ::cirrel::analytics::owed();
    std::lock_guard<std::mutex> kept(o.mutex);
    o.logs = owed;
}

bool EventDispatcher::hasPendingEvents() const
{
    return !m_queue->isEmpty();
}

int EventDispatcher::persistedEventCount()
{
    lang::MutexLock lock(m_mutex);
    StoredLogs stored;
    loadOwed(stored);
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
        readStoredLogs(inflateFile(content), out);
    } catch (const std::exception& e) {
        // Every read, by every dispatcher, finds no file until the first write: a first
        // start says so once.
        struct stat st;
        const bool missing =
            ::stat(io::AppDataInputStream::appDataFilePath(logFileName()).c_str(), &st) != 0 && errno == ENOENT;
        if (missing && s_missingFileLogged.exchange(true))
            return;
        lang::log::log(TAG, __FILE__, "loadStoredLogs", __LINE__, 2, "Could not read persisted events: %s", e.what());
    }
}

void EventDispatcher::popAndConvertPendingEvents(StoredLogs& stored, EventLog* out)
{
    popAndConvert(stored, out, false, nullptr);
}

bool EventDispatcher::writeOrRestore(StoredLogs& stored, std::vector<lang::analytics::Event>& taken)
{
    lang::MutexLock lock(m_mutex);
    if (writeRecentSerializedEventsToDisk(stored)) {
        forgetOwed();
        return true;
    }
    if (!taken.empty())
        m_queue->restoreLoggedEvents(std::move(taken));
    return false;
}

void EventDispatcher::popAndConvert(StoredLogs& stored, EventLog* out, bool ending,
                                    std::vector<lang::analytics::Event>* taken)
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
    std::vector<lang::analytics::Event> popped;
    popped.reserve(m_queue->size());
    try {
        // What is queued now, and no more: a game that logs as fast as this converts
        // would otherwise hold the cycle, and everyone waiting for the mutex, for ever.
        for (unsigned left = m_queue->size(); left > 0 && !m_queue->isEmpty(); --left) {
            popped.push_back(m_queue->popLoggedEvent());
            *target->add_events() = EventConverter::eventToCollectorEvent(popped.back(), offset);
        }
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
    } catch (...) {
        // stored goes with the exception: the events are nowhere else.
        m_queue->restoreLoggedEvents(std::move(popped));
        throw;
    }
    if (taken)
        *taken = std::move(popped);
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
    // The reader inflates no more than this: what lies beyond would be the newest
    // batches, lost at the next read.
    keepWithin(logs, READ_LIMIT);
    // Partly: a batch read from a cut file may lack its token.
    std::string data = Gzip::compress(logs.SerializePartialAsString(), 9);
    if (data.size() > MAXIMUM_FILE_SIZE) {
        removeOldEvents(logs, 4000000.0f / static_cast<float>(data.size()));
        data = Gzip::compress(logs.SerializePartialAsString(), 9);
    }
    return writeSerializedEventsToDisk(data);
}

void EventDispatcher::removeOldEvents(StoredLogs& logs, float fraction)
{
    const size_t total = logs.ByteSizeLong();
    const float target = static_cast<float>(total) * fraction;
    dropOldest(logs, total, [](const auto& element) { return element.ByteSizeLong(); },
               [target](size_t total, size_t size, bool) { return static_cast<float>(total - size) > target; });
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
        // A file that goes missing after this is news again.
        s_missingFileLogged = false;
        return true;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "writeSerializedEventsToDisk", __LINE__, 2,
                       "Could not write persisted events: %s", e.what());
        return false;
    }
}

} // namespace cirrel::analytics
