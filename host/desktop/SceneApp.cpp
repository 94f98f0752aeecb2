// --scene: the component application in place of the smoke game.
#include "SceneApp.h"

#include "framework/android/JNIMain.h"
#include "game/App.h"

namespace {

// The reference resolution of the scene: the surface the host was asked for.
framework::App::Configuration s_sceneConfig;

framework::App* makeSceneApp(framework::OSInterface* os, gr::Context* context)
{
    return new game::App(os, context);
}

} // namespace

void useSceneApp(int width, int height)
{
    s_sceneConfig.width = width;
    s_sceneConfig.height = height;
    game::s_config = &s_sceneConfig;
    framework::detail::setAppFactory(&makeSceneApp);
}
