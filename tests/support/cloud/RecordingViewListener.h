#pragma once

#include "cloud/ads/ViewListener.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What an ad view's manager would hear, one line per call; actions are taken or not
// as set. react, when set, hears each line once it is recorded, from inside the call.
class RecordingViewListener : public cirrel::ads::ViewListener
{
public:
    void stateChanged(cirrel::ads::View*, cirrel::ads::Manager::AdState state) override
    {
        record("state " + std::to_string(state));
    }
    void sizeChanged(cirrel::ads::View*, int width, int height) override
    {
        record("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void linkClicked(cirrel::ads::View*, const std::string& linkId) override { record("click " + linkId); }
    void adDisplayed(cirrel::ads::View*, const std::string& adId) override { record("impression " + adId); }
    bool actionInvoked(cirrel::ads::View*, const std::string& action) override
    {
        record("action " + action);
        return handlesActions;
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    bool handlesActions = false;
    std::function<void(const std::string&)> react;

private:
    void record(const std::string& line)
    {
        events.push_back(line);
        if (react)
            react(line);
    }
};

} // namespace testsupport
