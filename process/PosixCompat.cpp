// Linux form of the process layer: thin wrappers over the native calls. The only system calls of the
// process code live here.
#include "process/PosixCompat.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <optional>

#include "diagnostics/TextConversion.h"

extern char** environ;

// The child side of a spawn is written for this processor's system-call convention.
#if !defined(__x86_64__)
#error "process/PosixCompat.cpp: spawning is written for x86-64 Linux"
#endif

namespace ORVELKASTOSolver::PosixCompat {

namespace {

// What the child of a spawn does before the program starts, prepared by the parent: the child runs on
// the parent's memory until the exec.
struct ChildAction {
  SpawnFileActions::Action::Kind kind;
  int fd;
  int targetFd;
  const char* path;
  int openFlags;
  mode_t mode;
};

struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const ChildAction* actions;
  std::size_t actionCount;
  const char* workingDirectory;  // null: the parent's
  bool newProcessGroup;
  pid_t parent;        // the library's process
  pid_t keeper;        // the child's parent, set by the keeper
  volatile int error;  // set by the child when it fails before the exec
};

// Every spawned program is the child of a keeper: a small process of the library on the library's
// memory that starts the program, waits for its end and reaps it when told to, then ends itself. The
// program is thus no child of the library's process: a host that ignores SIGCHLD (the kernel would reap
// at once), reaps every ended child from a handler or waits for any child cannot take its end from us.
// The keeper itself is started with no exit signal, so that those hosts do not see it either (an exec
// would reset that for the program, not for the keeper, which never execs).
//
// `state` is the futex word both sides wait on; the kernel sets it to kKeeperGone when the keeper ends
// (CLONE_CHILD_CLEARTID), whatever ends it.
constexpr int kKeeperGone = 0;
constexpr int kStarting = 1;
constexpr int kRunning = 2;
constexpr int kEnded = 3;     // the program has ended and waits, unreaped, for the release
constexpr int kReleased = 4;  // the keeper may reap the program and end

struct Keeper {
  int state = kStarting;
  ChildPlan* plan = nullptr;  // valid while the state is kStarting
  char* childStackTop = nullptr;
  pid_t pid = -1;      // the keeper's
  pid_t program = -1;  // the program's, once it runs
  int startError = 0;  // why the program could not be started, when it could not
  int status = 0;      // the program's wait status, once statusKnown
  bool statusKnown = false;
  void* mapping = nullptr;  // both stacks
  Keeper* next = nullptr;   // in the list of keepers
};

constexpr std::size_t kChildStackSize = 64 * 1024;
constexpr std::size_t kKeeperStackSize = 64 * 1024;
constexpr std::size_t kGuardSize = 4096;
constexpr std::size_t kMappingSize = kGuardSize + kChildStackSize + kGuardSize + kKeeperStackSize;

// The kernel's form of a signal action, for SIG_DFL.
struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// The keeper and the program's child before its exec run on the library's memory and with the
// thread-local storage of the thread that spawned them while that thread goes on: they make system
// calls without the C library (errno is that thread's), call nothing that is instrumented and nothing
// with state of its own, allocate nothing and take no lock.
#define ORV_CHILD_CODE __attribute__((no_sanitize_address, no_sanitize("undefined"), no_stack_protector))

// A system call: its result, or -errno.
ORV_CHILD_CODE __attribute__((always_inline)) inline long rawCall(long number, long a = 0, long b = 0,
                                                                  long c = 0, long d = 0, long e = 0) {
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                   : "rcx", "r11", "memory");
  return result;
}

// As the C library's clone: `run(argument)` in a new process on `stackTop` (16-byte aligned), which
// ends with its result; `clearedWord` for CLONE_CHILD_CLEARTID. The new process's id, or -errno.
ORV_CHILD_CODE long rawClone(unsigned long flags, char* stackTop, int (*run)(void*), void* argument,
                             int* clearedWord) {
  register long r10 __asm__("r10") = reinterpret_cast<long>(clearedWord);
  register long r8 __asm__("r8") = 0;
  register long r12 __asm__("r12") = reinterpret_cast<long>(run);
  register long r13 __asm__("r13") = reinterpret_cast<long>(argument);
  long result;
  __asm__ volatile(
      "syscall\n\t"
      "testq %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "xorl %%ebp, %%ebp\n\t"
      "movq %%r13, %%rdi\n\t"
      "callq *%%r12\n\t"
      "movq %%rax, %%rdi\n\t"
      "movl %[exit], %%eax\n\t"
      "syscall\n\t"
      "hlt\n\t"
      "1:\n\t"
      : "=a"(result)
      : "a"(SYS_clone), "D"(flags), "S"(stackTop), "d"(0L), "r"(r10), "r"(r8), "r"(r12),
        "r"(r13), [exit] "i"(SYS_exit)
      : "rcx", "r11", "memory");
  return result;
}

ORV_CHILD_CODE __attribute__((always_inline)) inline void publish(Keeper& keeper, int state) {
  __atomic_store_n(&keeper.state, state, __ATOMIC_RELEASE);
  rawCall(SYS_futex, reinterpret_cast<long>(&keeper.state), FUTEX_WAKE, 1);
}

[[noreturn]] ORV_CHILD_CODE void childFailed(ChildPlan& plan, long result) {
  plan.error = result < 0 ? static_cast<int>(-result) : ECHILD;
  rawCall(SYS_exit, 127);
  __builtin_unreachable();
}

// The program's side of a spawn, until the exec. The keeper, whose memory it shares, waits meanwhile.
ORV_CHILD_CODE int runChild(void* argument) {
  ChildPlan& plan = *static_cast<ChildPlan*>(argument);
  long r = 0;
  if (plan.newProcessGroup && (r = rawCall(SYS_setpgid, 0, 0)) != 0) childFailed(plan, r);
  for (std::size_t i = 0; i < plan.actionCount; ++i) {
    const ChildAction& action = plan.actions[i];
    switch (action.kind) {
      case SpawnFileActions::Action::Kind::close:
        // As posix_spawn: a descriptor that is not open is no failure.
        rawCall(SYS_close, action.fd);
        break;
      case SpawnFileActions::Action::Kind::dup2:
        if (action.fd == action.targetFd) {
          // A dup2 onto the same number keeps the descriptor across the exec.
          const long flags = rawCall(SYS_fcntl, action.fd, F_GETFD);
          if (flags < 0) childFailed(plan, flags);
          if ((r = rawCall(SYS_fcntl, action.fd, F_SETFD, flags & ~FD_CLOEXEC)) < 0) childFailed(plan, r);
        } else if ((r = rawCall(SYS_dup2, action.fd, action.targetFd)) < 0) {
          childFailed(plan, r);
        }
        break;
      case SpawnFileActions::Action::Kind::open: {
        // `fd` is the target here.
        const long fd =
            rawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(action.path), action.openFlags, action.mode);
        if (fd < 0) childFailed(plan, fd);
        if (fd != action.fd) {
          if ((r = rawCall(SYS_dup2, fd, action.fd)) < 0) childFailed(plan, r);
          rawCall(SYS_close, fd);
        }
        break;
      }
    }
  }
  if (plan.workingDirectory != nullptr &&
      (r = rawCall(SYS_chdir, reinterpret_cast<long>(plan.workingDirectory))) != 0) {
    childFailed(plan, r);
  }
  // The program must not outlive its keeper, which dies with the thread that spawned it. A keeper that
  // ended before the request was made is seen as a new parent.
  if ((r = rawCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL)) != 0) childFailed(plan, r);
  if (rawCall(SYS_getppid) != plan.keeper) rawCall(SYS_exit, 127);
  const unsigned long noSignals = 0;
  rawCall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&noSignals), 0, sizeof noSignals);
  childFailed(plan, rawCall(SYS_execve, reinterpret_cast<long>(plan.program),
                            reinterpret_cast<long>(plan.argv), reinterpret_cast<long>(plan.envp)));
}

// The keeper: see Keeper. It starts with every signal blocked and keeps them so.
ORV_CHILD_CODE int runKeeper(void* argument) {
  Keeper& keeper = *static_cast<Keeper*>(argument);
  ChildPlan& plan = *keeper.plan;
  // No handler of the library's process may run here or in the program: every signal goes back to its
  // default (an ignored SIGINT would otherwise reach the program, an ignored SIGCHLD would reap it).
  const KernelSignalAction byDefault{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal < 65; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) {
      rawCall(SYS_rt_sigaction, signal, reinterpret_cast<long>(&byDefault), 0, sizeof byDefault.mask);
    }
  }
  // Nothing the library starts may outlive its process, however that ends (a kill leaves no time to
  // stop it). The signal comes when the thread that spawned the keeper ends, so children are started on
  // the thread that waits for them; a parent that ended before the request was made is seen as a new
  // parent.
  long r = rawCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
  if (r != 0 || rawCall(SYS_getppid) != plan.parent) {
    keeper.startError = r != 0 ? static_cast<int>(-r) : ECHILD;
    return 0;
  }
  plan.keeper = static_cast<pid_t>(rawCall(SYS_getpid));
  // As posix_spawn does: the child shares the memory, and the keeper waits until it has started the
  // program or failed.
  const long program =
      rawClone(CLONE_VM | CLONE_VFORK | SIGCHLD, keeper.childStackTop, runChild, &plan, nullptr);
  if (program < 0) {
    keeper.startError = static_cast<int>(-program);
    return 0;
  }
  if (plan.error != 0) {
    keeper.startError = plan.error;
    int status = 0;
    rawCall(SYS_wait4, program, reinterpret_cast<long>(&status), __WALL);
    return 0;
  }
  keeper.program = static_cast<pid_t>(program);
  // The keeper holds no descriptor of the library's process (its table is a copy): the files of a
  // killed process, a solve folder's lock among them, close with it, and a pipe's reader sees its end
  // once the program and the library have closed theirs.
  if (rawCall(SYS_close_range, 0, ~0U, 0) != 0) {
    struct rlimit limit {};
    if (rawCall(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, reinterpret_cast<long>(&limit)) != 0)
      limit.rlim_cur = 1024;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd <= 0x7fffffff; ++fd)
      rawCall(SYS_close, static_cast<long>(fd));
  }
  publish(keeper, kRunning);
  siginfo_t info;
  do {
    r = rawCall(SYS_waitid, P_PID, program, reinterpret_cast<long>(&info), WEXITED | WNOWAIT | __WALL);
  } while (r == -EINTR);
  if (r != 0) return 0;
  publish(keeper, kEnded);
  while (__atomic_load_n(&keeper.state, __ATOMIC_ACQUIRE) == kEnded) {
    rawCall(SYS_futex, reinterpret_cast<long>(&keeper.state), FUTEX_WAIT, kEnded);
  }
  int status = 0;
  if (rawCall(SYS_wait4, program, reinterpret_cast<long>(&status), __WALL) == program) {
    keeper.status = status;
    keeper.statusKnown = true;
  }
  return 0;
}

#undef ORV_CHILD_CODE

// The keepers of the programs that have not been waited for; a list, as there are few.
std::mutex keepersLock;
Keeper* keepersHead = nullptr;

void remember(Keeper* keeper) {
  const std::lock_guard<std::mutex> lock(keepersLock);
  keeper->next = keepersHead;
  keepersHead = keeper;
}

Keeper* keeperOf(pid_t program) {
  const std::lock_guard<std::mutex> lock(keepersLock);
  Keeper* keeper = keepersHead;
  while (keeper && keeper->program != program) keeper = keeper->next;
  return keeper;
}

void forget(const Keeper* keeper) {
  const std::lock_guard<std::mutex> lock(keepersLock);
  for (Keeper** link = &keepersHead; *link; link = &(*link)->next) {
    if (*link == keeper) {
      *link = keeper->next;
      return;
    }
  }
}

int keeperState(const Keeper& keeper) { return __atomic_load_n(&keeper.state, __ATOMIC_ACQUIRE); }

// Waits while the keeper's state is `state`.
void awaitStateChange(Keeper& keeper, int state) {
  while (keeperState(keeper) == state) {
    ::syscall(SYS_futex, &keeper.state, FUTEX_WAIT, state, nullptr, nullptr, 0);
  }
}

// Lets the keeper of an ended program reap it and end. Only from kEnded: a keeper that was killed
// meanwhile has had its word set to kKeeperGone, which must stay.
void release(Keeper& keeper) {
  int ended = kEnded;
  if (__atomic_compare_exchange_n(&keeper.state, &ended, kReleased, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    ::syscall(SYS_futex, &keeper.state, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  }
}

// Waits for the keeper's end, reaps it (a host's wait for every kind of child may have done that
// already) and frees it; what it learnt must be read before.
void finish(Keeper* keeper) {
  for (int state; (state = keeperState(*keeper)) != kKeeperGone;) awaitStateChange(*keeper, state);
  while (::waitpid(keeper->pid, nullptr, __WALL) < 0 && errno == EINTR) {
  }
  ::munmap(keeper->mapping, kMappingSize);
  delete keeper;
}

// The end of a wait for a program whose keeper was told to reap it, or was lost: the program's wait
// status into `status` (when not null) and its id, or -1 with ECHILD when the keeper ended without it.
pid_t finishWait(Keeper* keeper, int* status) {
  forget(keeper);
  for (int state; (state = keeperState(*keeper)) != kKeeperGone;) awaitStateChange(*keeper, state);
  const pid_t program = keeper->program;
  const bool known = keeper->statusKnown;
  if (known && status) *status = keeper->status;
  finish(keeper);
  if (known) return program;
  errno = ECHILD;
  return -1;
}

bool validName(const char* name) { return name && *name && !std::strchr(name, '='); }

template <typename Char>
std::size_t nameLength(const std::basic_string<Char>& entry) {
  const auto eq = entry.find(Char('='));
  return eq == std::basic_string<Char>::npos ? entry.size() : eq;
}

template <typename Char>
void editList(std::vector<std::basic_string<Char>>& list, const std::basic_string<Char>& name,
              const std::basic_string<Char>* value) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (nameLength(*it) != name.size() || it->compare(0, name.size(), name) != 0) continue;
    if (value) {
      *it = name + Char('=') + *value;
    } else {
      list.erase(it);
    }
    return;
  }
  if (value) list.push_back(name + Char('=') + *value);
}

template <typename Char>
int copyWithStrncpySemantics(const std::basic_string<Char>& text, Char* buffer, std::size_t length) {
  if (!buffer) return EINVAL;
  for (std::size_t i = 0; i < length; ++i) buffer[i] = i < text.size() ? text[i] : Char(0);
  return 0;
}

}  // namespace

int pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }

int close(int fd) { return ::close(fd); }

ssize_t read(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

namespace {

// PipeSignalBlock objects alive on this thread, and whether a SIGPIPE was pending when the first began.
thread_local int pipeSignalBlocks = 0;
thread_local bool pipeSignalPendingBefore = false;

sigset_t pipeSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool pipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// The error number, or 0 once all bytes are written.
int writeAll(int fd, const char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Takes back the SIGPIPE that a write of this thread raised while the signal was blocked. The thread's
// own pending signals are taken before the process's, so one sent to the process stays.
void takeBackPipeSignal() {
  const sigset_t set = pipeSignalSet();
  const timespec zero{};
  while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
  }
}

}  // namespace

PipeSignalBlock::PipeSignalBlock() {
  if (pipeSignalBlocks++ != 0) return;
  const sigset_t set = pipeSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  unblockAtEnd_ = sigismember(&previous, SIGPIPE) != 1;
  pipeSignalPendingBefore = pipeSignalPending();
}

PipeSignalBlock::~PipeSignalBlock() {
  --pipeSignalBlocks;
  if (unblockAtEnd_) {
    const sigset_t set = pipeSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

ssize_t write(int fd, const void* buffer, std::size_t count) {
  // A write to a pipe without a reader raises SIGPIPE for the writing thread, and its default action
  // would end the host. The signal is blocked around the write (unless a block holds it already) and a
  // SIGPIPE that this write caused is taken back, so that the write just fails with EPIPE; a SIGPIPE
  // pending from elsewhere is left alone.
  std::optional<PipeSignalBlock> ownBlock;
  if (pipeSignalBlocks == 0) ownBlock.emplace();
  const int error = writeAll(fd, static_cast<const char*>(buffer), count);
  if (error == EPIPE && !pipeSignalPendingBefore) takeBackPipeSignal();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<ssize_t>(count);
}

int setNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  const bool was = (flags & O_NONBLOCK) != 0;
  if (was != nonBlocking &&
      ::fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
    return -1;
  }
  return was ? 1 : 0;
}

std::FILE* fdopen(int fd, const char* mode) { return ::fdopen(fd, mode); }

int fileno(std::FILE* stream) { return ::fileno(stream); }

int fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

int pollPipe(PollEntry* entries, std::size_t count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int remaining = timeoutMs;
  for (;;) {
    const int n = ::poll(entries, static_cast<nfds_t>(count), remaining);
    if (n >= 0 || errno != EINTR) return n;
    if (timeoutMs < 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
}

long bytesAvailable(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0) return -1;
  return count;
}

std::vector<int> inheritableDescriptors() {
  std::vector<int> found;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return found;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) found.push_back(static_cast<int>(fd));
  }
  ::closedir(folder);
  std::sort(found.begin(), found.end());
  return found;
}

int nanosleep(const Timespec* request, Timespec* remaining) { return ::nanosleep(request, remaining); }

unsigned sleep(unsigned seconds) { return ::sleep(seconds); }

int spawn(pid_t* pid, const wchar_t* programPath, const SpawnFileActions* fileActions,
          const SpawnAttributes* attributes, const wchar_t* const* argv, const wchar_t* const* envp) {
  if (!programPath) return EINVAL;
  std::vector<std::string> args;
  std::vector<std::string> env;
  try {
    for (auto p = argv; p && *p; ++p) args.push_back(toUtf8(*p));
    for (auto p = envp; p && *p; ++p) env.push_back(toUtf8(*p));
    const std::string path = toUtf8(programPath);
    const auto argPointers = pointerArray(args);
    const auto envPointers = pointerArray(env);
    return spawnUtf8(pid, path.c_str(), fileActions, attributes, argv ? argPointers.data() : nullptr,
                     envp ? envPointers.data() : nullptr);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::exception&) {
    return EINVAL;  // text that has no UTF-8 form
  }
}

int spawnUtf8(pid_t* pid, const char* programPath, const SpawnFileActions* fileActions,
              const SpawnAttributes* attributes, const char* const* argv, const char* const* envp) {
  if (!programPath || !pid) return EINVAL;
  // Everything the child needs is made here: in the child nothing may allocate.
  std::vector<ChildAction> actions;
  if (fileActions) {
    actions.reserve(fileActions->actions.size());
    for (const auto& action : fileActions->actions) {
      actions.push_back(
          {action.kind, action.fd, action.targetFd, action.path.c_str(), action.openFlags, action.mode});
    }
  }

  // The working folder changes last so that the actions' paths and a relative program path are taken
  // relative to the parent's folder.
  std::string program = programPath;
  const bool changesFolder = attributes && !attributes->workingDirectory.empty();
  if (changesFolder && !program.empty() && program.front() != '/') {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return errno;
      cwd.resize(cwd.size() * 2);
    }
    program = std::string(cwd.data()) + "/" + program;
  }

  const char* defaultArgv[] = {programPath, nullptr};
  ChildPlan plan{};
  plan.program = program.c_str();
  plan.argv = const_cast<char* const*>(argv ? argv : defaultArgv);
  plan.envp = (envp && *envp) ? const_cast<char* const*>(envp) : environ;
  plan.actions = actions.data();
  plan.actionCount = actions.size();
  plan.workingDirectory = changesFolder ? attributes->workingDirectory.c_str() : nullptr;
  plan.newProcessGroup =
      attributes && (attributes->flags & SpawnNewProcessGroup) && attributes->processGroup == 0;
  plan.parent = ::getpid();
  plan.error = 0;

  auto* keeper = new (std::nothrow) Keeper;
  if (!keeper) return ENOMEM;
  keeper->plan = &plan;
  keeper->mapping =
      ::mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (keeper->mapping == MAP_FAILED) {
    const int error = errno;
    delete keeper;
    return error;
  }
  char* const base = static_cast<char*>(keeper->mapping);
  ::mprotect(base, kGuardSize, PROT_NONE);
  ::mprotect(base + kGuardSize + kChildStackSize, kGuardSize, PROT_NONE);
  keeper->childStackTop = base + kGuardSize + kChildStackSize;
  // Until the keeper has reset every handler, no signal may run one of ours in it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const long started = rawClone(CLONE_VM | CLONE_FS | CLONE_CHILD_CLEARTID, base + kMappingSize, runKeeper,
                                keeper, &keeper->state);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (started < 0) {
    ::munmap(keeper->mapping, kMappingSize);
    delete keeper;
    return static_cast<int>(-started);
  }
  keeper->pid = static_cast<pid_t>(started);
  // As posix_spawn: this thread goes on once the program has started or failed to.
  awaitStateChange(*keeper, kStarting);
  if (keeperState(*keeper) == kKeeperGone) {
    const int error = keeper->startError != 0 ? keeper->startError : ECHILD;
    finish(keeper);
    return error;
  }
  remember(keeper);
  *pid = keeper->program;
  return 0;
}

int initFileActions(SpawnFileActions* fa) {
  if (!fa) return EINVAL;
  fa->actions.clear();
  return 0;
}

int destroyFileActions(SpawnFileActions* fa) { return initFileActions(fa); }

int addClose(SpawnFileActions* fa, int fd) {
  if (!fa) return EINVAL;
  if (fd < 0) return EBADF;
  fa->actions.push_back({SpawnFileActions::Action::Kind::close, fd, -1, {}, 0, 0});
  return 0;
}

int addDup2(SpawnFileActions* fa, int sourceFd, int targetFd) {
  if (!fa) return EINVAL;
  if (sourceFd < 0 || targetFd < 0) return EBADF;
  fa->actions.push_back({SpawnFileActions::Action::Kind::dup2, sourceFd, targetFd, {}, 0, 0});
  return 0;
}

int addOpen(SpawnFileActions* fa, int targetFd, const char* path, int openFlags, mode_t mode) {
  if (!fa || !path) return EINVAL;
  if (targetFd < 0) return EBADF;
  fa->actions.push_back({SpawnFileActions::Action::Kind::open, targetFd, -1, path, openFlags, mode});
  return 0;
}

int initAttributes(SpawnAttributes* a) {
  if (!a) return EINVAL;
  *a = SpawnAttributes{};
  return 0;
}

int destroyAttributes(SpawnAttributes* a) { return initAttributes(a); }

int getFlags(const SpawnAttributes* a, short* flags) {
  if (!a || !flags) return EINVAL;
  *flags = a->flags;
  return 0;
}

int setFlags(SpawnAttributes* a, short flags) {
  if (!a) return EINVAL;
  a->flags = flags;
  return 0;
}

int getNoWindow(const SpawnAttributes* a, unsigned char* noWindow) {
  if (!a || !noWindow) return EINVAL;
  *noWindow = a->noWindow;
  return 0;
}

int setNoWindow(SpawnAttributes* a, unsigned char noWindow) {
  if (!a) return EINVAL;
  a->noWindow = noWindow;
  return 0;
}

int getProcessGroup(const SpawnAttributes* a, pid_t* group) {
  if (!a || !group) return EINVAL;
  *group = a->processGroup;
  return 0;
}

int setProcessGroup(SpawnAttributes* a, pid_t group) {
  if (!a || group != 0) return EINVAL;
  a->processGroup = group;
  return 0;
}

int setWorkingDirectory(SpawnAttributes* a, const char* utf8Path) {
  if (!a || !utf8Path) return EINVAL;
  a->workingDirectory = utf8Path;
  return 0;
}

int setWorkingDirectoryW(SpawnAttributes* a, const wchar_t* widePath) {
  if (!a || !widePath) return EINVAL;
  try {
    a->workingDirectory = toUtf8(widePath);
  } catch (const std::exception&) {
    return EINVAL;
  }
  return 0;
}

int getWorkingDirectory(const SpawnAttributes* a, char* buffer, std::size_t length) {
  if (!a) return EINVAL;
  return copyWithStrncpySemantics(a->workingDirectory, buffer, length);
}

int getWorkingDirectoryW(const SpawnAttributes* a, wchar_t* buffer, std::size_t length) {
  if (!a) return EINVAL;
  return copyWithStrncpySemantics(toWide(a->workingDirectory, InvalidText::replace), buffer, length);
}

pid_t waitpid(pid_t pid, int* status, int options) {
  Keeper* keeper = pid > 0 ? keeperOf(pid) : nullptr;
  if (!keeper) {
    pid_t r;
    do {
      r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  if ((options & WNOHANG) && keeperState(*keeper) == kRunning) return 0;
  awaitStateChange(*keeper, kRunning);
  release(*keeper);
  return finishWait(keeper, status);
}

int hasEnded(pid_t pid) {
  Keeper* keeper = pid > 0 ? keeperOf(pid) : nullptr;
  if (!keeper) {
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    return info.si_pid == pid ? 1 : 0;
  }
  switch (keeperState(*keeper)) {
    case kRunning:
      return 0;
    case kEnded:
    case kReleased:
      return 1;
    default:
      // The keeper was ended before the program: the program's end can no longer be known.
      finishWait(keeper, nullptr);
      errno = ECHILD;
      return -1;
  }
}

int kill(pid_t pid, int signal) { return ::kill(pid, signal == PseudoSignal9000 ? SignalTerminate : signal); }

int groupHasLiveMembers(pid_t group) {
  if (group <= 0) return 0;
  if (::kill(-group, 0) != 0 && errno == ESRCH) return 0;
  // Something answers for the group, but an ended member that its parent has not reaped yet (the
  // group's leader among them) answers too: only the process table tells them apart.
  DIR* folder = ::opendir("/proc");
  if (!folder) return 1;
  int found = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses, so it ends at the
    // last ')'.
    const char* afterName = std::strrchr(text, ')');
    char state = 0;
    long parent = 0;
    long memberGroup = 0;
    if (!afterName || std::sscanf(afterName + 1, " %c %ld %ld", &state, &parent, &memberGroup) != 3) continue;
    if (memberGroup == group && state != 'Z' && state != 'X') {
      found = 1;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

SignalHandler signal(int signal, SignalHandler handler) {
  if (signal == PseudoSignal9000 || signal == PseudoSignal9003) return nullptr;
  return ::signal(signal, handler);
}

pid_t getpid() { return ::getpid(); }

const char* getenv(const char* name) { return name ? ::getenv(name) : nullptr; }

std::wstring getenvW(const wchar_t* name) {
  if (!name) return {};
  const char* value = ::getenv(toUtf8(name, InvalidText::replace).c_str());
  return value ? toWide(value, InvalidText::replace) : std::wstring();
}

int setenv(const char* name, const char* value, int overwrite) {
  if (!validName(name) || !value) {
    errno = EINVAL;
    return -1;
  }
  return ::setenv(name, value, overwrite);
}

int setenvW(const wchar_t* name, const wchar_t* value, int overwrite) {
  if (!name || !value) {
    errno = EINVAL;
    return -1;
  }
  try {
    return setenv(toUtf8(name).c_str(), toUtf8(value).c_str(), overwrite);
  } catch (const std::exception&) {
    errno = EINVAL;
    return -1;
  }
}

int unsetenv(const char* name) {
  if (!validName(name)) {
    errno = EINVAL;
    return -1;
  }
  return ::unsetenv(name);
}

int unsetenvW(const wchar_t* name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  try {
    return unsetenv(toUtf8(name).c_str());
  } catch (const std::exception&) {
    errno = EINVAL;
    return -1;
  }
}

std::vector<std::string> environment() {
  std::vector<std::string> list;
  for (char** p = environ; p && *p; ++p) list.emplace_back(*p);
  return list;
}

std::vector<std::wstring> environmentW() {
  std::vector<std::wstring> list;
  for (char** p = environ; p && *p; ++p) list.push_back(toWide(*p, InvalidText::replace));
  return list;
}

std::string executablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring executablePathW() { return toWide(executablePath(), InvalidText::replace); }

std::vector<const char*> pointerArray(const std::vector<std::string>& list) {
  std::vector<const char*> pointers;
  pointers.reserve(list.size() + 1);
  for (const auto& text : list) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<const wchar_t*> pointerArray(const std::vector<std::wstring>& list) {
  std::vector<const wchar_t*> pointers;
  pointers.reserve(list.size() + 1);
  for (const auto& text : list) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

void editEnvironment(std::vector<std::string>& list, const std::string& name, const std::string* value) {
  editList(list, name, value);
}

void editEnvironment(std::vector<std::wstring>& list, const std::wstring& name, const std::wstring* value) {
  editList(list, name, value);
}

int mutexInit(Mutex* m) { return m ? pthread_mutex_init(m, nullptr) : EINVAL; }

int mutexDestroy(Mutex* m) { return m ? pthread_mutex_destroy(m) : EINVAL; }

int mutexLock(Mutex* m) { return m ? pthread_mutex_lock(m) : EINVAL; }

int mutexUnlock(Mutex* m) { return m ? pthread_mutex_unlock(m) : EINVAL; }

int mutexTryLock(Mutex* m) { return m ? pthread_mutex_trylock(m) : EINVAL; }

}  // namespace ORVELKASTOSolver::PosixCompat
