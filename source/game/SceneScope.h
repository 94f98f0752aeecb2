#pragma once

namespace host {

// Scene code runs while one of these is open: a phase of the systems, a queued tree
// change, a call into a script. A reset asked for meanwhile (host::reset) waits until
// the outermost scope closes, so what that code holds plain stays valid until then.
class SceneScope
{
public:
    SceneScope() noexcept;
    // Leaves; when an exception is on its way, the outermost scope still runs the
    // reset that waited for it.
    ~SceneScope();
    SceneScope(const SceneScope&) = delete;
    SceneScope& operator=(const SceneScope&) = delete;

    // Leaves; the outermost scope then runs the reset that waited for it.
    void close();

private:
    bool m_open;
};

bool sceneRunning() noexcept;

} // namespace host
