#include "game/App.h"

#include "game/Entity.h"

namespace game {

lang::Ptr<Entity> App::m_sceneRoot;

Entity* App::getSceneRoot()
{
    return m_sceneRoot.ptr();
}

namespace detail {

void setSceneRoot(Entity* root)
{
    App::m_sceneRoot = root;
}

} // namespace detail

} // namespace game
