// JSON reading for the loaders.
#include "datamodel/persistence/JsonFiles.h"

#include <json/reader.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <sstream>
#include <thread>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/UsableCpus.h"
#include "datamodel/persistence/FileHelpers.h"

namespace TrevalonDataModel {

namespace {

std::pair<int32_t, Json::Value> parseRange(const char* begin, const char* end) {
  // Making a reader (and the builder's settings before it) costs as much as parsing a small file;
  // a reader starts every parse afresh, so each thread keeps one.
  static const Json::CharReaderBuilder builder;
  thread_local const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (reader->parse(begin, end, &root, &errors)) return {MessageCode::Ok, std::move(root)};
  } catch (const std::exception&) {
    // jsoncpp throws when a document nests deeper than its stack limit.
    return {MessageCode::JsonSyntax, Json::Value()};
  }
  return {classifyJsonError(errors), std::move(root)};
}

}  // namespace

std::pair<int32_t, Json::Value> readJsonFile(const std::string& path) {
  uint64_t length = 0;
  const int fd = openRegularFileForReading(path, &length);
  if (fd < 0) return {MessageCode::ReadingFile, Json::Value()};
  // The text and the document built from it must fit; a file claiming more is refused unread.
  if (!fitsInMemory(length) || length >= std::string().max_size()) {
    ::close(fd);
    return {MessageCode::ReadingFile, Json::Value()};
  }
  // Files of ordinary size are read into one text per thread, so that reading thousands of them
  // does not allocate and free a buffer for each; a large file gets a text of its own.
  constexpr uint64_t kSharedTextLimit = uint64_t{1} << 20;
  thread_local std::string sharedText;
  std::string ownText;
  std::string& text = length < kSharedTextLimit ? sharedText : ownText;
  try {
    // Read straight into the text, sized for the whole file and one byte more, so that the read
    // that finds the end needs no room of its own; a file that grew meanwhile is read on to its end.
    text.resize(static_cast<size_t>(length) + 1);
    size_t used = 0;
    for (;;) {
      if (used == text.size()) text.resize(text.size() + 65536);
      ssize_t got = ::read(fd, text.data() + used, text.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return {MessageCode::ReadingFile, Json::Value()};
      }
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    text.resize(used);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return {MessageCode::ReadingFile, Json::Value()};
  }
  ::close(fd);
  auto parsed = parseRange(text.data(), text.data() + text.size());
  // A file that grew past the limit while it was read leaves no large text behind.
  if (sharedText.capacity() > kSharedTextLimit) std::string().swap(sharedText);
  return parsed;
}

void readJsonFiles(size_t count, const std::function<const std::string&(size_t)>& pathOf,
                   const std::function<void(size_t, int32_t, Json::Value&, size_t)>& use) {
  std::atomic<size_t> next{0};
  auto work = [&](size_t thread) {
    for (size_t i = next++; i < count; i = next++) {
      auto [code, document] = readJsonFile(pathOf(i));
      use(i, code, document, thread);
    }
  };
  runOnThreads(jsonReadingThreads(count), work);
}

size_t jsonReadingThreads(size_t files) {
  // A folder of small object files costs its parse and the system calls of each file; threads pay
  // off only for many files, and each keeps its reader and its text. A process held to fewer CPUs
  // (taskset, a container's CPU set) gains nothing from more threads than it may run at once.
  constexpr size_t kFilesPerThread = 256;
  constexpr size_t kMostThreads = 8;
  return threadsFor(files, kFilesPerThread, kMostThreads);
}

std::pair<int32_t, TrevalonJson> readJsonFileAsTrevalonJson(const std::string& path) {
  auto [code, value] = readJsonFile(path);
  return {code, code == MessageCode::Ok ? TrevalonJson(value) : TrevalonJson()};
}

std::pair<int32_t, Json::Value> parseJsonText(const std::string& text) {
  return parseRange(text.data(), text.data() + text.size());
}

std::pair<bool, TrevalonJson> parseJsonTextAsTrevalonJson(const std::string& text) {
  auto [code, value] = parseJsonText(text);
  if (code != MessageCode::Ok) return {false, TrevalonJson()};
  return {true, TrevalonJson(value)};
}

int32_t classifyJsonError(const std::string& errorText) {
  for (const std::string& line : split(errorText, '\n')) {
    if (endsWith(line, "is not a number.")) return MessageCode::JsonValueOutOfRange;
  }
  return MessageCode::JsonSyntax;
}

std::string jsonValueText(const Json::Value& value) {
  if (value.isNull()) return "null";
  if (value.isArray() || value.isObject()) return std::string();
  return value.asString();
}

bool hasSingleTypedEntry(const Json::Value& root) {
  if (!root.isObject()) return false;
  const Json::Value& data = root["data"];
  if (!data.isArray() || data.size() != 1) return false;
  const Json::Value& entry = data[0u];
  return entry.isObject() && entry["type"].isString() && entry["id"].isString();
}

std::string memberText(const Json::Value& value, const char* name) {
  if (!value.isObject()) return std::string();
  const Json::Value& member = value[name];
  if (member.isNull() || member.isArray() || member.isObject()) return std::string();
  return member.asString();
}

}  // namespace TrevalonDataModel
