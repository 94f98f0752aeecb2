#pragma once

#include "cloud/CloudServiceException.h"
#include "cloud/Workers.h"
#include "cloud/storage/StoredValue.h"
#include "lang/Mutex.h"

#include <cstdint>
#include <map>
#include <string>

namespace cirrel {

class Identity;

// Runs one storage load or save at a time on a worker of its own; the game
// thread polls the outcome. A second request while one runs is refused. clear()
// cancels a running one: its worker runs on, and its result is dropped.
class StorageService
{
public:
    enum Status
    {
        Ok = 0,
        Failed = 1,
        Updating = 2,
        Retrieving = 3,
    };

    using Values = std::map<std::string, StoredValue>;

    // The identity is not owned; it may be null until setIdentity.
    explicit StorageService(Identity* identity);
    // Waits for the workers that still run, cancelled ones too.
    ~StorageService();
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    // False while an operation runs. Synchronous: returns once it has ended.
    bool load(const Values& values, bool synchronous);
    bool save(const Values& values, bool synchronous);

    int getStatus() const;
    std::string getStatusString() const;
    bool isLoaded() const;
    bool isSaved() const;
    // The last failure's HTTP status, -1 for none or for a failure without an answer.
    int getHTTPStatus() const;
    // Meaningful only while no operation runs.
    const CloudServiceException& getException() const;
    Values getData() const;
    void setIdentity(Identity* identity);
    // Also cancels a running operation, so that a new one may start at once.
    void clear();

private:
    bool start(const Values& values, bool synchronous, bool saving);
    void doLoad(Values values, uint64_t operation);
    void doSave(Values values, uint64_t operation);
    void run(Values& values, bool saving, uint64_t operation);

    int m_status = Ok;
    bool m_saved = false;
    bool m_loaded = false;
    Values m_data;
    Identity* m_identity;
    CloudServiceException m_error{"", -1};
    mutable lang::Mutex m_mutex;
    // The latest operation: only its worker stores a result.
    uint64_t m_operation = 0;
    // Game thread only. Last, so that the workers end before the fields they use go.
    Workers m_workers;
};

} // namespace cirrel
