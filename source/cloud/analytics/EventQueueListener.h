#pragma once

namespace cirrel::analytics {

// Told after every so many events went into or out of the queue.
class EventQueueListener
{
public:
    enum ChangeType : int
    {
        EVENTS_ADDED = 0,
        EVENTS_REMOVED = 1,
    };

    virtual void onEventQueueChanged(ChangeType change) = 0;

protected:
    ~EventQueueListener() = default;
};

} // namespace cirrel::analytics
