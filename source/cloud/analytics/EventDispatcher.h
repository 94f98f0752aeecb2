#pragma once

#include "cloud/analytics/EventQueueListener.h"
#include "cloud/analytics/analyticsevents.pb.h"
#include "lang/analytics.h"
#include "lang/Mutex.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lang {
class Thread;
}

namespace cirrel {
class Identity;
}

namespace cirrel::analytics {

class EventQueue;

// Moves queued events into batches kept in the encrypted event log file and
// uploads them to the collector, on a worker thread that wakes every sleep
// interval and works once a processing period. A batch leaves the file when the
// collector accepted it (200) or refused it (400).
class EventDispatcher : public lang::Object, public EventQueueListener
{
public:
    // Neither is owned; both outlive the dispatcher.
    EventDispatcher(Identity* identity, EventQueue* queue, unsigned sleepIntervalMs, unsigned processingPeriodMs);
    // Waits for a running cycle, then the worker flushes the queue into the file
    // without logging in or asking for the time.
    ~EventDispatcher() override;

    void onEventQueueChanged(ChangeType) override {}

    void start();
    // The worker keeps looping idle; nothing is flushed.
    void stop();

    // One cycle: queued events join the stored batches (always when none is stored,
    // else only above threshold x 1000), everything is written, then uploaded.
    void processPendingEvents(float threshold, int connectionTimeoutMs);
    void flushPendingEvents();
    // Empties the file; when it cannot be replaced, nothing it holds is sent again.
    void clear();
    bool hasPendingEvents() const;
    // The events on file that are still owed to the collector.
    int persistedEventCount();
    int getServerTimeOffsetSeconds() const { return m_serverTimeOffset; }
    static const char* logFileName() { return "cirrel_analog.pb"; }

    // The steps of a cycle, all under the dispatcher's mutex.
    // Appends the file's batches as far as its bytes go.
    void loadStoredLogs(StoredLogs& out);
    // Queued events go to the batch of the current token; out receives a copy of it.
    void popAndConvertPendingEvents(StoredLogs& stored, EventLog* out = nullptr);
    void uploadStoredLogs(const StoredLogs& stored, StoredLogs& failed, int connectionTimeoutMs);
    void uploadEventLog(EventLog& batch, int connectionTimeoutMs);
    // Trims the oldest to what the reader takes, then to the size cap; false when the
    // file could not be replaced.
    bool writeRecentSerializedEventsToDisk(StoredLogs& logs);
    // Drops the oldest batches, then the oldest events, while the rest stays above
    // fraction of the serialised size.
    static void removeOldEvents(StoredLogs& logs, float fraction);

    // The compressed size above which the oldest data is dropped.
    static constexpr size_t MAXIMUM_FILE_SIZE = 5000000;

private:
    void waitAndProcessPendingEvents();
    // false when ending.
    bool sleepInterval();
    // taken receives the events popped, for the queue to take back when they cannot
    // be written; an exception puts them back itself.
    void popAndConvert(StoredLogs& stored, EventLog* out, bool ending, std::vector<lang::analytics::Event>* taken);
    // Writes stored; when that fails, the events taken for it go back to the queue.
    bool writeOrRestore(StoredLogs& stored, std::vector<lang::analytics::Event>& taken);
    bool writeSerializedEventsToDisk(const std::string& data);
    // What is owed: the file's batches, or the owed batches kept in memory while the
    // file holds more (process-wide, as the file is).
    void loadOwed(StoredLogs& out);
    // Replaces the file with what is still owed, or keeps it in memory.
    void keepOwed(StoredLogs& owed);

    lang::Mutex m_mutex;
    Identity* m_identity;
    lang::Ptr<lang::Thread> m_worker;
    EventQueue* m_queue;
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_running{false};
    bool m_timeSynchronised = false;
    std::atomic<int> m_serverTimeOffset{0};
    const unsigned m_sleepInterval;
    const unsigned m_processingPeriod;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

} // namespace cirrel::analytics
