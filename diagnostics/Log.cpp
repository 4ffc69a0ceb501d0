// The log object of the process and the `log` entry. Open and close run on the solve's thread while no
// other thread writes, so the instance pointer needs no lock.
#include "diagnostics/Log.h"

#include <ext/stdio_filebuf.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <system_error>

#include "diagnostics/JMRdbuf.h"
#include "diagnostics/SafeFile.h"

namespace ORVELKASTOSolver {

namespace {

// The file is opened through `SafeFile`, so a link planted under the log's name is replaced, never
// written through; the stream writes to that descriptor.
struct LogFile {
  std::filesystem::path path;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> file;
  std::ostream stream{nullptr};
  std::streambuf* fileBuffer = nullptr;
  std::unique_ptr<JMRdbuf> tee;
};

// Discards what is written while no log is open: without a buffer every insertion fails quietly.
// Never destroyed, so that code running during process exit can still write.
std::ostream& discardStream() {
  static std::ostream* discard = new std::ostream(nullptr);
  return *discard;
}

struct LogHolder {
  std::unique_ptr<LogFile> file;
  ~LogHolder() { closeLogFile(); }
};

LogHolder holder;

}  // namespace

void openLogFile(const std::filesystem::path& folder, bool experimental) {
  if (holder.file) return;
  holder.file = std::make_unique<LogFile>();
  LogFile& file = *holder.file;
  file.path = folder / (experimental ? "ORVELKASTOSolver-experimental.out" : "ORVELKASTOSolver.out");
  try {
    SafeFile opened = SafeFile::replace(file.path);
    file.file = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(opened.fd(), std::ios::out);
    opened.release();
  } catch (const std::filesystem::filesystem_error& e) {
    // Without a log nothing else of the run can tell why it left no trace.
    std::cerr << "ORVELKASTOSolver: cannot open the log file " << file.path.string() << ": "
              << e.code().message() << std::endl;
    file.stream.setstate(std::ios::badbit);
    return;
  }
  file.fileBuffer = file.file.get();
  file.tee = std::make_unique<JMRdbuf>(file.fileBuffer);
  file.stream.rdbuf(file.tee.get());
}

void closeLogFile() {
  if (!holder.file) return;
  LogFile& file = *holder.file;
  if (file.tee) {
    file.tee->sendLine();
    file.stream.rdbuf(file.fileBuffer);
    file.tee.reset();
  }
  if (file.file && file.file->close() == nullptr) file.stream.setstate(std::ios::failbit);
  holder.file.reset();
}

std::filesystem::path logFilePath() {
  if (!holder.file) return {};
  std::error_code error;
  if (!std::filesystem::exists(holder.file->path, error) || error) return {};
  return holder.file->path;
}

std::ostream& log(int flags) {
  if (!holder.file) return discardStream();
  LogFile& file = *holder.file;
  // One failed insertion (a null text, a full disk) must not silence the log for the rest of the run.
  if (file.tee && !file.stream.good()) file.stream.clear();
  if (flags & 1) {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::string prefix = "[" + formatUtcTimestamp(ticks) + "]";
    if (!(flags & 2)) prefix += " ";
    // The prefix stays out of the line handed on.
    if (file.tee) {
      file.tee->writeUncaptured(prefix);
    } else {
      file.stream << prefix;
    }
  }
  if (file.tee) {
    file.tee->setCapturing(true);
    if (flags & 4) {
      file.tee->setSeverity(1);
    } else if (flags & 8) {
      file.tee->setSeverity(4);
    } else if (flags & 16) {
      file.tee->setSeverity(7);
    }
  }
  return file.stream;
}

std::string formatUtcTimestamp(std::int64_t ticks) {
  const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
  std::tm utc{};
  if (gmtime_r(&seconds, &utc) == nullptr) return {};
  // Years beyond 9999 make the text longer than the usual 20 characters.
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%FT%TZ", &utc);
  return std::string(buffer, length);
}

}  // namespace ORVELKASTOSolver
