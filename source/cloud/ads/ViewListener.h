#pragma once

#include "cloud/ads/Manager.h"

#include <string>

namespace cirrel::ads {

class View;

// What a view reports to its manager; called on the game thread.
class ViewListener
{
public:
    virtual void stateChanged(View* view, Manager::AdState state) = 0;
    // Pixels; 0, 0 when the view is hidden.
    virtual void sizeChanged(View* view, int width, int height) = 0;
    // A click to track; an empty id means the ad's own.
    virtual void linkClicked(View* view, const std::string& linkId) = 0;
    // An impression to track; an empty id means the ad's own.
    virtual void adDisplayed(View* view, const std::string& adId) = 0;
    // True when the game handled the action.
    virtual bool actionInvoked(View* view, const std::string& action) = 0;

protected:
    ~ViewListener() = default;
};

} // namespace cirrel::ads
