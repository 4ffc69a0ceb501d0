/*
 * Runs the POSIX layer directly against real pipes, threads, signals and one child process, and
 * compares return values and errno with what the plain system calls would give. The pipe tests
 * work on bare descriptors, so they close both ends themselves, and the order of those closes is
 * often what is being tested. The spawn test follows a single child from start through signal to
 * reaping, and its steps depend on that order. Where a call touches process-wide or thread-wide
 * state, such as the environment or the signal mask, the test also checks what is left behind.
 */
#include "process/PosixCompat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

using List = std::vector<std::string>;

const std::string kChild = ORV_PROCESS_TEST_CHILD;

TEST(PosixCompatTest, EditEnvironmentChangesTheFirstExactMatchOnly) {
  struct Case {
    List before;
    std::string name;
    const char* value;  // null = remove
    List after;
  };
  // Matching needs the whole name up to the '=': PATHX and PAT are both passed over when PATH is
  // set, so a new entry goes to the end. With A=1 and A=2 in the list, setting A to 3 gives A=3,
  // A=2, and removing A leaves A=2. An entry without '=' counts as a name.
  const Case cases[] = {
      {{"PATH=a", "TMP=b"}, "PATH", "c", {"PATH=c", "TMP=b"}},
      {{"Path=a", "TMP=b"}, "PATH", "c", {"Path=a", "TMP=b", "PATH=c"}},  // names are case-sensitive
      {{"PATH=a"}, "PATH", nullptr, {}},
      {{"Path=a"}, "path", nullptr, {"Path=a"}},
      {{}, "X", "1", {"X=1"}},
      {{}, "X", nullptr, {}},
      {{"A=1", "A=2"}, "A", "3", {"A=3", "A=2"}},
      {{"A=1", "A=2"}, "A", nullptr, {"A=2"}},
      {{"PATHX=1", "PAT=2"}, "PATH", "v", {"PATHX=1", "PAT=2", "PATH=v"}},
      {{"NOVALUE", "B=x=y"}, "NOVALUE", "1", {"NOVALUE=1", "B=x=y"}},
      {{"B=x=y"}, "B", "", {"B="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list = c.before;
    const std::string value = c.value ? c.value : "";
    // An empty value is not a missing one: "" goes in as a pointer to an empty string and yields
    // "B=", while a null pointer removes the entry.
    PosixCompat::editEnvironment(list, c.name, c.value ? &value : nullptr);
    EXPECT_EQ(list, c.after);

    std::vector<std::wstring> wide;
    // Widening byte by byte is correct only because the texts in the table are ASCII.
    for (const auto& e : c.before) wide.emplace_back(e.begin(), e.end());
    const std::wstring wideName(c.name.begin(), c.name.end());
    const std::wstring wideValue(value.begin(), value.end());
    PosixCompat::editEnvironment(wide, wideName, c.value ? &wideValue : nullptr);
    // Must stop the test on a mismatch, as the loop below indexes c.after by the positions of
    // wide.
    ASSERT_EQ(wide.size(), c.after.size());
    for (size_t i = 0; i < wide.size(); ++i)
      EXPECT_EQ(wide[i], std::wstring(c.after[i].begin(), c.after[i].end()));
  }
}

TEST(PosixCompatTest, PipeEndsAreCloseOnExecAndPollReportsDataHangUpAndTimeout) {
  int fds[2];
  ASSERT_EQ(PosixCompat::pipe(fds), 0);
  EXPECT_EQ(PosixCompat::fcntl(fds[0], F_GETFD, 0) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(PosixCompat::fcntl(fds[1], F_GETFD, 0) & FD_CLOEXEC, FD_CLOEXEC);

  PosixCompat::PollEntry entry{fds[0], POLLIN, 0};
  // The pipe is empty and its write end still open, so nothing but the time limit can end this
  // poll, and that gives 0.
  EXPECT_EQ(PosixCompat::pollPipe(&entry, 1, 120), 0);
  EXPECT_EQ(PosixCompat::write(fds[1], "abc", 3), 3);
  EXPECT_EQ(PosixCompat::pollPipe(&entry, 1, 120), 1);
  EXPECT_TRUE(entry.revents & POLLIN);
  EXPECT_EQ(PosixCompat::bytesAvailable(fds[0]), 3);
  char buffer[8];
  EXPECT_EQ(PosixCompat::read(fds[0], buffer, sizeof buffer), 3);
  EXPECT_EQ(PosixCompat::bytesAvailable(fds[0]), 0);
  // Closing the last write end makes the empty pipe hang up: the poll then counts the entry as
  // ready, and the read returns 0 for end of file instead of blocking.
  PosixCompat::close(fds[1]);
  EXPECT_EQ(PosixCompat::pollPipe(&entry, 1, 120), 1);
  EXPECT_TRUE(entry.revents & POLLHUP);
  EXPECT_EQ(PosixCompat::read(fds[0], buffer, sizeof buffer), 0);
  PosixCompat::close(fds[0]);
  EXPECT_EQ(PosixCompat::pollPipe(nullptr, 0, 0), 0);
}

TEST(PosixCompatTest, WriteDeliversEverythingOverShortWrites) {
  int fds[2];
  ASSERT_EQ(PosixCompat::pipe(fds), 0);
  // Far more than a pipe buffer holds, so the kernel takes it in pieces while the reader drains.
  std::string data(4 << 20, '\0');
  // 131 is odd, so the low byte runs through all 256 values before it repeats: 0, 131, 6 (262 -
  // 256), 137 and so on. Lost or swapped pieces therefore rarely look right.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131);
  std::string received;
  // The reader needs its own thread: with nobody draining the pipe, the write below would block
  // for ever once the buffer is full.
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = PosixCompat::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  EXPECT_EQ(PosixCompat::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // Has to come before the join, because the reader's loop ends only when read returns 0, and that
  // takes a closed write end.
  PosixCompat::close(fds[1]);
  reader.join();
  PosixCompat::close(fds[0]);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 4 MiB.
  EXPECT_TRUE(received == data);
}

TEST(PosixCompatTest, WriteWithoutReaderFailsWithEpipeAndLeavesNoSignal) {
  ::signal(SIGPIPE, SIG_DFL);  // the default action would end this test
  int fds[2];
  ASSERT_EQ(PosixCompat::pipe(fds), 0);
  PosixCompat::close(fds[0]);
  errno = 0;
  EXPECT_EQ(PosixCompat::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  // The thread's signal mask is as before.
  sigset_t mask;
  // With a null set the call changes nothing and just reads the current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
  PosixCompat::close(fds[1]);
}

// Inside pipe-signal blocks a write to a pipe without a reader fails as outside them, and the thread's
// mask is what it was once the outermost block has ended.
TEST(PosixCompatTest, WritesInPipeSignalBlocksFailWithEpipeAndTheMaskComesBack) {
  ::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE left pending would end this test once unblocked
  struct Case {
    const char* what;
    bool blockedBefore;
    bool nested;
  };
  for (const Case& c : {Case{"one block", false, false}, Case{"nested blocks", false, true},
                        Case{"SIGPIPE already blocked by the thread", true, false}}) {
    SCOPED_TRACE(c.what);
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    if (c.blockedBefore) pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
    auto blocked = [] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      return sigismember(&mask, SIGPIPE) == 1;
    };
    // A blocked SIGPIPE would not be delivered but stay pending, so this shows whether the write
    // has cleared away the signal it raised.
    auto pending = [] {
      sigset_t set;
      sigpending(&set);
      return sigismember(&set, SIGPIPE) == 1;
    };
    int fds[2];
    ASSERT_EQ(PosixCompat::pipe(fds), 0);
    PosixCompat::close(fds[0]);
    {
      const PosixCompat::PipeSignalBlock outer;
      {
        std::optional<PosixCompat::PipeSignalBlock> inner;
        if (c.nested) inner.emplace();
        // The second write starts from what the first one left behind, so both the error and the
        // empty pending set must repeat inside the same block.
        for (int i = 0; i < 2; ++i) {
          errno = 0;
          EXPECT_EQ(PosixCompat::write(fds[1], "x", 1), -1);
          EXPECT_EQ(errno, EPIPE);
          EXPECT_FALSE(pending());
        }
      }
      // The inner block has ended here and the outer one has not, so SIGPIPE must still be
      // blocked.
      EXPECT_TRUE(blocked());
    }
    // In the third case the thread had blocked SIGPIPE itself, so the end of the block must not
    // unblock it.
    EXPECT_EQ(blocked(), c.blockedBefore);
    EXPECT_FALSE(pending());
    PosixCompat::close(fds[1]);
    if (c.blockedBefore) pthread_sigmask(SIG_UNBLOCK, &pipeSet, nullptr);
  }
}

TEST(PosixCompatTest, SpawnWaitAndSignals) {
  // A missing program is the spawn's result, not a child that fails later.
  pid_t pid = -1;
  const char* missing[] = {"/nonexistent/x", nullptr};
  EXPECT_EQ(PosixCompat::spawnUtf8(&pid, missing[0], nullptr, nullptr, missing, nullptr), ENOENT);

  PosixCompat::SpawnAttributes attributes;
  PosixCompat::initAttributes(&attributes);
  PosixCompat::setFlags(&attributes, PosixCompat::SpawnNewProcessGroup);
  // Together with the new-group flag, a request for group 5 is turned down.
  EXPECT_EQ(PosixCompat::setProcessGroup(&attributes, 5), EINVAL);
  PosixCompat::SpawnFileActions actions;
  PosixCompat::initFileActions(&actions);
  // A negative descriptor is refused when the action is added, not later by the spawn.
  EXPECT_EQ(PosixCompat::addDup2(&actions, -1, 1), EBADF);
  PosixCompat::addOpen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const wchar_t* argv[] = {L"child", L"ready-wait", nullptr};
  const wchar_t* emptyEnv[] = {nullptr};
  ASSERT_EQ(PosixCompat::spawn(&pid, std::wstring(kChild.begin(), kChild.end()).c_str(), &actions,
                               &attributes, argv, emptyEnv),
            0);
  EXPECT_EQ(::getpgid(pid), pid);  // leader of its own group
  EXPECT_EQ(PosixCompat::groupHasLiveMembers(pid), 1);

  // The odd start value shows that a WNOHANG wait on a running child, which returns 0, leaves the
  // status untouched.
  int status = 12345;
  EXPECT_EQ(PosixCompat::waitpid(pid, &status, WNOHANG), 0);
  EXPECT_EQ(status, 12345);
  EXPECT_EQ(PosixCompat::hasEnded(pid), 0);
  // The pseudo-signal 9000 ends the group like SIGTERM.
  EXPECT_EQ(PosixCompat::kill(-pid, PosixCompat::PseudoSignal9000), 0);
  // Polls for at most 500 times 10 ms, about 5 seconds, so a child that does not end fails the
  // test instead of hanging it.
  for (int i = 0; i < 500 && PosixCompat::hasEnded(pid) == 0; ++i) ::usleep(10000);
  EXPECT_EQ(PosixCompat::hasEnded(pid), 1);
  EXPECT_EQ(PosixCompat::hasEnded(pid), 1);             // still there to be reaped
  EXPECT_EQ(PosixCompat::groupHasLiveMembers(pid), 0);  // an ended leader does not count
  // This wait reaps the child; the next one finds nothing to wait for and returns -1.
  EXPECT_EQ(PosixCompat::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(PosixCompat::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(PosixCompat::groupHasLiveMembers(pid), 0);
}

TEST(PosixCompatTest, PseudoSignalsChangeNothing) {
  EXPECT_EQ(PosixCompat::signal(PosixCompat::PseudoSignal9003, SIG_IGN), nullptr);
  EXPECT_EQ(PosixCompat::signal(PosixCompat::PseudoSignal9000, SIG_DFL), nullptr);
}

TEST(PosixCompatTest, EnvironmentNamesAreChecked) {
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& c : {Case{nullptr, "v"}, Case{"", "v"}, Case{"A=B", "v"}, Case{"ORV_OK", nullptr}}) {
    errno = 0;
    EXPECT_EQ(PosixCompat::setenv(c.name, c.value, 1), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(PosixCompat::unsetenv("A=B"), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(PosixCompat::setenv("ORV_PC", "first", 1), 0);
  // Without the overwrite flag an existing value stays, yet the call reports success.
  EXPECT_EQ(PosixCompat::setenv("ORV_PC", "second", 0), 0);
  EXPECT_STREQ(PosixCompat::getenv("ORV_PC"), "first");
  EXPECT_EQ(PosixCompat::setenvW(L"ORV_PC", L"\u00fc", 1), 0);
  EXPECT_EQ(PosixCompat::getenvW(L"ORV_PC"), L"\u00fc");
  bool found = false;
  // The wide value U+00FC must show up in the narrow environment as its two UTF-8 bytes, C3 BC.
  for (const auto& e : PosixCompat::environment()) found |= e == "ORV_PC=\xc3\xbc";
  EXPECT_TRUE(found);
  EXPECT_EQ(PosixCompat::unsetenvW(L"ORV_PC"), 0);
  EXPECT_EQ(PosixCompat::getenv("ORV_PC"), nullptr);
  // The narrow getter returns null for an unset name, the wide one an empty string, so the wide
  // result cannot tell unset from empty.
  EXPECT_EQ(PosixCompat::getenvW(L"ORV_PC"), L"");
}

TEST(PosixCompatTest, MutexTryLockFailsWhileAnotherThreadHoldsIt) {
  PosixCompat::Mutex mutex;
  ASSERT_EQ(PosixCompat::mutexInit(&mutex), 0);
  ASSERT_EQ(PosixCompat::mutexLock(&mutex), 0);
  int result = -1;
  // The join comes before result is read, so the two threads do not race for it.
  std::thread([&] { result = PosixCompat::mutexTryLock(&mutex); }).join();
  EXPECT_EQ(result, EBUSY);
  EXPECT_EQ(PosixCompat::mutexUnlock(&mutex), 0);
  std::thread([&] {
    result = PosixCompat::mutexTryLock(&mutex);
    // Unlocked by the thread that took it, which a mutex requires, and before the destroy below.
    PosixCompat::mutexUnlock(&mutex);
  }).join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(PosixCompat::mutexDestroy(&mutex), 0);
  EXPECT_EQ(PosixCompat::mutexLock(nullptr), EINVAL);
}

TEST(PosixCompatTest, ExecutablePathIsThisProgram) {
  EXPECT_EQ(PosixCompat::executablePath(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace ORVELKASTOSolver
