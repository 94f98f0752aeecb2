#pragma once

#include "cloud/ads/ViewListener.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What an ad view's manager would hear, one line per call; actions are taken or not
// as set.
class RecordingViewListener : public cirrel::ads::ViewListener
{
public:
    void stateChanged(cirrel::ads::View*, cirrel::ads::Manager::AdState state) override
    {
        events.push_back("state " + std::to_string(state));
    }
    void sizeChanged(cirrel::ads::View*, int width, int height) override
    {
        events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void linkClicked(cirrel::ads::View*, const std::string& linkId) override { events.push_back("click " + linkId); }
    void adDisplayed(cirrel::ads::View*, const std::string& adId) override { events.push_back("impression " + adId); }
    bool actionInvoked(cirrel::ads::View*, const std::string& action) override
    {
        events.push_back("action " + action);
        return handlesActions;
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    bool handlesActions = false;
};

} // namespace testsupport
