// The solve's file of user-facing messages ("ORVELKASTOSolver-messages.json"): every message is kept in
// one JSON document that is brought up to date on disk after each message outside a batch, and may be
// echoed as a line on standard output. Batch scopes defer both the writing and the echo until the
// outermost ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include <json/value.h>

#include "diagnostics/SafeFile.h"
#include "diagnostics/StringStreamBuilder.h"

namespace ORVELKASTOSolver {

class MessageFile {
 public:
  // Message types by number; any other number is "info".
  static constexpr int kInfo = 0;
  static constexpr int kWarning = 1;
  static constexpr int kError = 2;
  // Echo modes: by type (error, warning, info echo), never, always.
  static constexpr int kEchoByType = 0;
  static constexpr int kEchoNever = 1;
  static constexpr int kEchoAlways = 2;

  // Opens a batch on construction and closes it on destruction; only the end of the outermost scope
  // writes the file and the deferred echo. Any thread.
  class BatchScope {
   public:
    explicit BatchScope(MessageFile& file);
    ~BatchScope();
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

   private:
    MessageFile& file_;
  };

  // Starts with an empty document; nothing is written until the first message.
  explicit MessageFile(std::filesystem::path path);
  // Writes what is not yet on disk and the deferred echo; never throws.
  ~MessageFile();
  MessageFile(const MessageFile&) = delete;
  MessageFile& operator=(const MessageFile&) = delete;

  // A builder whose text is recorded as one message when it is destroyed. `raw` is stored unless it is
  // null or an empty array or object. Recording never throws; a failed file write is logged and keeps
  // the previous file; it is tried again with the next message, and after further failures only each
  // time the messages held have doubled (or at `flush`). Any thread; the builder collects its text
  // without the lock.
  StringStreamBuilder messageStream(int type, int code, const Json::Value& raw, int echo = kEchoByType);
  StringStreamBuilder messageStream(const std::string& type, int code, const Json::Value& raw,
                                    int echo = kEchoByType);
  // A builder whose text is only echoed, exactly as built (no line break added).
  StringStreamBuilder echoStream();

  // From now on nothing is echoed, not even text waiting in the echo buffer. Any thread.
  void muteEcho();
  // A copy of the whole document. Any thread.
  Json::Value document() const;
  // Outside a batch: writes pending messages and the deferred echo, also when an earlier write failed
  // and its retry is still deferred. Inside a batch: nothing.
  void flush();

  // Calls `extract` on the messages of a copy of the document, newest first, until one call returns
  // true. `extract` runs without the lock. Any thread.
  void classifyFailure(const std::function<bool(const Json::Value& entry)>& extract) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  void appendMessage(const std::string& type, int code, const Json::Value& raw, int echo,
                     const std::string& text);
  void echoText(const std::string& text);
  // Each needs the mutex held. Without `retryNow`, a write that failed is retried only when the count
  // of messages held has reached `retryAt_`.
  void writeLocked(bool retryNow);
  void flushLocked(bool retryNow);
  bool appendInPlace();
  void writeWhole();

  mutable std::mutex mutex_;
  bool muted_ = false;
  std::filesystem::path path_;
  Json::Value document_;
  // The messages recorded since the last write that succeeded, as written, each after a comma.
  std::string unwritten_;
  bool dirty_ = false;
  bool writeFailed_ = false;      // the last write failed (and was logged)
  Json::ArrayIndex retryAt_ = 0;  // after a failed write: the message count that tries again
  // The file as this object last wrote it, still open, while every write since has succeeded, and its
  // size.
  std::optional<SafeFile> written_;
  std::uint64_t writtenSize_ = 0;
  std::ostringstream echoBuffer_;
  int batchDepth_ = 0;
};

}  // namespace ORVELKASTOSolver
