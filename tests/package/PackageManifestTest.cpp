/*
 * Exercises the package manifest from both ends: JSON text that is parsed and read, and builder
 * calls that are written out as JSON. The failure tests start from one valid document, damage a
 * fresh copy through small reference helpers, and compare the exception text that reading gives.
 * The remaining tests pin what a successful read or build leaves behind: merging by key, sort
 * order, lookup, defaults and round trips. Each test makes its own manifests and documents; the
 * one shared object is the table of error cases, which is handed out as const.
 */
#include "package/PackageManifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "diagnostics/Uuid.h"

namespace ORVELKASTOSolver {
namespace {

using testing::ElementsAre;

// Parsing comes before the schema checks, so a typo in a test's JSON is reported here with its
// text. The check is non-fatal, since gtest's ASSERT macros need a void function; after a failure
// the caller still gets a document, and later checks will probably fail too.
Json::Value parsed(const std::string& text) {
  Json::Value document;
  EXPECT_TRUE(PackageManifest::parse(text, document)) << text;
  return document;
}

// A valid manifest with two working models; each case below breaks one thing in it.
Json::Value validDocument() {
  // The two models differ on purpose: the first has no studyUuid and uses the global scheme, the
  // second names its study s2 and uses perEntity. Parsing again on each call gives every caller a
  // document it can change freely. Many expectations below quote these literals, so change them
  // together.
  return parsed(R"({
    "name": "ORVELKASTO package manifest",
    "version": 1,
    "producer": "Designer 2024",
    "workingModelFormat": {"type": "NeutralACIS", "version": "7"},
    "workingModels": [
      {"uuid": "m1", "folder": "models/one", "file": "part.sat", "pidScheme": "global", "name": "Part",
       "studies": [{"uuid": "s1", "file": "s1.json", "name": "Static", "type": "StaticStress"}]},
      {"uuid": "m2", "studyUuid": "s2", "folder": "two", "file": "two.sat", "pidScheme": "perEntity",
       "name": "Two", "studies": [{"uuid": "s2", "file": "s2.json", "name": "Modal", "type": "Modal"}]}
    ]
  })");
}

// Reads into a new manifest, so the result depends on the document alone. The text for success
// differs from the validation messages in the table, which makes an unexpected acceptance show up
// as a plain mismatch. Exceptions of other types pass through and fail the test.
std::string readError(const Json::Value& document) {
  PackageManifest manifest;
  try {
    manifest.read(document);
  } catch (const PackageManifest::Exception& e) {
    return e.what();
  }
  return "(accepted)";
}

struct ErrorCase {
  const char* text;
  // Gets the whole document by reference, so a case can replace even the root value, as the first
  // one does with an array.
  std::function<void(Json::Value&)> breakIt;
};

// Returns a reference into the document, so assigning to it replaces the model in place. The
// default is the second model, which puts a fault behind a first model that is valid; a reader
// that stored models as it went would already have taken one in. Non-const indexing in JsonCpp
// creates missing entries, so call this while workingModels is still an array.
Json::Value& model(Json::Value& d, int i = 1) { return d["workingModels"][i]; }
Json::Value& study(Json::Value& d) { return d["workingModels"][1]["studies"][0]; }

// The 25 validation errors in the order the tests run.
const std::vector<ErrorCase>& errorCases() {
  // A value of the wrong type shares the message of a missing one, as with a version of "1" or
  // 1.5. Texts from a fixed set must match exactly: a trailing space or a different case is
  // refused. An absent studyUuid is allowed, but a null one is an error.
  static const std::vector<ErrorCase> cases = {
      {"Manifest not a recognized schema", [](Json::Value& d) { d = Json::Value(Json::arrayValue); }},
      {"Manifest not a recognized schema",
       [](Json::Value& d) { d["name"] = "ORVELKASTO package manifest "; }},
      {"Manifest is missing the schema name", [](Json::Value& d) { d.removeMember("name"); }},
      {"Manifest is missing the schema name", [](Json::Value& d) { d["name"] = 7; }},
      {"Manifest is missing a version", [](Json::Value& d) { d.removeMember("version"); }},
      {"Manifest is missing a version", [](Json::Value& d) { d["version"] = "1"; }},
      {"Manifest is missing a version", [](Json::Value& d) { d["version"] = 1.5; }},
      {"Manifest is not a version that can be read", [](Json::Value& d) { d["version"] = 2; }},
      {"Manifest is missing the working model format",
       [](Json::Value& d) { d.removeMember("workingModelFormat"); }},
      {"Manifest is missing the working model format",
       [](Json::Value& d) { d["workingModelFormat"] = "NeutralACIS"; }},
      {"Manifest is missing the working model format type",
       [](Json::Value& d) { d["workingModelFormat"].removeMember("type"); }},
      {"Manifest has a bad working model format type",
       [](Json::Value& d) { d["workingModelFormat"]["type"] = "neutralacis"; }},
      {"Manifest has a bad working model format type",
       [](Json::Value& d) { d["workingModelFormat"]["type"] = "NeutralACIS "; }},
      {"Manifest is missing the working model format version",
       [](Json::Value& d) { d["workingModelFormat"]["version"] = 7; }},
      {"Manifest is missing working models", [](Json::Value& d) { d.removeMember("workingModels"); }},
      {"Manifest is missing working models", [](Json::Value& d) { d["workingModels"] = Json::objectValue; }},
      {"Manifest has no working models", [](Json::Value& d) { d["workingModels"] = Json::arrayValue; }},
      {"Manifest has a bad working model", [](Json::Value& d) { model(d) = "m2"; }},
      {"Manifest is missing a working model UUID", [](Json::Value& d) { model(d).removeMember("uuid"); }},
      {"Manifest has a bad working model study UUID",
       [](Json::Value& d) { model(d)["studyUuid"] = Json::nullValue; }},
      {"Manifest is missing a working model folder", [](Json::Value& d) { model(d).removeMember("folder"); }},
      {"Manifest is missing a working model file", [](Json::Value& d) { model(d)["file"] = true; }},
      {"Manifest is missing a working model PID scheme",
       [](Json::Value& d) { model(d).removeMember("pidScheme"); }},
      {"Manifest has a bad working model PID scheme",
       [](Json::Value& d) { model(d)["pidScheme"] = "Global"; }},
      {"Manifest is missing a working model name", [](Json::Value& d) { model(d).removeMember("name"); }},
      {"Manifest is missing working model studies", [](Json::Value& d) { model(d).removeMember("studies"); }},
      {"Manifest has no working model studies",
       [](Json::Value& d) { model(d)["studies"] = Json::arrayValue; }},
      {"Manifest has a bad study", [](Json::Value& d) { study(d) = 1; }},
      {"Manifest is missing a study UUID", [](Json::Value& d) { study(d).removeMember("uuid"); }},
      {"Manifest is missing a study file", [](Json::Value& d) { study(d)["file"] = Json::arrayValue; }},
      {"Manifest is missing a study name", [](Json::Value& d) { study(d).removeMember("name"); }},
      {"Manifest is missing a study type", [](Json::Value& d) { study(d).removeMember("type"); }},
  };
  return cases;
}

TEST(PackageManifestTest, EachViolationGivesItsTextAndKeepsTheEarlierContent) {
  std::set<std::string> texts;
  for (const ErrorCase& c : errorCases()) {
    SCOPED_TRACE(c.text);
    Json::Value document = validDocument();
    c.breakIt(document);
    texts.insert(c.text);

    // The good read comes first so that there is content to lose. A read that cleared the manifest
    // before validating would leave no models here, and the size check would fail.
    PackageManifest manifest;
    manifest.read(validDocument());
    try {
      manifest.read(document);
      // Adds a failure without throwing, so the content checks after the handler still run for
      // this case.
      ADD_FAILURE() << "accepted";
    } catch (const PackageManifest::Exception& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(manifest.producer(), "Designer 2024");
    ASSERT_EQ(manifest.workingModels().size(), 2u);
    EXPECT_EQ(manifest.workingModels()[1]->name(), "Two");
  }
  // The 32 cases share 25 distinct messages; for instance, three version faults give one text.
  // Losing the last case for a message lowers the count, and a new message needs both a case and a
  // higher number here.
  EXPECT_EQ(texts.size(), 25u);
}

TEST(PackageManifestTest, TestsRunInTheDocumentedOrder) {
  // With several faults, the earliest test decides.
  Json::Value document = validDocument();
  // Both faults are at the top level, and the version is tested before the model list is looked
  // at.
  document["version"] = 2;
  document.removeMember("workingModels");
  EXPECT_EQ(readError(document), "Manifest is not a version that can be read");
  document = validDocument();
  model(document).removeMember("name");
  // The later edit hits the earlier model: index 0 is checked before index 1, so its scheme is
  // reported and not the missing name.
  model(document, 0)["pidScheme"] = "bad";
  EXPECT_EQ(readError(document), "Manifest has a bad working model PID scheme");
  document = validDocument();
  // Inside a study the uuid is tested before the type, whatever the order of removal.
  study(document).removeMember("type");
  study(document).removeMember("uuid");
  EXPECT_EQ(readError(document), "Manifest is missing a study UUID");
}

TEST(PackageManifestTest, ReadsAValidManifest) {
  PackageManifest manifest;
  // A new manifest already has a version and a format version before anything is read.
  EXPECT_EQ(manifest.version(), 1);
  EXPECT_EQ(manifest.workingModelFormatVersion(), "7");
  Json::Value document = validDocument();
  // A real number with an integral value counts as version 1, while the 1.5 in the error table is
  // refused.
  document["version"] = 1.0;
  document["workingModelFormat"] = parsed(R"({"type": "QuarvineKMF", "version": "12.3"})");
  document["extra"] = "ignored";
  manifest.read(document);
  EXPECT_EQ(manifest.version(), 1);
  EXPECT_EQ(manifest.producer(), "Designer 2024");
  EXPECT_EQ(manifest.workingModelFormat(), PackageManifest::WorkingModelFormat::QuarvineKMF);
  EXPECT_EQ(manifest.workingModelFormatVersion(), "12.3");
  auto models = manifest.workingModels();
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0]->uuid(), "m1");
  EXPECT_EQ(models[0]->studyUuid(), "");
  // A model read without the key gets an empty studyUuid and still reports having one. That
  // differs from a model built without one, which holds nilUuid() and reports false.
  EXPECT_TRUE(models[0]->hasStudyUuid());
  EXPECT_EQ(models[0]->folder(), "models/one");
  EXPECT_EQ(models[0]->file(), "part.sat");
  EXPECT_EQ(models[0]->pidScheme(), PackageManifest::PidScheme::global);
  EXPECT_EQ(models[1]->studyUuid(), "s2");
  EXPECT_EQ(models[1]->pidScheme(), PackageManifest::PidScheme::perEntity);
  ASSERT_EQ(models[1]->studies().size(), 1u);
  EXPECT_EQ(models[1]->studies()[0]->file(), "s2.json");
  EXPECT_EQ(models[1]->studies()[0]->type(), "Modal");
}

TEST(PackageManifestTest, ProducerOfAnotherTypeIsIgnored) {
  Json::Value document = validDocument();
  document["producer"] = 42;
  PackageManifest manifest;
  // The earlier value shows that the read resets the producer to empty when the type is wrong,
  // instead of keeping the old text. Unlike the required fields, a bad producer raises no
  // exception.
  manifest.setProducer("earlier");
  manifest.read(document);
  EXPECT_EQ(manifest.producer(), "");
}

TEST(PackageManifestTest, RepeatedModelsMergeAndRepeatedStudiesKeepTheFirst) {
  PackageManifest manifest;
  // Both entries have the same uuid, scheme and absent studyUuid, so they are one model. Folder,
  // file and name stay as first read, while the study lists are joined. A repeated s1 is dropped
  // both within one entry and across the two.
  manifest.read(parsed(R"({
    "name": "ORVELKASTO package manifest", "version": 1,
    "workingModelFormat": {"type": "NeutralACIS", "version": "7"},
    "workingModels": [
      {"uuid": "m", "folder": "first", "file": "first.sat", "pidScheme": "global", "name": "First",
       "studies": [{"uuid": "s1", "file": "a.json", "name": "A", "type": "T"},
                   {"uuid": "s1", "file": "dropped.json", "name": "A2", "type": "T"}]},
      {"uuid": "m", "folder": "second", "file": "second.sat", "pidScheme": "global", "name": "Second",
       "studies": [{"uuid": "s1", "file": "dropped2.json", "name": "A3", "type": "T"},
                   {"uuid": "s0", "file": "b.json", "name": "B", "type": "T"}]}
    ]})"));
  auto models = manifest.workingModels();
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0]->folder(), "first");
  EXPECT_EQ(models[0]->file(), "first.sat");
  EXPECT_EQ(models[0]->name(), "First");
  auto studies = models[0]->studies();
  ASSERT_EQ(studies.size(), 2u);
  // Studies are sorted by uuid: s0 comes first although it was read last.
  EXPECT_EQ(studies[0]->uuid(), "s0");
  EXPECT_EQ(studies[1]->uuid(), "s1");
  EXPECT_EQ(studies[1]->file(), "a.json");
}

TEST(PackageManifestTest, ModelsComeInKeyOrderWithTextsAsUnsignedBytes) {
  PackageManifest manifest;
  const std::string high = "\xc3\xa9";  // above every ASCII byte when compared unsigned
  // Added out of order, so the expected sequence must come from sorting. Three entries share the
  // uuid "a" but differ in scheme or studyUuid, and so remain separate models.
  for (const auto& [uuid, scheme, studyUuid] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"b", "perEntity", "x"},
                                                                      {high, "perEntity", "x"},
                                                                      {"a", "global", "x"},
                                                                      {"a", "perEntity", "y"},
                                                                      {"a", "perEntity", "x"},
                                                                      {"ab", "perEntity", "x"}}) {
    manifest.addWorkingModel(
        uuid, scheme == "global" ? PackageManifest::PidScheme::global : PackageManifest::PidScheme::perEntity,
        studyUuid);
  }
  std::vector<std::string> order;
  for (const auto* m : manifest.workingModels()) {
    order.push_back(m->uuid() + "/" + (m->pidScheme() == PackageManifest::PidScheme::global ? "g" : "p") +
                    "/" + m->studyUuid());
  }
  // The key compares uuid, then scheme with perEntity ahead of global, then studyUuid; that is why
  // a/p/y precedes a/g/x. As signed chars the byte 0xc3 would be -61 and sort before "a", but
  // unsigned it is 195 and sorts last.
  EXPECT_THAT(order, ElementsAre("a/p/x", "a/p/y", "a/g/x", "ab/p/x", "b/p/x", high + "/p/x"));
}

TEST(PackageManifestTest, FindStudyMatchesExactly) {
  PackageManifest manifest;
  manifest.read(validDocument());
  // These bindings hide the file's model() and study() helpers for the rest of the test.
  auto [model, study] = manifest.findStudy("s2");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(study, nullptr);
  EXPECT_EQ(model->uuid(), "m2");
  EXPECT_EQ(study->name(), "Modal");
  // Covers a different case, a prefix, a trailing space and an empty text. A miss gives null for
  // both halves of the pair, never a model without a study.
  for (const char* absent : {"S2", "s", "s2 ", ""}) {
    auto [m, s] = manifest.findStudy(absent);
    EXPECT_EQ(m, nullptr) << absent;
    EXPECT_EQ(s, nullptr) << absent;
  }
  // The first match wins: models in key order.
  PackageManifest shared;
  // "z" is added first, so a search in insertion order would return "in z".
  shared.addWorkingModel("z", PackageManifest::PidScheme::global).addStudy("s").setName("in z");
  shared.addWorkingModel("a", PackageManifest::PidScheme::global).addStudy("s").setName("in a");
  EXPECT_EQ(shared.findStudy("s").second->name(), "in a");
}

TEST(PackageManifestTest, BuildersWriteTheDocumentedJson) {
  PackageManifest manifest;
  manifest.setProducer("Builder");
  manifest.setWorkingModelFormat(PackageManifest::WorkingModelFormat::QuarvineKMF, {12, 3});
  EXPECT_EQ(manifest.workingModelFormatVersion(), "12.3");
  PackageManifest::WorkingModel& plain = manifest.addWorkingModel("m1", PackageManifest::PidScheme::global);
  // Leaving out the third argument gives nilUuid(), which marks the model as not bound to a study.
  EXPECT_EQ(plain.studyUuid(), nilUuid());
  EXPECT_FALSE(plain.hasStudyUuid());
  plain.setFolder("f1");
  plain.setFile("p.kmf");
  plain.setName("Plain");
  PackageManifest::Study& second = plain.addStudy("s2");
  second.setFile("s2.json");
  second.setName("Second");
  second.setType("Thermal");
  plain.addStudy("s1").setFile("s1.json");
  // Adding an existing key returns the same object, with its texts intact. The addresses also show
  // that a reference to a study survives a later insertion: s1 went in after s2 and sorts before
  // it.
  EXPECT_EQ(&manifest.addWorkingModel("m1", PackageManifest::PidScheme::global), &plain);
  EXPECT_EQ(&plain.addStudy("s2"), &second);
  PackageManifest::WorkingModel& bound =
      manifest.addWorkingModel("m0", PackageManifest::PidScheme::perEntity, "s9");
  bound.addStudy("s9");

  Json::Value written;
  manifest.toJson(written);
  // The written arrays follow key order, so m0 precedes m1 and s1 precedes s2, the reverse of how
  // they were added. Texts that were not set appear as empty strings, but m1 has no studyUuid key
  // because its value is nil.
  EXPECT_EQ(written, parsed(R"({
    "name": "ORVELKASTO package manifest", "version": 1, "producer": "Builder",
    "workingModelFormat": {"type": "QuarvineKMF", "version": "12.3"},
    "workingModels": [
      {"uuid": "m0", "studyUuid": "s9", "folder": "", "file": "", "pidScheme": "perEntity", "name": "",
       "studies": [{"uuid": "s9", "file": "", "name": "", "type": ""}]},
      {"uuid": "m1", "folder": "f1", "file": "p.kmf", "pidScheme": "global", "name": "Plain",
       "studies": [{"uuid": "s1", "file": "s1.json", "name": "", "type": ""},
                   {"uuid": "s2", "file": "s2.json", "name": "Second", "type": "Thermal"}]}
    ]})"));

  // The numbers count only for QuarvineKMF, where {12, 3} becomes "12.3"; NeutralACIS reports "7"
  // whatever is passed.
  manifest.setWorkingModelFormat(PackageManifest::WorkingModelFormat::NeutralACIS, {12, 3});
  EXPECT_EQ(manifest.workingModelFormatVersion(), "7");
  manifest.setWorkingModelFormat(static_cast<PackageManifest::WorkingModelFormat>(5), {1, 2});
  EXPECT_EQ(manifest.workingModelFormatVersion(), "");
  manifest.toJson(written);
  EXPECT_EQ(written["workingModelFormat"]["type"], "???");
}

TEST(PackageManifestTest, ReadModelWithoutStudyUuidWritesAnEmptyOne) {
  PackageManifest manifest;
  manifest.read(validDocument());
  Json::Value written;
  manifest.toJson(written);
  // The source document had no such key, so the first write differs from what was read. From then
  // on the output is stable, as the second round shows.
  EXPECT_EQ(written["workingModels"][0]["studyUuid"], "");
  EXPECT_EQ(written["workingModels"][1]["studyUuid"], "s2");
  // What is written reads back to the same manifest.
  PackageManifest again;
  again.read(written);
  Json::Value rewritten;
  again.toJson(rewritten);
  EXPECT_EQ(rewritten, written);
}

TEST(PackageManifestTest, ParseKeepsTheDefaultReaderSettings) {
  Json::Value document;
  // Accepted, as the format has always been read: comments, trailing commas, text after the value.
  EXPECT_TRUE(PackageManifest::parse("// note\n{\"a\": 1, /* c */ \"b\": [1, 2,],}", document));
  EXPECT_EQ(document["b"].size(), 2u);
  EXPECT_TRUE(PackageManifest::parse("{\"a\": 1} trailing", document));
  EXPECT_EQ(document["a"], 1);
  // Refused without throwing.
  for (const std::string& bad :
       {std::string(""), std::string("{"), std::string("{'a': 1}"), std::string("nul"),
        std::string(100000, '['), std::string("{\"a\": 1e999}")}) {
    // Starting from a known value shows that a failed parse leaves the output argument as it was.
    Json::Value untouched("kept");
    EXPECT_FALSE(PackageManifest::parse(bad, untouched)) << bad.substr(0, 20);
    EXPECT_EQ(untouched, "kept");
  }
  // A document that parses but is not an object is the schema's business.
  ASSERT_TRUE(PackageManifest::parse("[1]", document));
  EXPECT_EQ(readError(document), "Manifest not a recognized schema");
}

}  // namespace
}  // namespace ORVELKASTOSolver
