/*
 * Plays input through the Java classes into the engine's entry points, lets a frame draw, and
 * reads pixels back to see where the square landed. The first test calls the fixture's renderer
 * directly; the others go through Driver, which creates a RendererDriver in the VM and turns its
 * Java exceptions into strings to compare. Script lines are added before start(), then each
 * frame() call delivers what is due. Tests drain the shared journal before the part they check, so
 * start-up lines do not mix in.
 */
#include "entry/EntryTest.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <utility>

using namespace entrytest;

namespace {

const testgl::Rgba kClear{0x20, 0x50, 0xA0, 0xFF};
const testgl::Rgba kSquare{0xFF, 0xC0, 0x20, 0xFF};

// Surface pixels count y downward, GL rows upward.
testgl::Rgba at(int x, int y)
{
    // On the 64-pixel-high surface the suite starts, y = 12 reads GL row 64 - 1 - 12 = 51; without
    // the - 1, y = 0 would ask for row 64, one past the last.
    return testgl::readPixel(x, testgl::height() - 1 - y);
}

class DrawTest : public EntryTest
{
};

TEST_F(DrawTest, TheFrameShowsTheSquareUnderTheLastTouch)
{
    ASSERT_TRUE(renderer.init(testgl::width(), testgl::height(), "/tmp"));
    ASSERT_TRUE(renderer.update());
    EXPECT_EQ(kClear, at(20, 12));

    renderer.input(0, 20.f, 12.f, 0);
    ASSERT_TRUE(renderer.update()) << log.dump();
    EXPECT_EQ(kSquare, at(20, 12));
    // The square includes its left and top edges but not its right one: 20 - SQUARE_HALF is
    // inside, 20 + SQUARE_HALF is already background.
    EXPECT_EQ(kSquare, at(20 - SQUARE_HALF, 12 - SQUARE_HALF)) << "top left corner";
    EXPECT_EQ(kClear, at(20 + SQUARE_HALF, 12)) << "right of the square";
    EXPECT_EQ(kClear, at(50, 40));

    renderer.input(2, 50.f, 40.f, 0);
    ASSERT_TRUE(renderer.update());
    EXPECT_EQ(kSquare, at(50, 40));
    // The old place is clear again, so a frame repaints the background instead of drawing over the
    // last picture.
    EXPECT_EQ(kClear, at(20, 12));
}

// The desktop host's renderer thread: scripted input arrives before its frame.
class Driver
{
public:
    Driver()
    {
        const jmethodID constructor = java::jni::GetMethodID(m_class.get(), "<init>", "()V");
        m_object = java::LocalRef(java::jni::getJNIEnv()->NewObject(m_class.get(), constructor));
    }

    // The Java exception's message, or "" when the line was taken.
    std::string add(const std::string& line)
    {
        JNIEnv* env = java::jni::getJNIEnv();
        const jmethodID m =
            java::jni::GetMethodID(m_class.get(), "addEvent", "(Ljava/lang/String;Ljava/lang/String;)V");
        java::StringRef<java::LocalRef> text(line), where(std::string("script"));
        env->CallVoidMethod(m_object.get(), m, text.get(), where.get());
        // The Java call may leave an exception pending, so it has to be fetched and cleared before
        // the next JNI call.
        return exceptionMessage(env);
    }

    // Live input: the same message as add(), "" when the line was delivered.
    std::string input(const std::string& line)
    {
        JNIEnv* env = java::jni::getJNIEnv();
        const jmethodID m = java::jni::GetMethodID(m_class.get(), "input", "(Ljava/lang/String;)V");
        java::StringRef<java::LocalRef> text(line);
        env->CallVoidMethod(m_object.get(), m, text.get());
        return exceptionMessage(env);
    }

    bool call(const char* name, const char* signature)
    {
        // No arguments are passed on and the result is read as a boolean, so the signature has to
        // be ()Z.
        const jmethodID m = java::jni::GetMethodID(m_class.get(), name, signature);
        return java::jni::CallMethod<bool>(m_object.get(), m);
    }

    bool start(int w, int h)
    {
        const jmethodID m = java::jni::GetMethodID(m_class.get(), "start", "(IILjava/lang/String;)Z");
        java::StringRef<java::LocalRef> path(std::string("/tmp"));
        return java::jni::CallMethod<bool>(m_object.get(), m, w, h, static_cast<jobject>(path.get()));
    }

private:
    java::ClassRef<java::LocalRef> m_class{std::string("com/zelvor/morvane/RendererDriver")};
    java::GlobalRef m_object;

    static std::string exceptionMessage(JNIEnv* env)
    {
        if (!env->ExceptionCheck())
            return "";
        java::LocalRef e(env->ExceptionOccurred());
        // JNI does not allow looking up or calling getMessage while an exception is pending, so it
        // is cleared first; e already holds the object.
        env->ExceptionClear();
        java::ClassRef<java::LocalRef> throwable(std::string("java/lang/Throwable"));
        const jmethodID getMessage = java::jni::GetMethodID(throwable.get(), "getMessage", "()Ljava/lang/String;");
        java::LocalRef raw(env->CallObjectMethod(e.get(), getMessage));
        // getMessage can be overridden and may throw in turn; that second exception must not stay
        // pending for the caller.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return "(no message)";
        }
        java::StringRef<java::LocalRef> message(std::move(raw));
        return message.c_str();
    }
};

TEST_F(DrawTest, TheScriptedDriverDeliversEachFramesInputBeforeIt)
{
    Driver driver;
    // Each line names the frame it is due in, and frames count from 0: the touch for frame 1 shows
    // after the second frame() call, the move for frame 2 only after the third. Blank lines and #
    // comments, whole or trailing, are accepted and deliver nothing.
    const char* lines[] = {"# a touch and a back key", "1 down 30 20", "", "2 key 4 1 0", "2 move 10 10 # moved",
                           "3 key 4 0 0", "3 url game://x"};
    for (const char* line : lines)
        ASSERT_EQ("", driver.add(line)) << line;
    ASSERT_TRUE(driver.start(testgl::width(), testgl::height()));
    takeJournal();
    ASSERT_TRUE(driver.call("frame", "()Z"));
    ASSERT_TRUE(driver.call("frame", "()Z"));
    EXPECT_EQ(kSquare, at(30, 20));
    ASSERT_TRUE(driver.call("frame", "()Z"));
    ASSERT_TRUE(driver.call("frame", "()Z"));
    EXPECT_EQ(kSquare, at(10, 10));
    EXPECT_EQ(kClear, at(30, 20));
    // Events of one frame keep their script order, so the key comes before the move. The prefixes
    // run up to "(KEY" to leave out keyDown(LBUTTON), which a touch of pointer 0 also causes.
    EXPECT_EQ(std::vector<std::string>({"touchBegan(0,30,20)", "keyDown(KEY_BACK)", "touchMoved(0,10,10)",
                                        "keyUp(KEY_BACK)", "loadFromUrl(game://x)"}),
              only(takeJournal(), {"touch", "keyDown(KEY", "keyUp(KEY", "loadFromUrl"}));
}

TEST_F(DrawTest, TheDriverRefusesLinesItCannotRun)
{
    Driver driver;
    struct Bad
    {
        // In "down 1 2" the command stands where the frame number belongs, so it is refused as a
        // number, not as a command.
        const char* line;
        const char* message;
    } bad[] = {
        {"down 1 2", "script: not a whole number: down"},
        {"3", "script: frame and command expected"},
        {"3 jump 1", "script: unknown command jump"},
        {"3 down 1", "script: down needs 2 arguments"},
        {"3 down x 1", "script: not a number: x"},
        {"3 key 4 1.5 0", "script: not a whole number: 1.5"},
        {"3 resize 10 2.5", "script: not a whole number: 2.5"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(b.message, driver.add(b.line)) << b.line;
    // Frame numbers may repeat but not go back: 5 is accepted, after which 4 is refused.
    EXPECT_EQ("", driver.add("5 pause"));
    EXPECT_EQ("script: events out of frame order", driver.add("4 resume"));
}

// The windowed host's mouse and keys: delivered at once, between frames, parsed as a script's lines.
TEST_F(DrawTest, TheDriverDeliversLiveInputAtOnce)
{
    Driver driver;
    ASSERT_EQ("", driver.add("1 move 50 40"));
    ASSERT_TRUE(driver.start(testgl::width(), testgl::height()));
    takeJournal();
    // Live lines carry no frame number, and the spaces around them do no harm.
    ASSERT_EQ("", driver.input(" down 30 20 "));
    ASSERT_EQ("", driver.input("key 4 1 0"));
    EXPECT_EQ(std::vector<std::string>({"touchBegan(0,30,20)", "keyDown(KEY_BACK)"}),
              only(takeJournal(), {"touch", "keyDown(KEY"}))
        << "before the frame";
    // This is frame 0, so the scripted move for frame 1 still waits and the square stays under the
    // live touch.
    ASSERT_TRUE(driver.call("frame", "()Z"));
    EXPECT_EQ(kSquare, at(30, 20));
    ASSERT_EQ("", driver.input("up 30 20"));
    ASSERT_TRUE(driver.call("frame", "()Z"));
    EXPECT_EQ(std::vector<std::string>({"touchEnded(0,30,20)", "touchMoved(0,50,40)"}),
              only(takeJournal(), {"touch"}))
        << "the scripted event of frame 1 after the live one";

    struct Bad
    {
        // Unlike in a script, an empty line is an error here, and a leading frame number is taken
        // for the command.
        const char* line;
        const char* message;
    } bad[] = {
        {"", "input: command expected"},
        {"1 down 1 2", "input: unknown command 1"},
        {"jump 1", "input: unknown command jump"},
        {"key 67 1", "input: key needs 3 arguments"},
        {"move x 1", "input: not a number: x"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(b.message, driver.input(b.line)) << b.line;
    // The journal was last emptied by the check above, so any line found now would come from a
    // refused input.
    EXPECT_TRUE(only(takeJournal(), {"touch", "key"}).empty()) << "a refused line delivers nothing";
}

} // namespace
