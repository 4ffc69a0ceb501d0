// What the crash reporter and the stack walker need of the operating system: fault handlers on an
// alternate stack, the recorded call stacks of all threads, a large stack to write the report on, a
// watchdog, and symbol lookup. Everything here is process-wide; the capture side only records addresses
// into preallocated storage, so that it can run inside a fault handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ORVELKASTOSolver::CrashPlatform {

inline constexpr std::size_t MaxThreads = 256;
inline constexpr std::size_t MaxFrames = 128;

// The recorded return addresses of one thread, innermost first. `answered` is false for a thread that
// could not be asked or did not answer in time (then `count` is 0).
struct ThreadStack {
  long threadId = 0;
  bool answered = false;
  std::size_t count = 0;
  void* frames[MaxFrames] = {};
};

// Called on the crashing thread, on a stack of at least 1 MiB, once the crash has been claimed; the
// process ends when it returns (the signal is delivered again to the handler in place before).
using FaultReporter = void (*)();

// Installs the fault handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on an alternate stack and the
// thread-answer handler, keeping the handlers they replace (each installation overwrites the kept ones).
// `report` runs for the first fault of the process. Any thread; not while another installs.
void installFaultHandlers(FaultReporter report);
// Puts back the handlers kept by the last installation; nothing when none is installed.
void restoreFaultHandlers();

// Claims the crash for the calling thread: puts back the previous fault handlers (a second fault during
// reporting goes to them) and arms the watchdog. Returns false when the crash was claimed before, by
// this thread or another. Async-signal-safe.
bool beginCrash();
// Whether the calling thread claimed the crash. Async-signal-safe.
bool crashClaimedByCallingThread();

// Blocks the calling thread until the process ends (the claiming thread ends it, or the watchdog does).
[[noreturn]] void waitForProcessEnd();

// Seconds after a claimed crash at which the watchdog ends the process (SIGALRM at its default action).
void setWatchdogSeconds(unsigned seconds);

// Receives, during the capture, each thread that got no stack slot.
using UnlistedThread = void (*)(void* user, long threadId);

// Records the call stacks of all threads of the process (the calling thread first), asking every other
// thread at once for its own and waiting for their answers up to one deadline of a few seconds; a
// thread that has not answered by then is marked unanswered. Returns the number of entries in `stacks`
// (at most MaxThreads); the calling thread is entry 0. Threads beyond the slots are counted in `total`
// and handed to `unlisted` (when not null). `total` is 0 when the threads cannot be listed. Uses no
// heap itself.
std::size_t captureAllThreads(const ThreadStack*& stacks, std::size_t& total,
                              UnlistedThread unlisted = nullptr, void* user = nullptr);

// The kernel id of the calling thread.
long currentThreadId();

// One resolved frame; empty texts where the information is not available.
struct ResolvedFrame {
  std::string functionName;  // demangled when possible
  std::string fileName;
  int line = 0;
  std::string moduleName;  // file name of the module
  std::uint64_t moduleBase = 0;
  std::string imagePath;  // full path of the module file
};

// Symbol lookup over the loaded modules of this process. Not for signal context.
class SymbolResolver {
 public:
  SymbolResolver();
  ~SymbolResolver();
  SymbolResolver(const SymbolResolver&) = delete;
  SymbolResolver& operator=(const SymbolResolver&) = delete;

  // Registers every loaded module (listed by the dynamic loader). Calls `moduleLoaded` for each; false
  // when the symbol library could not start or no module was registered.
  using ModuleNotice = void (*)(void* user, const std::string& imagePath, const std::string& moduleName,
                                std::uint64_t base, std::uint64_t size, int resultCode);
  bool prepare(ModuleNotice moduleLoaded, void* user);
  bool ready() const { return session_ != nullptr; }

  // Fills what is known of `address`; `isReturnAddress` looks the call instruction up instead.
  void resolve(std::uint64_t address, bool isReturnAddress, ResolvedFrame& frame) const;

 private:
  void* session_ = nullptr;
};

}  // namespace ORVELKASTOSolver::CrashPlatform
