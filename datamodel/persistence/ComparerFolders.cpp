// Folder comparison: two folders walked side by side, each pair of files compared by kind, and the
// texts that describe a result.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The error_code overload keeps a failed inspection from throwing; such a path counts as no link,
// so walkPaths goes on with it.
bool isSymbolicLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::path(toNativePathText(path)), error);
}

// The validation code of a file and, when it is 0, its document.
std::pair<int32_t, Json::Value> readChecked(const std::string& path) {
  // A missing file gets its own code before any read, so that it is reported as FileMissing and
  // not as a read or syntax failure.
  if (!fileExists(path, std::string())) return {MessageCode::PathNotFound, Json::Value()};
  auto [code, value] = readJsonFile(path);
  if (code == MessageCode::Ok) return {code, std::move(value)};
  // codeToFlag has a case for ReadingJson but none for ReadingFile, so the reader's code is
  // translated here. Passed on as it is, it could come out as Same, and addEntry would then drop
  // the problem. Every other reader failure counts as text that is no JSON.
  if (code == MessageCode::ReadingFile) return {MessageCode::ReadingJson, Json::Value()};
  return {MessageCode::JsonSyntax, Json::Value()};
}

}  // namespace

bool Comparer::compareFolders(const std::string& leftFolder, const std::string& rightFolder) {
  // The walk only adds to these members, so without the reset a second call on the same object
  // would still report the first one's problems. The maps behind leftKeysById and rightKeysById
  // belong to the caller and are not cleared here.
  flags = Same;
  entries.clear();
  differences.left.clear();
  differences.right.clear();
  if (!fileExists(leftFolder, std::string()) || !fileExists(rightFolder, std::string())) {
    // The flag is set directly, without addEntry, so a report then has a general part but no
    // specific one.
    flags = PathNotFound;
    return false;
  }
  if (!isDirectory(leftFolder) || !isDirectory(rightFolder)) {
    flags = NotAFolder;
    return false;
  }
  // The return value is dropped on purpose: it is also false for a pair that is not compared, such
  // as two .txt files, which is no difference. The verdict is drawn from what the walk recorded.
  comparePaths(leftFolder, rightFolder);
  return flags == Same && entries.empty() && differences.left.empty() && differences.right.empty();
}

bool Comparer::comparePaths(const std::string& leftPath, const std::string& rightPath) {
  return walkPaths(leftPath, rightPath, false) == PairResult::Equal;
}

// Central step of the recursion: walkFolders calls back here for each name it pairs. The
// same-location test comes first, so comparing a path with itself is reported as a problem and not
// as equality.
Comparer::PairResult Comparer::walkPaths(const std::string& leftPath, const std::string& rightPath,
                                         bool fromListing) {
  if (isSameFile(leftPath, rightPath)) {
    addEntry(leftPath, SameLocation);
    return PairResult::Differs;
  }
  const bool leftExists = fileExists(leftPath, std::string());
  const bool rightExists = fileExists(rightPath, std::string());
  if (leftExists && rightExists) {
    // A link inside a folder could lead out of it, or back up into it without end.
    if (fromListing && (isSymbolicLink(leftPath) || isSymbolicLink(rightPath))) {
      // Only paths found in a listing are refused; the two roots that a caller passes may be links
      // themselves. The entry carries the bare file name, unlike the entries for missing paths,
      // which carry the path.
      addEntry(std::string(fileNameOf(leftPath)), AccessDenied);
      return PairResult::Differs;
    }
    return isDirectory(leftPath) ? walkFolders(leftPath, rightPath) : walkFiles(leftPath, rightPath);
  }
  // An ignored name excuses a missing side only while the other side exists. When both are
  // missing, both are recorded, ignored or not, unless stopAtFirstDifference ends the call after
  // the left one.
  if (!leftExists && !(rightExists && contains(ignoredNames, splitPath(leftPath).name))) {
    addEntry(leftPath, FileMissing);
    if (stopAtFirstDifference) return PairResult::Differs;
  }
  if (!rightExists && !(leftExists && contains(ignoredNames, splitPath(rightPath).name))) {
    addEntry(rightPath, FileMissing);
  }
  return PairResult::Differs;
}

Comparer::PairResult Comparer::walkFolders(const std::string& leftPath, const std::string& rightPath) {
  const std::vector<std::string> leftListing = listFolderFiles(leftPath);
  const std::vector<std::string> rightListing = listFolderFiles(rightPath);
  // An empty folder is a problem in itself: two empty folders give two EmptyFolder entries and
  // Differs, not Equal. With stopAtFirstDifference only the left one is recorded.
  if (leftListing.empty()) {
    addEntry(leftPath, EmptyFolder);
    if (stopAtFirstDifference) return PairResult::Differs;
  }
  if (rightListing.empty()) {
    addEntry(rightPath, EmptyFolder);
    if (stopAtFirstDifference) return PairResult::Differs;
  }
  if (leftListing.empty() || rightListing.empty()) return PairResult::Differs;

  // The sort makes the comparison of the two name lists independent of the listing order, and
  // std::set_difference and std::set_intersection below require sorted ranges.
  const auto namesOf = [](const std::vector<std::string>& listing) {
    std::vector<std::string> names;
    names.reserve(listing.size());
    for (const std::string& path : listing) names.emplace_back(fileNameOf(path));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> leftNames = namesOf(leftListing);
  std::vector<std::string> rightNames = namesOf(rightListing);
  // Keeps the strongest answer met so far: Differs outranks NotCompared, which outranks Equal. A
  // later pair that is equal or not compared therefore never hides an earlier difference.
  PairResult result = PairResult::Equal;
  // Answers whether the walk ends here.
  const auto compareNamed = [&](const std::string& name) {
    const PairResult pair = walkPaths(joinPath(leftPath, name), joinPath(rightPath, name), true);
    if (pair == PairResult::Differs) {
      result = PairResult::Differs;
      return stopAtFirstDifference;
    }
    if (pair == PairResult::NotCompared && result == PairResult::Equal) result = PairResult::NotCompared;
    return false;
  };
  // With commonEntriesOnly, names found on one side are neither reported nor visited. Ignored
  // names are not removed from the lists in that case; walkFiles still passes over files whose
  // lower-case name is listed.
  if (!commonEntriesOnly) {
    const auto isIgnored = [&](const std::string& name) { return contains(ignoredNames, name); };
    leftNames.erase(std::remove_if(leftNames.begin(), leftNames.end(), isIgnored), leftNames.end());
    rightNames.erase(std::remove_if(rightNames.begin(), rightNames.end(), isIgnored), rightNames.end());
    // For example, with a and b on the left and b and c on the right, one FolderContentsDiffer
    // entry is added for the folders, then a FileMissing entry for a on the right and one for c on
    // the left, so flags becomes 8 | 1 = 9. The common b is compared afterwards.
    if (leftNames != rightNames) {
      addEntry(leftPath + " != " + rightPath, FolderContentsDiffer);
      if (stopAtFirstDifference) return PairResult::Differs;
      result = PairResult::Differs;
      std::vector<std::string> leftOnly, rightOnly;
      std::set_difference(leftNames.begin(), leftNames.end(), rightNames.begin(), rightNames.end(),
                          std::back_inserter(leftOnly));
      std::set_difference(rightNames.begin(), rightNames.end(), leftNames.begin(), leftNames.end(),
                          std::back_inserter(rightOnly));
      // The names found on one side go through walkPaths as well, which sees that the other side
      // is missing and records the path where the file was expected.
      for (const auto* names : {&leftOnly, &rightOnly}) {
        for (const std::string& name : *names) {
          if (name.empty()) continue;
          if (compareNamed(name)) return PairResult::Differs;
        }
      }
    }
  }
  std::vector<std::string> common;
  std::set_intersection(leftNames.begin(), leftNames.end(), rightNames.begin(), rightNames.end(),
                        std::back_inserter(common));
  for (const std::string& name : common) {
    if (compareNamed(name)) return PairResult::Differs;
  }
  return result;
}

// The left path alone decides the name and the extension, and so how the pair is compared. The
// ignore lists are consulted before anything is read, so they also win over byteCompareOnly. Name
// and extension are lowered but the lists are not, so only lower-case list entries can match here.
Comparer::PairResult Comparer::walkFiles(const std::string& leftPath, const std::string& rightPath) {
  const PathParts parts = splitPath(leftPath);
  const std::string fileName(fileNameOf(leftPath));
  const std::string lowerName = toLower(fileName);
  const std::string lowerExtension = toLower(parts.extension);
  if (contains(ignoredExtensions, lowerExtension) || contains(ignoredNames, lowerName))
    return PairResult::Equal;
  if (byteCompareOnly || lowerExtension == ".png" || lowerExtension == ".trv" ||
      lowerExtension == ".trevalon" || lowerExtension == ".kmf") {
    const FileCompareResult compared = compareFileContents(leftPath, rightPath);
    // The result is used as a flag unchanged, so its values must agree with the bits of
    // CompareResult, and FilesSame must be 0 for addEntry to add nothing.
    addEntry(fileName, compared);
    return compared == FilesSame ? PairResult::Equal : PairResult::Differs;
  }
  if (lowerExtension == ".json") return walkJsonFiles(leftPath, rightPath, fileName);
  // No entry is added, so files of other kinds leave the verdict of compareFolders untouched.
  return PairResult::NotCompared;
}

Comparer::PairResult Comparer::walkJsonFiles(const std::string& leftPath, const std::string& rightPath,
                                             const std::string& fileName) {
  // Both files are read before giving up, so two broken files give two entries under the same file
  // name. With stopAtFirstDifference the right file is not even opened once the left one has
  // failed.
  auto [leftCode, leftValue] = readChecked(leftPath);
  if (leftCode != MessageCode::Ok) {
    addEntry(fileName, codeToFlag(leftCode));
    if (stopAtFirstDifference) return PairResult::Differs;
  }
  auto [rightCode, rightValue] = readChecked(rightPath);
  if (rightCode != MessageCode::Ok) {
    addEntry(fileName, codeToFlag(rightCode));
    if (stopAtFirstDifference) return PairResult::Differs;
  }
  if (leftCode != MessageCode::Ok || rightCode != MessageCode::Ok) return PairResult::Differs;

  CompareJsonsParameters parameters =
      jsonParameters(ignoreIdsAndVersions, ignoreOrder, caseInsensitive, numericTypesInterchangeable,
                     absoluteTolerance, relativeTolerance, &exclusions);
  parameters.skipListedNames = skipListedNames;
  CompareJsonsContext context;
  // The records go straight into this object's lists, so those of successive file pairs pile up
  // there until the next compareFolders clears them.
  context.differences = &differences;
  context.leftKeysById = leftKeysById;
  context.rightKeysById = rightKeysById;
  CompareJsonsCurrentState state;
  state.leftId = idFromFileName(leftPath);
  state.rightId = idFromFileName(rightPath);
  // The maps are process-wide and this path calls compareJson directly, so they are emptied here.
  // Otherwise paths from the previous pair of files would remain and, as the first path met wins,
  // could displace those of this pair.
  leftRelationshipPaths().clear();
  rightRelationshipPaths().clear();
  if (compareJson(leftValue, rightValue, std::string(), parameters, context, state)) return PairResult::Equal;
  addEntry(fileName, FilesDiffer);
  return PairResult::Differs;
}

// The flag should be a single bit. A combined value such as 5 would set both bits in flags, but
// its entry would print without a text, because resultText knows single flags only.
void Comparer::addEntry(const std::string& path, int32_t flag) {
  if (flag == 0) return;
  entries.push_back({flag, path});
  flags = static_cast<CompareResult>(flags | flag);
}

int32_t Comparer::validateJsonFile(const std::string& path) { return readChecked(path).first; }

int32_t Comparer::codeToFlag(int32_t code) {
  switch (code) {
    case MessageCode::ReadingJson:
      return AccessDenied;
    case MessageCode::JsonSyntax:
      return NotJson;
    case MessageCode::PathNotFound:
      return FileMissing;
    // Ok and codes without a case become Same, which addEntry ignores.
    default:
      return Same;
  }
}

std::string Comparer::resultText(int32_t flag) {
  switch (flag) {
    case Same:
      return "Comparison was successful and Trevalon Data Models or files are the same with respect to "
             "Options.";
    case FileMissing:
      return "File not exists in one location.";
    case AccessDenied:
      return "Access to the path is denied.";
    case FilesDiffer:
      return "Files exist in both location but are different.";
    case FolderContentsDiffer:
      return "Folders contents in both location are different.";
    case PathNotFound:
      return "Provided path not exists.";
    case NotAFolder:
      return "Provided path is not a folder.";
    case NotJson:
      return "File exists and can be read, but it is not a JSON format.";
    case SameLocation:
      return "Paths refer to the same location on disk.";
    case EmptyFolder:
      return "Empty folder.";
    default:
      return std::string();
  }
}

std::string Comparer::generalInformation(int32_t flags, const std::string& separator) {
  // Unsigned, so that testing the top bit with 1u << 31 is well defined even for a negative flags
  // value.
  const uint32_t bits = static_cast<uint32_t>(flags);
  if (bits == 0) return resultText(Same);
  std::string text;
  // A separate marker is needed because resultText gives an empty text for a bit without a name,
  // so an empty text does not prove that this is the first bit. For flags 9 the result is the text
  // of 1, the separator, then the text of 8.
  bool first = true;
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t value = 1u << bit;
    if (!(bits & value)) continue;
    if (!first) text += separator;
    first = false;
    text += resultText(static_cast<int32_t>(value));
  }
  return text;
}

std::string Comparer::specificInformation(const std::vector<ComparisonEntry>& entries,
                                          const std::string& separator) {
  std::string text;
  // The separator follows every entry, the last included, whereas generalInformation puts it only
  // between texts.
  for (const ComparisonEntry& entry : entries) text += resultText(entry.flag) + " " + entry.path + separator;
  return text;
}

std::string Comparer::report(int32_t level, const std::string& separator) const {
  // The same four conditions decide the result of compareFolders, so the two must be changed
  // together. Recorded differences alone are enough for "FAILED:".
  const bool clean =
      flags == Same && entries.empty() && differences.left.empty() && differences.right.empty();
  std::string text = clean ? "SUCCESS:" : "FAILED:";
  text += separator;
  // Only the sign of level matters: 0 and higher levels give the same text.
  if (level < 0) return text;
  text += "General Information:" + separator + generalInformation(flags, separator) + separator;
  text += "Specific Information:" + separator + specificInformation(entries, separator);
  return text;
}

std::string Comparer::outcomeText(const CompareOutcome& outcome) {
  std::string text = "Comparer::CompareResult: 0b";
  // The & binds tighter than the conditional, so the masked bit is the condition. FilesDiffer (4)
  // prints as 0100; a flag of 16 or more has no digit of its own.
  for (int bit = 3; bit >= 0; --bit) text += (static_cast<uint32_t>(outcome.flags) >> bit) & 1u ? '1' : '0';
  return text;
}

std::string Comparer::outcomeDetails(const CompareOutcome& outcome, const DifferenceLists& lists,
                                     const std::string& leftName, const std::string& rightName) {
  return outcomeText(outcome) + "\n" + differencesText(lists, leftName, rightName);
}

std::string Comparer::differencesText(const DifferenceLists& lists, const std::string& leftName,
                                      const std::string& rightName) {
  std::string text;
  // The heading needs both names; with either one empty, only the lists are written.
  if (!leftName.empty() && !rightName.empty()) {
    text += "Differences in files: " + leftName + " != " + rightName + "\n";
  }
  const auto listing = [&text](const char* head, const std::vector<DifferenceRecord>& records) {
    // A side without records leaves out its heading too, so two empty lists and no names give an
    // empty text.
    if (records.empty()) return;
    text += head;
    for (const DifferenceRecord& record : records) {
      text += "- " + record.message + " - " + record.text + " != " + record.otherText + "\n";
    }
  };
  listing("Differences on left:\n", lists.left);
  listing("Differences on right:\n", lists.right);
  return text;
}

void Comparer::printDifferences(const std::string& leftName, const std::string& rightName,
                                const DifferenceLists& lists) const {
  if (!echoDifferences) return;
  // There is no debugger output channel on this platform; standard output is the one sink.
  const std::string text = differencesText(lists, leftName, rightName);
  // Written by length and not as a format string, so percent signs and embedded null characters in
  // the compared values come out unchanged.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace TrevalonDataModel
