// The commit record's text form.
#include "datamodel/persistence/CommitRecord.h"

#include <charconv>

#include "datamodel/persistence/TemporaryFiles.h"
#include "diagnostics/Uuid.h"

namespace TrevalonDataModel {

namespace {

constexpr std::string_view kHeader = "trevalon-commit 1\n";
constexpr std::string_view kFilePrefix = ".trevalon-commit-";
// Longer paths than the system takes mean a damaged record.
constexpr size_t kMaxPathLength = 4096;

// Reads a decimal count followed by terminator from text at offset; false when there is none.
bool readCount(std::string_view text, size_t& offset, char terminator, size_t& value) {
  const char* begin = text.data() + offset;
  const char* end = text.data() + text.size();
  if (begin == end || *begin < '0' || *begin > '9') return false;
  auto [ptr, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || ptr == end || *ptr != terminator) return false;
  // A leading zero is not the form this writer uses.
  if (*begin == '0' && ptr - begin > 1) return false;
  offset = static_cast<size_t>(ptr - text.data()) + 1;
  return true;
}

bool readPath(std::string_view text, size_t& offset, std::string& path) {
  size_t length = 0;
  if (!readCount(text, offset, ' ', length) || length == 0 || length > kMaxPathLength) return false;
  if (text.size() - offset < length + 1 || text[offset + length] != '\n') return false;
  path.assign(text.substr(offset, length));
  offset += length + 1;
  return CommitRecord::isInsidePath(path);
}

}  // namespace

void CommitRecord::addRename(std::string path, std::string temporaryId) {
  steps_.push_back(Step{std::move(path), std::move(temporaryId)});
}

void CommitRecord::addRemoval(std::string path) { steps_.push_back(Step{std::move(path), std::string()}); }

std::string CommitRecord::text() const {
  size_t size = kHeader.size() + 32;
  for (const Step& step : steps_) size += step.path.size() + step.temporaryId.size() + 16;
  std::string text;
  text.reserve(size);
  text += kHeader;
  for (const Step& step : steps_) {
    if (step.temporaryId.empty()) {
      text += "D ";
    } else {
      text += "R ";
      text += step.temporaryId;
      text += ' ';
    }
    text += std::to_string(step.path.size());
    text += ' ';
    text += step.path;
    text += '\n';
  }
  text += "end ";
  text += std::to_string(steps_.size());
  text += '\n';
  return text;
}

CommitRecord CommitRecord::parse(std::string_view text, bool& complete) {
  complete = false;
  CommitRecord record;
  if (text.substr(0, kHeader.size()) != kHeader) return record;
  size_t offset = kHeader.size();
  while (offset < text.size()) {
    const std::string_view rest = text.substr(offset);
    if (rest.substr(0, 2) == "D ") {
      offset += 2;
      std::string path;
      if (!readPath(text, offset, path)) return record;
      record.addRemoval(std::move(path));
    } else if (rest.substr(0, 2) == "R ") {
      if (rest.size() < 2 + kRandomIdLength + 1 || rest[2 + kRandomIdLength] != ' ') return record;
      std::string id(rest.substr(2, kRandomIdLength));
      if (!isRandomIdText(id)) return record;
      offset += 2 + kRandomIdLength + 1;
      std::string path;
      if (!readPath(text, offset, path)) return record;
      record.addRename(std::move(path), std::move(id));
    } else if (rest.substr(0, 4) == "end ") {
      offset += 4;
      size_t count = 0;
      if (!readCount(text, offset, '\n', count)) return record;
      complete = count == record.steps_.size() && offset == text.size();
      return record;
    } else {
      return record;
    }
  }
  return record;
}

std::string CommitRecord::newFileName() {
  return std::string(kFilePrefix) + ORVELKASTOSolver::generateUuid();
}

bool CommitRecord::isFileName(std::string_view fileName) {
  return fileName.size() == kFilePrefix.size() + kRandomIdLength &&
         fileName.substr(0, kFilePrefix.size()) == kFilePrefix &&
         isRandomIdText(fileName.substr(kFilePrefix.size()));
}

bool CommitRecord::isInsidePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace TrevalonDataModel
