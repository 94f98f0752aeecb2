#pragma once

// Probes of the graphics tests: a renderable that notes its draws in a journal
// (and can fill its box on a real context), and a fixture with a live root, the
// graphics system and a recording context that journals the camera calls.

#include "SceneProbe.h"

#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/RenderableComponent.h"
#include "game/PropertyTypes.h"
#include "game/host.h"
#include "gr/Context.h"
#include "math/OBB2D.h"
#include "support/gr/RecordingContext.h"

#include <string>
#include <vector>

namespace scenegraphics {

using sceneprobe::Journal;

class TestRenderable : public game::RenderableComponent
{
public:
    TestRenderable(Journal* journal, std::string name, const char* layer = "default")
        : m_journal(journal), m_name(std::move(name))
    {
        this->layer().set(lang::Identifier(layer));
        registerToSystem("game::GraphicsSystemComponent");
    }

    void render(gr::Context* context) override
    {
        if (m_journal)
            m_journal->push_back("draw " + m_name);
        // A filled square of its size at its entity's world position.
        if (fill && getEntity()) {
            const math::float2 p = getEntity()->getWorldTransform().getTranslation2D();
            context->fillRect2D(colour, static_cast<int>(p.x), static_cast<int>(p.y), size, size);
        }
    }

    void getOBB2D(math::OBB2D*, bool*) override {}

    const std::string& name() const { return m_name; }

    bool fill = false;
    unsigned colour = 0xFFFF0000u;
    int size = 8;

private:
    Journal* m_journal;
    std::string m_name;
};

// A live root "R" (from the scene fixture), the graphics system registered and the
// recording context as the host's.
class GraphicsFixture : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        game::initPropertyHandlers();
        graphics = new game::GraphicsSystemComponent();
        host::addSystem("game::GraphicsSystemComponent", graphics.ptr());
        context.setShaderPath("shaders/gles2");
        host::detail::setContext(&context);
    }

    void TearDown() override
    {
        SceneFixture::TearDown();
        graphics = nullptr;
        host::detail::setContext(nullptr);
    }

    // An entity under the root at local z, not yet linked.
    lang::Ptr<game::Entity> entityAt(const std::string& name, float z = 0.f, game::Entity* parent = nullptr)
    {
        lang::Ptr<game::Entity> e(new game::Entity(name));
        e->setTransform(math::Transform(0.f, 0.f, z, math::Transform::MODE_3D));
        (parent ? parent : root.ptr())->addChild(e.ptr());
        return e;
    }

    lang::Ptr<game::CameraComponent> cameraOn(game::Entity* e, float depth,
                                              std::vector<lang::Identifier> layers = {lang::Identifier("default")})
    {
        lang::Ptr<game::CameraComponent> c(new game::CameraComponent());
        c->layers().set(layers);
        c->depth().set(depth);
        e->addComponent(c.ptr());
        return c;
    }

    lang::Ptr<TestRenderable> renderableOn(game::Entity* e, const std::string& name, const char* layer = "default")
    {
        lang::Ptr<TestRenderable> r(new TestRenderable(&journal, name, layer));
        e->addComponent(r.ptr());
        return r;
    }

    // The draws of one render phase.
    Journal frame()
    {
        journal.clear();
        graphics->call<void(gr::Context*)>(game::SystemComponent::UPDATE_RENDER, static_cast<gr::Context*>(&context));
        return journal;
    }

    testgr::RecordingContext context;
    lang::Ptr<game::GraphicsSystemComponent> graphics;
};

} // namespace scenegraphics
