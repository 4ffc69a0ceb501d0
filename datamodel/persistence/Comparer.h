// The data model's comparison facility: whether two JSON documents, two JSON files or two project
// folders are the same with respect to a set of options, and what differs. The static operations are
// the JSON engine; a Comparer object holds folder options and the result of its last folder walk.
// Nothing here throws (jsoncpp's failures included) or changes the compared files. One comparison
// at a time per process: the relationship-path maps are process-wide and unguarded.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/persistence/CompareJsonsContext.h"
#include "datamodel/persistence/CompareJsonsCurrentState.h"
#include "datamodel/persistence/CompareJsonsParameters.h"
#include "datamodel/persistence/DifferenceRecord.h"

namespace TrevalonDataModel {

struct CompareOutcome;

// One problem found by a folder walk: one result flag and the path or file name it concerns.
struct ComparisonEntry {
  int32_t flag = 0;
  std::string path;

  friend bool operator==(const ComparisonEntry&, const ComparisonEntry&) = default;
};

class Comparer {
 public:
  // Result flags; they are bits and combine.
  enum CompareResult : int32_t {
    Same = 0,
    FileMissing = 1,
    AccessDenied = 2,
    FilesDiffer = 4,
    FolderContentsDiffer = 8,
    PathNotFound = 16,
    NotAFolder = 32,
    NotJson = 64,
    SameLocation = 128,
    EmptyFolder = 256,
  };

  // Options of a folder walk; set them before compareFolders.
  bool byteCompareOnly = false;
  bool commonEntriesOnly = false;
  bool ignoreIdsAndVersions = false;
  bool ignoreOrder = false;
  bool caseInsensitive = false;
  bool numericTypesInterchangeable = false;
  double absoluteTolerance = 2.220446049250313e-16;
  double relativeTolerance = 0.0;
  // Lower-case extensions with their leading point.
  std::vector<std::string> ignoredExtensions;
  std::vector<std::string> ignoredNames;
  std::vector<PathSelector> exclusions;
  bool echoDifferences = false;
  bool skipListedNames = false;
  bool stopAtFirstDifference = false;
  // Not owned; when set, every JSON comparison of the walk stores loose keys by id there.
  std::map<std::string, std::string>* leftKeysById = nullptr;
  std::map<std::string, std::string>* rightKeysById = nullptr;

  // Result of the last compareFolders.
  CompareResult flags = Same;
  std::vector<ComparisonEntry> entries;
  DifferenceLists differences;
  const std::vector<DifferenceRecord>& leftDifferences() const { return differences.left; }
  const std::vector<DifferenceRecord>& rightDifferences() const { return differences.right; }

  // --- Folder walk and report ---

  // Compares two folders file by file into the result (reset first); true when they are the same with
  // respect to the options. A missing path sets only PathNotFound, a path that is no folder NotAFolder.
  bool compareFolders(const std::string& leftFolder, const std::string& rightFolder);
  // Compares two entries of any kind into the result; false when a difference was found, or for a
  // file kind that is not compared.
  bool comparePaths(const std::string& leftPath, const std::string& rightPath);
  // Appends {flag, path} and ORs flag into flags; a flag of 0 adds nothing.
  void addEntry(const std::string& path, int32_t flag);
  // "SUCCESS:" or "FAILED:" and the separator; for level >= 0 also the general and specific parts.
  std::string report(int32_t level, const std::string& separator) const;
  // Writes differencesText to standard output when echoDifferences is set.
  void printDifferences(const std::string& leftName, const std::string& rightName,
                        const DifferenceLists& lists) const;

  static std::string resultText(int32_t flag);
  // The texts of the set bits in ascending order, or the text of Same when none is set.
  static std::string generalInformation(int32_t flags, const std::string& separator);
  static std::string specificInformation(const std::vector<ComparisonEntry>& entries,
                                         const std::string& separator);
  // "Comparer::CompareResult: 0b" and the four lowest flag bits.
  static std::string outcomeText(const CompareOutcome& outcome);
  static std::string outcomeDetails(const CompareOutcome& outcome, const DifferenceLists& lists,
                                    const std::string& leftName, const std::string& rightName);
  static std::string differencesText(const DifferenceLists& lists, const std::string& leftName,
                                     const std::string& rightName);
  // 0, or -9994 for a missing path, -9996 for an unreadable file, -9995 for text that is no JSON.
  static int32_t validateJsonFile(const std::string& path);
  static int32_t codeToFlag(int32_t code);

  // --- JSON engine ---

  // Compares two JSON files with the caller's parameters (whose keyFunction is set to elementKey).
  // FileMissing for a missing path or a folder, NotJson for a file that does not parse, else Same or
  // FilesDiffer. differences may be null (then the comparison stops at the first difference).
  static CompareOutcome compareJsonFiles(const std::string& leftPath, const std::string& rightPath,
                                         CompareJsonsParameters& parameters, DifferenceLists* differences);
  // The same with the options given one by one; ignoreIdsAndVersions also ignores "id" and "Version"
  // members. tolerances is (absolute, relative).
  static CompareOutcome compareJsonFilesWithOptions(
      const std::string& leftPath, const std::string& rightPath, std::string rootPath,
      bool ignoreIdsAndVersions, bool ignoreOrder, bool caseInsensitive, bool ignoreRelationshipPaths,
      const std::vector<PathSelector>* exclusions, bool numericTypesInterchangeable,
      const std::pair<double, double>& tolerances, DifferenceLists* differences,
      std::map<std::string, std::string>* leftKeysById, std::map<std::string, std::string>* rightKeysById);

  // Compares two values standing under member name key; true when equal. Records into the context.
  static bool compareJson(const Json::Value& left, const Json::Value& right, const std::string& key,
                          const CompareJsonsParameters& parameters, CompareJsonsContext& context,
                          CompareJsonsCurrentState state);

  // Keys of array elements. Links are followed through idIndex; a link back to an entry already
  // being keyed, or deeper than the engine follows, keys as the link object itself.
  static std::string elementKey(const TrevalonJson& value, const std::map<std::string, TrevalonJson>& idIndex,
                                const CompareJsonsParameters& parameters,
                                const CompareJsonsCurrentState& state);
  static std::string relationshipsKey(const TrevalonJson& value,
                                      const std::map<std::string, TrevalonJson>& idIndex,
                                      const CompareJsonsParameters& parameters,
                                      const CompareJsonsCurrentState& state);
  static std::string linkKey(const TrevalonJson& value, const std::map<std::string, TrevalonJson>& idIndex,
                             const CompareJsonsParameters& parameters, const CompareJsonsCurrentState& state);

  // Records a difference on each side whose text is not empty (both sides for kinds 2 and 4); false
  // when nothing was stored (no lists, both texts empty, or a listed name with listCheck).
  static bool addDifference(CompareJsonsContext& context, const CompareJsonsCurrentState& state,
                            const std::string& leftText, const std::string& rightText, int32_t kind,
                            bool listCheck);
  // The same for two lists of texts, each joined with every element followed by "; ".
  static bool addListDifference(CompareJsonsContext& context, const CompareJsonsCurrentState& state,
                                const std::vector<std::string>& leftTexts,
                                const std::vector<std::string>& rightTexts, int32_t kind, bool listCheck);

  // The id a file name stands for: the name up to its first '.', when that is a valid id.
  static TrevalonUniqueId idFromFileName(const std::string& path);
  // |a - b| <= absolute + relative * 0.5 * (|a| + |b|); never for a NaN.
  static bool numbersEqual(double a, double b, const CompareJsonsParameters& parameters);
  // Begins with "00", or is a canonical UUID text (hexadecimal digits of either case).
  static bool looksLikeId(const std::string& text);
  static bool isExcluded(const std::string& path, const Json::Value& value,
                         const CompareJsonsParameters& parameters);
  // The member that a "/"-joined path names in value, or null; a leading "data/" is dropped when
  // value has no "data" member.
  static const Json::Value* findMemberPath(const std::string& path, const Json::Value& value);
  // The exclusion paths that apply to an array element, each once.
  static std::vector<std::string> exclusionsPresent(const Json::Value& element,
                                                    const CompareJsonsParameters& parameters);
  // Every object element of an array with an "id" member, by its id text (the last one wins).
  static std::map<std::string, TrevalonJson> buildIdIndex(const Json::Value& array);
  // Records the relationship path of every entry reachable from entry through idIndex (first path
  // met wins; entry's own path replaces an earlier one when path is empty).
  static void buildRelationshipPaths(const Json::Value& entry,
                                     const std::map<std::string, TrevalonJson>& idIndex,
                                     std::map<std::string, std::string>& pathMap,
                                     const CompareJsonsParameters& parameters, const std::string& path);

  // The 36 lower-case type names that skipListedNames leaves out.
  static const std::vector<std::string>& comparisonTypeNames();
  // Relationship paths of the last JSON comparison, by id; emptied when a comparison starts.
  static std::map<std::string, std::string>& leftRelationshipPaths();
  static std::map<std::string, std::string>& rightRelationshipPaths();

 private:
  // The parameters of one JSON comparison from the options that a folder walk and
  // compareJsonFilesWithOptions both take: ignoreIdsAndVersions also leaves "id" and "Version" members
  // out; keyFunction is elementKey; the other members keep their defaults.
  static CompareJsonsParameters jsonParameters(bool ignoreIdsAndVersions, bool ignoreOrder,
                                               bool caseInsensitive, bool numericTypesInterchangeable,
                                               double absoluteTolerance, double relativeTolerance,
                                               const std::vector<PathSelector>* exclusions);

  // A pair of a kind that is not compared is no difference, though comparePaths answers false for it.
  enum class PairResult { Equal, Differs, NotCompared };
  // fromListing: the paths were found in a folder listing, where symbolic links are not followed.
  PairResult walkPaths(const std::string& leftPath, const std::string& rightPath, bool fromListing);
  PairResult walkFolders(const std::string& leftPath, const std::string& rightPath);
  PairResult walkFiles(const std::string& leftPath, const std::string& rightPath);
  PairResult walkJsonFiles(const std::string& leftPath, const std::string& rightPath,
                           const std::string& fileName);
};

struct CompareOutcome {
  bool same = false;
  Comparer::CompareResult flags = Comparer::Same;
};

}  // namespace TrevalonDataModel
