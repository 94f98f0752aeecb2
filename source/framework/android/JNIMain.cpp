/*
 * Connects the Java renderer to the engine: the exported JNI functions forward to the native
 * functions here, which drive one application through state shared by the whole unit. Start-up
 * lets the game fill the configuration, makes the context from it and then the application, which
 * frames, touches and keys drive until shut-down. Shut-down lets go of the application before the
 * context. A URL that comes while no application runs waits for the next start-up. Failures end in
 * the log and, for start-up and frames, also in a false result.
 */
#include "framework/android/JNIMain.h"

#include "framework/App.h"
#include "framework/TouchEvent.h"
#include "framework/android/AndroidLogger.h"
#include "framework/android/AndroidOSInterface.h"
#include "framework/android/GameHooks.h"
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Context.h"
#include "io/RootFolders.h"
#include "java/AppObject.h"
#include "java/Jni.h"
#include "lang/AllSteps.h"
#include "lang/Exception.h"
#include "lang/Math.h"
#include "lang/System.h"
#include "lang/Thread.h"
#include "lang/Throwable.h"
#include "lang/event.h"
#include "lang/log.h"
#include "pf/TextInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace framework {

namespace {

// Built in this order at load and destroyed in reverse order at unload.
App::Configuration s_configuration;
lang::Ptr<gr::Context> s_context;
// The last URL received while no application was running; empty means that none waits.
std::string s_pendingUrl;
AndroidOSInterface s_osInterface;

// Owned from start-up to shut-down.
std::unique_ptr<lang::log::Listener> s_logger;
// A plain pointer, because deletion goes through App::deleteApp(); null whenever the entry points
// have nothing to drive.
App* s_app = nullptr;
// In the clock's microseconds, taken at start-up and again on each frame, even one that draws
// nothing.
int64_t s_lastFrameTime = 0;

// The clock and the context factory are never null, as their setters put the default back; a null
// s_appFactory stands for the game's init hook.
detail::Clock s_clock = &lang::System::currentTimeMicros;
detail::ContextFactory s_contextFactory = &gr::gles2::GL_createContext;
detail::AppFactory s_appFactory = nullptr;

const char* const TAG = "Framework";
// The level that AndroidLogger maps to ANDROID_LOG_ERROR.
const int ERROR = 1;

// The characters of a Java string; a null string reads as "".
std::string javaText(JNIEnv*, jstring text)
{
    return java::jni::GetStringUTF8(text);
}

// A side the host hands over, held to what a surface can have: GL viewports end at
// 32768 on the largest drivers, and the context's pixel arithmetic stays in int below it.
int surfaceSide(int side)
{
    // A side of -5 becomes 0 and one of 40000 becomes 32768.
    return std::clamp(side, 0, 32768);
}

// Truncates toward zero; coordinates beyond int saturate and NaN gives 0.
int toInt(float v)
{
    return lang::Math::truncateSaturated<int>(v);
}

// An exception that reaches the VM ends the process: the entry points that report no
// failure log it and go on.
template <class F>
void guarded(const char* function, F&& body)
{
    // The body has no way to return a result through here; a caller that needs one captures a
    // variable, as nativeInit does with its flag.
    try {
        body();
    } catch (const lang::Throwable& e) {
        lang::log::log(TAG, __FILE__, function, __LINE__, ERROR, "Throwable from %s\nMessage: %s", function,
                       e.what());
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, function, __LINE__, ERROR, "Exception from %s\nMessage: %s", function,
                       e.what());
    } catch (...) {
        // Without a known base class there is no message to read, so the function name is all that
        // can be logged.
        lang::log::log(TAG, __FILE__, function, __LINE__, ERROR, "Unknown exception from %s", function);
    }
}

// Every step runs, as in the shut-down: a pause whose handler fails still stops the audio.
void activateApp(bool active)
{
    lang::AllSteps steps;
    // The application hears of each change before the listeners of the matching event do.
    steps.run([&] { s_app->activate(active); });
    steps.run([&] { lang::event::call(App::EVENT_ACTIVATE, active); });
    steps.run([&] { s_app->activateAudio(active); });
    steps.run([&] { lang::event::call(App::EVENT_ACTIVATE_AUDIO, active); });
    steps.finish();
}

void createContext(int width, int height)
{
    // The default is written into the configuration itself, so later readers of the renderer list
    // see it too.
    if (s_configuration.renderer.empty())
        s_configuration.renderer.push_back(gr::Context::PLATFORM_GLES2);
    for (gr::Context::PlatformType platform : s_configuration.renderer) {
        // Ends the loop after the first success, and at once when a failed start-up has left its
        // context for this attempt.
        if (s_context)
            break;
        // Other platforms are passed over without an error; a list that names nothing but those
        // ends in the exception below.
        if (platform != gr::Context::PLATFORM_GLES2)
            continue;
        // Only a GraphicsException moves on to the next entry; anything else the factory throws
        // ends the start-up.
        try {
            s_context = s_contextFactory(surfaceSide(width), surfaceSide(height), gr::Context::ORIENTATION_0);
        } catch (const gr::GraphicsException&) {
            // The next renderer of the list may do.
        }
    }
    if (!s_context)
        throw lang::Exception(lang::Format("Creating context failed"));
}

void startUp(const std::string& appDataPath, int width, int height)
{
    // Replaced, never doubled, should start-up run twice.
    s_logger.reset();
    // Made before the steps that can fail, so that init() can still report their errors to the
    // Android log.
    s_logger = std::make_unique<AndroidLogger>();

    // The hooks are weak symbols, so their addresses are null when no game is linked. The test
    // comes before the context is made, and an application factory makes both hooks optional.
    if (!s_appFactory && (!framework::configure || !framework::init))
        throw lang::Exception(lang::Format("Creating app failed"));
    // Must come before createContext(), which reads the renderer list that the hook may fill.
    if (framework::configure)
        framework::configure(s_configuration, s_osInterface);

    io::detail::setBundlePath("");
    // Set before the application is made, so that its construction and init() can rely on it; the
    // configure hook has already run by now.
    io::detail::setAppdataPath(appDataPath);

    createContext(width, height);

    // Stored before init() runs, so that undoStartUp() can find and delete the application if
    // init() throws. The application gets a bare context pointer, which is why the context has to
    // outlive it.
    s_app = s_appFactory ? s_appFactory(&s_osInterface, s_context.ptr()) : framework::init(&s_osInterface, s_context.ptr());
    if (!s_app)
        throw lang::Exception(lang::Format("Creating app failed"));
    s_app->init();

    // Taken after init(), so that the time spent loading there does not count towards the first
    // frame.
    s_lastFrameTime = s_clock();

    activateApp(true);

    if (!s_pendingUrl.empty()) {
        // The load works on a copy, and the pending URL is cleared only once it returns: a load
        // that throws leaves the URL for the next start-up attempt.
        const std::string url = s_pendingUrl;
        s_app->loadFromUrl(url);
        s_pendingUrl.clear();
    }
}

// A failed start-up takes back the application, the configuration and the logger it
// made, so that the next attempt starts clean; the context stays for that attempt.
void undoStartUp()
{
    s_configuration = App::Configuration();
    // s_app is null before the deletion starts, so drivenApp() and appIsDriven() no longer report
    // the application while it is being destroyed. If App::get() is a different object, that one
    // is left alone.
    if (App* made = std::exchange(s_app, nullptr)) {
        if (App::get() == made)
            App::deleteApp();
    }
    s_logger.reset();
}

// Declared ahead because init() shuts down a running application.
void deinit();

bool init(const std::string& appDataPath, int width, int height)
{
    // One application at a time: a running one is shut down first, as by nativeDeinit.
    if (s_app)
        deinit();
    try {
        startUp(appDataPath, width, height);
        return true;
    } catch (const lang::Throwable& e) {
        lang::log::log(TAG, __FILE__, "init", __LINE__, ERROR,
                       "Throwable from initialization, exiting...\nMessage: %s", e.what());
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "init", __LINE__, ERROR,
                       "Exception from initialization, exiting...\nMessage: %s", e.what());
    } catch (...) {
        lang::log::log(TAG, __FILE__, "init", __LINE__, ERROR, "Unknown exception from initialization, exiting...");
    }
    // Runs after the handlers above, since it removes the logger through which they report the
    // failure.
    guarded("init", [] { undoStartUp(); });
    return false;
}

bool update()
{
    const int64_t now = s_clock();
    const int64_t previous = s_lastFrameTime;
    // Stored before the early return below, so that time passed without a ready context is not
    // added to the first real frame.
    s_lastFrameTime = now;

    // Having nothing to draw yet is no reason to stop, so the caller is told to go on.
    if (!s_app || !s_context || !s_context->ready())
        return true;

    // The subtraction is done in 64 bits and only the small difference becomes a float, which
    // could not hold large microsecond counts exactly. A difference of 16667 gives about 0.0167
    // seconds.
    float dt = static_cast<float>(now - previous) * 0.000001f;
    // A clock set through setClock() may step backwards; time then stands still for one frame.
    if (dt < 0.f)
        dt = 0.f;
    // After a gap of 5 seconds the frame still advances by 0.1, so a long pause does not turn into
    // one huge step.
    if (dt > 0.1f)
        dt = 0.1f;

    // The context's time moves first, so event handlers and the application see the time of this
    // frame. It sums the limited steps and therefore falls behind the clock after long gaps.
    s_context->setTime(s_context->time() + dt);
    lang::event::process(dt);
    s_app->update(dt, s_context.ptr(), 3);
    lang::event::call(App::EVENT_UPDATE, dt, s_context.ptr());
    return !s_app->quitRequested();
}

void touch(int action, float fx, float fy, int pointerId)
{
    if (!s_app)
        return;
    const int x = toInt(fx);
    const int y = toInt(fy);
    const TouchEvent event(pointerId, x, y);
    // Pointer 0 also plays the mouse with its left button; other pointers are reported as touches
    // only.
    const bool first = pointerId == 0;
    switch (action) {
    case 0:
        s_app->touchBegan(event);
        lang::event::call(App::EVENT_TOUCH_BEGAN, event);
        // A second press of pointer 0 without a release between gives no second keyDown. The mouse
        // moves first, so that the button handler finds it at the touched place.
        if (first && !s_app->isKeyDown(App::KEY_LBUTTON)) {
            s_app->mouseMove(x, y);
            s_app->keyDown(App::KEY_LBUTTON);
            s_app->setKeyDown(App::KEY_LBUTTON, true);
        }
        break;
    case 1:
        s_app->touchEnded(event);
        lang::event::call(App::EVENT_TOUCH_ENDED, event);
        // Released only if it was marked as down, again after moving the mouse to the final place.
        if (first && s_app->isKeyDown(App::KEY_LBUTTON)) {
            s_app->mouseMove(x, y);
            s_app->keyUp(App::KEY_LBUTTON);
            s_app->setKeyDown(App::KEY_LBUTTON, false);
        }
        break;
    case 2:
    // Handled as a move as well.
    case 4:
        s_app->touchMoved(event);
        lang::event::call(App::EVENT_TOUCH_MOVED, event);
        if (first)
            s_app->mouseMove(x, y);
        break;
    case 3:
        s_app->touchCancel();
        break;
    default:
        break;
    }
}

void key(int keyCode, int down, int character)
{
    // Two key codes have a meaning for the application; the others can still deliver a character
    // below.
    const App::KeyType key = keyCode == 4 ? App::KEY_BACK : keyCode == 82 ? App::KEY_MENU : App::KEY_NONE;
    // Comes before the check for an application, so typed characters reach the text input for any
    // key and also while none runs.
    if (down)
        pf::textInputImpl(character);
    if (key == App::KEY_NONE || !s_app)
        return;
    if (down) {
        // A held key may report down repeatedly; the handler and the event fire for the first
        // report only, until the key has been released.
        if (!s_app->isKeyDown(key)) {
            s_app->keyDown(key);
            lang::event::call(App::EVENT_KEY_DOWN, key);
        }
        s_app->setKeyDown(key, true);
    } else {
        if (s_app->isKeyDown(key)) {
            s_app->keyUp(key);
            lang::event::call(App::EVENT_KEY_UP, key);
        }
        s_app->setKeyDown(key, false);
    }
}

void setAppActive(bool active)
{
    // A pause or resume without an application is dropped, not remembered; startUp() activates the
    // application itself.
    if (s_app)
        activateApp(active);
}

void deinit()
{
    // A handler that throws is logged and costs the shut-down none of its steps, so
    // the application never stays driven after it.
    if (App* app = s_app) {
        // Audio goes first here, unlike in activateApp(). Each call has its own guard, so one
        // failure does not skip the next.
        guarded("nativeDeinit", [app] { app->activateAudio(false); });
        guarded("nativeDeinit", [] { lang::event::call(App::EVENT_ACTIVATE_AUDIO, false); });
        guarded("nativeDeinit", [app] { app->activate(false); });
        guarded("nativeDeinit", [] { lang::event::call(App::EVENT_ACTIVATE, false); });
    }
    // Cleared before the deletion below, so the entry points and appIsDriven() no longer count on
    // an application that is going away.
    s_app = nullptr;
    s_configuration = App::Configuration();
    // Asks App itself, so an instance that s_app did not point to is deleted too.
    if (App::initialized())
        App::deleteApp();
    // Released after the application, which was given a bare pointer to it.
    s_context = nullptr;
    // Last, so that failures logged during the steps above still reach the Android log.
    s_logger.reset();
}

void loadFromUrl(const std::string& url)
{
    if (s_app) {
        // Cleared first, so that an older waiting URL cannot be loaded after this one.
        s_pendingUrl.clear();
        s_app->loadFromUrl(url);
    } else {
        // One place only: of two URLs that arrive before start-up, the second replaces the first.
        s_pendingUrl = url;
    }
}

int orientationBit(gr::Context::OrientationType orientation)
{
    // One bit for each orientation, so that several can be joined in one mask; a value outside the
    // enumeration adds nothing.
    switch (orientation) {
    case gr::Context::ORIENTATION_0:
        return 1;
    case gr::Context::ORIENTATION_90:
        return 2;
    case gr::Context::ORIENTATION_180:
        return 4;
    case gr::Context::ORIENTATION_270:
        return 8;
    }
    return 0;
}

} // namespace

jboolean nativeInit(JNIEnv* env, jobject, jint width, jint height, jstring appDataPath)
{
    // Stays false if anything below throws, because guarded() swallows the exception.
    bool started = false;
    guarded("nativeInit", [&] {
        // Must be set before init(), as the game's configure hook may already call the OS
        // interface, which needs the Java object.
        java::s_appObject = java::util::getAppInstance();
        const std::string path = javaText(env, appDataPath);
        started = init(path, width, height);
    });
    return started ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeUpdate(JNIEnv*, jobject)
{
    // Does not use guarded(), because a failed frame has to be reported: it gives the same false
    // as a requested quit. Nothing is torn down here; that is left to nativeDeinit or the next
    // nativeInit.
    try {
        return update() ? JNI_TRUE : JNI_FALSE;
    } catch (const lang::Throwable& e) {
        lang::log::log(TAG, __FILE__, "update", __LINE__, ERROR, "Throwable from mainloop, exiting...\nMessage: %s",
                       e.what());
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "update", __LINE__, ERROR, "Exception from mainloop, exiting...\nMessage: %s",
                       e.what());
    } catch (...) {
        lang::log::log(TAG, __FILE__, "update", __LINE__, ERROR, "Unknown exception from mainloop, exiting...");
    }
    return JNI_FALSE;
}

void nativeInput(JNIEnv*, jobject, jint action, jfloat x, jfloat y, jint pointerId)
{
    guarded("nativeInput", [&] { touch(action, x, y, pointerId); });
}

void nativeKeyInput(JNIEnv*, jobject, jint keyCode, jint down, jint character)
{
    guarded("nativeKeyInput", [&] { key(keyCode, down, character); });
}

jboolean nativeResize(JNIEnv*, jobject, jint width, jint height)
{
    guarded("nativeResize", [&] {
        // Without a context there is nothing to resize; start-up is given its own size. The answer
        // is 1 in either case.
        if (s_context)
            s_context->reset(surfaceSide(width), surfaceSide(height));
    });
    return 1;
}

void nativePause(JNIEnv*, jobject)
{
    guarded("nativePause", [] { setAppActive(false); });
}

void nativeResume(JNIEnv*, jobject)
{
    guarded("nativeResume", [] { setAppActive(true); });
}

void nativeDeinit(JNIEnv*, jobject)
{
    guarded("nativeDeinit", deinit);
}

void nativeLoadFromUrl(JNIEnv* env, jobject, jstring url)
{
    // The string is converted inside the guard, so that a failure there stays out of the VM as
    // well.
    guarded("nativeLoadFromUrl", [&] { loadFromUrl(javaText(env, url)); });
}

jint nativeGetPossibleOrientations(JNIEnv*, jobject)
{
    // Orientation 0 with automatic 90 and 270 gives 1 | 2 | 8 = 11; repeated entries change
    // nothing. Before start-up and after shut-down this is the mask of a default configuration.
    int mask = orientationBit(s_configuration.orientation);
    for (gr::Context::OrientationType orientation : s_configuration.autoOrientations)
        mask |= orientationBit(orientation);
    return mask;
}

namespace detail {

void setClock(Clock clock)
{
    // If the clock is changed while running, the next frame subtracts times of two clocks; the
    // limits in update() keep that step between 0 and 0.1.
    s_clock = clock ? clock : &lang::System::currentTimeMicros;
}

void setContextFactory(ContextFactory factory)
{
    // Matters at the next createContext(); a context that already exists stays.
    s_contextFactory = factory ? factory : &gr::gles2::GL_createContext;
}

void setAppFactory(AppFactory factory)
{
    // Read at start-up, so an application that is already running is not affected.
    s_appFactory = factory;
}

App* drivenApp()
{
    return s_app;
}

bool appIsDriven()
{
    // False also when App's single instance is no longer the one that start-up stored.
    return s_app && App::get() == s_app;
}

} // namespace detail

} // namespace framework

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    // The VM calls this while loading the library, before any of its native methods, so the JNI
    // helpers have their VM by the first call. The VM refuses a library that returns a version it
    // does not know.
    java::jni::setJavaVirtualMachine(vm);
    return JNI_VERSION_1_6;
}

#ifdef __ANDROID__
// The C library's assertion handlers, replaced so that a failed assertion reaches the log.
void __assert(const char* file, int line, const char* expression)
{
    // The literals equal TAG and ERROR. The record goes to the listeners registered at that
    // moment, and this unit registers its own only from start-up to shut-down.
    lang::log::log("Framework", file, "__assert", line, 1, "Assertion failed: %s:%d: %s", file, line, expression);
    lang::Thread::sleep(1000);
    std::abort();
}

// The handler that the assert() macro of Android's C library calls; it also passes the function
// name.
void __assert2(const char* file, int line, const char* function, const char* expression)
{
    lang::log::log("Framework", file, function, line, 1, "Assertion failed: %s:%d(%s): %s", file, line, function,
                   expression);
    lang::Thread::sleep(1000);
    std::abort();
}
#endif

// The VM finds these functions by name, so package, class and method must match the Java
// declarations exactly, or the first call fails with UnsatisfiedLinkError. Keep the list in step
// with CX_RENDERER_EXPORTS in the header.
#define CX_RENDERER_FORWARDS(CLS)                                                                                   \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeInit(JNIEnv* env, jobject caller, jint width, \
                                                                          jint height, jstring appDataPath)        \
    {                                                                                                               \
        return framework::nativeInit(env, caller, width, height, appDataPath);                                     \
    }                                                                                                               \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeUpdate(JNIEnv* env, jobject caller)           \
    {                                                                                                               \
        return framework::nativeUpdate(env, caller);                                                               \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeInput(JNIEnv* env, jobject caller, jint action,   \
                                                                        jfloat x, jfloat y, jint pointerId)        \
    {                                                                                                               \
        framework::nativeInput(env, caller, action, x, y, pointerId);                                              \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeKeyInput(JNIEnv* env, jobject caller,             \
                                                                           jint keyCode, jint down, jint character) \
    {                                                                                                               \
        framework::nativeKeyInput(env, caller, keyCode, down, character);                                          \
    }                                                                                                               \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeResize(JNIEnv* env, jobject caller,           \
                                                                            jint width, jint height)               \
    {                                                                                                               \
        return framework::nativeResize(env, caller, width, height);                                                \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativePause(JNIEnv* env, jobject caller)                \
    {                                                                                                               \
        framework::nativePause(env, caller);                                                                       \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeResume(JNIEnv* env, jobject caller)               \
    {                                                                                                               \
        framework::nativeResume(env, caller);                                                                      \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeDeinit(JNIEnv* env, jobject caller)               \
    {                                                                                                               \
        framework::nativeDeinit(env, caller);                                                                      \
    }                                                                                                               \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeLoadFromUrl(JNIEnv* env, jobject caller,          \
                                                                              jstring url)                         \
    {                                                                                                               \
        framework::nativeLoadFromUrl(env, caller, url);                                                            \
    }                                                                                                               \
    JNIEXPORT jint JNICALL Java_com_zelvor_morvane_##CLS##_nativeGetPossibleOrientations(JNIEnv* env,              \
                                                                                          jobject caller)          \
    {                                                                                                               \
        return framework::nativeGetPossibleOrientations(env, caller);                                              \
    }

// Both Java classes reach the same functions and so share one application: a start-up through one
// shuts down what the other had running.
CX_RENDERER_FORWARDS(MyRenderer)
CX_RENDERER_FORWARDS(MyLegacyRenderer)

#undef CX_RENDERER_FORWARDS

} // extern "C"
