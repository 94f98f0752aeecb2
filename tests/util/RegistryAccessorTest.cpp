/*
 * Exercises the registry's load, in-memory value and encrypted save through RegistryAccessor. The
 * fixture points the app data path at a temporary folder and sets a known key, so a test can plant
 * a file with encrypt() and check what was saved with decryptedFile(). The save happens in the
 * accessor's destructor, which is why many tests close an inner block before they look at the
 * file. Path, key and registry value are shared by the whole process, so TearDown resets the first
 * two for the tests that follow.
 */
#include "util/RegistryAccessor.h"

#include "io/RootFolders.h"
#include "util/AES.h"

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using util::JSON;
using util::RegistryAccessor;
using Bytes = std::vector<uint8_t>;

namespace {

// The bytes of testKey() as hex for the openssl command line; change both together, or
// decryptedFile() can no longer read what the registry wrote.
const char* const TEST_KEY_HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

Bytes testKey()
{
    Bytes k(32);
    for (int i = 0; i < 32; ++i)
        k[i] = static_cast<uint8_t>(i);
    return k;
}

// Differs from testKey(), for planting a file that the registry's current key cannot open.
Bytes otherKey()
{
    return Bytes(32, 0x5A);
}

// Builds the content of a planted file. It uses the project's own AES class, so a load can accept
// it when the key matches; decryptedFile() goes through openssl instead, which keeps the check of
// written files independent of that class.
Bytes encrypt(const std::string& text, const Bytes& key)
{
    Bytes out;
    util::AES(key, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_RANDOM)
        .encrypt(reinterpret_cast<const uint8_t*>(text.data()),
                 reinterpret_cast<const uint8_t*>(text.data()) + text.size(), out);
    return out;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// the test key in place.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the test's first accessor, because the registry file is looked up
        // under this path.
        io::detail::setAppdataPath(dir.path());
        RegistryAccessor::setRegistryKey(testKey());
    }

    void TearDown() override
    {
        // An empty key brings back the shipped one. Accessors local to a test body are already
        // destroyed here, so their last save still used the test key and folder.
        RegistryAccessor::setRegistryKey(Bytes());
        io::detail::setAppdataPath(".");
    }

    std::string file() const { return dir.file("morvane.registry"); }

    // The file's plain text, decrypted by openssl.
    std::string decryptedFile() const
    {
        std::string out;
        // With -nopad openssl leaves the padding in its output, so the filler bytes need not have
        // the values that openssl's own check demands. The last byte alone is used below as the
        // padding length.
        const int rc = testsupport::runCommand("openssl enc -d -aes-256-cbc -nopad -K " + std::string(TEST_KEY_HEX) +
                                                   " -iv 00000000000000000000000000000000 -in " + file(),
                                               &out);
        // EXPECT rather than ASSERT, since ASSERT macros need a function that returns void.
        EXPECT_EQ(rc, 0);
        // A wrong key gives noise whose last byte is often above 16, which no padding length can
        // be. Since decrypted output comes in blocks of 16 bytes, a value up to 16 cannot push the
        // resize below zero.
        if (out.empty() || static_cast<uint8_t>(out.back()) > 16)
            return "<bad padding>";
        // For "{}" the 2 text bytes are followed by 14 bytes of padding, the last of them 14, so
        // 16 - 14 = 2 bytes remain.
        out.resize(out.size() - static_cast<uint8_t>(out.back()));
        return out;
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(Registry, FirstStartCreatesTheFile)
{
    // Catches log output for the whole test: a file that does not exist yet is a normal start and
    // must not be reported.
    testsupport::LogCapture log;
    {
        RegistryAccessor a;
        ASSERT_TRUE(a.registry().isObject());
        EXPECT_TRUE(a.registry().getObject().empty());
    }
    EXPECT_EQ(log.size(), 0u) << log.dump();
    const Bytes raw = testsupport::readBytes(file());
    ASSERT_FALSE(raw.empty());
    // CBC with padding yields whole 16-byte blocks.
    EXPECT_EQ(raw.size() % 16, 0u);
    EXPECT_EQ(decryptedFile(), "{}");

    {
        RegistryAccessor a;
        // Neither member exists yet; indexing creates the outer object and then the entry in it.
        a.registry()["morvane"]["installationID"] = "id-42";
    }
    EXPECT_EQ(decryptedFile(), "{\"morvane\":{\"installationID\":\"id-42\"}}");
    {
        RegistryAccessor a;
        EXPECT_EQ(a.registry().getObject("morvane").at("installationID").getString(), "id-42");
    }
    EXPECT_EQ(log.size(), 0u) << log.dump();
}

TEST_F(Registry, ShippedKeyRoundTrip)
{
    // Replaces the fixture's test key with the shipped one for this test.
    RegistryAccessor::setRegistryKey(Bytes());
    {
        RegistryAccessor a;
        a.registry()["cloud"]["token"] = "t";
    }
    // decryptedFile() still uses the test key, so it returns noise or "<bad padding>"; both differ
    // from the text.
    EXPECT_NE(decryptedFile(), "{\"cloud\":{\"token\":\"t\"}}") << "the shipped key is not the test key";
    RegistryAccessor a;
    EXPECT_EQ(a.registry()["cloud"].getString("token"), "t");
}

TEST_F(Registry, KeyLength)
{
    // 16 bytes would be a valid AES key elsewhere, but here only 32 bytes, or none for the shipped
    // key, are used successfully.
    EXPECT_THROW(RegistryAccessor::setRegistryKey(Bytes(16, 1)), lang::Exception);
    EXPECT_THROW(RegistryAccessor::setRegistryKey(Bytes(33, 1)), lang::Exception);
}

TEST_F(Registry, NestedAccessorsShareTheValue)
{
    // Stays open for the whole test. The nested accessor is made on the same thread, so the
    // registry lock must let its holder in again.
    RegistryAccessor outer;
    outer.registry()["x"] = 1.0;
    // A reload now would lose x: the nested accessor must not read the file.
    testsupport::writeBytes(file(), encrypt("{\"other\":true}", testKey()));
    {
        RegistryAccessor nested;
        EXPECT_EQ(nested.registry().getDouble("x"), 1.0);
        EXPECT_FALSE(nested.registry().has("other"));
        nested.registry()["y"] = 2.0;
    }
    // Every accessor's end writes the whole value.
    EXPECT_EQ(decryptedFile(), "{\"x\":1,\"y\":2}");
    // The change made through the nested accessor is visible here without a reload, as both work
    // on one value.
    EXPECT_EQ(outer.registry().getDouble("y"), 2.0);
}

TEST_F(Registry, OuterAccessorReloads)
{
    {
        // Leaves v = 1 both in memory and in the file. With no accessor open any more, the file is
        // then changed to 2, and the next accessor must take the file's value over the one in
        // memory.
        RegistryAccessor a;
        a.registry()["v"] = 1.0;
    }
    testsupport::writeBytes(file(), encrypt("{\"v\":2}", testKey()));
    RegistryAccessor a;
    EXPECT_EQ(a.registry().getDouble("v"), 2.0);
}

TEST_F(Registry, ThreadsExcludeEachOther)
{
    // Each increment reads, changes and writes under one accessor: a missing
    // lock or reload loses increments.
    const int rounds = 20;
    auto work = [&] {
        for (int i = 0; i < rounds; ++i) {
            RegistryAccessor a;
            // The reference points into the shared value, so it may be used only while this
            // accessor holds the lock.
            JSON& n = a.registry()["n"];
            // The member is missing on the very first round, so that round stores 1; the other 39
            // add 1 each, which gives 40.
            n = n.isNumber() ? n.getDouble() + 1 : 1.0;
        }
    };
    std::thread t1(work);
    std::thread t2(work);
    t1.join();
    t2.join();
    // Opened after both joins; a thread still waiting for the lock would otherwise never finish.
    RegistryAccessor a;
    EXPECT_EQ(a.registry().getInt("n"), 2 * rounds);
    EXPECT_EQ(decryptedFile(), "{\"n\":40}");
}

TEST_F(Registry, BadFilesAreMovedAside)
{
    // Planted in most of the damaged contents, to prove that the log message quotes none of the
    // registry's text.
    const std::string secret = "secret-token-9b7f";
    struct Case
    {
        const char* what;
        Bytes content;
        std::string message; // "" for either corrupted message
    };
    // The 20 bytes are no multiple of 16, so they fail before any parsing and the message carries
    // no reason. A wrong key yields noise that may fail at the padding or at the parser, so that
    // case fixes only the start of the message.
    const Case cases[] = {
        {"20 bytes", Bytes(20, 0x33), "Registry load failed because the file seems to be corrupted"},
        {"object left open", encrypt("{\"cloud\":{\"t\":\"" + secret + "\"", testKey()),
         "Registry load failed because the file seems to be corrupted: Parsing JSON failed!\n"
         "Reason: Not all objects/arrays have been properly closed\nLine: 1"},
        {"not JSON", encrypt("cloud=" + secret, testKey()),
         "Registry load failed because the file seems to be corrupted: Parsing JSON failed!\n"
         "Reason: Unexpected character\nLine: 1"},
        {"another key", encrypt("{\"cloud\":{\"t\":\"" + secret + "\"}}", otherKey()), ""},
        // Valid JSON, but no member can be reached in it.
        {"array at the top", encrypt("[\"" + secret + "\"]", testKey()),
         "Registry load failed because the file seems to be corrupted: the top level is not an object"},
        {"empty array at the top", encrypt("[]", testKey()),
         "Registry load failed because the file seems to be corrupted: the top level is not an object"},
        {"number at the top", encrypt("42", testKey()), ""},
        {"string at the top", encrypt("\"" + secret + "\"", testKey()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeBytes(file(), c.content);
        // New for each case, so that the count of exactly one line below covers this load alone.
        testsupport::LogCapture log;
        {
            RegistryAccessor a;
            ASSERT_TRUE(a.registry().isObject());
            EXPECT_TRUE(a.registry().getObject().empty());
            // Gives the save at the end of the block something to write, which shows that the
            // registry stays usable after a bad load.
            a.registry()["fresh"] = true;
        }
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << log.dump();
        EXPECT_EQ(lines[0].priority, 1);
        EXPECT_EQ(lines[0].tag, "");
        EXPECT_EQ(lines[0].function, "RegistryAccessor");
        // rfind with position 0 can match only at the start, so the else branch checks a prefix.
        if (!c.message.empty())
            EXPECT_EQ(lines[0].message, c.message);
        else
            EXPECT_EQ(lines[0].message.rfind("Registry load failed because the file seems to be corrupted", 0), 0u);
        EXPECT_EQ(lines[0].message.find(secret), std::string::npos) << "registry content in the log";

        // Nothing lost: the bad file is kept, the new one holds the new value.
        EXPECT_EQ(testsupport::readBytes(file() + ".bad"), c.content);
        EXPECT_EQ(decryptedFile(), "{\"fresh\":true}");
        // Frees the name for the next case, which would otherwise find its file under ".bad.2".
        std::remove((file() + ".bad").c_str());
    }
}

// Each damaged file is kept under a name of its own, up to five; past that the newest
// takes the last name, so the first four found stay whatever follows.
TEST_F(Registry, DamagedFilesFoundOneAfterAnotherAreEachKept)
{
    const char* const names[] = {".bad", ".bad.2", ".bad.3", ".bad.4", ".bad.5"};
    std::vector<Bytes> found;
    for (int i = 0; i < 7; ++i) {
        // Sizes run 20, 36, 52 up to 116, none a multiple of 16, so each file counts as damaged.
        // Size and fill byte both differ, so a kept file can be matched to its round.
        found.push_back(Bytes(16 + 16 * static_cast<size_t>(i) + 4, static_cast<uint8_t>(0x30 + i)));
        testsupport::writeBytes(file(), found.back());
        testsupport::LogCapture log;
        {
            RegistryAccessor a;
            a.registry()["after"] = static_cast<double>(i);
        }
        EXPECT_EQ(log.count(1, "Registry load failed because the file seems to be corrupted"), 1u) << log.dump();
        EXPECT_EQ(decryptedFile(), "{\"after\":" + std::to_string(i) + "}");
    }
    // Rounds 0 to 3 took the first four names and must still hold them after seven rounds.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(testsupport::readBytes(file() + names[n]), found[static_cast<size_t>(n)]) << names[n];
    // Rounds 4, 5 and 6 all went to ".bad.5", so only the content of round 6 is left there.
    EXPECT_EQ(testsupport::readBytes(file() + names[4]), found.back());
    // "test -e" exits with a nonzero status when the path does not exist.
    EXPECT_NE(testsupport::runCommand("test -e " + file() + ".bad.6"), 0);
}

TEST_F(Registry, BadFileThatCannotBeMovedIsNotOverwritten)
{
    const Bytes bad(20, 0x44);
    testsupport::writeBytes(file(), bad);
    // Folders in the way of the rename, under every name a damaged file may take.
    ASSERT_EQ(testsupport::runCommand("mkdir -p " + file() + ".bad/x " + file() + ".bad.2 " + file() + ".bad.3 " +
                                      file() + ".bad.4 " + file() + ".bad.5/x"),
              0);
    testsupport::LogCapture log;
    {
        // The registry works in memory as an empty object, but its changes are dropped at the end,
        // since a save would destroy the only copy of the damaged file.
        RegistryAccessor a;
        EXPECT_TRUE(a.registry().getObject().empty());
        a.registry()["new"] = true;
        {
            // Its end is a further chance to save; it must neither write the file nor log the
            // warning a second time.
            RegistryAccessor nested;
        }
    }
    EXPECT_EQ(log.count(1, "Registry load failed because the file seems to be corrupted"), 1u) << log.dump();
    EXPECT_EQ(log.count(1, "changes will not be saved"), 1u) << log.dump();
    EXPECT_EQ(testsupport::readBytes(file()), bad);

    // Once the way is clear, the next load moves it and saving resumes.
    ASSERT_EQ(testsupport::runCommand("rm -r " + file() + ".bad*"), 0);
    {
        // The earlier change was never saved, so the value is set again here.
        RegistryAccessor a;
        a.registry()["new"] = true;
    }
    EXPECT_EQ(testsupport::readBytes(file() + ".bad"), bad);
    EXPECT_EQ(decryptedFile(), "{\"new\":true}");
}

TEST_F(Registry, ZeroLengthFileGivesNull)
{
    // An empty file is told apart from a missing one, which gives an empty object, and from a
    // damaged one, which is logged and moved. Here the value is null, and the first member written
    // turns it into an object.
    testsupport::writeBytes(file(), Bytes());
    testsupport::LogCapture log;
    {
        RegistryAccessor a;
        EXPECT_TRUE(a.registry().isNull());
        a.registry()["ads"]["conversionTracked"] = true;
    }
    EXPECT_EQ(log.size(), 0u) << log.dump();
    EXPECT_EQ(decryptedFile(), "{\"ads\":{\"conversionTracked\":true}}");
}

TEST_F(Registry, FlushFailureIsLogged)
{
    // The folder does not exist, so the load behaves like a first start and stays silent, while
    // the save in the destructor has nowhere to go.
    io::detail::setAppdataPath(dir.file("missing-folder"));
    testsupport::LogCapture log;
    {
        RegistryAccessor a;
        a.registry()["k"] = "v";
    }
    // Read before the next accessor exists, whose own end attempts the same save.
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.dump();
    EXPECT_EQ(lines[0].function, "~RegistryAccessor");
    EXPECT_EQ(lines[0].message.rfind("Registry flush failed: ", 0), 0u) << lines[0].message;
    // The lock was released: another accessor gets in.
    RegistryAccessor again;
    EXPECT_TRUE(again.registry().isObject());
}

// A FIFO where the file should be is a file that cannot be read: the registry goes on
// empty at once, and its lock is free for other threads, instead of waiting for a writer.
TEST_F(Registry, AFifoInPlaceOfTheFileReadsAsUnreadable)
{
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears. The load therefore runs in a child
    // process, so that a blocked load cannot hang the whole test run.
    const pid_t pid = fork();
    if (pid == 0) {
        // SIGALRM ends the child by default after 10 seconds; the parent recognises that signal
        // below.
        alarm(10);
        // A failed GoogleTest check in the child would not reach the parent, so the result travels
        // in the exit status.
        int result = 0;
        {
            RegistryAccessor a;
            if (!a.registry().isObject() || !a.registry().getObject().empty())
                result = 1;
            a.registry()["fresh"] = true;
        }
        // Must be another thread, because the one that loaded could enter again even if the lock
        // were still held.
        std::thread other([&] { RegistryAccessor b; });
        other.join();
        // Ends the child without running destructors or exit handlers, so it neither touches the
        // fixture's folder nor goes on with the remaining tests.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "the load waited" : "");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(decryptedFile(), "{\"fresh\":true}");
    struct stat st;
    // lstat looks at the entry itself without opening it, so the check cannot block.
    ASSERT_EQ(lstat((file() + ".bad").c_str(), &st), 0) << "the FIFO kept aside";
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
