/*
 * Tests the loggers that write to a file, stderr, stdout and the Android log. Formatting is mostly
 * checked by handing a finished event to onLogEvent, while other tests go through lang::log::log,
 * which reaches a logger from its construction to its destruction. Output is gathered in a
 * recording stream, a temporary file or a StreamCapture. The failure tests check that a lost
 * record never disturbs the caller and is counted, with the total reported when the logger closes,
 * so they end the logger's scope before reading the final text.
 */
#include "framework/FileLogger.h"
#include "framework/StderrLogger.h"
#include "framework/StdoutLogger.h"
#include "framework/android/AndroidLogger.h"

#include "StreamCapture.h"
#include "io/IOException.h"
#include "lang/log.h"
#include "support/Files.h"
#include "support/SmallDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps every write call apart; fails them while asked to.
class RecordingStream : public io::OutputStream
{
public:
    // There is no stream underneath, so the base gets a null pointer and write is overridden.
    RecordingStream() : io::OutputStream(lang::Ptr<io::OutputStream>()) {}

    int write(const void* data, int size) override
    {
        // Throws before storing anything, so a failed record leaves no trace in writes.
        if (failing)
            throw io::IOException(lang::Format("disk full"));
        writes.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        return size;
    }
    std::string toString() const override { return "recording"; }

    // One element per call, which lets a test tell a record written whole from one written in
    // pieces.
    std::vector<std::string> writes;
    bool failing = false;
};

// setenv changes just the environment; tzset makes the C time functions read it again. The setting
// holds for the whole process, so the test that uses it goes back to UTC at its end.
void setTimeZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

// The function name and line number are fixed, as none of the expected texts contains them. A null
// file selects the raw form, in which the message goes out without time, priority, tag or newline.
lang::log::Event record(int64_t time, const char* file, int priority, const std::string& tag, const std::string& message)
{
    return lang::log::Event{time, file, "function", 12, priority, message, tag};
}

// Times are milliseconds since 1970, shown in local time: 1234567 is 1234 s and 567 ms, hence
// 00:20:34 and the milliseconds padded to four digits, 0567. EST5 lies five hours behind UTC, so
// 22:13:20 becomes 17:13:20. A priority without a name, such as 9, prints UNKNOWN.
TEST(FileLogger, WritesEachRecordAsOneLine)
{
    const struct
    {
        const char* tz;
        lang::log::Event event;
        const char* expected;
    } cases[] = {
        {"UTC", record(1234567, "a.cpp", 1, "Framework", "boom"), "1970/01/01 00:20:34.0567 [ERROR] (Framework): boom\n"},
        {"UTC", record(1234567, "a.cpp", 3, "", "no tag"), "1970/01/01 00:20:34.0567 [INFO]: no tag\n"},
        {"UTC", record(1700000000000, "a.cpp", 0, "t", "m"), "2023/11/14 22:13:20.0000 [AUDIT] (t): m\n"},
        {"EST5", record(1700000000999, "a.cpp", 9, "t", "m"), "2023/11/14 17:13:20.0999 [UNKNOWN] (t): m\n"},
        // The message and tag are text, never a pattern.
        {"UTC", record(42, "a.cpp", 4, "{0}", "{1} 100% \\n {0,x}"), "1970/01/01 00:00:00.0042 [DEBUG] ({0}): {1} 100% \\n {0,x}\n"},
        // Without a source file the message goes alone.
        {"UTC", record(1234567, nullptr, 1, "Framework", "raw"), "raw"},
    };
    for (const auto& c : cases) {
        setTimeZone(c.tz);
        lang::Ptr<RecordingStream> out(new RecordingStream);
        framework::FileLogger logger{lang::Ptr<io::OutputStream>(out)};
        logger.onLogEvent(c.event);
        // Comparing with a list of one element also requires that the line and its newline go out
        // in a single write.
        EXPECT_EQ(std::vector<std::string>{c.expected}, out->writes) << c.expected;
    }
    setTimeZone("UTC");
}

TEST(FileLogger, WritesAFileWhileRegistered)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("log.txt");
    {
        // The block closes the logger, so the file is complete when read and "after" no longer
        // reaches it.
        framework::FileLogger logger(path);
        lang::log::log("Game", __FILE__, "test", __LINE__, 2, "%d left", 3);
    }
    lang::log::log("Game", __FILE__, "test", __LINE__, 2, "after");
    const std::string text = testsupport::readText(path);
    // The time varies from run to run. The inner find stops at the space between date and time,
    // the outer one at the space after the time, and the rest of the file must match exactly.
    EXPECT_EQ(" [WARNING] (Game): 3 left\n", text.substr(text.find(' ', text.find(' ') + 1))) << text;
}

TEST(FileLogger, AFileThatCannotBeOpenedThrowsAndRegistersNothing)
{
    testsupport::TempDir dir;
    // The directory "missing" was never created, so opening the file fails inside the constructor.
    EXPECT_THROW(framework::FileLogger(dir.file("missing/log.txt")), io::IOException);
    // A listener left behind would be a dangling one here.
    lang::log::log("Game", __FILE__, "test", __LINE__, 3, "nobody listens");
}

TEST(FileLogger, AFailingStreamDoesNotThrowIntoTheCaller)
{
    lang::Ptr<RecordingStream> out(new RecordingStream);
    // Outlives the logger, whose destructor writes the final count. text() returns everything
    // since the capture began, so the second check repeats the first two lines.
    StreamCapture err(stderr);
    {
        framework::FileLogger logger{lang::Ptr<io::OutputStream>(out)};
        out->failing = true;
        EXPECT_NO_THROW(lang::log::log("Game", __FILE__, "test", __LINE__, 1, "lost 1"));
        EXPECT_NO_THROW(lang::log::log("Game", __FILE__, "test", __LINE__, 1, "lost 2"));
        // A successful write ends the spell, so "lost 3" is reported afresh: three records lost,
        // two reports.
        out->failing = false;
        lang::log::log("Game", __FILE__, "test", __LINE__, 1, "kept");
        out->failing = true;
        lang::log::log("Game", __FILE__, "test", __LINE__, 1, "lost 3");

        ASSERT_EQ(1u, out->writes.size());
        EXPECT_NE(std::string::npos, out->writes[0].find("kept"));
        // Reported once per spell of failures.
        EXPECT_EQ("FileLogger: a record was lost: disk full\n"
                  "FileLogger: a record was lost: disk full\n",
                  err.text());
    }
    // And counted when the logger closes.
    EXPECT_EQ("FileLogger: a record was lost: disk full\n"
              "FileLogger: a record was lost: disk full\n"
              "FileLogger: 3 records were lost\n",
              err.text());
}

// A file stream buffers: its writes succeed until a flush fails. Every record that
// does not reach the device is still counted, and the count reported by the time the
// logger closes at the latest.
TEST(FileLogger, RecordsLostOnAFullDeviceAreCountedAndReported)
{
    // One record needs the singular wording of the count; 2000 check that it stays exact over a
    // long run of failures.
    for (int records : {1, 5, 2000}) {
        SCOPED_TRACE(records);
        StreamCapture err(stderr);
        {
            // This Linux device opens normally but fails writes with "no space left", so the
            // constructor succeeds and the records are lost later.
            framework::FileLogger logger("/dev/full");
            for (int i = 0; i < records; ++i)
                lang::log::log("Game", __FILE__, "test", __LINE__, 3, "record %d", i);
        }
        const std::string text = err.text();
        const std::string count = records == 1 ? "FileLogger: 1 record was lost\n"
                                               : "FileLogger: " + std::to_string(records) + " records were lost\n";
        EXPECT_NE(std::string::npos, text.find(count)) << text;
        // The last place the count occurs must be exactly its own length before the end, so
        // nothing may follow it.
        EXPECT_EQ(text.size() - count.size(), text.rfind(count)) << "the count comes last, once";
    }
}

// On a device that really fills up, a record cut at its end never runs into the next
// one once room is freed: each line of the file holds at most one record, from its
// start, and every record that is not there whole is counted as lost.
TEST(FileLogger, ARecordCutByAFullDeviceRunsIntoNoOther)
{
    testsupport::TempDir dir;
    const std::string log = dir.file("log.txt"), filler = dir.file("filler");
    const std::string pad(300, 'x');
    constexpr int before = 100, after = 10;
    std::string text, err;
    const std::string failure = testsupport::onSmallDevice(dir.path(), "64k", 16, [&] {
        // Room for about seventy records.
        testsupport::writeText(filler, std::string(40960, 'f'));
        StreamCapture capture(stderr);
        {
            framework::FileLogger logger(log);
            for (int i = 0; i < before + after; ++i) {
                // Frees the filler's space after the first hundred records, so that the last ten
                // find room again.
                if (i == before)
                    std::filesystem::remove(filler);
                lang::log::log("Game", __FILE__, "test", __LINE__, 3, "r%03d %s", i, pad.c_str());
            }
        }
        // Read after the logger's block, so the count it reports on closing is included, and while
        // the capture still exists.
        err = capture.text();
        text = testsupport::readText(log);
    });
    // The small device cannot be set up in every environment; the test is then skipped rather than
    // failed.
    if (!failure.empty())
        GTEST_SKIP() << "no private tmpfs here: " << failure;

    const std::regex whole(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{4} \[INFO\] \(Game\): r\d{3} x{300})");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back()) << "the file ends with a whole line";
    std::istringstream lines(text);
    int kept = 0;
    // Every record's line has the same length.
    const size_t length = text.find('\n');
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, whole))
            ++kept;
        else // a fragment, on a line of its own
            EXPECT_LT(line.size(), length) << line.substr(0, 80);
    }
    EXPECT_LT(kept, before) << "the device filled up";
    // The ten late records alone could give at most 10, so more than that means some from before
    // the device filled up were kept too.
    EXPECT_GT(kept, after);
    // A record is either whole in the file or lost. With 80 kept out of 110, for example, the
    // report must say 30.
    const int lost = before + after - kept;
    EXPECT_NE(std::string::npos, err.find("FileLogger: " + std::to_string(lost) + " records were lost\n")) << err;
}

// The format is that of the file logger without the time, including the raw form for an event
// without a source file.
TEST(TextLoggers, StderrAndStdoutWriteTheSameLines)
{
    const struct
    {
        lang::log::Event event;
        const char* expected;
    } cases[] = {
        {record(0, "a.cpp", 1, "Framework", "boom"), "[ERROR] (Framework): boom\n"},
        {record(0, "a.cpp", 2, "", "untagged"), "[WARNING]: untagged\n"},
        {record(0, "a.cpp", 0, "t", "%d %s"), "[AUDIT] (t): %d %s\n"},
        {record(0, "a.cpp", 9, "t", "m"), "[UNKNOWN] (t): m\n"},
        {record(0, nullptr, 1, "t", "raw"), "raw"},
    };
    for (const auto& c : cases) {
        std::string err, out;
        {
            framework::StderrLogger logger;
            StreamCapture capture(stderr);
            logger.onLogEvent(c.event);
            err = capture.text();
        }
        {
            framework::StdoutLogger logger;
            StreamCapture capture(stdout);
            logger.onLogEvent(c.event);
            out = capture.text();
        }
        // Compared after both captures have ended: gtest prints its failures to stdout, and they
        // would otherwise vanish into the temporary file.
        EXPECT_EQ(c.expected, err);
        EXPECT_EQ(c.expected, out);
    }
}

TEST(TextLoggers, DeliveryStopsWithTheLogger)
{
    StreamCapture err(stderr);
    lang::log::log("Game", __FILE__, "test", __LINE__, 3, "before");
    // Held by pointer so that it can be destroyed halfway while the capture goes on.
    auto logger = std::make_unique<framework::StderrLogger>();
    lang::log::log("Game", __FILE__, "test", __LINE__, 3, "during");
    logger.reset();
    lang::log::log("Game", __FILE__, "test", __LINE__, 3, "after");
    EXPECT_EQ("[INFO] (Game): during\n", err.text());
}

// Through the log stand-in, which writes "P/tag: message" lines.
TEST(AndroidLogger, MapsPrioritiesAndKeepsPercentSigns)
{
    // Priorities 1 to 5 map to E, W, I, D and V. Anything else, including 0 and -1, falls back to
    // I.
    const struct
    {
        int priority;
        const char* expected;
    } cases[] = {
        {1, "E/Game: 100% %d %s\n"}, {2, "W/Game: 100% %d %s\n"}, {3, "I/Game: 100% %d %s\n"},
        {4, "D/Game: 100% %d %s\n"}, {5, "V/Game: 100% %d %s\n"}, {0, "I/Game: 100% %d %s\n"},
        {9, "I/Game: 100% %d %s\n"}, {-1, "I/Game: 100% %d %s\n"},
    };
    framework::AndroidLogger logger;
    for (const auto& c : cases) {
        StreamCapture err(stderr);
        // The percent signs arrive as an argument, so they are already part of the finished
        // message. A logger that used that message as a format again would try to expand %d and
        // %s.
        lang::log::log("Game", __FILE__, "test", __LINE__, c.priority, "%s", "100% %d %s");
        EXPECT_EQ(c.expected, err.text()) << c.priority;
    }
}

TEST(AndroidLogger, UsesTheRecordsTag)
{
    StreamCapture err(stderr);
    {
        framework::AndroidLogger logger;
        lang::log::log("Framework", __FILE__, "test", __LINE__, 1, "Creating context failed");
        // An empty tag is passed on as it is, which gives "D/: untagged", with no default put in
        // its place.
        lang::log::log("", __FILE__, "test", __LINE__, 4, "untagged");
    }
    lang::log::log("Framework", __FILE__, "test", __LINE__, 1, "gone");
    EXPECT_EQ("E/Framework: Creating context failed\nD/: untagged\n", err.text());
}

} // namespace
