/*
 * Gives the entry tests their common ground: natives bound to the Java classes, a Renderer that
 * calls them through the VM, and a journal of what the app and its events did. SetUpTestSuite
 * registers the exports once, after which a Renderer call travels from Java into the engine and is
 * checked for a leftover exception. The clock, the factories, the game script and the journal are
 * shared by the whole process, so SetUp and TearDown reset them around each test.
 */
#include "entry/EntryTest.h"

#include "framework/App.h"
#include "lang/event.h"
#include "framework/android/JNIMain.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"

#include <dlfcn.h>

#include <array>

namespace entrytest {

// Keeps its value from test to test, as SetUp only removes the clock; a test that installs
// fakeClock must set this too.
int64_t s_now = 0;

int64_t fakeClock()
{
    return s_now;
}

namespace {

JNIEnv* env()
{
    return java::jni::getJNIEnv();
}

void expectNoJavaException(const char* call)
{
    // The trace is printed before the exception is cleared, and clearing it lets the test go on
    // making JNI calls. ADD_FAILURE does not return, so the caller still gets its result.
    if (env()->ExceptionCheck()) {
        env()->ExceptionDescribe();
        env()->ExceptionClear();
        ADD_FAILURE() << call << " left a Java exception";
    }
}

struct Native
{
    const char* name;
    const char* signature;
};

// Renderer's constructor picks its method IDs from this table by position, so an entry put in the
// middle would shift the later ones onto the wrong methods. The same signatures serve for
// registering and for lookup.
const std::array<Native, 10> kNatives = {{
    {"nativeInit", "(IILjava/lang/String;)Z"},
    {"nativeUpdate", "()Z"},
    {"nativeInput", "(IFFI)V"},
    {"nativeKeyInput", "(III)V"},
    {"nativeResize", "(II)Z"},
    {"nativePause", "()V"},
    {"nativeResume", "()V"},
    {"nativeDeinit", "()V"},
    {"nativeLoadFromUrl", "(Ljava/lang/String;)V"},
    {"nativeGetPossibleOrientations", "()I"},
}};

// A device finds the exports when it loads the library; here the binary's own
// exports are looked up by their JNI names and registered.
void registerExports(const std::string& className)
{
    const std::string slash = "com/zelvor/morvane/" + className;
    java::ClassRef<java::LocalRef> cls(slash);
    std::vector<JNINativeMethod> methods;
    for (const Native& n : kNatives) {
        // For MyRenderer and nativeInit this gives Java_com_zelvor_morvane_MyRenderer_nativeInit.
        // JNI writes an underscore inside a name as _1, which is not done here, so class names
        // must have none.
        const std::string symbol = "Java_com_zelvor_morvane_" + className + "_" + n.name;
        void* address = dlsym(RTLD_DEFAULT, symbol.c_str());
        // A missing symbol ends this function before RegisterNatives, so the class gets none of
        // its natives; the caller still carries on.
        ASSERT_NE(nullptr, address) << symbol << " is not exported";
        // JNINativeMethod declares its strings as plain char*, hence the casts; the table's
        // literals are not to be written to.
        methods.push_back({const_cast<char*>(n.name), const_cast<char*>(n.signature), address});
    }
    ASSERT_EQ(JNI_OK, env()->RegisterNatives(cls.get(), methods.data(), static_cast<jint>(methods.size())));
}

} // namespace

// Method IDs stay valid only while their class is loaded. The local class reference ends with this
// constructor, but m_object keeps an instance, and so the class, alive.
Renderer::Renderer(const char* className)
{
    java::ClassRef<java::LocalRef> cls{std::string(className)};
    const jmethodID constructor = java::jni::GetMethodID(cls.get(), "<init>", "()V");
    m_object = java::LocalRef(env()->NewObject(cls.get(), constructor));
    auto id = [&](const Native& n) { return java::jni::GetMethodID(cls.get(), n.name, n.signature); };
    m_init = id(kNatives[0]);
    m_update = id(kNatives[1]);
    m_input = id(kNatives[2]);
    m_key = id(kNatives[3]);
    m_resize = id(kNatives[4]);
    m_pause = id(kNatives[5]);
    m_resume = id(kNatives[6]);
    m_deinit = id(kNatives[7]);
    m_url = id(kNatives[8]);
    m_orientations = id(kNatives[9]);
}

bool Renderer::init(int width, int height, const std::string& appDataPath)
{
    // The Java string has to outlive the call, so it is a named local and not a temporary inside a
    // helper.
    java::StringRef<java::LocalRef> path(appDataPath);
    // The result is stored first because the exception check makes JNI calls of its own. After an
    // exception the value means nothing, but the test has then failed already.
    const bool r = env()->CallBooleanMethod(m_object.get(), m_init, width, height, path.get()) != JNI_FALSE;
    expectNoJavaException("nativeInit");
    return r;
}

bool Renderer::update()
{
    const bool r = env()->CallBooleanMethod(m_object.get(), m_update) != JNI_FALSE;
    expectNoJavaException("nativeUpdate");
    return r;
}

void Renderer::input(int action, float x, float y, int pointerId)
{
    // The native takes floats, but C variadic arguments promote float to double and JNI reads them
    // that way; the casts spell this out.
    env()->CallVoidMethod(m_object.get(), m_input, action, static_cast<jdouble>(x), static_cast<jdouble>(y),
                          pointerId);
    expectNoJavaException("nativeInput");
}

void Renderer::key(int keyCode, int down, int character)
{
    env()->CallVoidMethod(m_object.get(), m_key, keyCode, down, character);
    expectNoJavaException("nativeKeyInput");
}

bool Renderer::resize(int width, int height)
{
    const bool r = env()->CallBooleanMethod(m_object.get(), m_resize, width, height) != JNI_FALSE;
    expectNoJavaException("nativeResize");
    return r;
}

void Renderer::pause()
{
    env()->CallVoidMethod(m_object.get(), m_pause);
    expectNoJavaException("nativePause");
}

void Renderer::resume()
{
    env()->CallVoidMethod(m_object.get(), m_resume);
    expectNoJavaException("nativeResume");
}

void Renderer::deinit()
{
    env()->CallVoidMethod(m_object.get(), m_deinit);
    expectNoJavaException("nativeDeinit");
}

void Renderer::url(const std::string& text)
{
    java::StringRef<java::LocalRef> s(text);
    env()->CallVoidMethod(m_object.get(), m_url, s.get());
    expectNoJavaException("nativeLoadFromUrl");
}

int Renderer::orientations()
{
    const int r = env()->CallIntMethod(m_object.get(), m_orientations);
    expectNoJavaException("nativeGetPossibleOrientations");
    return r;
}

void EntryTest::SetUpTestSuite()
{
    // GoogleTest runs this inherited function for every suite built on the fixture, so the flag
    // keeps the GL start and the registration to once per process. It is set before the work, so a
    // failed attempt is not repeated.
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    testgl::start(64, 64);
    registerExports("MyRenderer");
    registerExports("MyLegacyRenderer");
}

void EntryTest::SetUp()
{
    // The base fixture goes first. A derived fixture that installs its own clock or context
    // factory must do so after this function, which resets both.
    testjvm::JvmTest::SetUp();
    script() = GameScript();
    takeJournal();
    framework::detail::setClock(nullptr);
    framework::detail::setContextFactory(nullptr);
    testjvm::setBundleFolder(testsupport::sourceDir() + "/assets");
}

void EntryTest::TearDown()
{
    // The app is shut down while the test's clock and factories are still in place. Shutting down
    // calls app handlers that write to the journal, so the journal is emptied further down. Tests
    // may have called deinit() themselves, so it has to bear a second call.
    renderer.deinit();
    lang::event::clearEvents();
    framework::detail::setClock(nullptr);
    framework::detail::setContextFactory(nullptr);
    framework::detail::setAppFactory(nullptr);
    takeJournal();
    testjvm::JvmTest::TearDown();
}

std::vector<std::string> EntryTest::only(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        for (const std::string& p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                // A line that matches two prefixes is still kept once.
                break;
            }
    return out;
}

// Defined here so that the header can do without the event types.
struct EventJournal::Links
{
    std::vector<lang::Ptr<lang::event::Link>> links;
};

EventJournal::EventJournal() : m_links(new Links)
{
    using framework::App;
    auto add = [this](lang::Ptr<lang::event::Link> link) { m_links->links.push_back(link); };
    // The returned listener keeps only the pointer to the name, so the name must outlive it; the
    // string literals below do. A true flag for EVENT_ACTIVATE is written as "EVENT_ACTIVATE(1)".
    auto flag = [](const char* name) {
        return [name](bool on) { journal().push_back(std::string(name) + (on ? "(1)" : "(0)")); };
    };
    // Only the pointer id is written, unlike the app's own touch lines, which also carry the
    // position.
    auto touch = [](const char* name) {
        return [name](const framework::TouchEvent& t) {
            journal().push_back(std::string(name) + "(" + std::to_string(t.id) + ")");
        };
    };
    add(lang::event::listen(App::EVENT_ACTIVATE, flag("EVENT_ACTIVATE")));
    add(lang::event::listen(App::EVENT_ACTIVATE_AUDIO, flag("EVENT_ACTIVATE_AUDIO")));
    add(lang::event::listen(App::EVENT_TOUCH_BEGAN, touch("EVENT_TOUCH_BEGAN")));
    add(lang::event::listen(App::EVENT_TOUCH_MOVED, touch("EVENT_TOUCH_MOVED")));
    add(lang::event::listen(App::EVENT_TOUCH_ENDED, touch("EVENT_TOUCH_ENDED")));
    add(lang::event::listen(App::EVENT_KEY_DOWN, [](App::KeyType k) {
        journal().push_back(std::string("EVENT_KEY_DOWN(") + App::toString(k) + ")");
    }));
    add(lang::event::listen(App::EVENT_KEY_UP, [](App::KeyType k) {
        journal().push_back(std::string("EVENT_KEY_UP(") + App::toString(k) + ")");
    }));
    add(lang::event::listen(App::EVENT_MOUSE_MOVE, [](int, int) { journal().push_back("EVENT_MOUSE_MOVE"); }));
    add(lang::event::listen(App::EVENT_RESOLUTION_CHANGED,
                            [] { journal().push_back("EVENT_RESOLUTION_CHANGED"); }));
    add(lang::event::listen(App::EVENT_UPDATE, [](float, gr::Context*) { journal().push_back("EVENT_UPDATE"); }));
}

// Defaulted here, where Links is complete, because unique_ptr needs the full type to delete it.
// Releasing the links is all this object does to end its listening.
EventJournal::~EventJournal() = default;

} // namespace entrytest
