#pragma once

#include "ads/AdDispatcher.h"
#include "ads/ExpandableListener.h"
#include "ads/PlatformAd.h"

#include <string>

namespace ads {

class Expandable;

class ExpandableCallbackDispatcher : public detail::Dispatcher<Expandable, ExpandableListener>
{
public:
    // Each listener first, then the "BurstlyAdRequested" event.
    void onExpandableAdRequestCompleted(bool success, const std::string& network);
};

// The platform SDK's expandable ad, through its Java wrapper.
class Expandable : public detail::PlatformAd<ExpandableListener, ExpandableCallbackDispatcher>
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Expandable(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Expandable() override;

    void hide();
};

} // namespace ads
