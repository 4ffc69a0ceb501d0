// The version check of a root entry: every outcome with its code and message.
#include "datamodel/persistence/VersionCheck.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <sstream>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {
namespace {

// Text that is not valid JSON fails the running test through EXPECT_TRUE but does not stop it, and
// whatever the value then holds is still wrapped and returned. Entries in the table therefore have
// to be well-formed JSON even where their version is a bad one.
TrevalonJson parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text << errors;
  return TrevalonJson(value);
}

// The argument is pasted in as raw JSON, so a text version has to bring its own quotes:
// R"("14.159.1")" gives "Version": "14.159.1", while 14 gives a number and null a JSON null. The
// version lands inside "attributes", not beside "type" and "id".
std::string entryWithVersion(const std::string& versionJson) {
  return R"({"type": "ProjectSimulation", "id": "p1", "attributes": {"Name": "x", "Version": )" +
         versionJson + "}}";
}

// The expected texts and results are tied to library version 14.159.1, so a change of that version
// means reworking the rows. Patch numbers do not matter (14.159.42 passes silently), and a higher
// minor counts only under the same major: 13.999.0 passes without a message although 999 is above
// 159.
TEST(VersionCheckTest, Outcomes) {
  const char* kBad = "Incorrect version format. Should be major.minor.patch (e.g. 9.1.0)";
  struct Case {
    std::string entry;
    // Passed on as the last argument of checkVersion. The {"data": []} rows show its effect:
    // result 0 when false, -9991 when true.
    bool projectFlag;
    int32_t result;
    // Equal to the result for the failures, but not for a newer minor version, which returns 0 and
    // still leaves a message with code 2.
    int32_t messageCode;  // 0: no message
    std::string text;
  } cases[] = {
      {entryWithVersion(R"("14.159.1")"), false, 0, 0, ""},
      {entryWithVersion(R"("14.158.7")"), false, 0, 0, ""},
      {entryWithVersion(R"("13.999.0")"), false, 0, 0, ""},
      {entryWithVersion(R"("14.159.42")"), false, 0, 0, ""},
      {entryWithVersion(R"("14.159.1.")"), false, 0, 0, ""},
      {entryWithVersion(R"("14.160.0")"), false, 0, 2,
       "Project with higher Minor version (14.160.0) than current TrevalonDataModel library version loaded "
       "(14.159.1)."},
      {entryWithVersion(R"("15.0.0")"), false, -9992, -9992,
       "Unable to load project saved with higher Major version (15.0.0) then current TrevalonDataModel "
       "library "
       "version (14.159.1)."},
      {entryWithVersion(R"("15")"), false, -9991, -9991, kBad},
      {entryWithVersion("14"), false, -9991, -9991, kBad},
      {entryWithVersion(R"("14.-1.0")"), false, -9991, -9991, kBad},
      {entryWithVersion("null"), false, -9991, -9991, kBad},
      // jsoncpp cannot give these a text; they are bad versions rather than an exception.
      {entryWithVersion("[1]"), false, -9991, -9991, kBad},
      {entryWithVersion(R"({"a": 1})"), false, -9991, -9991, kBad},
      // "Version" beside "type" and "id" is checked there, and only there.
      {R"({"type": "Project", "id": "p", "Version": "15.0.0", "attributes": {"Version": "14.0.0"}})", false,
       -9992, -9992,
       "Unable to load project saved with higher Major version (15.0.0) then current TrevalonDataModel "
       "library "
       "version (14.159.1)."},
      {R"({"type": "Project", "id": "p", "Version": "14.0.0", "attributes": {"Version": "15.0.0"}})", false,
       0, 0, ""},
      // No version anywhere: not checked.
      {R"({"type": "Project", "id": "p", "attributes": {"Name": "x"}})", false, 0, 0, ""},
      {R"({"type": "Project", "id": "p"})", false, 0, 0, ""},
      {"{}", false, 0, 0, ""},
      {"null", false, 0, 0, ""},
      // A whole file rather than an entry.
      {R"({"data": []})", false, 0, 0, ""},
      {R"({"data": []})", true, -9991, -9991, kBad},
      // A "Project" entry whose attributes are a whole file.
      {R"({"type": "Project", "attributes": {"data": 1}})", false, -9991, -9991, kBad},
      {R"({"type": "project", "attributes": {"data": 1}})", false, 0, 0, ""},
      // A level that is not an object.
      {"[1, 2]", false, -9996, -9996, "Corrupted Version member in Json file. Not proper file format."},
      {R"({"type": "Project", "attributes": "text"})", false, -9996, -9996,
       "Corrupted Version member in Json file. Not proper file format."},
  };
  for (const Case& c : cases) {
    // A fresh object and message store for each row keep the message count below down to this one
    // check.
    TrevalonUniqueObject object;
    TrevalonMessages messages;
    EXPECT_EQ(checkVersion(object, parse(c.entry), messages, c.projectFlag), c.result) << c.entry;
    std::vector<TrevalonMessage> all = messages.collect(true, true, true);
    if (c.messageCode == 0) {
      EXPECT_TRUE(all.empty()) << c.entry;
      continue;
    }
    // Stops the whole test when the count is wrong, because all[0] below would otherwise read past
    // the end of an empty vector.
    ASSERT_EQ(all.size(), 1u) << c.entry;
    EXPECT_EQ(all[0].code(), c.messageCode) << c.entry;
    EXPECT_EQ(all[0].text(), c.text) << c.entry;
    // The message carries the id of the object handed to checkVersion, not the "id" written in the
    // entry, such as "p1".
    EXPECT_EQ(all[0].objectId(), object.id().str());
  }
}

TEST(VersionCheckTest, NewerMinorVersionIsAnInformation) {
  TrevalonUniqueObject object;
  TrevalonMessages messages;
  // The result 0 lets loading go on; the notice is filed among the infos, so code that looks only
  // at errors or warnings does not see it.
  EXPECT_EQ(checkVersion(object, parse(entryWithVersion(R"("14.999.0")")), messages, false), 0);
  EXPECT_EQ(messages.infos().size(), 1u);
  EXPECT_TRUE(messages.errors().empty());
  EXPECT_TRUE(messages.warnings().empty());
}

}  // namespace
}  // namespace TrevalonDataModel
