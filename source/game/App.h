#pragma once

#include "framework/App.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace framework {
class OSInterface;
}

namespace game {

class Entity;
class App;

namespace detail {
void setSceneRoot(Entity* root);
}

// The reference resolution of resolutionChanged; set by whoever creates the
// application. Not owned.
extern framework::App::Configuration* s_config;

// The scene framework's application: builds the standard scene at init and runs
// it through the systems every frame.
class App : public framework::App
{
public:
    static lang::event::Event<void()> EVENT_PAUSE;

    App(framework::OSInterface* os, gr::Context* context);
    // Drops the queued events, then resets the host.
    ~App() override;

    void init() override;
    // The root with its scope and systems, "MainCamera", "SceneRoot" and the game
    // state read from "data/main.json".
    void createRoot();
    void update(float dt, gr::Context* context, int flags) override;
    // Input phase of every system, then logic, then the active game state. Refused
    // (lang::Exception) from inside a phase or a queued tree change.
    void updateApp(float dt, gr::Context* context);
    void drawApp(gr::Context* context);
    // Escape fires EVENT_PAUSE.
    void keyDown(KeyType key) override;
    void pause() {}
    // Scales the scene root by the context's size over the reference resolution.
    void resolutionChanged() override;

    // Entity paths start here.
    static Entity* getSceneRoot();

    // Whether app names an application that has not been deleted, current or not.
    static bool exists(const App* app);
    // Alive while its era is 0: what outlives the application knows it by this, not by
    // its address, which a later application may take. The caller holds it once.
    lang::Liveness* liveness() const noexcept
    {
        m_life->hold();
        return m_life;
    }

private:
    friend void detail::setSceneRoot(Entity* root);

    static lang::Ptr<Entity> m_sceneRoot;

    lang::Liveness* const m_life = lang::Liveness::make();

    std::vector<lang::Ptr<lang::event::Link>> links;
};

// Reads a scene file of the bundle into a new entity named "root" (or the file's
// name); its children are queued under it.
lang::Ptr<Entity> load(const std::string& path);
// Writes the subtree as compact JSON to a plain file. The text goes to a file beside
// path first, so a failed write leaves what path held.
void save(const std::string& path, Entity* entity);

} // namespace game
