/*
 * Checks the Android implementation of the OS interface without a Java VM. The stored command line
 * is read back both as a list and as C-style argc and argv, which must agree after each change,
 * while window and cursor queries give constant answers and calls that need Java throw.
 */
#include "framework/android/AndroidOSInterface.h"

#include "java/JavaException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With no arguments argv is null, but the loop then never reads it.
std::vector<std::string> readArgv(framework::OSInterface& os)
{
    std::vector<std::string> out;
    char** argv = os.getArgv();
    for (int i = 0; i < os.getArgc(); ++i)
        out.emplace_back(argv[i]);
    return out;
}

TEST(OSInterface, CommandLineArguments)
{
    framework::AndroidOSInterface os;
    EXPECT_EQ(0, os.getArgc());
    EXPECT_EQ(nullptr, os.getArgv());

    // The empty last string still counts as an argument.
    const std::vector<std::string> three = {"catapax", "--level", ""};
    os.setCommandLineArguments(three);
    EXPECT_EQ(3, os.getArgc());
    EXPECT_EQ(three, readArgv(os));
    EXPECT_EQ(three, os.getCommandLineArguments());

    // Its own list again: the pointers must follow the new copy.
    os.setCommandLineArguments(os.getCommandLineArguments());
    EXPECT_EQ(three, readArgv(os));

    char a[] = "game", b[] = "-x", c[] = "unused";
    char* argv[] = {a, b, c};
    // The count of 2 limits what is read, so "unused" must not appear.
    os.setCommandLineArguments(2, argv);
    a[0] = 'G'; // copied, not kept
    EXPECT_EQ((std::vector<std::string>{"game", "-x"}), readArgv(os));

    os.setCommandLineArguments(std::vector<std::string>());
    EXPECT_EQ(0, os.getArgc());
    EXPECT_EQ(nullptr, os.getArgv());
    EXPECT_TRUE(os.getCommandLineArguments().empty());
}

TEST(AndroidOSInterface, WindowAndCursorHaveFixedAnswers)
{
    framework::AndroidOSInterface os;
    EXPECT_EQ("", os.getDefaultDataPath());
    // Asking for either value gives the same answers, so the request has no influence.
    for (bool asked : {false, true}) {
        os.setFullscreen(asked);
        EXPECT_TRUE(os.isFullscreen());
        EXPECT_TRUE(os.captureMouse(asked));
        EXPECT_FALSE(os.isMouseCaptured());
        EXPECT_FALSE(os.setMousePosition(10, 20));
    }
}

// Without a VM there is no Java application object yet.
TEST(AndroidOSInterface, JavaCallsBeforeTheJavaObjectExistFail)
{
    framework::AndroidOSInterface os;
    EXPECT_THROW(os.allowSleep(false), java::JavaException);
    EXPECT_THROW(os.isSilentProfile(), java::JavaException);
}

} // namespace
