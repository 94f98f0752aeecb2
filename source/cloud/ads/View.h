#pragma once

#include "lang/Object.h"

#include <functional>
#include <map>
#include <string>

namespace cirrel::ads {

class ViewListener;

// Presents the one loaded ad of one placement. Game thread.
class View : public lang::Object
{
public:
    using Properties = std::map<std::string, std::string>;
    using CanHandle = std::function<bool(const Properties&)>;

    ~View() override = default;

    // False when the view refuses the ad's content: it is then not ready, and shows
    // nothing of an ad loaded before.
    virtual bool load(const Properties& properties) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool isVisible() const = 0;
    // Drops readiness: show refuses until a new load is ready.
    virtual void reset() = 0;

    // Whether this view's class takes an ad of these properties.
    bool canHandle(const Properties& properties) const { return m_canHandle(properties); }

protected:
    View(ViewListener* listener, CanHandle canHandle) : m_listener(listener), m_canHandle(std::move(canHandle)) {}

    ViewListener* m_listener; // not owned

private:
    CanHandle m_canHandle;
};

} // namespace cirrel::ads
