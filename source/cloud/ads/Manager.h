#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace cirrel::ads {

// The SDK's ad manager: named placements, each shown through a view.
class Manager : public lang::Object
{
public:
    // What a placement's view reports.
    enum AdState
    {
        HIDDEN = 0,
        SHOWN = 1,
        EXPANDED = 2,
        READY = 3, // loaded and able to be shown
    };

    // Implemented by the game.
    class Listener
    {
    public:
        virtual void onStateChanged(const std::string& placement, AdState state) = 0;
        virtual void onSizeChanged(const std::string& placement, int width, int height) = 0;
        // True when the game handled the action; otherwise the view handles it.
        virtual bool onActionInvoked(const std::string& placement, const std::string& action) = 0;

    protected:
        ~Listener() = default;
    };

    class Impl;

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace cirrel::ads
