#pragma once

#include "entry/TestGame.h"
#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"

#include "java/GlobalRef.h"

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>

namespace entrytest {

// One renderer object of the Java side; every call goes through the VM to the
// engine's entry points and must leave no Java exception behind.
class Renderer
{
public:
    explicit Renderer(const char* className);

    bool init(int width, int height, const std::string& appDataPath);
    bool update();
    void input(int action, float x, float y, int pointerId);
    void key(int keyCode, int down, int character);
    bool resize(int width, int height);
    void pause();
    void resume();
    void deinit();
    void url(const std::string& text);
    int orientations();

private:
    java::GlobalRef m_object;
    jmethodID m_init, m_update, m_input, m_key, m_resize, m_pause, m_resume, m_deinit, m_url, m_orientations;
};

// The microsecond clock the frame loop reads while a test sets it.
extern int64_t s_now;
int64_t fakeClock();

// Natives registered from the binary's own exports, the GL context made, and the
// game script, journal, clock and context factory put back for every test.
class EntryTest : public testjvm::JvmTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The journal lines that name one of these handlers, in order.
    static std::vector<std::string> only(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& prefixes);

    Renderer renderer{"com/zelvor/morvane/MyRenderer"};
    testsupport::LogCapture log;
};

// Journals the engine-wide events while it lives.
class EventJournal
{
public:
    EventJournal();
    ~EventJournal();

private:
    struct Links;
    std::unique_ptr<Links> m_links;
};

} // namespace entrytest
