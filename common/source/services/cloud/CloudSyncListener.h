#pragma once

// Told by the cloud sync what came of its requests; game thread only.
class CloudSyncListener
{
public:
    virtual ~CloudSyncListener() = default;
    // A load or save failed for a reason other than the ones the sync handles itself.
    virtual void handleSyncFailure() {}
};
