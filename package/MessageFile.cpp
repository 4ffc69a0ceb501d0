// The file is replaced through a temporary file in the same folder, so a reader (or a crash mid-write)
// never sees a truncated document, a failed write leaves the previous file as it was, and a link planted
// under either name is never written through.
#include "package/MessageFile.h"

#include <cstdio>
#include <iostream>
#include <system_error>
#include <utility>

#include <json/writer.h>

#include "diagnostics/Log.h"
#include "diagnostics/SafeFile.h"

namespace ORVELKASTOSolver {
namespace {

const char* const kName = "Quarvine ORVELKASTOSolver message file";
const char* const kNameJson = "\"Quarvine ORVELKASTOSolver message file\"";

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

// The document as the shared writer prints it: sorted top-level keys, the messages in order. The
// messages are kept serialised, so a rewrite costs the bytes of the file, not a walk of every message.
bool writeDocument(const std::string& serializedMessages, const std::filesystem::path& path) {
  try {
    SafeFile::writeReplacing(
        path, {R"({"messages":[)", serializedMessages, R"(],"name":)", kNameJson, R"(,"version":1})"});
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

}  // namespace

MessageFile::BatchScope::BatchScope(MessageFile& file) : file_(file) {
  const std::lock_guard<std::mutex> lock(file_.mutex_);
  ++file_.batchDepth_;
}

MessageFile::BatchScope::~BatchScope() {
  try {
    const std::lock_guard<std::mutex> lock(file_.mutex_);
    if (--file_.batchDepth_ == 0) file_.flushLocked();
  } catch (const std::exception& e) {
    log(1) << "Message file batch end failed: " << e.what() << "\n";
  }
}

MessageFile::MessageFile(std::filesystem::path path) : path_(std::move(path)) {
  document_["name"] = kName;
  document_["version"] = 1;
  document_["messages"] = Json::Value(Json::arrayValue);
}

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
    if (!serializedMessages_.empty()) serializedMessages_ += ',';
    serializedMessages_ += serialized;
    document_["messages"].append(std::move(message));
    dirty_ = true;
    if (batchDepth_ == 0) {
      writeLocked();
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
  flushLocked();
}

void MessageFile::flushLocked() {
  if (batchDepth_ != 0) return;
  writeLocked();
  if (!muted_) std::cout << echoBuffer_.str() << std::flush;
  echoBuffer_.str(std::string());
}

void MessageFile::writeLocked() {
  if (!dirty_) return;
  if (writeDocument(serializedMessages_, path_)) {
    dirty_ = false;
    writeFailed_ = false;
    return;
  }
  // Dirty stays set, so the next message or flush writes the whole document again; the previous file
  // on disk is untouched. One line per run of failures keeps a solve's log readable.
  if (!writeFailed_) log(1) << "Couldn't write the message file " << path_.string() << "\n";
  writeFailed_ = true;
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
