// The first write (and any after a failed one) replaces the file through a temporary in the same folder,
// so a reader never sees a truncated document and a link planted under either name is never written
// through. The file is one line whose "messages" array comes first (the writer sorts keys) and whose end
// never changes, so each later write goes into that same file in place: over the old end, a comma, the
// new messages and the end again, which gives exactly the bytes a whole rewrite would, at a cost that
// does not grow with the messages already there. It is written in place only while it is still the file
// this object wrote, at the size it left it; anything else there gets a whole rewrite.
//
// A write that keeps failing (a full disk) is tried again only each time the messages held have doubled,
// or when the owner flushes: retrying with every message would make each one cost a rewrite of all
// before it, and the cost of a solve's messages would grow with their square. The messages stay in
// memory meanwhile.
#include "package/MessageFile.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <system_error>
#include <utility>

#include <json/writer.h>

#include "diagnostics/Log.h"
#include "diagnostics/SafeFile.h"

namespace ORVELKASTOSolver {
namespace {

const char* const kName = "Quarvine ORVELKASTOSolver message file";

const char* typeText(int type) {
  switch (type) {
    case MessageFile::kWarning:
      return "warning";
    case MessageFile::kError:
      return "error";
    default:
      return "info";
  }
}

// One-line output; the builder is immutable once made, and each message takes its own writer from it,
// so files guarded by different mutexes never share writer state.
const Json::StreamWriterBuilder& writerBuilder() {
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return b;
  }();
  return builder;
}

Json::Value emptyDocument() {
  Json::Value document(Json::objectValue);
  document["name"] = kName;
  document["version"] = 1;
  document["messages"] = Json::Value(Json::arrayValue);
  return document;
}

// The document as the shared writer prints it is its head, the messages joined by commas, and its tail:
// the writer sorts keys, so "messages" comes first and the rest never changes. Both come from printing
// the empty document.
struct Frame {
  std::string head;
  std::string tail;
};

const Frame& frame() {
  static const Frame parts = [] {
    const std::string text = Json::writeString(writerBuilder(), emptyDocument());
    const std::size_t open = text.find("[]");
    return Frame{text.substr(0, open + 1), text.substr(open + 1)};
  }();
  return parts;
}

}  // namespace

MessageFile::BatchScope::BatchScope(MessageFile& file) : file_(file) {
  const std::lock_guard<std::mutex> lock(file_.mutex_);
  ++file_.batchDepth_;
}

MessageFile::BatchScope::~BatchScope() {
  try {
    const std::lock_guard<std::mutex> lock(file_.mutex_);
    if (--file_.batchDepth_ == 0) file_.flushLocked(false);
  } catch (const std::exception& e) {
    log(1) << "Message file batch end failed: " << e.what() << "\n";
  }
}

MessageFile::MessageFile(std::filesystem::path path) : path_(std::move(path)), document_(emptyDocument()) {}

MessageFile::~MessageFile() {
  try {
    flush();
  } catch (const std::exception& e) {
    log(1) << "Message file final flush failed: " << e.what() << "\n";
  }
}

StringStreamBuilder MessageFile::messageStream(int type, int code, const Json::Value& raw, int echo) {
  return messageStream(std::string(typeText(type)), code, raw, echo);
}

StringStreamBuilder MessageFile::messageStream(const std::string& type, int code, const Json::Value& raw,
                                               int echo) {
  return StringStreamBuilder(
      [this, type, code, raw, echo](const std::string& text) { appendMessage(type, code, raw, echo, text); });
}

StringStreamBuilder MessageFile::echoStream() {
  return StringStreamBuilder([this](const std::string& text) { echoText(text); });
}

void MessageFile::appendMessage(const std::string& type, int code, const Json::Value& raw, int echo,
                                const std::string& text) {
  // Runs in a builder's destructor: nothing may leave it.
  try {
    Json::Value message(Json::objectValue);
    message["type"] = type;
    message["code"] = code;
    message["text"] = text;
    if (!raw.empty()) message["raw"] = raw;
    const bool echoIt = echo == kEchoAlways ||
                        (echo == kEchoByType && (type == "error" || type == "warning" || type == "info"));

    const std::string serialized = Json::writeString(writerBuilder(), message);

    const std::lock_guard<std::mutex> lock(mutex_);
    unwritten_ += ',';
    unwritten_ += serialized;
    document_["messages"].append(std::move(message));
    dirty_ = true;
    if (batchDepth_ == 0) {
      writeLocked(false);
      if (echoIt && !muted_) std::cout << text << std::endl;
    } else if (echoIt && !muted_) {
      echoBuffer_ << text << '\n';
    }
  } catch (const std::exception& e) {
    log(1) << "Message could not be recorded in the message file: " << e.what() << "\n";
  }
}

void MessageFile::echoText(const std::string& text) {
  try {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (muted_) return;
    if (batchDepth_ == 0) {
      std::cout << text;
    } else {
      echoBuffer_ << text;
    }
  } catch (const std::exception& e) {
    log(1) << "Message echo failed: " << e.what() << "\n";
  }
}

void MessageFile::muteEcho() {
  const std::lock_guard<std::mutex> lock(mutex_);
  muted_ = true;
}

Json::Value MessageFile::document() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return document_;
}

void MessageFile::flush() {
  const std::lock_guard<std::mutex> lock(mutex_);
  flushLocked(true);
}

void MessageFile::flushLocked(bool retryNow) {
  if (batchDepth_ != 0) return;
  writeLocked(retryNow);
  if (!muted_) std::cout << echoBuffer_.str() << std::flush;
  echoBuffer_.str(std::string());
}

void MessageFile::writeLocked(bool retryNow) {
  if (!dirty_) return;
  const Json::ArrayIndex held = document_["messages"].size();
  if (writeFailed_ && !retryNow && held < retryAt_) return;
  try {
    if (!appendInPlace()) writeWhole();
    dirty_ = false;
    writeFailed_ = false;
  } catch (const std::filesystem::filesystem_error&) {
    // Dirty stays set, so a later write puts the whole document there. One line per run of failures
    // keeps a solve's log readable.
    // A single failure is retried with the next message; from the second on, once the messages held
    // have doubled.
    if (!writeFailed_) {
      log(1) << "Couldn't write the message file " << path_.string() << "\n";
      retryAt_ = held + 1;
    } else {
      retryAt_ = held > std::numeric_limits<Json::ArrayIndex>::max() / 2 ? held : 2 * held;
    }
    writeFailed_ = true;
  }
}

// False when the file cannot take the pending messages in place (nothing written yet, a failed write
// since, or something else now under the name); throws when the write itself fails.
bool MessageFile::appendInPlace() {
  // A file written holds at least one message, so the next one follows a comma.
  if (!written_) return false;
  if (!written_->isStillAt(path_, writtenSize_)) {
    written_.reset();
    return false;
  }
  const std::string& tail = frame().tail;
  std::string bytes;
  bytes.reserve(unwritten_.size() + tail.size());
  bytes.append(unwritten_).append(tail);
  const std::uint64_t offset = writtenSize_ - tail.size();
  try {
    written_->writeAt(offset, bytes.data(), bytes.size());
  } catch (const std::filesystem::filesystem_error&) {
    // Put the old end back, so that the file still holds a whole document of the earlier messages.
    try {
      written_->resize(writtenSize_);
      written_->writeAt(offset, tail.data(), tail.size());
    } catch (const std::filesystem::filesystem_error&) {
      // The next write replaces the file whole.
    }
    written_.reset();
    throw;
  }
  writtenSize_ += unwritten_.size();
  unwritten_.clear();
  return true;
}

// A failure throws and leaves the previous file as it was.
void MessageFile::writeWhole() {
  written_.reset();
  std::string messages;
  for (const Json::Value& message : document_["messages"]) {
    if (!messages.empty()) messages += ',';
    messages += Json::writeString(writerBuilder(), message);
  }
  const Frame& parts = frame();
  SafeFile file = SafeFile::writeReplacingKeptOpen(path_, {parts.head, messages, parts.tail});
  writtenSize_ = parts.head.size() + messages.size() + parts.tail.size();
  unwritten_.clear();
  written_ = std::move(file);
}

void MessageFile::classifyFailure(const std::function<bool(const Json::Value& entry)>& extract) const {
  const Json::Value copy = document();
  const Json::Value& messages = copy["messages"];
  if (!messages.isArray()) return;
  for (Json::ArrayIndex i = messages.size(); i > 0; --i) {
    if (extract(messages[i - 1])) return;
  }
}

}  // namespace ORVELKASTOSolver
