#pragma once

#include "lang/Ptr.h"

namespace game {

class Entity;
class App;

namespace detail {
void setSceneRoot(Entity* root);
}

// The component application. Entity paths start at its scene root.
class App
{
public:
    static Entity* getSceneRoot();

private:
    friend void detail::setSceneRoot(Entity* root);

    static lang::Ptr<Entity> m_sceneRoot;
};

} // namespace game
