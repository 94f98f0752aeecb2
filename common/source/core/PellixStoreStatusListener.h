#pragma once

// Told when the store becomes reachable or unreachable. Does nothing unless overridden.
class PellixStoreStatusListener
{
public:
    virtual ~PellixStoreStatusListener() = default;
    virtual void storeStatusChanged(bool) {}
};
