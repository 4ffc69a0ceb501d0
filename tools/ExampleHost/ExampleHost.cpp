// Example host: runs one solve through the public header and the shared library only, as a customer's
// program would. It fills the setup from its command line, prints the solve's progress and messages,
// and, when asked, a job manager's calls. Exits 0 when the solve succeeded, 1 otherwise (also for a bad
// command line).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "api/ORVELKASTOSolver.h"

namespace {

namespace fs = std::filesystem;
using namespace ORVELKASTOSolver;

const char* const kUsage =
    "usage: orv_example_host [options] PACKAGE-OR-FOLDER\n"
    "  PACKAGE-OR-FOLDER    a package file to unpack and solve, or a folder that holds a study project\n"
    "  --study ID           the study to solve (default: the only one)\n"
    "  --solve-folder DIR   where the log and the results go (default: the package's folder); a\n"
    "                       solve folder is always opened as the study project\n"
    "  --root DIR           folder of the solver and finalizer programs (default: this program's folder)\n"
    "  --7za PATH           the 7-Zip program for nested .7z models\n"
    "  --var NAME=VALUE     a solver variable (repeatable)\n"
    "  --cancel-after S     cancel the solve S seconds after its start\n"
    "  --zip                pack the results into volume.zip and geometry.zip\n"
    "  --finalize           run the finalizer program at the end\n"
    "  --echo               echo every message-file entry to standard output\n"
    "  --cloud              run as on a cloud compute worker\n"
    "  --job-manager        register a job manager that prints its calls\n"
    "  --version            print the library's version and exit\n";

// Wide text holds one code point per character here; the library's texts are valid Unicode.
std::string utf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

// The library calls the host's objects from its own threads: one lock keeps the printed lines whole.
std::mutex printLock;

void print(const std::string& line) {
  const std::lock_guard<std::mutex> lock(printLock);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

class PrintingEvents : public TRUVOEvents {
 public:
  void processTick() override {}
  bool checkCancel() override { return false; }
  void setTextTop(const wchar_t* text) override { print("[stage] " + utf8(text)); }
  void setRange(int, int) override {}
  void setPercent(int) override {}
  void passThruXmlError(const wchar_t* text) override { print("[error] " + utf8(text)); }
  void passThruWarning(const wchar_t* text) override { print("[warning] " + utf8(text)); }
  void warning(int code) override { print("[warning] code " + std::to_string(code)); }
  void log(int code, const wchar_t* text) override {
    print("[solver] " + utf8(text) + (code != 0 ? " (" + std::to_string(code) + ")" : ""));
  }
  void meshingStats(bool isBaseMesh, unsigned nodes, unsigned elements) override {
    print(std::string("[mesh] ") + (isBaseMesh ? "base mesh" : "refined mesh") + ": " +
          std::to_string(nodes) + " nodes, " + std::to_string(elements) + " elements");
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
    print("[error] unachievable mass target, minimum " + std::to_string(minimum * 100) + "%");
  }
  void unachievableMassTargetEx(double minimum, double requested) override {
    print("[error] unachievable mass target, minimum " + std::to_string(minimum * 100) + "%, requested " +
          std::to_string(requested * 100) + "%");
  }
  long handshake(bool matches, long value, const wchar_t* text) override {
    print(std::string("[handshake] ") + utf8(text) + (matches ? "" : " (unknown solver build)"));
    return value;
  }
};

// One line whenever the overall percentage, the phase or the refinement cycle changes.
class PrintingProgress : public TRUVOProgressReport {
 public:
  void progress(unsigned overallPercent, unsigned phase, unsigned refinementCycle) override {
    const std::lock_guard<std::mutex> lock(lock_);
    if (overallPercent == last_[0] && phase == last_[1] && refinementCycle == last_[2]) return;
    last_[0] = overallPercent;
    last_[1] = phase;
    last_[2] = refinementCycle;
    print("[progress] " + std::to_string(overallPercent) + "% (phase " + std::to_string(phase) + ", cycle " +
          std::to_string(refinementCycle) + ")");
  }

 private:
  std::mutex lock_;
  unsigned last_[3] = {~0u, ~0u, ~0u};
};

class PrintingJob : public SimulationComputeManager::Job {
 public:
  explicit PrintingJob(std::int64_t startMs) : startMs_(startMs) {}
  const char* environmentName() override { return "example"; }
  std::int64_t startTimeMs() override { return startMs_; }

 private:
  std::int64_t startMs_;
};

class PrintingJobManager : public SimulationComputeManager {
 public:
  PrintingJobManager()
      : startMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}
  void jobStarted() override { print("[job manager] jobStarted"); }
  void setCancelCallback(void (*)()) override { print("[job manager] setCancelCallback"); }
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
  Job* currentJob() override { return new PrintingJob(startMs_); }
  void logAnalyticsEvent(const std::string& name, const std::string& json) override {
    print("[job manager] logAnalyticsEvent " + name + " " + json);
  }

 private:
  std::int64_t startMs_;
};

fs::path ownFolder(const char* argv0) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  return fs::absolute(fs::path(argv0), error).parent_path();
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "orv_example_host: %s\n%s", message.c_str(), kUsage);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ExecutionSetup setup;
  std::string input;
  std::string solveFolder;
  std::string root = ownFolder(argv[0]).string();
  bool jobManager = false;

  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (option == "--version") {
      std::printf("ORVELKASTOSolver %s\n", versionStringWithBuildNumber());
      return 0;
    } else if (option == "--zip") {
      setup.zipOutput(true);
    } else if (option == "--finalize") {
      setup.finalize(true);
    } else if (option == "--echo") {
      setup.useStdoutEcho(true);
    } else if (option == "--cloud") {
      setup.cloud(true);
    } else if (option == "--job-manager") {
      jobManager = true;
    } else if (option == "--study" || option == "--solve-folder" || option == "--root" || option == "--7za" ||
               option == "--var" || option == "--cancel-after") {
      const char* text = value();
      if (text == nullptr) return usageError(option + " needs a value");
      if (option == "--study") {
        setup.studyUuid(text);
      } else if (option == "--solve-folder") {
        solveFolder = text;
      } else if (option == "--root") {
        root = text;
      } else if (option == "--7za") {
        setup.sevenZipPathOverride(text);
      } else if (option == "--var") {
        if (std::strchr(text, '=') == nullptr) return usageError("--var needs NAME=VALUE");
        setup.addTRUVOEnvironmentVariable(text);
      } else {
        char* end = nullptr;
        const unsigned long seconds = std::strtoul(text, &end, 10);
        if (end == text || *end != '\0' || seconds == 0 || seconds > 0xFFFFFFFFul) {
          return usageError("--cancel-after needs a number of seconds");
        }
        setup.automaticCancellationS(static_cast<unsigned>(seconds));
      }
    } else if (!option.empty() && option.front() == '-') {
      return usageError("unknown option " + option);
    } else if (input.empty()) {
      input = option;
    } else {
      return usageError("more than one package or folder given");
    }
  }
  if (input.empty() && solveFolder.empty()) return usageError("no package or folder given");

  std::error_code error;
  if (!input.empty() && fs::is_directory(input, error)) {
    if (!solveFolder.empty()) {
      return usageError("a study folder is solved in place; --solve-folder is not needed");
    }
    solveFolder = input;
  } else if (!input.empty()) {
    setup.orvelkastoFile(input.c_str());
  }
  if (!solveFolder.empty()) setup.solveFolder(solveFolder.c_str());
  setup.executableRootFolder(root.c_str());
  setup.argcArgv(argc, argv);

  PrintingEvents events;
  PrintingProgress progress;
  PrintingJobManager manager;
  setup.truvoEvents(&events).truvoProgressReport(&progress);
  if (jobManager) {
    setup.useSCM(true);
    simulationComputeManagerImplementation(&manager);
  }

  const ExecutionResult result = execute(setup);
  simulationComputeManagerImplementation(nullptr);

  fs::path logFolder = !solveFolder.empty() ? fs::path(solveFolder) : fs::path(input).parent_path();
  if (logFolder.empty()) logFolder = ".";
  print(std::string("Solve ") + (result.success ? "succeeded" : "failed") + " (" +
        std::to_string(result.asserts) + " assertions, " + std::to_string(result.bugAlerts) +
        " bug alerts); log: " + (fs::absolute(logFolder, error) / "ORVELKASTOSolver.out").string());
  return result.success ? 0 : 1;
}
