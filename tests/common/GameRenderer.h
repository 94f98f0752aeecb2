#pragma once

// The Java renderer of the app's stand-ins, driving the engine's entry points as a
// phone's renderer thread does; every call must leave no Java exception behind.
#include "java/GlobalRef.h"

#include <jni.h>

#include <string>

namespace gametest {

// Registers the test binary's own entry points as the renderer's natives, once.
void registerRenderer();

class Renderer
{
public:
    Renderer();
    bool start(int width, int height, const std::string& appdata);
    bool frame();
    void touch(int action, float x, float y, int id);
    void call(jmethodID method);

    java::GlobalRef object;
    jmethodID init, update, input, pause, resume, deinit;
};

} // namespace gametest
