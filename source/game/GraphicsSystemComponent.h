#pragma once

#include "game/RenderableArray.h"
#include "game/SystemComponent.h"
#include "lang/Ptr.h"

#include <unordered_map>
#include <vector>

namespace gr {
class Context;
}

namespace game {

class RenderableComponent;

// The render system: lists the attached cameras in the camera manager and every
// attached renderable in one array, and draws through the cameras in depth order.
class GraphicsSystemComponent : public SystemComponent
{
public:
    static const char* TYPE;
    // void (gr::Context*)
    static int RENDER;
    // void (math::OBB2D* box, bool* found)
    static int GET_VISUAL_OBB2D;

    GraphicsSystemComponent();
    // What is still listed forgets this system.
    ~GraphicsSystemComponent() override;

    void render(gr::Context* context);
    // Cameras and renderables only; anything else is ignored.
    void add(Component* component) override;
    void remove(Component* component) override;
    RenderableArray* getRenderables() noexcept { return &m_renderables; }

    const char* type() const override;

private:
    RenderableArray m_renderables;
    struct Held
    {
        lang::Ptr<RenderableComponent> renderable;
        unsigned int count = 0;
    };
    // The renderables that joined, held until they leave: the array never points at
    // one that is gone, and each forgets this system when it goes.
    std::unordered_map<const RenderableComponent*, Held> m_held;
};

} // namespace game
