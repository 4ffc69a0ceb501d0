// The small POSIX-style layer that every child process and pipe of the library goes through: pipes,
// close-on-exec marking, polls, spawning with file actions and attributes, waiting, signalling a child's
// process group, the environment and a mutex. On Linux each operation is the native call of the same
// name and meaning; failures are reported as POSIX does (-1 with errno, or an errno value as the result
// of the spawn family and the mutex operations). No operation logs or throws.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace ORVELKASTOSolver::PosixCompat {

using PollEntry = ::pollfd;
using Timespec = ::timespec;
using Mutex = ::pthread_mutex_t;
using SignalHandler = void (*)(int);

// Signals as the callers use them: the console break asks a child's group to stop; terminate ends it,
// kill ends it unconditionally.
inline constexpr int SignalBreak = SIGINT;
inline constexpr int SignalTerminate = SIGTERM;
inline constexpr int SignalKill = SIGKILL;
// Pseudo-signals of the job-manager bridge: 9000 is accepted by kill and acts as SignalTerminate there;
// both are accepted by `signal`, which ignores them and returns null.
inline constexpr int PseudoSignal9000 = 9000;
inline constexpr int PseudoSignal9003 = 9003;

// Spawn attribute flags.
inline constexpr short SpawnAllowWindow = 0x20;      // no meaning here; kept for the callers
inline constexpr short SpawnNewProcessGroup = 0x40;  // the child leads a new process group

// File actions applied in the child, in the order they were added.
struct SpawnFileActions {
  struct Action {
    enum class Kind { close, dup2, open } kind;
    int fd = -1;        // close: the descriptor; dup2: the source; open: the target
    int targetFd = -1;  // dup2 only
    std::string path;   // open only (UTF-8)
    int openFlags = 0;
    mode_t mode = 0;
  };
  std::vector<Action> actions;
};

// Attributes of a spawn. Process group: only 0 (a new group led by the child) is accepted.
struct SpawnAttributes {
  short flags = 0;
  unsigned char noWindow = 0;
  pid_t processGroup = 0;
  std::string workingDirectory;  // UTF-8; empty = the parent's
};

// Descriptors and pipes. `pipe` gives fds[0] the read end and fds[1] the write end, both close-on-exec:
// a child gets a descriptor only through a dup2 file action of its spawn.
int pipe(int fds[2]);
int close(int fd);
// Reads up to `count` bytes, retrying when a signal interrupts the call; 0 at end of file, -1 on error.
ssize_t read(int fd, void* buffer, std::size_t count);
// Writes all `count` bytes (over short writes and interruptions) and returns `count`; -1 on error.
// Writing to a pipe without a reader fails with EPIPE: SIGPIPE never reaches the process.
ssize_t write(int fd, const void* buffer, std::size_t count);
// While one lives, SIGPIPE stays blocked in the thread that made it, and `write` on that thread makes no
// signal-mask calls of its own, so that many small writes cost one system call each; the SIGPIPE of a
// write to a pipe without a reader is still taken back. They may nest; each ends on its own thread.
class PipeSignalBlock {
 public:
  PipeSignalBlock();
  ~PipeSignalBlock();
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  bool unblockAtEnd_ = false;
};
// Sets (or clears) O_NONBLOCK on `fd`: 1 or 0 for the setting it had before, -1 with errno.
int setNonBlocking(int fd, bool nonBlocking);
std::FILE* fdopen(int fd, const char* mode);
int fileno(std::FILE* stream);
int fcntl(int fd, int cmd, int arg);
// Native poll; retried with the remaining time when a signal interrupts it. Returns the number of
// entries with returned events, 0 when the timeout passed first, -1 on error.
int pollPipe(PollEntry* entries, std::size_t count, int timeoutMs);
// The number of bytes waiting to be read in the pipe `fd`, or -1 with errno.
long bytesAvailable(int fd);

// The process's descriptors from 3 up that are open without close-on-exec, that is those a spawned
// child would inherit; ascending.
std::vector<int> inheritableDescriptors();

// Time.
int nanosleep(const Timespec* request, Timespec* remaining);
unsigned sleep(unsigned seconds);

// Spawning. The program path is used as given (no search of PATH); a relative one is taken relative to
// the parent's working folder even when the attributes name another one for the child. A null or empty
// `envp` lets the child inherit the process environment; a null `argv` gives the child just its path.
// The child starts with an empty signal mask and default signal dispositions, and is killed (SIGKILL)
// when the calling thread ends, the process's end included: call it on a thread that outlives the
// child. It is not a child of this process but of a small process of this layer that takes its end
// for `waitpid` and `hasEnded`, so that SIGCHLD ignored, a SIGCHLD handler that reaps every child and a
// wait for any child leave it alone; that process ends with no signal and holds no descriptor. Returns 0
// and stores the child's id through `pid`, or an errno value (a missing program gives ENOENT).
int spawn(pid_t* pid, const wchar_t* programPath, const SpawnFileActions* fileActions,
          const SpawnAttributes* attributes, const wchar_t* const* argv, const wchar_t* const* envp);
int spawnUtf8(pid_t* pid, const char* programPath, const SpawnFileActions* fileActions,
              const SpawnAttributes* attributes, const char* const* argv, const char* const* envp);

// File actions: 0, EINVAL for a null record, EBADF for a negative descriptor.
int initFileActions(SpawnFileActions* fa);
int destroyFileActions(SpawnFileActions* fa);
int addClose(SpawnFileActions* fa, int fd);
// A dup2 of a descriptor onto itself keeps it open in the child under the same number.
int addDup2(SpawnFileActions* fa, int sourceFd, int targetFd);
int addOpen(SpawnFileActions* fa, int targetFd, const char* path, int openFlags, mode_t mode);

// Attributes: 0, or EINVAL for a null record or buffer or a process group other than 0.
int initAttributes(SpawnAttributes* a);
int destroyAttributes(SpawnAttributes* a);
int getFlags(const SpawnAttributes* a, short* flags);
int setFlags(SpawnAttributes* a, short flags);
int getNoWindow(const SpawnAttributes* a, unsigned char* noWindow);
int setNoWindow(SpawnAttributes* a, unsigned char noWindow);
int getProcessGroup(const SpawnAttributes* a, pid_t* group);
int setProcessGroup(SpawnAttributes* a, pid_t group);
int setWorkingDirectory(SpawnAttributes* a, const char* utf8Path);
int setWorkingDirectoryW(SpawnAttributes* a, const wchar_t* widePath);
// Copies the folder with strncpy semantics (`length` units, not terminated when it does not fit).
int getWorkingDirectory(const SpawnAttributes* a, char* buffer, std::size_t length);
int getWorkingDirectoryW(const SpawnAttributes* a, wchar_t* buffer, std::size_t length);

// Children. `waitpid` is the native call (status encoded as <sys/wait.h> describes), retried when a
// signal interrupts it; for a spawned child it gives what the native call would give its parent (only
// WNOHANG is taken from the options). `hasEnded` tells whether the child has ended without reaping it:
// 1 ended, 0 still running, -1 with errno on error. A spawned child whose end can no longer be known (the
// process that waited for it was killed, and the child with it) gives -1 with ECHILD from both. One
// thread at a time waits for a given child. `kill` is native (a negative pid names a process group),
// except that PseudoSignal9000 acts as SignalTerminate.
pid_t waitpid(pid_t pid, int* status, int options);
int hasEnded(pid_t pid);
int kill(pid_t pid, int signal);
// Whether process group `group` still has a member that has not ended (ended members not yet reaped by
// their parent do not count): 1 yes, 0 no.
int groupHasLiveMembers(pid_t group);
// Native, except that the pseudo-signals change nothing and give null.
SignalHandler signal(int signal, SignalHandler handler);
pid_t getpid();

// Environment.
const char* getenv(const char* name);
// The value as wide text (invalid UTF-8 replaced), or an empty text when the variable is not set.
std::wstring getenvW(const wchar_t* name);
// -1 with EINVAL when the name is null, empty or holds "=", or (setenv) the value is null; else 0.
int setenv(const char* name, const char* value, int overwrite);
int setenvW(const wchar_t* name, const wchar_t* value, int overwrite);
int unsetenv(const char* name);
int unsetenvW(const wchar_t* name);
// A copy of the process environment as NAME=VALUE texts, in the process's order.
std::vector<std::string> environment();
std::vector<std::wstring> environmentW();
// The full path of the host process's executable (not of the library); empty when it cannot be read.
std::string executablePath();
std::wstring executablePathW();

// The null-terminated array of pointers to the texts of `list`; valid while `list` is unchanged.
std::vector<const char*> pointerArray(const std::vector<std::string>& list);
std::vector<const wchar_t*> pointerArray(const std::vector<std::wstring>& list);

// Edits a list of NAME=VALUE texts. The first entry whose name equals `name` (names are case-sensitive
// here, as the environment is) gets `value`, or is removed when `value` is null; without a match a
// value is appended as NAME=VALUE and a removal does nothing.
void editEnvironment(std::vector<std::string>& list, const std::string& name, const std::string* value);
void editEnvironment(std::vector<std::wstring>& list, const std::wstring& name, const std::wstring* value);

// Mutex: 0, or EINVAL for a null pointer; `mutexTryLock` gives EBUSY while another thread holds it.
int mutexInit(Mutex* m);
int mutexDestroy(Mutex* m);
int mutexLock(Mutex* m);
int mutexUnlock(Mutex* m);
int mutexTryLock(Mutex* m);

}  // namespace ORVELKASTOSolver::PosixCompat
