/*
 * Exercises the file streams against real files in temporary folders: plain reading and writing,
 * then the app-data streams, which place names under one configured folder. An app-data output
 * stream writes to a temporary file beside its target and puts it in place on close() or
 * destruction, so the tests compare the target before and after and list the folder for leftovers.
 * Because output is buffered, some failures appear only at a flush or close. Tests that need a
 * file size limit, a deadly signal or an open that may hang run in a child process and judge it by
 * its exit status.
 */
#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/FileInputStream.h"
#include "io/FileOutputStream.h"
#include "io/IOException.h"
#include "io/ReplacingFileOutputStream.h"
#include "io/RootFolders.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "lang/log.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::fileExists;
using testsupport::namesIn;
using testsupport::readText;
using testsupport::TempDir;
using testsupport::writeText;

namespace {

// Turns the expected exception into its text, so one comparison checks both that f failed and what
// it reported. Other exception types pass through and fail the test.
std::string failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "(no failure)";
}

// The letters repeat every 26 bytes, so lost or shifted data is likely to show in a comparison,
// which a single repeated byte would hide.
std::string pattern(int n)
{
    std::string s(n, 0);
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Runs f in a child process and returns its exit status, or -signal.
int inChild(const std::function<int()>& f)
{
    const pid_t pid = fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent, which could otherwise print the parent's output twice. Limits and signal settings
    // made by f end with the child.
    if (pid == 0)
        _exit(f());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// lstat looks at the link itself, where stat would follow it to the target. A missing path counts
// as no link.
bool isLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A fresh folder, made the app-data folder.
struct AppDataDir : TempDir
{
    // The folder setting belongs to the process and is not put back afterwards, so a test that
    // uses app-data names has to set its own first.
    AppDataDir() { io::detail::setAppdataPath(path()); }
};

} // namespace

TEST(FileInputStream, ReadsSkipsSeeks)
{
    TempDir dir;
    writeText(dir.file("f.txt"), "0123456789");
    // No folder named sub is made here, so the open relies on the path being normalised first;
    // toString() gives the normalised form.
    io::FileInputStream in(dir.path() + "/sub/../f.txt");
    EXPECT_EQ(in.toString(), dir.file("f.txt"));
    EXPECT_EQ(in.available(), 10);
    char buf[16] = {};
    EXPECT_EQ(in.read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(in.available(), 7);
    // Two bytes before the end of ten is offset 8, so asking for 16 bytes yields the last two,
    // "89", and the next read yields 0, the sign of the end.
    EXPECT_TRUE(in.seek(-2, io::InputStream::SEEK_FROM_END));
    EXPECT_EQ(in.read(buf, 16), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(in.read(buf, 16), 0);
    EXPECT_FALSE(in.seek(-1, io::InputStream::SEEK_FROM_START));
    EXPECT_FALSE(in.seek(0, static_cast<io::InputStream::SeekMode>(7)));
    EXPECT_TRUE(in.seek(1, io::InputStream::SEEK_FROM_START));
    EXPECT_EQ(in.skip(100), 100);  // past the end still counts
    EXPECT_EQ(in.read(buf, 4), 0);
    EXPECT_TRUE(in.seek(4, io::InputStream::SEEK_FROM_START));
    EXPECT_EQ(io::toString(in), "456789");
}

TEST(FileInputStream, OpenFailure)
{
    TempDir dir;
    EXPECT_EQ(failure([&] { io::FileInputStream in(dir.path() + "/./missing"); }),
              "Failed to open " + dir.file("missing") + " with errno 2 (No such file or directory)");
    io::detail::setAppdataPath(dir.path());
    EXPECT_EQ(failure([&] { io::AppDataInputStream in("/missing"); }),
              "Failed to open " + dir.file("missing") + " with errno 2 (No such file or directory)");
}

// A folder opens for reading, but reading it fails: an error, not an empty file.
TEST(FileInputStream, ReadErrorIsNotEndOfFile)
{
    TempDir dir;
    io::FileInputStream in(dir.path());
    char buf[8];
    EXPECT_EQ(failure([&] { in.read(buf, 8); }), "Failed to read 8 bytes from " + dir.path());
}

TEST(FileInputStream, PipeReadsWhole)
{
    // A pipe cannot tell its length; whole reads must not take it for empty.
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = pattern(3000);
    // Opening a FIFO waits for the other end, so the writer needs a process of its own.
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(fifo.c_str(), "wb");
        const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
        _exit(f && std::fclose(f) == 0 && ok ? 0 : 1);
    }
    std::string got;
    int avail = 0;
    try {
        io::FileInputStream in(fifo);
        avail = in.available();
        got = io::toString(in);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        kill(pid, SIGKILL);  // the writer may still wait for a reader
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_LT(avail, 0);
    // Comparing inside EXPECT_TRUE keeps 3,000 characters out of the failure message, which gives
    // the size instead.
    EXPECT_TRUE(got == data) << got.size() << " bytes";
    EXPECT_EQ(status, 0);
}

TEST(FileOutputStream, WritesAndFails)
{
    TempDir dir;
    writeText(dir.file("out.bin"), "old contents");
    {
        io::FileOutputStream out(dir.path() + "//out.bin");
        // Unlike the input stream, the output stream reports the path just as it was given, double
        // slash included.
        EXPECT_EQ(out.toString(), dir.path() + "//out.bin");
        EXPECT_EQ(out.write("abc", 3), 3);
        EXPECT_EQ(out.write("", 0), 0);
    }
    EXPECT_EQ(readText(dir.file("out.bin")), "abc");

    EXPECT_EQ(failure([&] { io::FileOutputStream out(dir.file("no/such/file")); }),
              "Failed to open " + dir.file("no/such/file") + " for writing with errno 2 (No such file or directory)");

    // /dev/full takes nothing: a write larger than the buffer must not report success.
    io::FileOutputStream full("/dev/full");
    const std::string big = pattern(1 << 16);
    EXPECT_EQ(failure([&] { full.write(big.data(), static_cast<int>(big.size())); }),
              "Failed to write 65536 bytes to /dev/full");
    EXPECT_EQ(io::FileOutputStream::path(), io::FileInputStream::path());
}

// A negative size is no request to write nothing: each stream throws, and a stream
// that replaces a file keeps the old one.
TEST(OutputStreams, ANegativeSizeThrows)
{
    TempDir dir;
    writeText(dir.file("old.bin"), "old contents");
    struct Row
    {
        const char* name;
        std::function<void()> write;
    };
    const Row rows[] = {
        {"bytes", [] { io::ByteArrayOutputStream out; out.write("abc", -5); }},
        {"file", [&] { io::FileOutputStream out(dir.file("plain.bin")); out.write("abc", -5); }},
        {"replacing",
         [&] {
             io::ReplacingFileOutputStream out(dir.file("old.bin"));
             try {
                 out.write("abc", -5);
             } catch (...) {
                 // Closing after the refused write is the point of this row: a close that carried
                 // on as usual would put an empty file in place of old.bin. The exception is
                 // thrown again so that failure() still sees it.
                 out.close();
                 throw;
             }
             out.close();
         }},
        {"wrapping",
         [] {
             const lang::Ptr<io::OutputStream> inner(new io::ByteArrayOutputStream());
             io::OutputStream out(inner);
             out.write("abc", -1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(failure(row.write), "(no failure)");
    }
    EXPECT_EQ(readText(dir.file("old.bin")), "old contents");
}

// Small writes only reach the buffer: the loss shows when the buffer goes out, and
// must be reported there, by close() or, failing that, the log.
TEST(FileOutputStream, ALossAtTheLastFlushIsReported)
{
    {
        io::FileOutputStream full("/dev/full");
        // Three bytes fit the buffer, so write reports success although the device takes nothing,
        // and close() is the first to fail. After that the bytes are given up: a second close()
        // has nothing to report, while write and flush on the closed stream still fail.
        EXPECT_EQ(full.write("abc", 3), 3);
        EXPECT_EQ(failure([&] { full.close(); }), "Failed to write /dev/full with errno 28 (No space left on device)");
        EXPECT_EQ(failure([&] { full.write("d", 1); }), "Failed to write 1 bytes to /dev/full");
        EXPECT_NO_THROW(full.close());
        EXPECT_EQ(failure([&] { full.flush(); }), "Failed to write /dev/full with errno 5 (Input/output error)");
    }
    {
        // A flush tells it at once, for each write that it sends out.
        io::FileOutputStream full("/dev/full");
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(full.write("abc", 3), 3);
            EXPECT_EQ(failure([&] { full.flush(); }), "Failed to write /dev/full with errno 28 (No space left on device)");
        }
        EXPECT_NO_THROW(full.close()) << "nothing was left to lose";
    }
    {
        testsupport::LogCapture log;
        {
            // No close() is called here, so the destructor meets the failure. It does not throw;
            // the loss goes to the log, as exactly one message.
            io::FileOutputStream full("/dev/full");
            full.write("abc", 3);
        }
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Failed to write /dev/full with errno 28 (No space left on device)");
    }

    // Under a 1,000-byte file size limit the second 600 bytes cannot all go out.
    TempDir dir;
    const std::string path = dir.file("limited.bin");
    // The status tells the outcomes apart: 1 means close() reported nothing, 2 a different message
    // and 3 that the limit could not be set.
    const int status = inChild([&] {
        // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it
        // lets the write fail with errno 27 instead. The hard limit is lowered too, which an
        // ordinary process cannot raise again, so the child takes it and not the test program.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        const std::string data = pattern(600);
        io::FileOutputStream out(path);
        out.write(data.data(), 600);
        out.write(data.data(), 600);
        try {
            out.close();
        } catch (const io::IOException& e) {
            return std::string(e.what()) == "Failed to write " + path + " with errno 27 (File too large)" ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);

    io::FileOutputStream fine(dir.file("fine.txt"));
    fine.write("abc", 3);
    fine.close();
    EXPECT_EQ(readText(dir.file("fine.txt")), "abc");
}

TEST(FileStreams, WorkingFolder)
{
    char buf[512];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    EXPECT_EQ(io::FileInputStream::path(), buf);
}

TEST(RootFolders, DotUntilSet)
{
    // This style starts the test binary anew for the checked statement, where a plain fork would
    // carry over folders set by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process that has set neither
    EXPECT_EXIT(std::exit(io::detail::bundlePath() == "." && io::detail::appdataPath() == "." ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

TEST(AppData, Folder)
{
    io::detail::setAppdataPath("/some/folder/");
    EXPECT_EQ(io::detail::appdataPath(), "/some/folder/");
    EXPECT_EQ(io::AppDataInputStream::path(), "/some/folder/");
    EXPECT_EQ(io::AppDataOutputStream::path(), "/some/folder/");
    io::detail::setBundlePath("");
    EXPECT_EQ(io::detail::bundlePath(), "");
    struct Case
    {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/app", "a.dat", "/app/a.dat"},      {"/app", "/a.dat", "/app/a.dat"},  {"/app/", "//a.dat", "/app/a.dat"},
        {"/app", "s/../b", "/app/b"},         {"/app", "\\x", "/app/x"},         {".", "a.dat", "a.dat"},
    };
    // The join copes with slashes on either side and with backslashes: /app/ with //a.dat gives
    // /app/a.dat, and \x under /app gives /app/x. A folder of "." drops out, leaving a.dat. The
    // folder is set again for each row, before the path is asked for.
    for (const Case& c : cases) {
        io::detail::setAppdataPath(c.folder);
        EXPECT_EQ(io::AppDataInputStream::appDataFilePath(c.name), c.path) << c.folder << " " << c.name;
    }
}

TEST(AppDataOutputStream, ReplacesOnDestruction)
{
    AppDataDir dir;
    const std::string target = dir.file("save.dat");
    writeText(target, "old");
    {
        io::AppDataOutputStream out("/save.dat");
        EXPECT_EQ(out.toString(), target);
        EXPECT_EQ(out.write("new ", 4), 4);
        EXPECT_EQ(out.write("data", 4), 4);
        // Until the stream is closed or destroyed the target keeps its old bytes, and the new ones
        // belong to a second file.
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "the temporary file beside the target";
    }
    EXPECT_EQ(readText(target), "new data");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.dat"});
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // What now bears the name is the stream's own file, so its mode is the stream's choice, read
    // and write for the owner alone, and not that of the old save.dat.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    io::AppDataInputStream in("save.dat");
    EXPECT_EQ(in.toString(), target);
    EXPECT_EQ(io::toString(in), "new data");

    // Nothing written: an empty file replaces the target.
    { io::AppDataOutputStream out("save.dat"); }
    EXPECT_EQ(readText(target), "");
}

TEST(AppDataOutputStream, OwnerOnlyOverOldTemporary)
{
    AppDataDir dir;
    const std::string target = dir.file("r");
    writeText(target + ".tmp", "stale leftover");
    // The leftover is readable by everyone. A stream that reused it without setting the mode would
    // hand 0644 on to the target.
    chmod((target + ".tmp").c_str(), 0644);
    {
        io::AppDataOutputStream out("r");
        out.write("x", 1);
        out.close();
        // A second close() does nothing and does not throw, but a write after it fails and names
        // the target.
        out.close();
        EXPECT_EQ(failure([&] { out.write("y", 1); }), "Failed to write 1 bytes to " + target);
    }
    EXPECT_EQ(readText(target), "x");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppDataOutputStream, OpenFailureNamesTarget)
{
    AppDataDir dir;
    EXPECT_EQ(failure([&] { io::AppDataOutputStream out("nodir/x"); }),
              "Failed to open " + dir.file("nodir/x") + " for writing, with errno 2 (No such file or directory)");
}

// Names reach the app-data streams from scripts and saved data: one that the
// normalisation takes out of the folder is refused before anything is opened.
TEST(AppData, NamesThatLeaveTheFolderAreRefused)
{
    TempDir dir;
    const std::string root = dir.file("app");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    writeText(dir.file("outside.txt"), "kept");
    io::detail::setAppdataPath(root);
    // Dots alone do not tell which names are refused: f..g.dat is, though it has no parent folder
    // in it, while s/../d.dat further down is accepted.
    const char* outside[] = {"../escaped.txt", "/../escaped.txt", "a/../../escaped.txt", "ab./../escaped.txt",
                             "a..b/escaped.txt", "f..g.dat", "..\\escaped.txt", "..", "a/..", "...", "../outside.txt"};
    for (const char* name : outside) {
        const std::string path = io::AppDataInputStream::appDataFilePath(name);
        EXPECT_EQ(failure([&] { io::AppDataOutputStream out(name); }),
                  "Failed to open " + path + " for writing, with errno 13 (Permission denied)")
            << name;
        EXPECT_EQ(failure([&] { io::AppDataInputStream in(name); }),
                  "Failed to open " + path + " with errno 13 (Permission denied)")
            << name;
    }
    // Refusal comes before any file is made, so neither escaped.txt nor a temporary file appears
    // next to the app folder.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"app", "outside.txt"}));
    EXPECT_EQ(readText(dir.file("outside.txt")), "kept");

    // Names that stay inside, however written, still work.
    const char* inside[] = {"a.dat", "/b.dat", "//c.dat", "s/../d.dat", "\\e.dat", ".h.dat", "i/.../j.dat"};
    for (const char* name : inside) {
        {
            io::AppDataOutputStream out(name);
            out.write("x", 1);
            out.close();
        }
        io::AppDataInputStream in(name);
        EXPECT_EQ(io::toString(in), "x") << name;
        EXPECT_EQ(in.toString().rfind(root + "/", 0), 0u) << name;
    }
}

// The old file survives every way a replacement can fail.
TEST(AppDataOutputStream, FailedReplacementKeepsTarget)
{
    // In bytes. With 50-byte writes, 1,000 of them make 50,000, far beyond the limit; 201 make
    // 10,050, just past it; 150 make 7,500, which fits.
    constexpr int LIMIT = 10000;
    // Exit statuses of the child. OTHER marks the exception thrown on purpose, and LOGGED a failed
    // replacement that came out only through the log, because it happened in the destructor.
    enum Outcome
    {
        NO_FAILURE = 0,
        WRITE_FAILED = 1,
        CLOSE_FAILED = 2,
        OTHER = 3,
        LOGGED = 4
    };
    struct Case
    {
        const char* what;
        int chunks;  // writes of 50 bytes
        bool callClose;
        bool throwInScope;
        int outcome;
        bool replaced;
    } cases[] = {
        // Writes far beyond the file size limit fail while writing.
        {"write fails", 1000, false, false, WRITE_FAILED, false},
        // All writes fit the buffer and fail only when flushed.
        {"flush fails in close", 201, true, false, CLOSE_FAILED, false},
        {"flush fails in destructor", 201, false, false, LOGGED, false},
        {"destroyed while unwinding", 10, false, true, OTHER, false},
        {"within the limit", 150, true, false, NO_FAILURE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDataDir dir;
        const std::string target = dir.file("table.dat");
        const std::string old = pattern(5000);
        testsupport::writeText(target, old);
        const std::string chunk = pattern(50);

        const int result = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim = {LIMIT, LIMIT};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                return 9;
            struct ErrorLog : lang::log::Listener
            {
                void onLogEvent(const lang::log::Event& e) override
                {
                    if (e.priority == 1 && e.message.find("Failed to replace") == 0)
                        seen = true;
                }
                bool seen = false;
            } errors;
            lang::log::addListener(&errors);
            // Names the step that is running: an IOException counts as WRITE_FAILED until the loop
            // of writes is over and as CLOSE_FAILED after it.
            int stage = WRITE_FAILED;
            try {
                io::AppDataOutputStream out("table.dat");
                for (int i = 0; i < c.chunks; ++i)
                    out.write(chunk.data(), static_cast<int>(chunk.size()));
                stage = CLOSE_FAILED;
                if (c.callClose)
                    out.close();
                // The exception leaves the scope with 500 bytes written and no close(), so the
                // destructor runs during unwinding and must drop the data instead of replacing the
                // target with an unfinished file.
                if (c.throwInScope)
                    throw std::runtime_error("elsewhere");
            } catch (const io::IOException&) {
                return stage;
            } catch (const std::runtime_error&) {
                return static_cast<int>(OTHER);
            }
            // out has been destroyed by now, so a failed replacement in its destructor has already
            // reached the listener. The cast keeps the return type int, since a lambda without a
            // declared type needs the same one from each return.
            return static_cast<int>(errors.seen ? LOGGED : NO_FAILURE);
        });
        EXPECT_EQ(result, c.outcome);
        std::string written;
        for (int i = 0; i < c.chunks; ++i)
            written += chunk;
        const std::string now = readText(target);
        EXPECT_TRUE(now == (c.replaced ? written : old)) << "target now holds " << now.size() << " bytes";
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"table.dat"}) << "no temporary file left";
    }
}

TEST(AppDataOutputStream, KilledWriterKeepsTarget)
{
    AppDataDir dir;
    const std::string target = dir.file("state");
    const std::string old = pattern(3000);
    writeText(target, old);
    const std::string data = pattern(20000);

    const int result = inChild([&] {
        io::AppDataOutputStream out("state");
        // 12,000 of the 20,000 bytes are written when the signal ends the process. No destructor
        // runs, so nothing can clean up or replace the target.
        out.write(data.data(), 12000);
        raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(result, -SIGKILL);
    EXPECT_TRUE(readText(target) == old) << "target now holds " << readText(target).size() << " bytes";
    const std::vector<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 2u) << "the killed writer's temporary file";

    // The next writer makes a file of its own and leaves the leftover alone.
    {
        io::AppDataOutputStream out("state");
        out.write("fresh", 5);
    }
    EXPECT_EQ(readText(target), "fresh");
    // The list of names is unchanged: the second writer's own temporary file became the target,
    // and the old leftover is still there.
    EXPECT_EQ(namesIn(dir.path()), left);
}


// The temporary file is a new file of the stream's own: nothing the folder already
// holds under any name, a link to a file outside above all, is written or replaced.
TEST(AppDataOutputStream, TheTemporaryFileIsANewFileOfItsOwn)
{
    const struct
    {
        const char* what;
        const char* name;    // written through the stream
        const char* already; // in the folder before
        bool link;           // already is a link to the outside file
    } cases[] = {
        {"a stale temporary file that links outside", "save.dat", "save.dat.tmp", true},
        {"a game file with the old temporary name", "level", "level.tmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir outside;
        const std::string victim = outside.file("victim");
        writeText(victim, "outside");
        // The mode differs from the stream's 0600, so a chmod that went through the link would
        // show up at the end just as a write would.
        chmod(victim.c_str(), 0644);
        AppDataDir dir;
        const std::string already = dir.file(c.already);
        if (c.link)
            ASSERT_EQ(symlink(victim.c_str(), already.c_str()), 0);
        else
            writeText(already, "the game's own");
        {
            io::AppDataOutputStream out(c.name);
            out.write("new", 3);
            const std::vector<std::string> names = namesIn(dir.path());
            EXPECT_EQ(names.size(), 2u) << "a temporary file beside the one there";
            for (const std::string& name : names) {
                // Skips the entry put there beforehand, which may be a link. The other one is the
                // stream's temporary file, since the target does not exist yet.
                if (name != c.already) {
                    EXPECT_FALSE(isLink(dir.file(name)));
                }
            }
            out.close();
        }
        EXPECT_EQ(readText(victim), "outside");
        struct stat st;
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_FALSE(isLink(dir.file(c.name)));
        EXPECT_EQ(readText(dir.file(c.name)), "new");
        EXPECT_EQ(c.link ? isLink(already) : readText(already) == "the game's own", true);
        EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "no temporary file left";
    }
}

// Each writer has a temporary file of its own: the second one's bytes never go into
// the file the first one put in place, and each close replaces the target whole.
TEST(AppDataOutputStream, TwoWritersOnOneName)
{
    AppDataDir dir;
    const std::string target = dir.file("save.dat");
    writeText(target, "old");
    {
        io::AppDataOutputStream first("save.dat");
        io::AppDataOutputStream second("save.dat");
        first.write("AAAAAA", 6);
        second.write("BBBB", 4);
        // The first close puts its file in place under the shared name while the second stream is
        // still open. With one temporary file between them, the second close would find it moved
        // away or holding mixed bytes. As it is, the last to close wins.
        first.close();
        EXPECT_EQ(readText(target), "AAAAAA");
        EXPECT_EQ(failure([&] { second.close(); }), "(no failure)");
        EXPECT_EQ(readText(target), "BBBB");
    }
    EXPECT_EQ(readText(target), "BBBB");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"save.dat"});
}

// Only a regular file is opened for reading: a FIFO would hold the open until a
// writer came, and a folder reads as nothing.
TEST(AppDataInputStream, OnlyRegularFilesAreRead)
{
    AppDataDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    writeText(dir.file("plain"), "text");
    ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("link").c_str()), 0);
    const int status = inChild([&] {
        // If an open waits on the FIFO, SIGALRM ends the child after ten seconds and inChild
        // returns -SIGALRM, so the test fails with a message instead of hanging.
        alarm(10);
        const struct
        {
            const char* name;
            int err;
        } refused[] = {{"fifo", EINVAL}, {"folder", EISDIR}};
        for (const auto& r : refused) {
            const std::string message = "Failed to open " + dir.file(r.name) + " with errno " + std::to_string(r.err) +
                                        " (" + std::strerror(r.err) + ")";
            if (failure([&] { io::AppDataInputStream in(r.name); }) != message)
                return 1;
            // The same refusal, with the same text, must come through the appdata: scheme of the
            // VFS. Statuses 1 and 2 tell the two ways in apart.
            if (failure([&] { io::VFS::openRead(io::URI(std::string("appdata:") + r.name)); }) != message)
                return 2;
        }
        io::AppDataInputStream plain("plain");
        // A link is accepted when what it leads to is a regular file.
        io::AppDataInputStream link("link");
        return io::toString(plain) == "text" && io::toString(link) == "text" ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << (status == -SIGALRM ? "the open waited" : "");
}
