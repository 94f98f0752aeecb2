#pragma once

#include "ads/Ad.h"
#include "ads/AdDispatcher.h"
#include "ads/ExpandableListener.h"
#include "lang/Ptr.h"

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
class Expandable : public Ad
{
public:
    class Impl;

    // Makes the Java object; a Java failure leaves the constructor.
    Expandable(const std::string& publisherId, const std::string& zoneId, const std::string& position);
    ~Expandable() override;

    void show() override;
    void request() override;
    // An empty map sends nothing.
    void setTargetingParams(const std::map<std::string, std::string>& params) override;
    std::string publisherId() const override;
    std::string zoneId() const override;
    std::string position() const override;
    void hide();
    void addListener(ExpandableListener* listener);
    void removeListener(ExpandableListener* listener);
    // The same as addListener: other listeners stay.
    void setListener(ExpandableListener* listener);

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace ads
