// The log object of the process and the `log` entry. Open and close run on the solve's thread while no
// other thread writes, so the instance pointer needs no lock.
#include "diagnostics/Log.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

#include "diagnostics/JMRdbuf.h"
#include "diagnostics/SafeFile.h"

namespace ORVELKASTOSolver {

namespace {

void reportUnwritable(const std::filesystem::path& path, const std::error_code& error) {
  std::cerr << "ORVELKASTOSolver: cannot write the log file " << path.string() << ": " << error.message()
            << std::endl;
}

// The log file's buffer: what is written collects until a sync (the tee syncs at each line end), then
// goes to the file. A failed write (a full disk) is told on standard error once, since the log itself
// cannot say it; later writes are still tried.
class LogFileBuffer : public std::streambuf {
 public:
  LogFileBuffer(SafeFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}

  // Writes what is pending and closes the file; false when either failed.
  bool close() {
    const bool written = flushPending();
    try {
      file_.close();
    } catch (const std::filesystem::filesystem_error& e) {
      failed(e.code());
      return false;
    }
    return written;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    pending_ += traits_type::to_char_type(ch);
    if (pending_.size() >= kPendingBound && !flushPending()) return traits_type::eof();
    return ch;
  }
  std::streamsize xsputn(const char_type* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.size() >= kPendingBound && !flushPending()) return 0;
    return n;
  }
  int sync() override { return flushPending() ? 0 : -1; }

 private:
  static constexpr std::size_t kPendingBound = 64 * 1024;

  bool flushPending() {
    if (pending_.empty()) return true;
    const std::string text = std::move(pending_);
    pending_.clear();
    try {
      file_.write(text.data(), text.size());
      return true;
    } catch (const std::filesystem::filesystem_error& e) {
      failed(e.code());
      return false;
    }
  }
  void failed(const std::error_code& error) {
    if (reported_) return;
    reported_ = true;
    reportUnwritable(path_, error);
  }

  SafeFile file_;
  std::filesystem::path path_;
  std::string pending_;
  bool reported_ = false;
};

// The file is opened through `SafeFile`, so a link planted under the log's name is replaced, never
// written through; the stream writes to that descriptor.
struct LogFile {
  std::filesystem::path path;
  std::unique_ptr<LogFileBuffer> file;
  LogStream stream;
  std::streambuf* fileBuffer = nullptr;
  std::unique_ptr<JMRdbuf> tee;
};

// Discards what is written while no log is open: without a buffer every insertion fails quietly.
// Never destroyed, so that code running during process exit can still write.
LogStream& discardStream() {
  static LogStream* discard = new LogStream();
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
    file.file = std::make_unique<LogFileBuffer>(SafeFile::replace(file.path), file.path);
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
  if (file.file && !file.file->close()) file.stream.setstate(std::ios::failbit);
  holder.file.reset();
}

std::filesystem::path logFilePath() {
  if (!holder.file) return {};
  std::error_code error;
  if (!std::filesystem::exists(holder.file->path, error) || error) return {};
  return holder.file->path;
}

LogStream& log(int flags) {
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
