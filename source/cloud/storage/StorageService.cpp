/*
 * Runs a storage load or save on the calling thread or a worker and keeps the outcome for polling.
 * start claims the service by setting the status, run makes the request without holding the lock
 * and then records the result, and the getters read it. An operation number ties a result to the
 * call that began it, so that an outdated one can be told apart.
 */
#include "cloud/storage/StorageService.h"

#include "cloud/storage/Storage.h"
#include "lang/Functor.h"

namespace cirrel {

StorageService::StorageService(Identity* identity) : m_identity(identity) {}

StorageService::~StorageService()
{
    // Workers use this object until they end, so destruction waits for a request still running.
    m_workers.joinAll();
}

bool StorageService::load(const Values& values, bool synchronous)
{
    return start(values, synchronous, false);
}

bool StorageService::save(const Values& values, bool synchronous)
{
    return start(values, synchronous, true);
}

bool StorageService::start(const Values& values, bool synchronous, bool saving)
{
    uint64_t operation;
    {
        lang::MutexLock lock(m_mutex);
        // The check and the new status share one lock, so two callers cannot both claim the
        // service.
        if (m_status == Updating || m_status == Retrieving)
            return false;
        m_saved = false;
        m_loaded = false;
        m_data = values;
        m_status = saving ? Updating : Retrieving;
        operation = ++m_operation;
    }
    if (synchronous) {
        // The request merges its answer into the map it is given, hence the copy. The true
        // returned below says only that the operation ran; a failure shows in the status.
        Values copy = values;
        run(copy, saving, operation);
        return true;
    }
    m_workers.start(lang::Functor(saving ? &StorageService::doSave : &StorageService::doLoad, this, values, operation));
    return true;
}

void StorageService::doLoad(Values values, uint64_t operation)
{
    run(values, false, operation);
}

void StorageService::doSave(Values values, uint64_t operation)
{
    run(values, true, operation);
}

void StorageService::run(Values& values, bool saving, uint64_t operation)
{
    Identity* identity;
    {
        lang::MutexLock lock(m_mutex);
        // Read once: a later setIdentity does not change this request, whose identity must stay
        // alive until it ends.
        identity = m_identity;
    }
    try {
        // The game may ask before anyone has logged in.
        if (!identity)
            throw CloudServiceException("Storage request without an identity", -1);
        if (saving)
            Storage::set(identity, values);
        else
            Storage::get(identity, values);
        lang::MutexLock lock(m_mutex);
        // If this is operation 5 and clear has raised the number to 6, the result is dropped, even
        // when a newer operation has started since.
        if (operation != m_operation)
            return;
        m_data = values;
        (saving ? m_saved : m_loaded) = true;
        m_status = Ok;
    } catch (const CloudServiceException& e) {
        lang::MutexLock lock(m_mutex);
        if (operation != m_operation)
            return;
        // m_data keeps the values given to start; whatever was merged into the local map before
        // the failure is not published.
        m_error = e;
        m_status = Failed;
    } catch (...) {
        lang::MutexLock lock(m_mutex);
        if (operation != m_operation)
            return;
        // A bad Base64 value in an answer ends here, for example; its own message is not kept.
        m_error = CloudServiceException("", -1);
        m_status = Failed;
    }
}

int StorageService::getStatus() const
{
    lang::MutexLock lock(m_mutex);
    return m_status;
}

// The status is read once under the lock, and the switch works on that copy.
std::string StorageService::getStatusString() const
{
    switch (getStatus()) {
    case Ok:
        return "Ok";
    case Failed:
        return "Failed";
    case Updating:
        return "Updating";
    case Retrieving:
        return "Retrieving";
    }
    return "";
}

bool StorageService::isLoaded() const
{
    lang::MutexLock lock(m_mutex);
    return m_loaded;
}

bool StorageService::isSaved() const
{
    lang::MutexLock lock(m_mutex);
    return m_saved;
}

int StorageService::getHTTPStatus() const
{
    lang::MutexLock lock(m_mutex);
    return m_error.code;
}

const CloudServiceException& StorageService::getException() const
{
    lang::MutexLock lock(m_mutex);
    return m_error;
}

StorageService::Values StorageService::getData() const
{
    lang::MutexLock lock(m_mutex);
    return m_data;
}

void StorageService::setIdentity(Identity* identity)
{
    lang::MutexLock lock(m_mutex);
    m_identity = identity;
}

// This neither stops nor waits for a running worker. As the status becomes Ok, a new operation can
// start while the old request is still under way. The identity is kept.
void StorageService::clear()
{
    lang::MutexLock lock(m_mutex);
    // A running worker's result no longer counts: the status tells of this clear.
    ++m_operation;
    m_status = Ok;
    m_saved = false;
    m_loaded = false;
    m_data.clear();
    m_error = CloudServiceException("", -1);
}

} // namespace cirrel
