// The commit record's text form.
#include "datamodel/persistence/CommitRecord.h"

#include <charconv>

#include "datamodel/persistence/TemporaryFiles.h"
#include "diagnostics/Uuid.h"

namespace TrevalonDataModel {

namespace {

// Turns a list of renames and removals into text and back, so that an interrupted commit can be
// finished from it. text() writes the header, the steps and their count; parse() checks the
// header, then takes one line at a time from parseLine until something other than a step turns up.
// A line cut short is told apart from a wrong one, so a caller that reads in pieces knows when
// more text may help. Paths are checked when read, not when added.
constexpr std::string_view kHeader = "trevalon-commit 1\n";
constexpr std::string_view kFilePrefix = ".trevalon-commit-";
// Longer paths than the system takes mean a damaged record.
constexpr size_t kMaxPathLength = 4096;

// Reads a decimal count followed by terminator from text at offset.
CommitRecord::Line readCount(std::string_view text, size_t& offset, char terminator, size_t& value) {
  using Line = CommitRecord::Line;
  const char* begin = text.data() + offset;
  const char* end = text.data() + text.size();
  if (begin == end) return Line::Incomplete;
  if (*begin < '0' || *begin > '9') return Line::Bad;
  auto [ptr, error] = std::from_chars(begin, end, value);
  // A number too large for size_t ends here as an error instead of wrapping.
  if (error != std::errc()) return Line::Bad;
  // Digits that reach the end of the text may go on in a longer one: "12" could be the start of
  // "120 ", so no value counts until its terminator is seen.
  if (ptr == end) return Line::Incomplete;
  // A leading zero is not the form this writer uses.
  if (*ptr != terminator || (*begin == '0' && ptr - begin > 1)) return Line::Bad;
  offset = static_cast<size_t>(ptr - text.data()) + 1;
  return Line::Step;
}

CommitRecord::Line readPath(std::string_view text, size_t& offset, std::string& path) {
  using Line = CommitRecord::Line;
  size_t length = 0;
  const Line count = readCount(text, offset, ' ', length);
  if (count != Line::Step) return count;
  if (length == 0 || length > kMaxPathLength) return Line::Bad;
  // readCount leaves offset at most at text.size(), so the subtraction cannot wrap, and the length
  // cap keeps the sum from overflowing. The extra byte is the newline.
  if (text.size() - offset < length + 1) return Line::Incomplete;
  if (text[offset + length] != '\n') return Line::Bad;
  path.assign(text.substr(offset, length));
  offset += length + 1;
  return CommitRecord::isInsidePath(path) ? Line::Step : Line::Bad;
}

// Whether text, shorter than prefix, may still grow into it.
bool startsPrefix(std::string_view text, std::string_view prefix) {
  return text.size() < prefix.size() && prefix.substr(0, text.size()) == text;
}

}  // namespace

// temporaryId must not be empty: a step without one is written, and later read, as a removal.
void CommitRecord::addRename(std::string path, std::string temporaryId) {
  steps_.push_back(Step{std::move(path), std::move(temporaryId)});
}

void CommitRecord::addRemoval(std::string path) { steps_.push_back(Step{std::move(path), std::string()}); }

std::string CommitRecord::text() const {
  // The added 32 and 16 leave room for letters, counts and separators; a low estimate would only
  // cost a reallocation.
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
    // The count is in bytes, as in "D 7 a/b.bin", so spaces in a path need no escaping.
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

CommitRecord::Line CommitRecord::parseLine(std::string_view text, size_t& used, Step& step, size_t& count) {
  size_t offset = 0;
  if (text.substr(0, 2) == "D " || text.substr(0, 2) == "R ") {
    offset = 2;
    std::string id;
    if (text[0] == 'R') {
      // The id and the space after it must both be there before either is looked at, which keeps
      // the index below within text.
      if (text.size() < 2 + kRandomIdLength + 1) return Line::Incomplete;
      id.assign(text.substr(2, kRandomIdLength));
      if (!isRandomIdText(id) || text[2 + kRandomIdLength] != ' ') return Line::Bad;
      offset += kRandomIdLength + 1;
    }
    std::string path;
    const Line read = readPath(text, offset, path);
    if (read != Line::Step) return read;
    // step and used are set only once the whole line has been read, so a caller can retry an
    // incomplete line from the same offset.
    step = Step{std::move(path), std::move(id)};
    used = offset;
    return Line::Step;
  }
  if (text.substr(0, 4) == "end ") {
    offset = 4;
    const Line read = readCount(text, offset, '\n', count);
    if (read != Line::Step) return read;
    used = offset;
    return Line::End;
  }
  // An empty text is Incomplete too, since each kind of line can grow from it.
  return startsPrefix(text, "D ") || startsPrefix(text, "R ") || startsPrefix(text, "end ") ? Line::Incomplete
                                                                                            : Line::Bad;
}

std::string_view CommitRecord::header() { return kHeader; }

size_t CommitRecord::longestLine() {
  return 2 + kRandomIdLength + 1 + std::to_string(kMaxPathLength).size() + 1 + kMaxPathLength + 1;
}

CommitRecord CommitRecord::parse(std::string_view text, bool& complete) {
  complete = false;
  CommitRecord record;
  if (text.substr(0, kHeader.size()) != kHeader) return record;
  size_t offset = kHeader.size();
  for (;;) {
    size_t used = 0;
    Step step;
    size_t count = 0;
    const Line line = parseLine(text.substr(offset), used, step, count);
    if (line == Line::Step) {
      record.steps_.push_back(std::move(step));
      offset += used;
      continue;
    }
    // The end line must agree with the steps read and be the last thing in the text: three steps
    // before "end 2", or one byte after the end line, leave the record incomplete.
    complete = line == Line::End && count == record.steps_.size() && offset + used == text.size();
    return record;
  }
}

std::string CommitRecord::newFileName() {
  // The generated id has to pass isRandomIdText at kRandomIdLength characters, or isFileName would
  // not recognise the record again.
  return std::string(kFilePrefix) + ORVELKASTOSolver::generateUuid();
}

std::string_view CommitRecord::fileNamePrefix() { return kFilePrefix; }

bool CommitRecord::isFileName(std::string_view fileName) {
  return fileName.size() == kFilePrefix.size() + kRandomIdLength &&
         fileName.substr(0, kFilePrefix.size()) == kFilePrefix &&
         isRandomIdText(fileName.substr(kFilePrefix.size()));
}

bool CommitRecord::isInsidePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // The explicit length 2 keeps the NUL in the set; built from the literal alone, the view would
  // stop before it.
  if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
  size_t start = 0;
  // The <= gives a trailing slash its empty last part: for "a/", start becomes 2, equal to the
  // size, and the empty part is refused.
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
