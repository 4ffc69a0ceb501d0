// Example host: runs one solve through the public header and the shared library only, as a customer's
// program would. It fills the setup from its command line, prints the solve's progress and messages,
// and, when asked, a job manager's calls. Ctrl-C cancels the solve. Exits 0 when the solve succeeded (or
// was cancelled), 1 otherwise (also for a bad command line).
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/ORVELKASTOSolver.h"

namespace {

namespace fs = std::filesystem;
using namespace ORVELKASTOSolver;

// Turns the command line into an ExecutionSetup, calls execute once and prints what the library
// reports while it runs. Callback objects for events, progress and the optional job manager all
// end in print, whose lock keeps lines whole across threads. Ctrl-C takes one of two routes: the
// signal handler interrupts the library itself, or, with a job manager, sets a flag that the
// manager's thread polls. For that reason main registers the manager and starts its thread before
// it installs the handler, and stops the thread after execute returns.
const char* const kUsage =
    "usage: orv_example_host [options] PACKAGE-OR-FOLDER\n"
    "Solves one study with the ORVELKASTOSolver library and prints its progress and messages. Options\n"
    "take \"--name value\" or \"--name=value\".\n"
    "  PACKAGE-OR-FOLDER     a package: the library unpacks it into a working folder under the temporary\n"
    "                        folder and writes the log and the outputs beside the package; or a folder\n"
    "                        that holds a study project, which the library solves in place\n"
    "  --study ID            the study to solve (default: the only one; several fail the solve)\n"
    "  --solve-folder DIR    the same as giving the folder DIR: the library opens a solve folder as the\n"
    "                        study project and writes the log and the outputs there. Not with a package,\n"
    "                        which the library would then not unpack\n"
    "  --root DIR            folder of the solver and finalizer programs TRUVOCommandLine.exe and\n"
    "                        VoviruRazoraz.exe (default: this program's folder)\n"
    "  --7za PATH            the 7-Zip program the library runs for nested .7z models (default: 7za\n"
    "                        beside this program)\n"
    "  --var NAME=VALUE      a solver variable, which the solver gets as TRUVO_NAME (repeatable);\n"
    "                        KeepSolutionFolder=1 keeps the library's working folders\n"
    "  --cancel-after S      the library cancels the solve S seconds after its start; a cancelled solve\n"
    "                        counts as a success\n"
    "  --zip                 the library packs the results into volume.zip and geometry.zip\n"
    "  --finalize            the library runs the finalizer program at the end\n"
    "  --echo                the library echoes every message-file entry to standard output\n"
    "  --cloud               the solver runs as on a cloud compute worker\n"
    "  --job-manager         register a job manager that prints the library's calls to it; Ctrl-C then\n"
    "                        cancels through the cancel callback the library gave it\n"
    "  --version             print the library's version and exit\n"
    "  -h, --help            print this and exit\n"
    "Ctrl-C cancels the solve; a second Ctrl-C ends this program at once.\n";

// Set by the SIGINT handler; the job manager's thread polls it.
volatile std::sig_atomic_t cancelRequested = 0;
// Whether a cancel goes through the job manager rather than straight to the library.
std::atomic<bool> managerCancels{false};

// Only async-signal-safe calls: write, and interruptExecution, which the library makes one atomic store.
void onInterrupt(int) {
  // Set on both routes, though only the job manager's thread reads it.
  cancelRequested = 1;
  static const char kLine[] = "orv_example_host: cancelling the solve (Ctrl-C again ends this program)\n";
  // The size less one leaves out the terminating null. The result is taken into a variable because
  // there is nothing useful to do in a handler when the write fails.
  const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  // With a job manager the handler stops here, and the watching thread makes the cancel call
  // within its next polling step.
  if (!managerCancels.load()) interruptExecution();
}

// SA_RESETHAND gives up the handler as soon as it is entered, and SA_RESTART lets restartable
// system calls carry on after the signal instead of failing with EINTR.
void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  // No further signals are blocked while the handler runs; sa_mask has to be initialized this way
  // before sigaction reads it.
  sigemptyset(&action.sa_mask);
  // The second Ctrl-C gets the default action again.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

// Wide text holds one code point per character here; the library's texts are valid Unicode.
std::string utf8(const wchar_t* text) {
  std::string out;
  // A null text prints as an empty one, so the callbacks need no check of their own.
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) {
    // Unsigned, so that a negative wchar_t becomes a huge value and ends in the last branch
    // instead of passing as ASCII.
    const auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes with 4, 6 and 6 bits: U+20AC gives E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      // Four bytes with 3, 6, 6 and 6 bits: U+1F600 gives F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Beyond the last code point, 0x10FFFF: the three bytes are U+FFFD, the replacement
      // character.
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

// The library calls the host's objects from its own threads: one lock keeps the printed lines whole.
std::mutex printLock;

void print(const std::string& line) {
  const std::lock_guard<std::mutex> lock(printLock);
  // The text goes through "%s", so a percent sign in a message is printed and not taken for a
  // format.
  std::fprintf(stdout, "%s\n", line.c_str());
  // Flushed line by line, so a reader behind a pipe sees the progress as it happens.
  std::fflush(stdout);
}

// Prints the solver's events under a tag in brackets. Plain percentages and ranges are ignored
// here, because PrintingProgress reports the overall figure.
class PrintingEvents : public TRUVOEvents {
 public:
  void processTick() override {}
  // Never asks for a cancel: Ctrl-C reaches the library through interruptExecution or the cancel
  // callback instead.
  bool checkCancel() override { return false; }
  void setTextTop(const wchar_t* text) override { print("[stage] " + utf8(text)); }
  void setRange(int, int) override {}
  void setPercent(int) override {}
  void passThruXmlError(const wchar_t* text) override { print("[error] " + utf8(text)); }
  void passThruWarning(const wchar_t* text) override { print("[warning] " + utf8(text)); }
  void warning(int code) override { print("[warning] code " + std::to_string(code)); }
  void log(int code, const wchar_t* text) override {
    // Code 0 is left out: text "done" prints as "[solver] done" with code 0 and as "[solver] done
    // (208)" with code 208.
    print("[solver] " + utf8(text) + (code != 0 ? " (" + std::to_string(code) + ")" : ""));
  }
  // Not a base mesh: the solver mesh, of the initial solve or of a refinement step.
  void meshingStats(bool isBaseMesh, unsigned nodes, unsigned elements) override {
    print(std::string("[mesh] ") + (isBaseMesh ? "base mesh" : "solver mesh") + ": " + std::to_string(nodes) +
          " nodes, " + std::to_string(elements) + " elements");
  }
  void passThruInfo(const wchar_t* text) override { print("[info] " + utf8(text)); }
  void runtimeEstimation(double courantLimit, double solveTimeSeconds) override {
    print("[estimate] solve time " + std::to_string(solveTimeSeconds) + " s, stability limit " +
          std::to_string(courantLimit));
  }
  void intermediateResultsReady(int value) override {
    print("[results] intermediate " + std::to_string(value));
  }
  void unachievableMassTarget(double minimum) override {
    // The masses come as fractions: 0.25 prints as 25.000000%, since std::to_string writes six
    // decimals.
    print("[error] unachievable mass target, minimum " + std::to_string(minimum * 100) + "%");
  }
  void unachievableMassTargetEx(double minimum, double requested) override {
    print("[error] unachievable mass target, minimum " + std::to_string(minimum * 100) + "%, requested " +
          std::to_string(requested * 100) + "%");
  }
  long handshake(bool matches, long value, const wchar_t* text) override {
    // An unknown build is only marked in the printed line; the value goes back unchanged in either
    // case.
    print(std::string("[handshake] ") + utf8(text) + (matches ? "" : " (unknown solver build)"));
    return value;
  }
};

// One line whenever the overall percentage, the phase or the refinement cycle changes.
class PrintingProgress : public TRUVOProgressReport {
 public:
  void progress(unsigned overallPercent, unsigned phase, unsigned refinementCycle) override {
    // Held over the comparison, the update and the print, so two threads cannot print the same
    // state twice or in the wrong order. print takes its own lock inside this one and never calls
    // back, so the two locks are always taken in the same order.
    const std::lock_guard<std::mutex> lock(lock_);
    // Repeated reports are dropped only when all three numbers are unchanged; 40% in cycle 2
    // prints even after 40% in cycle 1.
    if (overallPercent == last_[0] && phase == last_[1] && refinementCycle == last_[2]) return;
    last_[0] = overallPercent;
    last_[1] = phase;
    last_[2] = refinementCycle;
    print("[progress] " + std::to_string(overallPercent) + "% (phase " + std::to_string(phase) + ", cycle " +
          std::to_string(refinementCycle) + ")");
  }

 private:
  std::mutex lock_;
  // The largest unsigned value in each place, so that a first report of 0, 0, 0 still counts as a
  // change.
  unsigned last_[3] = {~0u, ~0u, ~0u};
};

// Carries the manager's start time, so every job object handed out reports the same one.
class PrintingJob : public SimulationComputeManager::Job {
 public:
  explicit PrintingJob(std::int64_t startMs) : startMs_(startMs) {}
  const char* environmentName() override { return "example"; }
  std::int64_t startTimeMs() override { return startMs_; }

 private:
  std::int64_t startMs_;
};

// A cloud host's job manager would cancel from its own thread: this one does on Ctrl-C, through the cancel
// callback the library handed it.
class PrintingJobManager : public SimulationComputeManager {
 public:
  // Takes the start time once, in milliseconds since the system clock's epoch, when the manager is
  // made and not when the solve starts.
  PrintingJobManager()
      : startMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}
  // Destroying a std::thread that is still joinable ends the program, so the thread is joined here
  // on any way out that has not done so.
  ~PrintingJobManager() override { stopWatching(); }

  // Starts the manager's thread, which turns a Ctrl-C into a call of the cancel callback.
  void startWatching() {
    // Leaves its loop in two ways: after passing on one cancel, or once stopWatching sets stop_.
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (cancelRequested != 0) {
          // Loaded once into a local, so the pointer that is tested is also the one that is
          // called.
          if (void (*cancel)() = cancel_.load()) {
            print("[job manager] cancelling through the cancel callback");
            cancel();
          } else {
            // The library hands the callback over only in the process's first run with a manager.
            interruptExecution();
          }
          return;
        }
        // Bounds the wait: a Ctrl-C or a stop is noticed after about 50 ms at the latest.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  void stopWatching() {
    // Has to come before the join, which would otherwise wait for a Ctrl-C that may never come.
    stop_.store(true);
    // Not joinable when the thread was never started or is already joined, so main and the
    // destructor may both call this.
    if (thread_.joinable()) thread_.join();
  }

  void jobStarted() override { print("[job manager] jobStarted"); }
  void setCancelCallback(void (*cancel)()) override {
    // Atomic because the library stores it on its own thread while the watching thread may be
    // reading it.
    cancel_.store(cancel);
    print("[job manager] setCancelCallback");
  }
  void resultsAvailable(bool available) override {
    print(std::string("[job manager] resultsAvailable ") + (available ? "true" : "false"));
  }
  void setProgress(unsigned short percent) override {
    print("[job manager] setProgress " + std::to_string(percent));
  }
  void jobSucceeded() override { print("[job manager] jobSucceeded"); }
  void jobShutdown() override { print("[job manager] jobShutdown"); }
  void setError(int code, const char* text) override {
    print("[job manager] setError " + std::to_string(code) + " " + text);
  }
  // The log itself is in the solve folder; here it would repeat every line.
  void logMessage(const char*, const char*) override {}
  // A new object on each call, to which the manager keeps no pointer; its lifetime is in the
  // caller's hands.
  Job* currentJob() override { return new PrintingJob(startMs_); }
  void logAnalyticsEvent(const std::string& name, const std::string& json) override {
    print("[job manager] logAnalyticsEvent " + name + " " + json);
  }

 private:
  std::int64_t startMs_;
  // Null until the library hands a callback over, which the watching thread takes as the sign to
  // call interruptExecution.
  std::atomic<void (*)()> cancel_{nullptr};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

fs::path ownFolder(const char* argv0) {
  std::error_code error;
  // The link names the running binary whatever the current folder is. The error_code overload
  // reports failure without throwing, and argv0, resolved against the current folder, then takes
  // its place.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return fs::absolute(fs::path(argv0), error).parent_path();
}

// Returns the exit code 1, so main can report and leave in one statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "orv_example_host: %s\n%s", message.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // getopt_long moves the options before the other arguments in argv: the log gets a copy of the
  // command line as it was typed.
  std::vector<std::string> typed(argv, argv + argc);
  // Points into the strings of typed, which must not change or go away before the solve is over.
  std::vector<char*> typedArgv;
  for (std::string& argument : typed) typedArgv.push_back(argument.data());
  // Closes the list with a null pointer as a real argv does; argc, passed along with it, does not
  // count this entry.
  typedArgv.push_back(nullptr);

  ExecutionSetup setup;
  std::string input;
  std::string solveFolder;
  std::string root = ownFolder(argv[0]).string();
  bool jobManager = false;

  enum Option {
    // Starts above every character code, so a long option cannot be mistaken for 'h', ':' or '?'.
    kVersion = 256,
    kZip,
    kFinalize,
    kEcho,
    kCloud,
    kJobManager,
    kStudy,
    kSolveFolder,
    kRoot,
    kSevenZip,
    kVar,
    kCancelAfter
  };
  const struct option options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"zip", no_argument, nullptr, kZip},
      {"finalize", no_argument, nullptr, kFinalize},
      {"echo", no_argument, nullptr, kEcho},
      {"cloud", no_argument, nullptr, kCloud},
      {"job-manager", no_argument, nullptr, kJobManager},
      {"study", required_argument, nullptr, kStudy},
      {"solve-folder", required_argument, nullptr, kSolveFolder},
      {"root", required_argument, nullptr, kRoot},
      {"7za", required_argument, nullptr, kSevenZip},
      {"var", required_argument, nullptr, kVar},
      {"cancel-after", required_argument, nullptr, kCancelAfter},
      {nullptr, 0, nullptr, 0},
  };
  // Our own messages, with the usage, instead of getopt's.
  opterr = 0;
  // The leading colon in ":h" makes getopt_long return ':' for a missing value, which sets that
  // case apart from an unknown option.
  for (int option; (option = ::getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case kVersion:
        std::printf("ORVELKASTOSolver %s\n", versionStringWithBuildNumber());
        return 0;
      case kZip:
        setup.zipOutput(true);
        break;
      case kFinalize:
        setup.finalize(true);
        break;
      case kEcho:
        setup.useStdoutEcho(true);
        break;
      case kCloud:
        setup.cloud(true);
        break;
      case kJobManager:
        jobManager = true;
        break;
      case kStudy:
        setup.studyUuid(optarg);
        break;
      case kSolveFolder:
        solveFolder = optarg;
        break;
      case kRoot:
        root = optarg;
        break;
      case kSevenZip:
        setup.sevenZipPathOverride(optarg);
        break;
      case kVar:
        // Only the equals sign is required, so "NAME=" passes as a variable with an empty value.
        if (std::strchr(optarg, '=') == nullptr) return usageError("--var needs NAME=VALUE");
        setup.addTRUVOEnvironmentVariable(optarg);
        break;
      case kCancelAfter: {
        char* end = nullptr;
        const unsigned long seconds = std::strtoul(optarg, &end, 10);
        // Accepts a whole number from 1 to 4294967295. "5s" fails because parsing stops at the
        // "s", an empty value because nothing was parsed, and 0 is refused as well. The upper
        // bound keeps the cast to unsigned below from cutting off bits.
        if (end == optarg || *end != '\0' || seconds == 0 || seconds > 0xFFFFFFFFul) {
          return usageError("--cancel-after needs a number of seconds");
        }
        setup.automaticCancellationS(static_cast<unsigned>(seconds));
        break;
      }
      case ':':
        // optind already points past the faulty word, hence the step back by one.
        return usageError(std::string(argv[optind - 1]) + " needs a value");
      default:
        return usageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // getopt_long has moved the options to the front, so what remains from optind on is the package
  // or folder.
  for (int i = optind; i < argc; ++i) {
    if (!input.empty()) return usageError("more than one package or folder given");
    input = argv[i];
  }
  if (input.empty() && solveFolder.empty()) return usageError("no package or folder given");

  std::error_code error;
  // A path that does not exist is not a directory either, so it goes on as a package and is left
  // to the library to judge.
  if (!input.empty() && fs::is_directory(input, error)) {
    if (!solveFolder.empty()) {
      return usageError("a study folder is solved in place; --solve-folder is not needed");
    }
    // From here on a folder argument and --solve-folder are the same thing, which also settles
    // where the log is looked for below.
    solveFolder = input;
  } else if (!input.empty()) {
    if (!solveFolder.empty()) {
      return usageError("--solve-folder does not go with a package: the library would open " + solveFolder +
                        " as the study project and not unpack " + input +
                        "; give the package alone, whose folder receives the outputs");
    }
    setup.orvelkastoFile(input.c_str());
  }
  if (!solveFolder.empty()) setup.solveFolder(solveFolder.c_str());
  setup.executableRootFolder(root.c_str());
  setup.argcArgv(argc, typedArgv.data());

  PrintingEvents events;
  PrintingProgress progress;
  PrintingJobManager manager;
  // The setup receives addresses of objects in main, which outlive the call of execute.
  setup.truvoEvents(&events).truvoProgressReport(&progress);
  if (jobManager) {
    setup.useSCM(true);
    simulationComputeManagerImplementation(&manager);
    // Set before the handler is installed, so no Ctrl-C can take the direct route while a manager
    // is in charge.
    managerCancels.store(true);
    manager.startWatching();
  }
  // Until this point Ctrl-C ends the program in the usual way, as no solve is running yet.
  installInterruptHandler();

  const ExecutionResult result = execute(setup);
  // Joins the thread before the manager is unregistered, so no late cancel call can follow.
  // Without --job-manager the thread was never started and this does nothing.
  manager.stopWatching();
  simulationComputeManagerImplementation(nullptr);

  // The log lies in the study folder, or beside the package. A bare name such as "beam.zip" has an
  // empty parent path, which the next line turns into the current folder.
  fs::path logFolder = !solveFolder.empty() ? fs::path(solveFolder) : fs::path(input).parent_path();
  if (logFolder.empty()) logFolder = ".";
  print(std::string("Solve ") + (result.success ? "succeeded" : "failed") + " (" +
        std::to_string(result.asserts) + " assertions, " + std::to_string(result.bugAlerts) +
        " bug alerts); log: " + (fs::absolute(logFolder, error) / "ORVELKASTOSolver.out").string());
  return result.success ? 0 : 1;
}
