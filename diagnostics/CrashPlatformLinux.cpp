// Linux form of the crash platform: sigaction handlers on an alternate stack, the threads of
// /proc/self/task each asked with a real-time signal to record its own backtrace into a preallocated
// slot, the report written on a preallocated 2 MiB stack, an alarm as watchdog, and symbols from libdw
// over the modules that dl_iterate_phdr lists.
#include "diagnostics/CrashPlatform.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace ORVELKASTOSolver::CrashPlatform {

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t FaultSignalCount = sizeof FaultSignals / sizeof FaultSignals[0];
constexpr std::size_t AlternateStackSize = 64 * 1024;
constexpr std::size_t ReportStackSize = 2 * 1024 * 1024;
// How long all threads together may take to answer: they are asked at once, and a thread that blocks
// the signal is not waited for beyond this.
constexpr long AnswerDeadlineMs = 3000;
// How long a thread that has begun its answer at the deadline may still take to finish it.
constexpr long AnswerFinishMs = 100;

int answerSignal() { return SIGRTMIN + 5; }

std::mutex installMutex;
std::atomic<bool> installed{false};
struct sigaction previousFault[FaultSignalCount];
struct sigaction previousAnswer;
FaultReporter reporter = nullptr;

void* alternateStack = nullptr;
void* reportStack = nullptr;

std::atomic<long> crashingThread{0};
std::atomic<unsigned> watchdogSeconds{90};

// Storage of the capture: written only during a crash.
ThreadStack stacks[MaxThreads];
// Per slot, whose it is and how far its answer got; the answer handler looks its slot up among the
// first `askedSlots`.
enum SlotState : int { SlotFree = 0, SlotAsked, SlotAnswering, SlotAnswered };
std::atomic<long> slotThread[MaxThreads];
std::atomic<int> slotState[MaxThreads];
std::atomic<std::size_t> askedSlots{0};
// The crashing thread's own stack when a fault handler recorded it (before moving to the report stack).
ThreadStack faultStack;
std::atomic<bool> faultStackRecorded{false};

ucontext_t reportContext;
ucontext_t faultContext;

long gettidRaw() { return static_cast<long>(syscall(SYS_gettid)); }

std::uintptr_t programCounter(void* context) {
  if (context == nullptr) return 0;
  return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

// Records the calling thread's backtrace, starting at the interrupted program counter (dropping the
// handler's own frames and the signal trampoline), or without one at this function's caller.
[[gnu::noinline]] void recordOwnStack(ThreadStack& slot, std::uintptr_t interrupted) {
  void* frames[MaxFrames];
  int count = backtrace(frames, static_cast<int>(MaxFrames));
  std::uintptr_t start =
      interrupted != 0 ? interrupted : reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  int first = 0;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == start) {
      first = i;
      break;
    }
  }
  std::size_t n = 0;
  for (int i = first; i < count && n < MaxFrames; ++i) slot.frames[n++] = frames[i];
  slot.count = n;
  slot.threadId = gettidRaw();
  slot.answered = true;
}

void answerHandler(int, siginfo_t*, void* context) {
  int savedErrno = errno;
  const long self = gettidRaw();
  const std::size_t asked = askedSlots.load();
  for (std::size_t i = 0; i < asked; ++i) {
    if (slotThread[i].load() != self) continue;
    // A slot given up at the deadline is no longer written.
    int expected = SlotAsked;
    if (slotState[i].compare_exchange_strong(expected, SlotAnswering)) {
      recordOwnStack(stacks[i], programCounter(context));
      slotState[i].store(SlotAnswered);
    }
    break;
  }
  errno = savedErrno;
}

void sleepMs(long ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) == -1 && errno == EINTR) {
  }
}

void putBackFaultHandlers() {
  for (std::size_t i = 0; i < FaultSignalCount; ++i) {
    struct sigaction previous = previousFault[i];
    // An ignored fault would only fault again at once.
    if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) previous.sa_handler = SIG_DFL;
    sigaction(FaultSignals[i], &previous, nullptr);
  }
}

void runReporter() { reporter(); }

void faultHandler(int signalNumber, siginfo_t* info, void* context) {
  if (!beginCrash()) {
    // Another thread is reporting; this one waits for the process to end (the watchdog bounds it).
    if (!crashClaimedByCallingThread()) waitForProcessEnd();
    // A fault after this thread's report (our own handler was the one kept): end as the default does.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signalNumber);
    return;
  }
  recordOwnStack(faultStack, programCounter(context));
  faultStackRecorded.store(true);

  // Resolving symbols needs far more stack than the alternate stack or a crashed stack may have left.
  if (reportStack != nullptr && reporter != nullptr && getcontext(&reportContext) == 0) {
    reportContext.uc_stack.ss_sp = reportStack;
    reportContext.uc_stack.ss_size = ReportStackSize;
    reportContext.uc_link = &faultContext;
    makecontext(&reportContext, &runReporter, 0);
    swapcontext(&faultContext, &reportContext);
  } else if (reporter != nullptr) {
    reporter();
  }

  // The previous handlers are back: a fault raised by the hardware happens again on return, anything else
  // is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signalNumber);
}

}  // namespace

void installFaultHandlers(FaultReporter report) {
  std::lock_guard<std::mutex> lock(installMutex);
  reporter = report;
  if (alternateStack == nullptr) {
    // backtrace loads its unwinder on first use, which a signal handler must not do.
    void* warmUp[4];
    backtrace(warmUp, 4);
    void* memory = mmap(nullptr, AlternateStackSize + ReportStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      alternateStack = memory;
      reportStack = static_cast<char*>(memory) + AlternateStackSize;
    }
  }
  if (alternateStack != nullptr) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = AlternateStackSize;
    sigaltstack(&stack, nullptr);
  }

  struct sigaction action {};
  action.sa_sigaction = &faultHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < FaultSignalCount; ++i) sigaction(FaultSignals[i], &action, &previousFault[i]);

  struct sigaction answer {};
  answer.sa_sigaction = &answerHandler;
  answer.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&answer.sa_mask);
  sigaction(answerSignal(), &answer, &previousAnswer);
  installed.store(true);
}

void restoreFaultHandlers() {
  std::lock_guard<std::mutex> lock(installMutex);
  if (!installed.exchange(false)) return;
  putBackFaultHandlers();
  sigaction(answerSignal(), &previousAnswer, nullptr);
}

bool beginCrash() {
  long self = gettidRaw();
  long expected = 0;
  if (!crashingThread.compare_exchange_strong(expected, self)) return false;
  // The install lock is not taken: the crash may have hit an installation. The kept handlers are only
  // written under it, before `installed` is set.
  if (installed.exchange(false)) putBackFaultHandlers();
  struct sigaction alarmAction {};
  alarmAction.sa_handler = SIG_DFL;
  sigemptyset(&alarmAction.sa_mask);
  sigaction(SIGALRM, &alarmAction, nullptr);
  alarm(watchdogSeconds.load());
  return true;
}

bool crashClaimedByCallingThread() { return crashingThread.load() == gettidRaw(); }

void waitForProcessEnd() {
  for (;;) pause();
}

void setWatchdogSeconds(unsigned seconds) { watchdogSeconds.store(seconds == 0 ? 1 : seconds); }

long currentThreadId() { return gettidRaw(); }

std::size_t captureAllThreads(const ThreadStack*& result, std::size_t& total, UnlistedThread unlisted,
                              void* user) {
  result = stacks;
  total = 0;
  long self = gettidRaw();
  std::size_t listed = 0;

  if (faultStackRecorded.load() && faultStack.threadId == self) {
    stacks[0] = faultStack;
  } else {
    recordOwnStack(stacks[0], 0);
  }
  listed = 1;

  int directory = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return 0;
  total = 1;
  // The answer handler may have been put back already (the crash was claimed); it is needed once more.
  struct sigaction answer {
  }, before{};
  answer.sa_sigaction = &answerHandler;
  answer.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&answer.sa_mask);
  sigaction(answerSignal(), &answer, &before);

  // Every thread is asked at once, so that the wait below is one deadline for all of them: threads that
  // block the signal cost that deadline once, not each its own.
  alignas(8) char buffer[4096];
  pid_t process = getpid();
  for (;;) {
    long bytes = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
    if (bytes <= 0) break;
    for (long offset = 0; offset < bytes;) {
      auto* entry = reinterpret_cast<struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      long tid = std::strtol(entry->d_name, nullptr, 10);
      if (tid == self) continue;
      ++total;
      if (listed >= MaxThreads) {
        if (unlisted != nullptr) unlisted(user, tid);
        continue;
      }
      const std::size_t slot = listed++;
      stacks[slot].threadId = tid;
      stacks[slot].answered = false;
      stacks[slot].count = 0;
      slotThread[slot].store(tid);
      slotState[slot].store(SlotAsked);
      askedSlots.store(listed);
      if (syscall(SYS_tgkill, process, tid, answerSignal()) != 0) slotState[slot].store(SlotFree);
    }
  }
  close(directory);

  auto pending = [&](int state) {
    for (std::size_t i = 1; i < listed; ++i) {
      if (slotState[i].load() == state) return true;
    }
    return false;
  };
  for (long waited = 0; waited < AnswerDeadlineMs && (pending(SlotAsked) || pending(SlotAnswering)); ++waited)
    sleepMs(1);
  // Threads that have not begun their answer get their failure line; one caught half-way may finish.
  for (std::size_t i = 1; i < listed; ++i) {
    int expected = SlotAsked;
    slotState[i].compare_exchange_strong(expected, SlotFree);
  }
  for (long waited = 0; waited < AnswerFinishMs && pending(SlotAnswering); ++waited) sleepMs(1);
  for (std::size_t i = 1; i < listed; ++i) {
    if (slotState[i].load() != SlotAnswered) {
      stacks[i].answered = false;
      stacks[i].count = 0;
    }
  }
  askedSlots.store(0);
  sigaction(answerSignal(), &before, nullptr);
  return listed;
}

// ---- Symbols ----

namespace {

struct Session {
  Dwfl_Callbacks callbacks{};
  char* debuginfoPath = nullptr;
  Dwfl* dwfl = nullptr;
};

struct ModuleWalk {
  Dwfl* dwfl;
  SymbolResolver::ModuleNotice notice;
  void* user;
  int registered = 0;
};

std::string executablePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = '\0';
  return path;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int registerModule(dl_phdr_info* info, size_t, void* data) {
  auto* walk = static_cast<ModuleWalk*>(data);
  std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (path.empty()) path = executablePath();
  // The vDSO and other images without a file cannot be read.
  if (path.empty() || access(path.c_str(), R_OK) != 0) return 0;
  std::uint64_t low = UINT64_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    low = std::min<std::uint64_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<std::uint64_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  Dwfl_Module* module =
      dwfl_report_elf(walk->dwfl, baseName(path).c_str(), path.c_str(), -1, info->dlpi_addr, false);
  int result = module != nullptr ? 0 : dwfl_errno();
  if (module != nullptr) ++walk->registered;
  if (walk->notice != nullptr) {
    walk->notice(walk->user, path, baseName(path), low == UINT64_MAX ? 0 : low, high > low ? high - low : 0,
                 result);
  }
  return 0;
}

std::string demangle(const char* name) {
  if (name == nullptr) return std::string();
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) return name;
  std::string text(plain);
  std::free(plain);
  return text;
}

}  // namespace

SymbolResolver::SymbolResolver() = default;

SymbolResolver::~SymbolResolver() {
  auto* session = static_cast<Session*>(session_);
  if (session == nullptr) return;
  if (session->dwfl != nullptr) dwfl_end(session->dwfl);
  delete session;
}

bool SymbolResolver::prepare(ModuleNotice moduleLoaded, void* user) {
  if (session_ != nullptr) return true;
  auto* session = new Session;
  session->callbacks.find_elf = dwfl_build_id_find_elf;
  session->callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
  session->callbacks.debuginfo_path = &session->debuginfoPath;
  session->dwfl = dwfl_begin(&session->callbacks);
  if (session->dwfl == nullptr) {
    delete session;
    return false;
  }
  dwfl_report_begin(session->dwfl);
  ModuleWalk walk{session->dwfl, moduleLoaded, user};
  dl_iterate_phdr(&registerModule, &walk);
  dwfl_report_end(session->dwfl, nullptr, nullptr);
  if (walk.registered == 0) {
    dwfl_end(session->dwfl);
    delete session;
    return false;
  }
  session_ = session;
  return true;
}

void SymbolResolver::resolve(std::uint64_t address, bool isReturnAddress, ResolvedFrame& frame) const {
  auto* session = static_cast<Session*>(session_);
  if (session == nullptr) return;
  // A return address points after the call; the call itself tells the caller's line.
  Dwarf_Addr lookup = isReturnAddress && address > 0 ? address - 1 : address;
  Dwfl_Module* module = dwfl_addrmodule(session->dwfl, lookup);
  if (module == nullptr) return;
  Dwarf_Addr start = 0;
  const char* mainFile = nullptr;
  const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, &mainFile, nullptr);
  frame.moduleName = name != nullptr ? name : "";
  frame.moduleBase = start;
  frame.imagePath = mainFile != nullptr ? mainFile : "";
  frame.functionName = demangle(dwfl_module_addrname(module, lookup));
  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    int lineNumber = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    if (file != nullptr) {
      frame.fileName = file;
      frame.line = lineNumber;
    }
  }
}

}  // namespace ORVELKASTOSolver::CrashPlatform
