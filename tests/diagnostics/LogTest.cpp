/*
 * Exercises the run log from opening to closing: what each flag puts in the file, what the line
 * handler receives, and what happens when the file cannot be opened or written. Text goes in
 * through the stream that `log(flags)` returns; a finished line goes to the file with its stamp,
 * and to the handler without the stamp but with a severity. The fixture installs the recorder as
 * handler before each test and leaves opening the log to the test, because several tests depend on
 * the state before it is open or after a failed open.
 */
#include "diagnostics/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/diagnostics/LogRecorder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

using orvtest::LoggedLine;
using orvtest::loggedLines;
using orvtest::maskTimestamps;

// The current time in ticks of 100 nanoseconds since 1970, the unit `formatUtcTimestamp` takes:
// 10000000 ticks make one second.
std::int64_t nowTicks() {
  return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class LogTest : public ::testing::Test {
 protected:
  orvtest::TempFolder folder{"log"};

  void SetUp() override {
    // The recorder's store lives as long as the process, so lines of an earlier test would
    // otherwise count in this one.
    orvtest::clearLoggedLines();
    setLogLineHandler(&orvtest::recordLogLine);
  }
  void TearDown() override {
    // Closing can still send an unfinished line, so the log is closed before the handler is taken
    // away.
    closeLogFile();
    setLogLineHandler(nullptr);
  }
  std::filesystem::path logFile() const { return folder / "ORVELKASTOSolver.out"; }
  std::string fileText() const { return orvtest::readFile(logFile()); }
};

TEST_F(LogTest, TimestampedLineGoesToFileAndTextOnlyToHandler) {
  openLogFile(folder.path(), false);
  const std::string before = formatUtcTimestamp(nowTicks());
  log(1) << "text" << std::endl;
  const std::string after = formatUtcTimestamp(nowTicks());
  const std::string text = fileText();
  // Opening bracket, 20 characters of stamp, closing bracket, space, "text" and line feed: 28
  // bytes.
  ASSERT_EQ(text.size(), 1 + 20 + 1 + 1 + 4 + 1u) << text;
  EXPECT_EQ(maskTimestamps(text), "[T] text\n");
  const std::string stamp = text.substr(1, 20);
  // Stamps have a fixed width with the largest unit first, so comparing them as text compares the
  // times. Equality is allowed because they hold whole seconds only.
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"text", "information"}}));
}

// Bit 1 puts the stamp in front, and 3 leaves out the space after it, so the text's own tab
// separates the two. Bits 4, 8 and 16 choose fatal, warning and debug; with several set the
// gravest wins, so 4 | 8 | 16 is fatal and 8 | 16 a warning. Ten lines reach the file but nine the
// handler, since the empty one is not sent.
TEST_F(LogTest, FileTextAndSeveritiesForEachFlagCombination) {
  openLogFile(folder.path(), false);
  log(1) << "one" << std::endl;
  log(3) << "\ttab" << std::endl;
  log(0) << "plain" << std::endl;
  log(2) << "no prefix without bit 1" << std::endl;
  log(5) << "fatal" << std::endl;
  log(9) << "warning" << std::endl;
  log(17) << "debug" << std::endl;
  log(4 | 8 | 16) << "fatal wins" << std::endl;
  log(8 | 16) << "warning wins" << std::endl;
  log(0) << std::endl;
  EXPECT_EQ(maskTimestamps(fileText()),
            "[T] one\n[T]\ttab\nplain\nno prefix without bit 1\n[T] fatal\n[T] warning\n[T] debug\n"
            "fatal wins\nwarning wins\n\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"one", "information"},
                                                    {"\ttab", "information"},
                                                    {"plain", "information"},
                                                    {"no prefix without bit 1", "information"},
                                                    {"fatal", "fatal"},
                                                    {"warning", "warning"},
                                                    {"debug", "debug"},
                                                    {"fatal wins", "fatal"},
                                                    {"warning wins", "warning"}}));
}

TEST_F(LogTest, SeverityLastsUntilTheLineEnds) {
  openLogFile(folder.path(), false);
  // The warning bit of 9 is used up by the first line end, so "second" falls back to information
  // within the same statement.
  log(9) << "first" << std::endl << "second" << std::endl;
  log(5) << "start ";
  // Continues the line left open above. Flags of 0 do not lower the severity that line already
  // has, so the whole of it is sent as fatal.
  log(0) << "continued" << std::endl;
  log(0) << "back to default" << std::endl;
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"first", "warning"},
                                                    {"second", "information"},
                                                    {"start continued", "fatal"},
                                                    {"back to default", "information"}}));
}

TEST_F(LogTest, EmbeddedLineFeedsSplitLinesAndEmptyLinesAreNotSent) {
  openLogFile(folder.path(), false);
  // A line feed inside a text ends a line just as std::endl does. The warning therefore covers "a"
  // only, and "b" is sent as information.
  log(8) << "a\n\nb\n" << std::flush;
  log(0) << std::endl << std::endl;
  EXPECT_EQ(fileText(), "a\n\nb\n\n\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"a", "warning"}, {"b", "information"}}));
}

// A line is in the file once it ends, however it ended; only the line still open may wait.
TEST_F(LogTest, EachLineReachesTheFileWhenItEndsWhileTheLogIsOpen) {
  openLogFile(folder.path(), false);
  log(0) << "one line\n";
  EXPECT_EQ(fileText(), "one line\n");
  log(0) << "two" << '\n' << "three\nand an open";
  // The three finished lines take 9 + 4 + 6 = 19 bytes. Only these are compared, because the open
  // tail may or may not be in the file yet.
  EXPECT_EQ(fileText().substr(0, 19), "one line\ntwo\nthree\n");
  log(0) << std::endl;
  EXPECT_EQ(fileText(), "one line\ntwo\nthree\nand an open\n");
}

TEST_F(LogTest, PartialLineIsSentWithItsSeverityAtClose) {
  openLogFile(folder.path(), false);
  log(8) << "partial";
  EXPECT_TRUE(loggedLines().empty());
  // Closing sends the unfinished text as a line but adds no line feed to the file.
  closeLogFile();
  EXPECT_EQ(fileText(), "partial");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"partial", "warning"}}));
}

// Prints instead of recording: what the child process records in its memory is lost to the parent,
// whereas the death test can match its standard error.
void printingHandler(const std::string& line, int severity) {
  std::fprintf(stderr, "sent %s as %s\n", line.c_str(), LogSeverity.at(static_cast<std::size_t>(severity)));
}

TEST_F(LogTest, OpenLogIsClosedAtProcessExit) {
  // The child is a fork, so it writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child leaves with the log open and a line unfinished. std::exit still runs the exit-time
  // cleanup, which has to send that line and write it to the file.
  EXPECT_EXIT(
      {
        setLogLineHandler(&printingHandler);
        openLogFile(folder.path(), false);
        log(8) << "pending at exit";
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "sent pending at exit as warning");
  EXPECT_EQ(fileText(), "pending at exit");
}

TEST_F(LogTest, SecondOpenIsIgnoredUntilClose) {
  orvtest::TempFolder other("log-other");
  orvtest::writeFile(logFile(), "old content that is truncated\n");
  openLogFile(folder.path(), false);
  // Differs from the first open in both folder and name, so a file of either name in `other` would
  // show that the call was not ignored.
  openLogFile(other.path(), true);
  log(0) << "line" << std::endl;
  EXPECT_EQ(logFilePath(), logFile());
  EXPECT_FALSE(std::filesystem::exists(other / "ORVELKASTOSolver-experimental.out"));
  EXPECT_FALSE(std::filesystem::exists(other / "ORVELKASTOSolver.out"));
  EXPECT_EQ(fileText(), "line\n");
  closeLogFile();
  // The same call takes effect once the log is closed, and its second argument selects the
  // experimental file name.
  openLogFile(other.path(), true);
  log(0) << "experimental" << std::endl;
  EXPECT_EQ(logFilePath(), other / "ORVELKASTOSolver-experimental.out");
  EXPECT_EQ(orvtest::readFile(other / "ORVELKASTOSolver-experimental.out"), "experimental\n");
}

TEST_F(LogTest, LogFilePathIsEmptyWithoutLogOrFile) {
  EXPECT_EQ(logFilePath(), std::filesystem::path());
  openLogFile(folder.path(), false);
  EXPECT_EQ(logFilePath(), logFile());
  // The log stays open here, but its path is reported only while a file exists under it.
  std::filesystem::remove(logFile());
  EXPECT_EQ(logFilePath(), std::filesystem::path());
  closeLogFile();
  EXPECT_EQ(logFilePath(), std::filesystem::path());
}

TEST_F(LogTest, WithoutOpenLogEverythingIsDiscarded) {
  // Lines written while no log is open are not kept for the next one: neither the file nor the
  // handler gets them later.
  log(1) << "before open" << std::endl;
  openLogFile(folder.path(), false);
  log(0) << "inside" << std::endl;
  closeLogFile();
  log(5) << "after close" << std::endl;
  EXPECT_EQ(fileText(), "inside\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"inside", "information"}}));
}

TEST_F(LogTest, UnopenableFileDiscardsLinesAndBlocksReopenUntilClose) {
  // The missing folders are not created. The failed open still counts as an open log, so the next
  // call with a good folder does nothing until `closeLogFile`.
  openLogFile(folder / "missing" / "folder", false);
  log(1) << "lost" << std::endl;
  EXPECT_EQ(logFilePath(), std::filesystem::path());
  EXPECT_TRUE(loggedLines().empty());
  openLogFile(folder.path(), false);
  EXPECT_FALSE(std::filesystem::exists(logFile()));
  closeLogFile();
  openLogFile(folder.path(), false);
  log(0) << "kept" << std::endl;
  EXPECT_EQ(fileText(), "kept\n");
}

TEST_F(LogTest, UnopenableFileSaysOnStandardErrorWhichFileAndWhy) {
  namespace fs = std::filesystem;
  orvtest::writeFile(folder / "a file", "not a folder");
  // The folder under the log's name is given content, so that it cannot be removed as an empty
  // one; the test checks at the end that it is still there.
  fs::create_directories(folder / "named like the log" / "ORVELKASTOSolver.out" / "inside");
  struct Case {
    const char* label;
    fs::path folder;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"missing folder", folder / "missing", "No such file or directory"},
      {"a file where the folder should be", folder / "a file", "Not a directory"},
      {"a folder under the log's name", folder / "named like the log", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The capture spans the open, a lost line and the close, so the exact comparison also shows
    // that the message comes once and the lost line adds none.
    testing::internal::CaptureStderr();
    openLogFile(c.folder, false);
    log(1) << "lost" << std::endl;
    closeLogFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ORVELKASTOSolver: cannot open the log file " +
                                                          (c.folder / "ORVELKASTOSolver.out").string() +
                                                          ": " + c.why + "\n");
  }
  EXPECT_TRUE(fs::exists(folder / "named like the log" / "ORVELKASTOSolver.out" / "inside"));
  EXPECT_TRUE(loggedLines().empty());
}

TEST_F(LogTest, ALinkPlantedUnderTheLogsNameIsReplacedNotFollowed) {
  namespace fs = std::filesystem;
  const fs::path outside = folder / "outside.txt";
  for (const char* planted : {"symbolic link", "dangling symbolic link", "hard link"}) {
    SCOPED_TRACE(planted);
    orvtest::writeFile(outside, "outside");
    // Clears the name for this round's link; in the first round there is nothing to remove, which
    // is no error.
    fs::remove(logFile());
    const std::string kind = planted;
    if (kind == "symbolic link") fs::create_symlink(outside, logFile());
    if (kind == "dangling symbolic link") fs::create_symlink(folder / "missing.txt", logFile());
    if (kind == "hard link") fs::create_hard_link(outside, logFile());
    openLogFile(folder.path(), false);
    log(0) << "the run's line" << std::endl;
    closeLogFile();
    // Opening truncates, so a log opened through either kind of link would have emptied this file
    // and put the run's line in it.
    EXPECT_EQ(orvtest::readFile(outside), "outside");
    EXPECT_FALSE(fs::exists(folder / "missing.txt"));
    // `symlink_status` looks at the name itself, so a link that was left in place would fail here
    // even if it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(logFile())));
    EXPECT_EQ(fileText(), "the run's line\n");
  }
}

TEST_F(LogTest, LinesGoNowhereWithoutHandler) {
  setLogLineHandler(nullptr);
  openLogFile(folder.path(), false);
  log(1) << "file only" << std::endl;
  EXPECT_TRUE(loggedLines().empty());
  EXPECT_EQ(maskTimestamps(fileText()), "[T] file only\n");
}

// A handler may write to the log itself on the same thread; its line is a new line, sent once.
void echoingHandler(const std::string& line, int severity) {
  orvtest::recordLogLine(line, severity);
  // The prefix ends the recursion: the echo comes back to this handler as a line of its own and
  // must not be echoed again.
  if (line.rfind("echo of ", 0) != 0) log(0) << "echo of " << line << std::endl;
}

TEST_F(LogTest, HandlerWritingToTheLogNeitherDeadlocksNorRepeats) {
  setLogLineHandler(&echoingHandler);
  openLogFile(folder.path(), false);
  log(8) << "original" << std::endl;
  EXPECT_EQ(fileText(), "original\necho of original\n");
  // The echo is information although it was written while a warning was being sent: a line does
  // not inherit the severity of the one under delivery.
  EXPECT_EQ(loggedLines(),
            (std::vector<LoggedLine>{{"original", "warning"}, {"echo of original", "information"}}));
}

void throwingHandler(const std::string& line, int severity) {
  orvtest::recordLogLine(line, severity);
  throw std::runtime_error("job manager failed");
}

TEST_F(LogTest, ThrowingHandlerDoesNotBreakTheLog) {
  setLogLineHandler(&throwingHandler);
  openLogFile(folder.path(), false);
  log(0) << "first" << std::endl;
  log(0) << "second" << std::endl;
  // An exception that escapes from the buffer during an insertion normally leaves a stream in a
  // failed state, and later text would vanish. The stream must still be good after two throws.
  EXPECT_TRUE(log(0).good());
  EXPECT_EQ(fileText(), "first\nsecond\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"first", "information"}, {"second", "information"}}));
}

TEST_F(LogTest, FailedInsertionDoesNotSilenceLaterLines) {
  openLogFile(folder.path(), false);
  // The null pointer makes the stream fail, so "lost" and the line end are dropped and the line
  // stays open. The next log call clears the failure and its text completes the same line, hence
  // "before after".
  log(0) << "before " << static_cast<const char*>(nullptr) << "lost" << std::endl;
  log(0) << "after" << std::endl;
  EXPECT_EQ(fileText(), "before after\n");
  EXPECT_EQ(loggedLines(), (std::vector<LoggedLine>{{"before after", "information"}}));
}

// A text from outside (a name, a path, an exception's text) cannot break its log line and forge the
// next: its control characters are escaped, in the file and in the line sent. The code's own literals,
// characters and a line break that ends a text still end lines; text without control characters is
// written as it is.
TEST_F(LogTest, OutsideTextsCannotBreakTheirLine) {
  const std::string forged = "Plate\n[2024-01-01T00:00:00Z] Solve process was successful";
  const std::string forgedFile = "Plate\\n[2024-01-01T00:00:00Z] Solve process was successful";
  struct Case {
    const char* label;
    std::function<void()> write;
    std::string file;  // after "[T] "
    std::vector<std::string> sent;
  };
  // Line feed, carriage return and tab become their two-character escapes, other control
  // characters a hexadecimal one: byte 0x1b is written as the four characters \x1b. In the last
  // case one call writes two lines and only the first has a stamp, so the expected "x" stands
  // bare.
  const std::vector<Case> cases = {
      {"a std::string",
       [&] { log(1) << "Solving study \"" << forged << "\"" << std::endl; },
       "Solving study \"" + forgedFile + "\"\n",
       {"Solving study \"" + forgedFile + "\""}},
      {"a character pointer",
       [&] { log(1) << "What:  " << forged.c_str() << std::endl; },
       "What:  " + forgedFile + "\n",
       {"What:  " + forgedFile}},
      {"a string view",
       [] { log(1) << std::string_view("a\rb\tc\x1b[2Jd\x7f\x01") << std::endl; },
       "a\\rb\\tc\\x1b[2Jd\\x7f\\x01\n",
       {"a\\rb\\tc\\x1b[2Jd\\x7f\\x01"}},
      {"a text ending its line", [] { log(1) << std::string("one\ttwo\n"); }, "one\\ttwo\n", {"one\\ttwo"}},
      {"a buffer filled at run time",
       [] {
         char buffer[16];
         std::snprintf(buffer, sizeof buffer, "%s", "a\nb");
         // The buffer can be changed, unlike a literal, so it counts as outside text and its line
         // feed is escaped.
         log(1) << buffer << std::endl;
       },
       "a\\nb\n",
       {"a\\nb"}},
      {"plain text, literals and characters",
       [] { log(1) << std::string("path /tmp/a b") << "\tliteral\n"
                   << 'x' << '\n'; },
       "path /tmp/a b\tliteral\nx\n",
       {"path /tmp/a b\tliteral", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    orvtest::clearLoggedLines();
    openLogFile(folder.path(), false);
    c.write();
    closeLogFile();
    // The expected text is masked too, because the forged part contains a stamp that the mask also
    // replaces in the file's text.
    EXPECT_EQ(maskTimestamps(fileText()), maskTimestamps("[T] " + c.file));
    std::vector<LoggedLine> sent;
    for (const std::string& line : c.sent) sent.push_back({line, "information"});
    EXPECT_EQ(loggedLines(), sent);
  }
}

// A log that cannot be written (a full disk) is told on standard error, once, as an unopenable one is;
// lines that can be written again later still reach the file. (The bound leaves room for the captured
// standard error.)
TEST_F(LogTest, AFailedWriteSaysOnStandardErrorWhichFileAndWhy) {
  openLogFile(folder.path(), false);
  testing::internal::CaptureStderr();
  {
    const orvtest::FileSizeLimit full(256);
    // With 22 bytes of bracketed stamp, a space and the line feed this line needs 324 bytes, so it
    // crosses the bound of 256 and is cut there.
    log(1) << std::string(300, 'x') << std::endl;
    log(1) << "lost as well" << std::endl;
  }
  log(0) << "kept" << std::endl;
  closeLogFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ORVELKASTOSolver: cannot write the log file " + logFile().string() + ": File too large\n");
  const std::string text = fileText();
  EXPECT_EQ(text.size(), 256u + 5u);
  // The first 256 bytes of the long line, then nothing until the limit is gone.
  EXPECT_TRUE(text.ends_with("xxxkept\n")) << text;
}

TEST_F(LogTest, LinesWrittenInOneInsertionByManyThreadsStayWhole) {
  openLogFile(folder.path(), false);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kLines; ++k) {
        // The line is built first and inserted with its line feed in one go. Split over several
        // insertions, pieces from other threads could come in between.
        log(0) << ("thread " + std::to_string(t) + " line " + std::to_string(k) + " end\n");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  closeLogFile();
  const std::string text = orvtest::readFile(logFile());
  const std::regex wholeLine(R"(thread \d line \d+ end)");
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Must stop the test rather than go on: with no line feed found, `end + 1` would wrap to 0 and
    // the loop would start again from the beginning.
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(text.substr(at, end - at), wholeLine)) << text.substr(at, end - at);
    ++count;
    at = end + 1;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
  EXPECT_EQ(loggedLines().size(), static_cast<std::size_t>(kThreads * kLines));
}

// Parts of a second are dropped, not rounded: 9999999 ticks still give second 0, and 10000000 give
// second 1. The other rows cover the leap day of 2000 and a time before 1970, which has negative
// ticks.
TEST(FormatUtcTimestampTest, FormatsWholeSecondsInUtc) {
  const struct {
    std::int64_t ticks;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {9999999, "1970-01-01T00:00:00Z"},
      {10000000, "1970-01-01T00:00:01Z"},
      {17067024000000000, "2024-01-31T12:00:00Z"},
      {17067024009999999, "2024-01-31T12:00:00Z"},
      {9518687990000000, "2000-02-29T23:59:59Z"},
      {-10000000, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUtcTimestamp(c.ticks), c.text) << c.ticks;
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
