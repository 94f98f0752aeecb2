/*
 * Checks that a save callback replaces a file without touching what lies beside it under the .tmp
 * name. Each case empties the folder, sets up the old target and the obstacle, records the
 * obstacle's state, calls save and compares. The ASSERT checks guard the setup and leave the whole
 * function on failure, skipping later cases; the EXPECT checks let the rest run.
 */
#include "support/Replacement.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

void expectReplacedAlone(const std::string& folder, const std::string& name, const std::function<void()>& save)
{
    // Both names go unquoted into shell commands, so they must hold no spaces or characters
    // special to the shell.
    const std::string target = folder + "/" + name;
    const std::string beside = name + ".tmp";
    const struct
    {
        const char* what;
        std::string make;  // in the folder, with $1 the file outside
    } cases[] = {
        {"a file of the game's", "echo game > " + beside},
        {"a link out of the folder", "ln -s \"$1\" " + beside},
        {"a folder", "mkdir " + beside},
    };
    // Its kind, mode and, for a file, what it holds; a link's own kind.
    const std::string describe =
        "cd " + folder + " && stat -c '%F %a' " + beside + " && if test -f " + beside + "; then cat " + beside + "; fi";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir outside;
        const std::string victim = outside.file("victim");
        writeText(victim, "outside");
        ASSERT_EQ(0, runCommand("chmod 644 " + victim));
        // Deletes all that the glob matches in the caller's folder, so it must hold nothing worth
        // keeping.
        ASSERT_EQ(0, runCommand("rm -rf " + folder + "/*"));
        writeText(target, "previous");
        ASSERT_EQ(0, runCommand("chmod 640 " + target));
        // "set --" makes the file outside $1 for the link case; the cd comes first because the
        // commands use relative names.
        ASSERT_EQ(0, runCommand("cd " + folder + " && set -- " + victim + " && " + c.make));
        std::string before;
        // For the folder, test -f is false, and an if without else then exits 0. For the link,
        // stat reports the link itself but cat reads the file behind it.
        ASSERT_EQ(0, runCommand(describe, &before));

        save();
        std::string after;
        EXPECT_EQ(0, runCommand(describe, &after));
        EXPECT_EQ(before, after);
        EXPECT_EQ("outside", readText(victim));
        EXPECT_EQ(0, runCommand("test $(stat -c %a " + victim + ") = 644"));
        // test -f follows links, hence the separate check that the target is not one.
        EXPECT_EQ(0, runCommand("test -f " + target + " && test ! -L " + target));
        EXPECT_NE("previous", readText(target));
        EXPECT_EQ(0, runCommand("test $(stat -c %a " + target + ") = 640")) << "its mode kept";
        // namesIn lists hidden names too, so a leftover dot file also fails this. The order holds
        // because a name sorts before itself with a suffix.
        EXPECT_EQ((std::vector<std::string>{name, beside}), namesIn(folder))
            << "what was beside it, and no temporary file";
    }
}

} // namespace testsupport
