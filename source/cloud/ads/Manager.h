#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace cirrel {
class Identity;
}

namespace cirrel::ads {

class Renderer;

// The SDK's ad manager: named placements, each shown through a view. Game thread
// only; requests and tracking run on its own dispatcher thread.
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

    // Throws CloudServiceException when the identity has no "ads" service.
    Manager(Identity* identity, int screenWidth, int screenHeight);
    ~Manager() override;

    // Both request an ad for the placement at once; an empty name is ignored.
    void addPlacement(const std::string& name, int x, int y, int width, int height);
    void addPlacement(const std::string& name, Renderer* renderer);
    // True when a view was shown now.
    bool show(const std::string& name);
    void hide(const std::string& name);
    void precache(const std::string& name);
    // A tap on a natively drawn ad.
    void handleClick(const std::string& name);
    void startSession();
    // An empty map is ignored.
    void setTargetingParams(const std::map<std::string, std::string>& params);
    void setListener(Listener* listener);

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace cirrel::ads
