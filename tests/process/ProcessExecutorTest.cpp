/*
 * Drives the executor with a helper program or with sh scripts and checks the whole life of a
 * child: start, standard streams, environment, waiting, the escalation from interrupt to kill, and
 * reaping. Tests that send signals first read the child's "ready" line from its output pipe,
 * because a signal sent earlier could hit the child before its signal handling is set up. An end
 * is then taken by wait, join, interrupt or the destructor, after which the exit code is valid and
 * the PID is gone from the process table. Several tests change state of the whole process, such as
 * descriptors, signal dispositions, environment and crash callback, so their order of saving,
 * starting and restoring matters.
 */
#include "process/ProcessExecutor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/CrashReporter.h"
#include "process/Pipe.h"
#include "process/PosixCompat.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TempFolder.h"

namespace ORVELKASTOSolver {
namespace {

namespace fs = std::filesystem;
using orvtest::TempFolder;

const std::string kChild = ORV_PROCESS_TEST_CHILD;

// Collects the executor's messages; the tests read them on the same thread.
struct Messages {
  std::ostringstream stream;
  std::string text() const { return stream.str(); }
};

// The default mode pipes the output because most tests need the "ready" line. A Messages object
// passed in is captured by pointer, so it must be declared before the executor and outlive it.
ProcessExecutor::Options childOptions(const std::vector<std::string>& arguments, Messages* messages = nullptr,
                                      int outputMode = ProcessExecutor::OutputToPipe) {
  ProcessExecutor::Options options;
  options.setProgram(kChild);
  for (const auto& a : arguments) options.addArgument(a);
  options.setOutputMode(outputMode);
  if (messages) {
    // One provider serves all four log streams, so text() holds the messages in the order they
    // were written, whatever stream they went to.
    auto provider = [messages]() -> std::ostream& { return messages->stream; };
    options.setLogStreams(provider, provider, provider, provider);
  }
  return options;
}

// Reads until end of file, which comes only when all write ends of the pipe are closed; it blocks
// as long as some process still holds one. A null stream gives an empty text.
std::string readAll(std::FILE* stream) {
  std::string text;
  if (!stream) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

// The child's first line; it says "ready" once its signal handling is set up.
std::string readLine(std::FILE* stream) {
  char buffer[256];
  // A missing stream or an end of file gives an empty string, so a comparison with "ready\n" fails
  // in the test rather than crashing it.
  if (!stream || !std::fgets(buffer, sizeof buffer, stream)) return {};
  return buffer;
}

// True when `pid` is neither running nor a zombie.
bool reaped(pid_t pid) {
  // Signal 0 sends nothing and only probes the PID. A zombie still has its entry, so the probe
  // succeeds until the child has been waited for; after that it fails with ESRCH.
  errno = 0;
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST(ProcessExecutorTest, ExitCodesAndDeathBySignal) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  // The kernel keeps the low 8 bits of an exit status: 263 - 256 gives 7, and -3 gives 253. Death
  // by signal n is reported as 128 + n, so signal 15 gives 143.
  const Case cases[] = {
      {{"exit", "0"}, 0},          {{"exit", "3"}, 3},        {{"exit", "263"}, 7},
      {{"exit", "-3"}, 253},       {{"raise", "9"}, 128 + 9}, {{"raise", "15"}, 128 + 15},
      {{"raise", "11"}, 128 + 11}, {{"raise", "2"}, 128 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    ProcessExecutor executor(childOptions(c.arguments, nullptr, ProcessExecutor::NullDevice));
    executor.start();
    // Holds even when the child has already exited, since its end has not been taken by a wait or
    // join yet.
    EXPECT_TRUE(executor.isRunning());
    EXPECT_TRUE(executor.join());
    EXPECT_FALSE(executor.isRunning());
    EXPECT_EQ(executor.exitCode(), c.exitCode);
    EXPECT_TRUE(reaped(executor.pid()));
  }
}

TEST(ProcessExecutorTest, ExitCodeBeforeAnEndIsMinusTwo) {
  Messages messages;
  ProcessExecutor executor(childOptions({"ready-wait"}, &messages));
  // Before the first start and while the child runs the code is the same -2; only the second case
  // writes a message.
  EXPECT_EQ(executor.exitCode(), -2);
  EXPECT_EQ(messages.text(), "");
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
  EXPECT_EQ(executor.exitCode(), -2);
  EXPECT_EQ(messages.text(), "Process with PID " + std::to_string(executor.pid()) +
                                 " is still running and won't have a valid exit code\n");
}

TEST(ProcessExecutorTest, WaitReturnsAtTheTimeLimitOrWhenThePredicateSaysStop) {
  Messages messages;
  ProcessExecutor executor(childOptions({"ready-wait"}, &messages));
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");

  int predicateCalls = 0;
  EXPECT_FALSE(executor.wait(0, [&] { return ++predicateCalls > 0; }));
  EXPECT_EQ(predicateCalls, 0);  // the time limit is tested first
  // Returning at the limit writes no message; the only text expected below comes from the join
  // that was told to stop.
  EXPECT_FALSE(executor.wait(100));
  // The counter is still 0 here, so the predicate says no on its first call and stops the wait on
  // its second, long before the limit.
  EXPECT_FALSE(executor.wait(60000, [&] { return ++predicateCalls >= 2; }));
  EXPECT_EQ(predicateCalls, 2);
  EXPECT_FALSE(executor.join([] { return true; }));
  EXPECT_TRUE(executor.isRunning());
  EXPECT_EQ(messages.text(),
            "Process with PID " + std::to_string(executor.pid()) + " was still running after join\n");

  // Here stop only sends the interrupt; the join that follows takes the child's end and makes the
  // exit code valid.
  EXPECT_EQ(executor.stop(), 0);
  EXPECT_TRUE(executor.join());
  EXPECT_EQ(executor.exitCode(), 128 + SIGINT);
  EXPECT_TRUE(reaped(executor.pid()));
}

TEST(ProcessExecutorTest, StartFailuresThrowAndLeaveNothingRunning) {
  TempFolder folder("exec");
  const fs::path notExecutable = folder / "plain.txt";
  orvtest::writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string program;
    std::string text;
  };
  // Errno 2 is ENOENT for the missing file. Errno 13 is EACCES, which both a file without execute
  // permission and a folder give.
  const Case cases[] = {
      {(folder / "missing").string(), "Error starting process [errno = 2]"},
      {notExecutable.string(), "Error starting process [errno = 13]"},
      {folder.path().string(), "Error starting process [errno = 13]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ProcessExecutor::Options options;
    options.setProgram(c.program);
    options.setOutputMode(ProcessExecutor::SharedPipe);
    ProcessExecutor executor(options);
    try {
      executor.start();
      ADD_FAILURE() << "started";
    } catch (const ProcessExecutor::Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_FALSE(executor.isRunning());
    // With no child running a wait is true at once even with a limit of 0, while the same call on
    // a running child gives false.
    EXPECT_TRUE(executor.wait(0));
    EXPECT_EQ(executor.exitCode(), -2);
  }
  // The braces matter: with parentheses this line would declare a function instead of an executor.
  ProcessExecutor noProgram{ProcessExecutor::Options()};
  EXPECT_THROW(noProgram.start(), ProcessExecutor::Exception);
}

TEST(ProcessExecutorTest, StartingTwiceThrows) {
  ProcessExecutor executor(childOptions({"ready-wait"}));
  executor.start();
  // The refused second start must leave the first child alone, as the interrupt below still has to
  // end it.
  try {
    executor.start();
    ADD_FAILURE() << "started twice";
  } catch (const ProcessExecutor::Exception& e) {
    EXPECT_STREQ(e.what(), "Can't start the process because it is already running");
  }
  executor.interrupt(500);
  EXPECT_FALSE(executor.isRunning());
  // Once ended it can run again.
  executor.start();
  // Reading "ready" again shows that outputFile now belongs to the second child and not to the
  // pipe of the first.
  EXPECT_EQ(readLine(executor.outputFile()), "ready\n");
  executor.interrupt(500);
  EXPECT_TRUE(reaped(executor.pid()));
}

// Sends this process's standard output and error to a file for a while.
class CapturedStandardStreams {
 public:
  explicit CapturedStandardStreams(const fs::path& file) : file_(file) {
    // Flushes what the test runner has buffered so far, so that it goes to the real output and not
    // into the file.
    std::fflush(nullptr);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    // Descriptors 1 and 2 become copies of this one open file and share its offset, so the two
    // streams land in the order written instead of overwriting each other. Truncating lets the
    // same path serve case after case.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  std::string release() {
    // Text still buffered belongs to the captured span, so it must be flushed before the real
    // streams come back.
    std::fflush(nullptr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    // Marks the streams as given back, so the destructor does not restore closed descriptors a
    // second time.
    savedOut_ = savedErr_ = -1;
    return orvtest::readFile(file_);
  }
  ~CapturedStandardStreams() {
    // Restores the streams when the test leaves early, before its own call to release.
    if (savedOut_ >= 0) release();
  }

 private:
  fs::path file_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

TEST(ProcessExecutorTest, OutputModesConnectTheStandardStreams) {
  struct Case {
    int mode;
    const char* output;  // read from outputFile
    const char* error;   // read from errorFile when it is a pipe of its own
    const char* parent;  // what reached the parent's standard streams
  };
  // With ErrorToPipe the error stream is the one read from outputFile. The unknown mode 17 behaves
  // like OutputInherit.
  const Case cases[] = {
      {ProcessExecutor::OutputInherit, nullptr, nullptr, "out1\nerr1\nout2\nerr2\n"},
      {ProcessExecutor::OutputToPipe, "out1\nout2\n", nullptr, "err1\nerr2\n"},
      {ProcessExecutor::ErrorToPipe, "err1\nerr2\n", nullptr, "out1\nout2\n"},
      {ProcessExecutor::OutputAndErrorPipes, "out1\nout2\n", "err1\nerr2\n", ""},
      {ProcessExecutor::SharedPipe, "out1\nerr1\nout2\nerr2\n", nullptr, ""},
      {ProcessExecutor::NullDevice, nullptr, nullptr, ""},
      {17, nullptr, nullptr, "out1\nerr1\nout2\nerr2\n"},
  };
  TempFolder folder("modes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ProcessExecutor executor(childOptions({"print"}, nullptr, c.mode));
    // Must stand before the start, because a child inherits the parent's streams as they are at
    // that moment.
    CapturedStandardStreams captured(folder / "parent.txt");
    executor.start();
    const std::string output = readAll(executor.outputFile());
    // With a shared pipe both calls give the same stream, which has already been read to its end
    // above, so it is not read twice.
    const std::string error =
        executor.errorFile() == executor.outputFile() ? std::string() : readAll(executor.errorFile());
    EXPECT_TRUE(executor.join());
    // Given back before the checks below, so that their failure messages reach the real output
    // instead of the file.
    const std::string parent = captured.release();
    EXPECT_EQ(executor.exitCode(), 0);
    EXPECT_EQ(executor.outputFile() != nullptr, c.output != nullptr);
    EXPECT_EQ(executor.outputFd() >= 0, c.output != nullptr);
    EXPECT_EQ(output, c.output ? c.output : "");
    EXPECT_EQ(error, c.error ? c.error : "");
    EXPECT_EQ(parent, c.parent);
  }
}

TEST(ProcessExecutorTest, EnvironmentEditsReachTheChild) {
  ASSERT_EQ(::setenv("ORV_KEEP", "kept", 1), 0);
  ASSERT_EQ(::setenv("ORV_REPLACE", "old", 1), 0);
  ASSERT_EQ(::setenv("ORV_REMOVE", "gone", 1), 0);
  ASSERT_EQ(::setenv("Orv_Case", "lower", 1), 0);
  ProcessExecutor::Options options =
      childOptions({"env", "ORV_KEEP", "ORV_REPLACE", "ORV_REMOVE", "ORV_NEW", "Orv_Case", "ORV_CASE"});
  options.setEnvironmentVariable("ORV_REPLACE", "new");
  options.unsetEnvironmentVariable("ORV_REMOVE");
  options.setEnvironmentVariable(L"ORV_NEW", L"\u00e9t\u00e9");
  options.setEnvironmentVariable("ORV_CASE", "upper");
  options.unsetEnvironmentVariable("ORV_NEVER_SET");
  // Changes after the executor was built do not reach it.
  ProcessExecutor executor(options);
  options.setEnvironmentVariable("ORV_KEEP", "changed later");
  // Even the parent's own change does not arrive: the first edit of the options has already copied
  // the environment, with ORV_KEEP=kept in it.
  ASSERT_EQ(::setenv("ORV_KEEP", "changed in the parent", 1), 0);
  executor.start();
  // The two U+00E9 letters given as wide text arrive as UTF-8, C3 A9 each. Orv_Case and ORV_CASE
  // stay two separate variables.
  EXPECT_EQ(readAll(executor.outputFile()),
            "ORV_KEEP=kept\nORV_REPLACE=new\nORV_REMOVE unset\nORV_NEW=\xc3\xa9t\xc3\xa9\n"
            "Orv_Case=lower\nORV_CASE=upper\n");
  EXPECT_TRUE(executor.join());
}

TEST(ProcessExecutorTest, UnsetOfAnAbsentVariableStillPassesTheCopiedEnvironment) {
  ProcessExecutor::Options options = childOptions({"env", "ORV_LATE"});
  EXPECT_EQ(options.envp(), nullptr);
  // Removing a name that is not there still counts as an edit and makes the copy, so envp is no
  // longer null.
  options.unsetEnvironmentVariable("ORV_ABSENT");
  EXPECT_TRUE(options.environmentEdited());
  ASSERT_NE(options.envp(), nullptr);
  // Set after the copy: the child sees the copy, not the process environment.
  ASSERT_EQ(::setenv("ORV_LATE", "late", 1), 0);
  ProcessExecutor executor(options);
  executor.start();
  EXPECT_EQ(readAll(executor.outputFile()), "ORV_LATE unset\n");
  EXPECT_TRUE(executor.join());
  ::unsetenv("ORV_LATE");
}

TEST(ProcessExecutorTest, ArgumentsArriveUnchanged) {
  // Blanks, quotes and an empty argument are separate argv entries; quoting adds nothing here.
  EXPECT_EQ(quoteArgument("a b"), "a b");
  EXPECT_EQ(toNativePath("C:/a/b"), "C:/a/b");
  // The arguments are passed as names of variables that are not set, and the child answers with
  // the name and " unset". The empty argument therefore shows up as " unset" alone, which proves
  // that it was not dropped.
  ProcessExecutor executor(childOptions({"env", "a b", "\"q\"", ""}));
  executor.start();
  EXPECT_EQ(readAll(executor.outputFile()), "a b unset\n\"q\" unset\n unset\n");
  EXPECT_TRUE(executor.join());
}

TEST(ProcessExecutorTest, WorkingFolderIsTheChildsAndARelativeProgramStillStarts) {
  TempFolder folder("cwd");
  // Relative to this process's current folder, not to the child's working folder, so it would not
  // be found if it were looked up after the change of folder.
  const fs::path relativeChild = fs::relative(kChild, fs::current_path());
  for (const std::string& program : {kChild, relativeChild.string()}) {
    SCOPED_TRACE(program);
    ProcessExecutor::Options options = childOptions({"cwd"});
    options.setProgram(program);
    options.addArgument("cwd");
    options.setWorkingDirectory(folder.path());
    ProcessExecutor executor(options);
    executor.start();
    // The expected path is made canonical, so that a link in the temporary folder's path does not
    // break the comparison.
    EXPECT_EQ(readAll(executor.outputFile()), fs::canonical(folder.path()).string() + "\n");
    EXPECT_TRUE(executor.join());
    EXPECT_EQ(executor.exitCode(), 0);
  }
}

TEST(ProcessExecutorTest, InterruptEscalatesOnlyAsFarAsNeeded) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string messages;
  };
  const std::string afterStop = "Process join didn't return in the grace period after stop\n";
  // The steps are SIGINT, SIGTERM and SIGKILL, and the exit code tells which one ended the child:
  // 130, 143 or 137. The message comes once, after the first step fails; going on from terminate
  // to kill adds none.
  const Case cases[] = {
      {{"ready-exit-on-int"}, 5, ""},
      {{"ready-wait"}, 128 + SIGINT, ""},
      {{"ready-ignore", "INT"}, 128 + SIGTERM, afterStop},
      {{"ready-ignore", "INT", "TERM"}, 128 + SIGKILL, afterStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Messages messages;
    ProcessExecutor executor(childOptions(c.arguments, &messages));
    executor.start();
    // Without this wait a SIGINT could arrive before the child ignores it, and the code would be
    // 130 where 143 or 137 is expected.
    ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
    executor.interrupt(500);
    EXPECT_FALSE(executor.isRunning());
    EXPECT_EQ(executor.exitCode(), c.exitCode);
    EXPECT_EQ(messages.text(), c.messages);
    EXPECT_TRUE(reaped(executor.pid()));
  }
}

TEST(ProcessExecutorTest, InterruptReachesTheWholeProcessGroup) {
  // The grandchild holds the output pipe open; only a signal to the group ends it, so the pipe hangs
  // up only when the group was signalled. (A background command of sh ignores SIGINT, so this also
  // takes the terminate step.)
  ProcessExecutor::Options options;
  options.setProgram("/bin/sh");
  options.addArgument("-c");
  // The shell ignores SIGINT and stays in its wait, so both it and the background sleep need the
  // next step to end.
  options.addArgument("trap '' INT; sleep 30 & echo ready; wait");
  options.setOutputMode(ProcessExecutor::SharedPipe);
  ProcessExecutor executor(options);
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
  executor.interrupt(500);
  EXPECT_FALSE(executor.isRunning());
  PosixCompat::PollEntry entry{executor.outputFd(), POLLIN, 0};
  // The limit of 10 seconds is well below the 30 of the sleep, so a hang-up in time cannot come
  // from the sleep ending by itself.
  ASSERT_EQ(PosixCompat::pollPipe(&entry, 1, 10000), 1);
  EXPECT_TRUE(entry.revents & POLLHUP);
  EXPECT_TRUE(reaped(executor.pid()));
}

// A child's own children share its process group; none of them outlives the child, also one that
// ignores SIGTERM and SIGINT, however the child ends.
TEST(ProcessExecutorTest, NothingOfTheChildsProcessGroupOutlivesIt) {
  orvtest::adoptOrphans();
  enum class End { byItself, interrupted, destroyed };
  struct Case {
    const char* name;
    std::string script;
    End end;
  };
  // Ignored signals stay ignored through exec, so this sleep survives SIGINT and SIGTERM and only
  // SIGKILL ends it before its time. Scripts that add "; wait" keep the shell alive; the others
  // let it end right after "ready".
  const std::string stubborn = "(trap '' INT TERM; exec sleep 30) & echo ready";
  const Case cases[] = {
      {"member ends on SIGTERM", "sleep 30 & echo ready", End::byItself},
      {"member ignores SIGTERM", stubborn, End::byItself},
      {"interrupted", "trap '' INT; " + stubborn + "; wait", End::interrupted},
      {"destroyed while running", stubborn + "; wait", End::destroyed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessExecutor::Options options;
    options.setProgram("/bin/sh");
    options.addArgument("-c");
    options.addArgument(c.script);
    options.setOutputMode(ProcessExecutor::SharedPipe);
    // Kept outside the block because the group is checked after the executor is gone. The child
    // leads its own group, so its PID is also the group's number.
    pid_t group = -1;
    {
      ProcessExecutor executor(options);
      executor.start();
      group = executor.pid();
      ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
      if (c.end == End::byItself) {
        EXPECT_TRUE(executor.join());
      } else if (c.end == End::interrupted) {
        executor.interrupt(500);
        EXPECT_FALSE(executor.isRunning());
      }
    }
    // Checked after the block, so the destructor has run in all four cases.
    EXPECT_TRUE(orvtest::groupGone(group));
    ::kill(-group, SIGKILL);  // only when the check failed
  }
}

TEST(ProcessExecutorTest, ChildReadsTheNullDeviceInsteadOfTheHostsInput) {
  // The host's input is an open pipe that never delivers: a child reading it would wait for ever.
  Pipe hostInput;
  // The real input is saved, replaced just for the start and put back straight after it, when the
  // child already has its own descriptors.
  const int savedInput = ::dup(0);
  ASSERT_EQ(::dup2(hostInput.readFd(), 0), 0);
  ProcessExecutor executor(childOptions({"stdin"}));
  executor.start();
  ::dup2(savedInput, 0);
  ::close(savedInput);
  // The limit makes a child stuck on its input fail the test instead of hanging it.
  EXPECT_TRUE(executor.wait(10000));
  // What the child wrote stays readable in the pipe after its end has been taken.
  EXPECT_EQ(readAll(executor.outputFile()), "0\n");
}

TEST(ProcessExecutorTest, TerminateEndsAChildThatIgnoresSigtermWithoutReapingIt) {
  ProcessExecutor executor(childOptions({"ready-ignore", "INT", "TERM"}));
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
  executor.terminate();
  EXPECT_TRUE(executor.isRunning());  // a later wait sees the end
  // A limit of 0 is enough, since terminate has already made sure that the child is dead.
  EXPECT_TRUE(executor.wait(0));
  EXPECT_EQ(executor.exitCode(), 128 + SIGKILL);
  EXPECT_TRUE(reaped(executor.pid()));
}

TEST(ProcessExecutorTest, CallsWithoutARunningChildOnlyWriteTheirMessage) {
  Messages messages;
  ProcessExecutor executor(childOptions({"exit", "0"}, &messages));
  executor.interrupt(500);
  EXPECT_EQ(executor.stop(), -1);
  executor.terminate();
  // With nothing started the join succeeds and adds no message, so just the three calls before it
  // show up in the text.
  EXPECT_TRUE(executor.join());
  EXPECT_EQ(messages.text(),
            "Process was not running when interrupt was called\n"
            "Process was not running when stop was called\n"
            "Process with PID -1 was not running when terminate was called\n");
}

TEST(ProcessExecutorTest, DestructorEndsAndReapsTheChild) {
  // The three children cover the ends a destructor can meet: one that needs SIGKILL, one that a
  // first signal ends, and one that exits by itself but has not been waited for.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"ready-ignore", "INT", "TERM"}, std::vector<std::string>{"ready-wait"},
        std::vector<std::string>{"exit", "0"}}) {
    SCOPED_TRACE(arguments[0]);
    pid_t pid = -1;
    {
      ProcessExecutor executor(childOptions(arguments));
      executor.start();
      pid = executor.pid();
      // Waits until signal handling is set up in the first two children; the third ends without a
      // line, and the empty result is ignored.
      readLine(executor.outputFile());
    }
    EXPECT_TRUE(reaped(pid));
  }
}

TEST(ProcessExecutorTest, HostIgnoringTheBreakStillInterruptsTheChild) {
  // Ignored dispositions would be inherited through exec; the child gets the defaults back.
  const auto previous = ::signal(SIGINT, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  // A blocked signal mask is inherited through exec just like an ignored signal, so the start has
  // to cope with both at once.
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  ProcessExecutor executor(childOptions({"ready-wait"}));
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
  EXPECT_EQ(executor.stop(), 0);
  EXPECT_TRUE(executor.wait(10000));
  EXPECT_EQ(executor.exitCode(), 128 + SIGINT);
  // Mask and disposition belong to the whole test program, so both are put back for the tests that
  // follow.
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  ::signal(SIGINT, previous);
}

TEST(ProcessExecutorTest, OnlyTheNamedDescriptorsAreOpenInTheChild) {
  Pipe inherited;
  Pipe notInherited;
  ProcessExecutor::Options options =
      childOptions({"fd", std::to_string(inherited.writeFd()), "through the pipe"});
  // The child is told the descriptor by its number in this process, so it must keep that number
  // across the start.
  options.inheritDescriptor(inherited.writeFd());
  ProcessExecutor executor(options);
  executor.start();
  EXPECT_TRUE(executor.join());
  EXPECT_EQ(executor.exitCode(), 0);
  // This process's own write end has to go first; as long as it is open, the read below would
  // never reach the end of file.
  inherited.closeWriteEnd();
  EXPECT_EQ(readAll(inherited.readFile()), "through the pipe");

  // Neither a close-on-exec pipe end nor a descriptor that someone opened without close-on-exec.
  TempFolder folder("fds");
  // Opened without O_CLOEXEC on purpose: exec alone would pass it on, so the start itself must
  // keep it from the child.
  const int leaked = ::open((folder / "leaked.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 0);
  for (const int fd : {notInherited.writeFd(), leaked}) {
    ProcessExecutor other(childOptions({"fd", std::to_string(fd), "x"}));
    other.start();
    EXPECT_TRUE(other.join());
    EXPECT_EQ(other.exitCode(), 9) << fd;  // not open in the child
  }
  ::close(leaked);
  // The file must still be empty, which shows that the child's write did not reach it under that
  // number.
  EXPECT_EQ(orvtest::readFile(folder / "leaked.txt"), "");
}

TEST(ProcessExecutorTest, WriteToAPipeWhoseReaderEndedFailsWithoutKillingTheHost) {
  ::signal(SIGPIPE, SIG_DFL);
  Pipe toChild;
  ProcessExecutor::Options options = childOptions({"exit", "0"});
  // The child holds a copy of the read end, so the pipe loses its last reader only after both the
  // child's exit and the close below.
  options.inheritDescriptor(toChild.readFd());
  ProcessExecutor executor(options);
  executor.start();
  EXPECT_TRUE(executor.join());
  toChild.closeReadEnd();  // the child's copy is gone with the child
  const std::string data(100000, 'x');
  errno = 0;
  // With no reader left nothing at all is taken, so the result is -1 and not a short count.
  EXPECT_EQ(PosixCompat::write(toChild.writeFd(), data.data(), data.size()), -1);
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ProcessExecutorTest, KillOnCrashEndsTheChildAfterThePreviousCallback) {
  std::vector<std::string> calls;
  // Set before the start, so that the executor finds a callback in place which it has to call and
  // later give back.
  currentCrashReporter()->setCrashCallback(
      [&calls](const fs::path& path) { calls.push_back(path.string()); });

  ProcessExecutor::Options options = childOptions({"ready-wait"});
  options.setKillOnCrash(true);
  ProcessExecutor executor(options);
  executor.start();
  ASSERT_EQ(readLine(executor.outputFile()), "ready\n");
  // What the crash handler does with the callback in force.
  CrashReporter::CrashCallback inForce = currentCrashReporter()->crashCallback();
  ASSERT_TRUE(inForce);
  inForce("crash.out");
  // The callback in force during the run is the executor's; it must have passed the path on to the
  // earlier one exactly once.
  EXPECT_EQ(calls, std::vector<std::string>{"crash.out"});
  EXPECT_TRUE(executor.wait(10000));
  // The crash path ends the child with SIGTERM, code 143, and not with the interrupt that stop
  // would send.
  EXPECT_EQ(executor.exitCode(), 128 + SIGTERM);

  // The wait gave the previous callback back.
  currentCrashReporter()->crashCallback()("again.out");
  EXPECT_EQ(calls, (std::vector<std::string>{"crash.out", "again.out"}));
}

TEST(ProcessExecutorTest, FailedKillOnCrashStartGivesTheCallbackBack) {
  int calls = 0;
  currentCrashReporter()->setCrashCallback([&calls](const fs::path&) { ++calls; });
  ProcessExecutor::Options options;
  options.setProgram("/nonexistent/program");
  options.setKillOnCrash(true);
  {
    ProcessExecutor executor(options);
    // The start fails twice so that the second attempt meets whatever the first left in place; the
    // earlier callback must still run just once per call afterwards.
    EXPECT_THROW(executor.start(), ProcessExecutor::Exception);
    EXPECT_THROW(executor.start(), ProcessExecutor::Exception);
  }
  currentCrashReporter()->crashCallback()("x");
  EXPECT_EQ(calls, 1);
}

// A child must not outlive the library's process, however that ends: a host that dies while its child
// hangs (ignoring the break and terminate) takes the child with it. The host here is a forked copy of
// this process; the child, orphaned, becomes this process's to reap.
TEST(ProcessExecutorTest, ChildDiesWithTheProcessThatStartedIt) {
  orvtest::adoptOrphans();
  struct Case {
    const char* what;
    int signal;
    bool toGroup;
  };
  for (const Case& c : {Case{"SIGINT to the host's group", SIGINT, true}, Case{"SIGTERM", SIGTERM, false},
                        Case{"SIGKILL", SIGKILL, false}, Case{"SIGSEGV", SIGSEGV, false}}) {
    SCOPED_TRACE(c.what);
    int report[2];
    // Close-on-exec keeps both ends out of the program that the host starts, so a dead host alone
    // is enough to give end of file here.
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      ::setpgid(0, 0);
      ::signal(c.signal, SIG_DFL);
      // SIGSEGV would otherwise write a core file for a crash that is part of the test.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ProcessExecutor executor(childOptions({"ready-ignore", "INT", "TERM"}));
      executor.start();
      // The host sends the PID only after "ready", so the child already ignores SIGINT and SIGTERM
      // when the signal reaches the host.
      const pid_t child = executor.pid();
      if (readLine(executor.outputFile()) != "ready\n" ||
          ::write(report[1], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) {
        // Leaves at once, without the exit handlers and static destructors that this forked copy
        // shares with the test program.
        std::_Exit(2);
      }
      // The host stays here until the signal kills it. The executor's destructor therefore does
      // not run, and the child's end must come about without it.
      for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t child = -1;
    // This process has closed its write end, so a host that dies early gives a short read here
    // instead of a hang. A full read also means that the host's own group exists, which the signal
    // to -host needs.
    const bool reported = ::read(report[0], &child, sizeof child) == static_cast<ssize_t>(sizeof child);
    ::close(report[0]);
    ::kill(c.toGroup ? -host : host, c.signal);
    int status = 0;
    // The host is reaped before the report is checked, so a failed start leaves no zombie behind.
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_TRUE(reported) << "the host did not start its child";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      // Until the orphan has passed to this process waitpid gives -1, and while it still runs 0;
      // both count as not ended yet. The loop allows 200 times 50 ms, about 10 seconds.
      ended = ::waitpid(child, nullptr, WNOHANG) == child;
      if (!ended) ::usleep(50 * 1000);
    }
    // A child that did outlive its host ignores the gentler signals, so it is killed and reaped
    // here before the next case.
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "the child outlived its host";
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
