#pragma once

#include "cloud/ads/Renderable.h"

#include <string>

namespace cirrel::ads {

// Implemented by the game for natively drawn ads.
class Renderer
{
public:
    // True when the game can display the image; false leaves the view not ready.
    virtual bool onRenderableReady(const std::string& placement, Renderable& renderable) = 0;
    virtual void onShow(const std::string& placement) = 0;
    virtual void onHide(const std::string& placement) = 0;

protected:
    ~Renderer() = default;
};

} // namespace cirrel::ads
