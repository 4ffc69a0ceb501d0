// The JSON comparison engine: small pairs of documents with the difference records they must give,
// array matching, exclusions, keys, and the two file entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/persistence/Comparer.h"
#include "datamodel/persistence/JsonFiles.h"
#include "tests/support/TempFolder.h"

namespace TrevalonDataModel {
namespace {

// A parse failure is reported with the offending text but does not stop the test, since EXPECT_EQ
// is not fatal; the comparison then runs on whatever value came back.
Json::Value parse(const std::string& text) {
  auto [code, value] = parseJsonText(text);
  EXPECT_EQ(code, 0) << text;
  return value;
}

// The name of a kind value; the number for a value that is no kind.
std::string kindName(int32_t kind) {
  // There is no default label, so a value outside the listed kinds leaves the switch and reaches
  // the to_string below.
  switch (static_cast<DifferenceKind>(kind)) {
    case DifferenceKind::Unknown:
      return "Unknown";
    case DifferenceKind::AdditionalProperty:
      return "AdditionalProperty";
    case DifferenceKind::ValueMismatch:
      return "ValueMismatch";
    case DifferenceKind::TypeMismatch:
      return "TypeMismatch";
    case DifferenceKind::AdditionalObject:
      return "AdditionalObject";
  }
  return std::to_string(kind);
}

// "objectId|kind|path|text|otherText" of each record, with the message checked against the kind.
std::vector<std::string> describe(const std::vector<DifferenceRecord>& records) {
  std::vector<std::string> out;
  for (const DifferenceRecord& r : records) {
    EXPECT_EQ(r.message, differenceMessage(r.kind));
    // Five fields joined by four bars, and an empty field leaves its bars in place:
    // "|ValueMismatch|a||0" is a record with no object id whose own text is empty because that
    // side held null.
    out.push_back(r.objectId.str() + "|" + kindName(r.kind) + "|" + r.path + "|" + r.text + "|" +
                  r.otherText);
  }
  return out;
}

// Serves both as the outcome of a comparison and as the expected value in the case table. The
// verdict is kept apart from the lists because a comparison can be unequal without recording
// anything.
struct Result {
  bool equal;
  std::vector<std::string> left;
  std::vector<std::string> right;
};

// Runs one comparison with difference lists attached and turns the records into strings. It also
// leaves the relationship paths of this comparison in Comparer's shared maps, which some tests
// read after the call.
Result compare(const std::string& left, const std::string& right,
               const std::function<void(CompareJsonsParameters&)>& configure = {}) {
  CompareJsonsParameters parameters;
  parameters.keyFunction = &Comparer::elementKey;
  // Applied after the key function is set, so a test may replace that too. An empty std::function
  // has to be skipped, as calling it would throw.
  if (configure) configure(parameters);
  DifferenceLists lists;
  CompareJsonsContext context;
  // The context only points to the lists, so they must live until the comparison is over; describe
  // copies their content into strings before they go out of scope.
  context.differences = &lists;
  // These maps outlive a comparison. Clearing them keeps the paths of an earlier case out of the
  // results of this one.
  Comparer::leftRelationshipPaths().clear();
  Comparer::rightRelationshipPaths().clear();
  bool equal = Comparer::compareJson(parse(left), parse(right), "", parameters, context, {});
  return {equal, describe(lists.left), describe(lists.right)};
}

// The same comparison with no lists in the context, so differences have nowhere to be recorded and
// only the verdict comes back. Unlike compare, it does not clear the shared path maps.
bool compareFailFast(const std::string& left, const std::string& right,
                     const std::function<void(CompareJsonsParameters&)>& configure = {}) {
  CompareJsonsParameters parameters;
  parameters.keyFunction = &Comparer::elementKey;
  if (configure) configure(parameters);
  CompareJsonsContext context;
  return Comparer::compareJson(parse(left), parse(right), "", parameters, context, {});
}

// Both ids have the canonical 8-4-4-4-12 form, one in lower case and one in upper case, so the id
// rules are exercised with either case of hex digit.
const char* kId1 = "0b6c1f4e-3d2a-4c8e-9f10-6a7b8c9d0e1f";
const char* kId2 = "5E2D9A70-1B3C-4D5E-8F6A-7B8C9D0E1F20";

// Replaces every ID1 and ID2 placeholder, so that the JSON in the cases stays short enough to
// read.
std::string withIds(std::string text) {
  for (auto [from, to] : {std::pair{"ID1", kId1}, std::pair{"ID2", kId2}}) {
    // Each search restarts at the beginning of the text. It ends because the inserted ids hold
    // only hex digits and hyphens and so can never form a new placeholder. The 3 is the length of
    // a placeholder.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, 3, to);
  }
  return text;
}

// Table-driven: each case is compared once, and the verdict, the left records and the right
// records are checked separately. For a mismatch the right record is the left one with its two
// texts exchanged, such as "a||0" on the left and "a|0|" on the right.
TEST(ComparisonTest, PairsGiveTheirDifferenceRecords) {
  // Loosens member names and ordinary texts. The cases also pin what it does not govern: ids keep
  // their case even with it on, and type texts ignore case even with it off.
  const auto caseInsensitive = [](CompareJsonsParameters& p) { p.caseInsensitive = true; };
  // With this on, 1 equals 1.0, and 1 against 1.5 becomes a ValueMismatch. Without it, 1 against
  // 1.0 is already a TypeMismatch.
  const auto interchangeable = [](CompareJsonsParameters& p) { p.numericTypesInterchangeable = true; };
  // Ids are ignored by default, so two different canonical ids compare equal, as do "00a" and
  // "00b". Switching that off makes such texts count like other values.
  const auto exactIds = [](CompareJsonsParameters& p) { p.ignoreIds = false; };
  // Off by default. When on, a "voids" relationship present on one side is passed over, and so are
  // array elements of type SvBool, whatever the case of the type text.
  const auto skipListed = [](CompareJsonsParameters& p) { p.skipListedNames = true; };
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    // Left as {} in cases that run with the default parameters.
    std::function<void(CompareJsonsParameters&)> configure;
    // Unequal with two empty lists is a legitimate expectation: [1, 2] against [1], an empty
    // string against null, and objects whose id is "a b" all give it. Reals are recorded with 17
    // significant digits, which is why 1.000001 appears as 1.0000009999999999.
    Result expected;
  } cases[] = {
      {"empty objects", "{}", "{}", {}, {true, {}, {}}},
      {"empty arrays", "[]", "[]", {}, {true, {}, {}}},
      {"nulls", "null", "null", {}, {true, {}, {}}},
      {"null against 0",
       R"({"a": null})",
       R"({"a": 0})",
       {},
       {false, {"|ValueMismatch|a||0"}, {"|ValueMismatch|a|0|"}}},
      {"empty string against null", R"({"a": ""})", R"({"a": null})", {}, {false, {}, {}}},
      {"integer against real",
       R"({"a": 1})",
       R"({"a": 1.0})",
       {},
       {false, {"|TypeMismatch|a|1|1.0"}, {"|TypeMismatch|a|1.0|1"}}},
      {"integer against real, interchangeable",
       R"({"a": 1})",
       R"({"a": 1.0})",
       interchangeable,
       {true, {}, {}}},
      {"integer against other real, interchangeable",
       R"({"a": 1})",
       R"({"a": 1.5})",
       interchangeable,
       {false, {"|ValueMismatch|a|1|1.5"}, {"|ValueMismatch|a|1.5|1"}}},
      {"reals within the default tolerance", "[1.0]", "[1.0000000000000002]", {}, {true, {}, {}}},
      {"reals outside the default tolerance",
       R"({"a": 1.0})",
       R"({"a": 1.000001})",
       {},
       {false, {"|ValueMismatch|a|1.0|1.0000009999999999"}, {"|ValueMismatch|a|1.0000009999999999|1.0"}}},
      {"object against array",
       R"({"a": {"b": 1}})",
       R"({"a": [1, "x"]})",
       {},
       {false, {R"(|TypeMismatch|a|{"b":1}|[1,"x"])"}, {R"(|TypeMismatch|a|[1,"x"]|{"b":1})"}}},
      {"type texts ignore case",
       R"({"type": "SolverStudy"})",
       R"({"type": "solverstudy"})",
       {},
       {true, {}, {}}},
      {"other texts keep case",
       R"({"Name": "A"})",
       R"({"Name": "a"})",
       {},
       {false, {"|ValueMismatch|Name|A|a"}, {"|ValueMismatch|Name|a|A"}}},
      {"other texts, case-insensitive",
       R"({"Name": "A"})",
       R"({"Name": "a"})",
       caseInsensitive,
       {true, {}, {}}},
      {"ids keep case even case-insensitive",
       R"({"id": "Abc"})",
       R"({"id": "abc"})",
       caseInsensitive,
       {false, {"Abc|ValueMismatch|id|Abc|abc"}, {"abc|ValueMismatch|id|abc|Abc"}}},
      {"member names case-insensitive",
       R"({"Name": "A"})",
       R"({"name": "a"})",
       caseInsensitive,
       {true, {}, {}}},
      {"member names that sort apart when lower-cased",
       R"({"B": 1, "a": 2})",
       R"({"a": 2, "b": 3})",
       caseInsensitive,
       {false, {"|ValueMismatch|B|1|3"}, {"|ValueMismatch|B|3|1"}}},
      {"different canonical ids",
       withIds(R"({"id": "ID1", "ref": "ID1"})"),
       withIds(R"({"id": "ID2", "ref": "ID2"})"),
       {},
       {true, {}, {}}},
      {"different canonical ids, exact",
       withIds(R"({"ref": "ID1"})"),
       withIds(R"({"ref": "ID2"})"),
       exactIds,
       {false,
        {std::string("|ValueMismatch|ref|") + kId1 + "|" + kId2},
        {std::string("|ValueMismatch|ref|") + kId2 + "|" + kId1}}},
      {"texts beginning with 00", R"({"ref": "00a"})", R"({"ref": "00b"})", {}, {true, {}, {}}},
      {"invalid id ends the object unrecorded",
       R"({"id": "a b", "x": 1})",
       R"({"id": "a b", "x": 2})",
       {},
       {false, {}, {}}},
      {"array order does not matter", "[1, 2, 3]", "[3, 1, 2]", {}, {true, {}, {}}},
      {"additional element without id", "[1, 2]", "[1]", {}, {false, {}, {}}},
      {"additional element with id",
       R"({"list": [{"type": "B", "id": "e2"}, {"type": "A", "id": "e1"}]})",
       R"({"list": [{"type": "B", "id": "e2"}]})",
       {},
       {false, {"|AdditionalObject|list[1]|e1|"}, {}}},
      // Relationship paths start at an array's first element; here they set the two e2 apart.
      {"elements whose relationship paths differ",
       R"({"list": [{"type": "A", "id": "e1"}, {"type": "B", "id": "e2"}]})",
       R"({"list": [{"type": "B", "id": "e2"}]})",
       {},
       {false,
        {"|AdditionalObject|list[0]|e1|", "|AdditionalObject|list[1]|e2|"},
        {"|AdditionalObject|list[0]|e2|"}}},
      {"changed element paired by type",
       withIds(R"([{"type": "Load", "id": "ID1", "v": 1}])"),
       withIds(R"([{"type": "Load", "id": "ID2", "v": 2}])"),
       {},
       {false, {std::string(kId1) + "|ValueMismatch|v|1|2"}, {std::string(kId2) + "|ValueMismatch|v|2|1"}}},
      {"relationships on one side",
       R"({"a": 1, "relationships": {"materials": {}, "loads": {}}})",
       R"({"a": 1})",
       {},
       {false, {"|AdditionalProperty||loads|", "|AdditionalProperty||materials|"}, {}}},
      {"additional member on the right",
       R"({"a": 1})",
       R"({"a": 1, "b": 2})",
       {},
       {false, {}, {"|AdditionalProperty||b|"}}},
      {"listed relationship name skipped",
       R"({"relationships": {"voids": {"data": []}}})",
       "{}",
       skipListed,
       {true, {}, {}}},
      {"listed relationship name recorded by default",
       R"({"relationships": {"voids": {"data": []}}})",
       "{}",
       {},
       {false, {"|AdditionalProperty||voids|"}, {}}},
      {"element of a listed type ignored",
       R"([{"type": "SvBool", "v": 1}, 5])",
       R"([5, {"type": "svbool"}])",
       skipListed,
       {true, {}, {}}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure in this round of the loop; the checks below are not
    // fatal, so later cases still run.
    SCOPED_TRACE(c.what);
    Result got = compare(c.left, c.right, c.configure);
    EXPECT_EQ(got.equal, c.expected.equal);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.right, c.expected.right);
  }
}

TEST(ComparisonTest, WithoutListsTheFirstDifferenceDecides) {
  EXPECT_FALSE(compareFailFast(R"({"a": 1, "b": 2})", R"({"a": 9, "b": 8})"));
  // An additional member alone counts only where it can be recorded.
  EXPECT_TRUE(compareFailFast(R"({"a": 1, "x": 1})", R"({"a": 1})"));
  // An additional array element counts even without lists, in contrast to the additional member
  // above.
  EXPECT_FALSE(compareFailFast("[1, 2]", "[1]"));
  EXPECT_TRUE(compareFailFast("[1, 2, 3]", "[3, 2, 1]"));
}

// A project file: a root linking two loads, each with its own attributes.
std::string project(const std::string& rootId, const std::string& firstId, const std::string& secondId,
                    const std::string& firstName, double firstValue, bool swapped = false) {
  // The ids and the name are inserted unescaped, so they must not contain quotes or backslashes.
  // std::to_string writes 1.5 as 1.500000, which parses back to the same number.
  std::string first = R"({"type": "LoadForce", "id": ")" + firstId + R"(", "attributes": {"Name": ")" +
                      firstName + R"(", "Value": )" + std::to_string(firstValue) + "}}";
  std::string second =
      R"({"type": "LoadForce", "id": ")" + secondId + R"(", "attributes": {"Name": "Second", "Value": 2.5}})";
  // The root lists its links as first, then second, whatever the value of swapped, so the first
  // load is Loads[0] in either file order.
  std::string root = R"({"type": "Project", "id": ")" + rootId +
                     R"(", "attributes": {"Name": "P"}, "relationships": {"Loads": {"data": [{"id": ")" +
                     firstId + R"(", "type": "LoadForce"}, {"id": ")" + secondId +
                     R"(", "type": "LoadForce"}]}}})";
  // Only the two loads trade places; the root stays at data[0], which tests that index into the
  // document rely on.
  return R"({"data": [)" + root + ", " + (swapped ? second + ", " + first : first + ", " + second) + "]}";
}

// One set of ids for each side, with none in common, so entries can't be paired by id. All have
// the canonical form and are therefore ignored by default.
const char* kRoot1 = "11111111-2222-4333-8444-555555555555";
const char* kLoadA1 = "aaaaaaaa-0000-4000-8000-000000000001";
const char* kLoadB1 = "aaaaaaaa-0000-4000-8000-000000000002";
const char* kRoot2 = "99999999-2222-4333-8444-555555555555";
const char* kLoadA2 = "bbbbbbbb-0000-4000-8000-000000000001";
const char* kLoadB2 = "bbbbbbbb-0000-4000-8000-000000000002";

TEST(ComparisonTest, ProjectEntriesWithOtherIdsMatchByContent) {
  // The sides differ in ids and in the order of the loads, neither of which counts.
  Result same = compare(project(kRoot1, kLoadA1, kLoadB1, "First", 1.5),
                        project(kRoot2, kLoadA2, kLoadB2, "First", 1.5, /*swapped=*/true));
  EXPECT_TRUE(same.equal);
  EXPECT_TRUE(same.left.empty());

  // With the value changed from 1.5 to 4.5 the loads are no longer identical, yet they must still
  // be paired with each other instead of being reported as additional objects.
  Result changed = compare(project(kRoot1, kLoadA1, kLoadB1, "First", 1.5),
                           project(kRoot2, kLoadA2, kLoadB2, "First", 4.5, /*swapped=*/true));
  EXPECT_FALSE(changed.equal);
  // One record for the load itself and none for the root that links to it. The object id is that
  // of the record's own side, and the path carries no index into data.
  EXPECT_EQ(changed.left, (std::vector<std::string>{std::string(kLoadA1) +
                                                    "|ValueMismatch|data/attributes/Value|1.5|4.5"}));
  EXPECT_EQ(changed.right, (std::vector<std::string>{std::string(kLoadA2) +
                                                     "|ValueMismatch|data/attributes/Value|4.5|1.5"}));
}

TEST(ComparisonTest, RelationshipPathsAreRecordedPerSide) {
  // Called for the paths it leaves behind; the verdict is of no interest here.
  compare(project(kRoot1, kLoadA1, kLoadB1, "First", 1.5), project(kRoot2, kLoadA2, kLoadB2, "First", 1.5));
  // A reference into the shared map, so it has to be read before another comparison clears the
  // map.
  const auto& left = Comparer::leftRelationshipPaths();
  // A root's path is its type. A linked entry gets its parent's path, the relationship's name and
  // its place in the link list, so the second load is Project/Loads[1].
  EXPECT_EQ(left.at(kRoot1), "Project");
  EXPECT_EQ(left.at(kLoadA1), "Project/Loads[0]");
  EXPECT_EQ(left.at(kLoadB1), "Project/Loads[1]");
  EXPECT_EQ(Comparer::rightRelationshipPaths().at(kLoadB2), "Project/Loads[1]");

  CompareJsonsParameters parameters;
  // Drops the place in the list from the path: the second load becomes Project/Loads where it was
  // Project/Loads[1] above.
  parameters.ignoreOrder = true;
  Json::Value document = parse(project(kRoot1, kLoadA1, kLoadB1, "First", 1.5));
  std::map<std::string, std::string> paths;
  Comparer::buildRelationshipPaths(document["data"][0u], Comparer::buildIdIndex(document["data"]), paths,
                                   parameters, "");
  EXPECT_EQ(paths.at(kLoadB1), "Project/Loads");
}

TEST(ComparisonTest, ExcludedAttributeIsNeitherComparedNorKeyed) {
  // Without the exclusion each load's name keeps it apart from its changed counterpart.
  std::vector<PathSelector> exclusions = {{"data/attributes/Name", ""}};
  // The parameters keep a pointer, so the vector must outlive each comparison that uses it.
  const auto excluding = [&](CompareJsonsParameters& p) { p.exclusions = &exclusions; };
  const std::string left = project(kRoot1, kLoadA1, kLoadB1, "First", 1.5);
  const std::string right = project(kRoot2, kLoadA2, kLoadB2, "Renamed", 1.5, /*swapped=*/true);
  Result excluded = compare(left, right, excluding);
  EXPECT_TRUE(excluded.equal);
  EXPECT_TRUE(excluded.left.empty());
  EXPECT_TRUE(excluded.right.empty());

  // The same documents without the exclusion: the loads are still paired, but the name is now
  // recorded as a mismatch.
  Result plain = compare(left, right);
  EXPECT_FALSE(plain.equal);
  EXPECT_EQ(plain.left, (std::vector<std::string>{std::string(kLoadA1) +
                                                  "|ValueMismatch|data/attributes/Name|First|Renamed"}));
}

TEST(ComparisonTest, ConditionalExclusionAppliesToMatchingEntriesOnly) {
  // The second part is a condition on the entry; the empty one in the test above applies to every
  // entry. The path has no leading "data" because these documents are bare arrays.
  std::vector<PathSelector> exclusions = {{"attributes/Note", "type=Memo"}};
  const auto excluding = [&](CompareJsonsParameters& p) { p.exclusions = &exclusions; };
  EXPECT_TRUE(compare(R"([{"type": "Memo", "attributes": {"Note": "a"}}])",
                      R"([{"type": "Memo", "attributes": {"Note": "b"}}])", excluding)
                  .equal);
  EXPECT_FALSE(compare(R"([{"type": "Plan", "attributes": {"Note": "a"}}])",
                       R"([{"type": "Plan", "attributes": {"Note": "b"}}])", excluding)
                   .equal);
}

TEST(ComparisonTest, KeysFollowLinksAndIgnoreIdsWhenAsked) {
  Json::Value document = parse(project(kRoot1, kLoadA1, kLoadB1, "First", 1.5));
  // Maps each id to its entry so that links can be followed: the root and its two loads make
  // three.
  auto index = Comparer::buildIdIndex(document["data"]);
  ASSERT_EQ(index.size(), 3u);
  CompareJsonsParameters parameters;
  CompareJsonsCurrentState state;
  // The entries are handed over directly and not reached from the top of the document, so the path
  // leading to them is supplied here.
  state.selectorPath = "data";
  const std::string rootKey =
      Comparer::elementKey(TrevalonJson(document["data"][0u]), index, parameters, state);
  // The root's key holds its linked loads' contents, and no id text.
  EXPECT_NE(rootKey.find("First"), std::string::npos);
  EXPECT_NE(rootKey.find("Second"), std::string::npos);
  EXPECT_EQ(rootKey.find(kLoadA1), std::string::npos);
  // With ids counted, a load's key contains its own id text.
  parameters.ignoreIds = false;
  EXPECT_NE(Comparer::elementKey(TrevalonJson(document["data"][1u]), index, parameters, state).find(kLoadA1),
            std::string::npos);
  // A GeometryId stands for the entry's relationships.
  Json::Value withGeometry = parse(R"({"attributes": {"GeometryId": "g-7"}, "relationships": {"x": {}}})");
  // The key is built from "g-7" alone and the relationship "x" leaves no trace in it, so an empty
  // id index is enough.
  EXPECT_EQ(Comparer::relationshipsKey(TrevalonJson(withGeometry), {}, parameters, {}), ":g-7");
}

TEST(ComparisonTest, LoopingLinksEnd) {
  // Two kinds of loop: a1 and b1 link to each other, and b1 also links to itself, through a single
  // object where the other links use an array.
  const std::string cyclic = R"({"data": [
      {"type": "A", "id": "a1", "relationships": {"next": {"data": [{"id": "b1", "type": "B"}]}}},
      {"type": "B", "id": "b1", "relationships": {"next": {"data": [{"id": "a1", "type": "A"}]},
                                                 "self": {"data": {"id": "b1", "type": "B"}}}}]})";
  Result same = compare(cyclic, cyclic);
  EXPECT_TRUE(same.equal);
  // b1 can be reached again through the loops, but it keeps the path by which a1 links to it.
  EXPECT_EQ(Comparer::leftRelationshipPaths().at("b1"), "A/next[0]");
}

TEST(ComparisonTest, DeepValuesEndWithoutProvingEquality) {
  Json::Value deep;
  Json::Value* at = &deep;
  // Each step turns the current null value into an object and moves to its new member. The pointer
  // leads into deep, so deep must not be reassigned or moved while the chain is built.
  for (int i = 0; i < 5000; ++i) at = &(*at)["x"];
  *at = 1;
  CompareJsonsParameters parameters;
  parameters.keyFunction = &Comparer::elementKey;
  CompareJsonsContext context;
  // The value is compared with itself and still comes out unequal: past the depth limit equality
  // can't be shown, so it is not claimed.
  EXPECT_FALSE(Comparer::compareJson(deep, deep, "", parameters, context, {}));
  EXPECT_FALSE(Comparer::elementKey(TrevalonJson(deep), {}, parameters, {}).empty());
}

TEST(ComparisonTest, LooseKeysAreHandedOutById) {
  CompareJsonsParameters parameters;
  parameters.keyFunction = &Comparer::elementKey;
  std::map<std::string, std::string> leftKeys, rightKeys;
  DifferenceLists lists;
  CompareJsonsContext context;
  context.differences = &lists;
  // When these pointers are set, the comparison fills the maps with the key of each element under
  // its id.
  context.leftKeysById = &leftKeys;
  context.rightKeysById = &rightKeys;
  Comparer::compareJson(parse(withIds(R"([{"id": "ID1", "v": 1}])")),
                        parse(withIds(R"([{"id": "ID2", "v": 1}])")), "", parameters, context, {});
  // Fatal on purpose: operator[] below would insert an empty key for a missing id and blur the
  // failure.
  ASSERT_EQ(leftKeys.count(kId1), 1u);
  ASSERT_EQ(rightKeys.count(kId2), 1u);
  // The id appears as the fixed word UUID, which is what lets elements with different ids get the
  // same key.
  EXPECT_EQ(leftKeys[kId1], "[]/id:UUID/v:1");
  EXPECT_EQ(leftKeys[kId1], rightKeys[kId2]);
}

TEST(ComparisonTest, HelpersFollowTheirRules) {
  EXPECT_TRUE(Comparer::looksLikeId("00"));
  EXPECT_TRUE(Comparer::looksLikeId(kId2));
  EXPECT_FALSE(Comparer::looksLikeId("0b6c1f4e-3d2a-4c8e-9f10-6a7b8c9d0e1g"));
  // The right length, but the first hyphen is replaced by a digit.
  EXPECT_FALSE(Comparer::looksLikeId("0b6c1f4e33d2a-4c8e-9f10-6a7b8c9d0e1f"));
  CompareJsonsParameters parameters;
  EXPECT_FALSE(Comparer::numbersEqual(std::nan(""), std::nan(""), parameters));
  // Infinity minus infinity is NaN, so a check of the difference against a tolerance could not
  // find these equal.
  EXPECT_TRUE(Comparer::numbersEqual(HUGE_VAL, HUGE_VAL, parameters));
  // One percent of about 100 allows a difference of about 1: 0.9 passes and 2 does not.
  parameters.relativeTolerance = 0.01;
  EXPECT_TRUE(Comparer::numbersEqual(100.0, 100.9, parameters));
  EXPECT_FALSE(Comparer::numbersEqual(100.0, 102.0, parameters));
  // The whole ".relationships.json" ending is removed, not just the last extension.
  EXPECT_EQ(Comparer::idFromFileName("/x/abc-1.relationships.json").str(), "abc-1");
  EXPECT_TRUE(Comparer::idFromFileName("/x/project.json").str() == "project");
  EXPECT_TRUE(Comparer::idFromFileName("/x/a b.json").isUndefined());
  EXPECT_TRUE(Comparer::idFromFileName("/x/.json").isUndefined());
  Json::Value entry = parse(R"({"attributes": {"Name": "n"}})");
  // The entry has no "data" member, so the leading "data/" of a selector is passed over when it is
  // looked up.
  ASSERT_NE(Comparer::findMemberPath("data/attributes/Name", entry), nullptr);
  EXPECT_EQ(Comparer::findMemberPath("attributes/", entry), nullptr);
  EXPECT_EQ(Comparer::findMemberPath("", entry), nullptr);
  // Adding or removing a type name means changing this count as well.
  EXPECT_EQ(Comparer::comparisonTypeNames().size(), 36u);
  // EXPECT_STREQ tells an empty text from a null pointer, so the message must be a real, empty
  // string.
  EXPECT_STREQ(differenceMessage(3), "");
}

TEST(ComparisonTest, FileEntryPointsReportWhyTheyDidNotCompare) {
  orvtest::TempFolder folder("compare-files");
  const std::string a = (folder / "a.json").string();
  const std::string b = (folder / "b.json").string();
  const std::string bad = (folder / "bad.json").string();
  orvtest::writeFile(a,
                     R"({"data": [{"type": "T", "id": "x1", "attributes": {"Version": "1.0.0", "v": 1}}]})");
  orvtest::writeFile(b,
                     R"({"data": [{"type": "T", "id": "x2", "attributes": {"Version": "2.0.0", "v": 1}}]})");
  orvtest::writeFile(bad, R"({"data": [)");

  CompareJsonsParameters parameters;
  // The same lists go through the failing calls first, so the exact match further down also shows
  // that nothing from those calls remains.
  DifferenceLists lists;
  CompareOutcome outcome =
      Comparer::compareJsonFiles(a, (folder / "missing.json").string(), parameters, &lists);
  EXPECT_EQ(outcome.flags, Comparer::FileMissing);
  EXPECT_FALSE(outcome.same);
  // A folder in place of a file is reported like a missing file.
  EXPECT_EQ(Comparer::compareJsonFiles(a, folder.path().string(), parameters, &lists).flags,
            Comparer::FileMissing);
  EXPECT_EQ(Comparer::compareJsonFiles(a, bad, parameters, &lists).flags, Comparer::NotJson);
  // The test never sets a key function. It is expected in the caller's parameters by now, although
  // none of the calls so far got as far as comparing.
  EXPECT_TRUE(static_cast<bool>(parameters.keyFunction));

  outcome = Comparer::compareJsonFiles(a, b, parameters, &lists);
  EXPECT_EQ(outcome.flags, Comparer::FilesDiffer);
  // "x1" and "x2" are not canonical ids, so they are recorded even though ids are ignored by
  // default. Version comes first because members are visited in name order, attributes before id.
  EXPECT_EQ(describe(lists.left),
            (std::vector<std::string>{"x1|ValueMismatch|data/attributes/Version|1.0.0|2.0.0",
                                      "x1|ValueMismatch|data/id|x1|x2"}));

  // Fixes all options except the two the checks below vary: whether ids and versions are ignored,
  // and where differences go.
  const auto withOptions = [&](bool ignoreIdsAndVersions, DifferenceLists* differences) {
    return Comparer::compareJsonFilesWithOptions(a, b, "", ignoreIdsAndVersions, false, false, false, nullptr,
                                                 false, {2.220446049250313e-16, 0.0}, differences, nullptr,
                                                 nullptr);
  };
  // The files differ in nothing but the id and the version, so ignoring both makes them the same.
  outcome = withOptions(true, nullptr);
  EXPECT_TRUE(outcome.same);
  EXPECT_EQ(outcome.flags, Comparer::Same);
  DifferenceLists strict;
  EXPECT_EQ(withOptions(false, &strict).flags, Comparer::FilesDiffer);
  // The id and the version, one record each.
  EXPECT_EQ(strict.left.size(), 2u);
}

}  // namespace
}  // namespace TrevalonDataModel
