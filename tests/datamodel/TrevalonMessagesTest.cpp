// Message codes, severities, the text form of a message and the collector.
#include "datamodel/core/TrevalonMessages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace TrevalonDataModel {
namespace {

// Pins down the message codes, the severity derived from each code, the one-line text form and the
// collector that files messages into error, warning and information lists. A hand-written table of
// code, name and severity drives the first test, so the library is compared with independent
// values and not with its own constants. The later tests fill a local collector and read it back
// through its lists, filters, joined text and listener, so no messages pass from one test to the
// next. The severity number ties the parts together: it picks the printed name and the list a
// message lands in.
struct CodeCase {
  int32_t code;
  const char* name;
  int32_t severity;
};

// The documented code table, written out by hand.
const CodeCase kCodes[] = {
    {0, "Ok", 0},
    {1, "OperationSuccessful", 0},
    {2, "HigherVersion", 0},
    {3, "FutureObjectLoaded", 0},
    {1000, "ReadingFutureObject", 1},
    {1001, "ExternalFileNotFound", 1},
    {1002, "TrvTextFileNotSaved", 1},
    {-10000, "UnknownObject", 2},
    {-9999, "UnknownPropertyType", 2},
    {-9998, "EmptyName", 2},
    {-9997, "PrimitiveTypeWithMode", 2},
    {-9996, "ReadingJson", 2},
    {-9995, "JsonSyntax", 2},
    {-9994, "PathNotFound", 2},
    {-9993, "CannotCreateDir", 2},
    {-9992, "HigherVersion", 2},
    {-9991, "BadVersionFormat", 2},
    {-9990, "NullObject", 2},
    {-9989, "ReadingFile", 2},
    {-9988, "WritingFile", 2},
    {-9987, "ReadingObject", 2},
    {-9986, "PathNotDirectory", 2},
    {-9985, "CannotCreateFile", 2},
    {-9984, "PathNotFile", 2},
    {-9983, "CannotDeleteFile", 2},
    {-9982, "NameNotFound", 2},
    {-9981, "NameNotUnique", 2},
    {-9980, "CopyingFile", 2},
    {-9979, "RenamingFile", 2},
    {-9978, "InvalidId", 2},
    {-9977, "MoreThanOneObjectFound", 2},
    {-9976, "NotFullyLoaded", 2},
    {-9975, "JsonValueOutOfRange", 2},
    {-9974, "JsonValueNotConvertibleToReal", 2},
    {-9973, "WritingJson", 2},
    {-9972, "ObjectNotFound", 2},
    {-9971, "EmptyPath", 2},
    {-9970, "EmptyVector", 2},
    {-9969, "InvalidType", 2},
    {-9968, "UndefinedId", 2},
    {-9967, "InconsistentId", 2},
    // Outside both ranges: information without a name.
    {-9966, "?", 0},
    {-10001, "?", 0},
    {5, "?", 0},
    {999, "?", 0},
    {1003, "?", 0},
};

TEST(TrevalonMessageTest, EveryCodeHasItsNameSeverityAndTextForm) {
  // The sum keeps two groups apart: 4 information, 3 warning and 34 error codes (-10000 to -9967)
  // make 41 named ones, and 5 more have no name. Adding or dropping a table row means changing
  // this sum too.
  ASSERT_EQ(std::size(kCodes), 41u + 5u);
  // Indexed directly by the severity column, so a table row may hold only 0, 1 or 2.
  const char* severityNames[] = {"Info", "Warning", "Error"};
  for (const CodeCase& c : kCodes) {
    EXPECT_STREQ(messageCodeName(c.code), c.name) << c.code;
    EXPECT_EQ(TrevalonMessage::severityOf(c.code), c.severity) << c.code;
    TrevalonMessage message(c.code, "x", "id", "Type");
    // Id and type were passed in but have no place in the text. Code 1001 gives "TDM_MSG:
    // [Warning][ExternalFileNotFound:1001]: x", and an unnamed code still prints, as
    // "[Info][?:-9966]".
    EXPECT_EQ(message.toString(), std::string("TDM_MSG: [") + severityNames[c.severity] + "][" + c.name +
                                      ":" + std::to_string(c.code) + "]: x");
  }
}

TEST(TrevalonMessageTest, NamedConstantsMatchTheTable) {
  // Codes 2 and -9992 both print as "HigherVersion". Only the number and the severity tell them
  // apart, so code that looks for one of them must compare numbers and not names.
  EXPECT_EQ(MessageCode::HigherMinorVersion, 2);
  EXPECT_EQ(MessageCode::HigherVersion, -9992);
  EXPECT_EQ(MessageCode::InconsistentId, -9967);
  EXPECT_EQ(MessageCode::UnknownObject, -10000);
  EXPECT_EQ(MessageCode::TrvTextFileNotSaved, 1002);
}

TEST(TrevalonMessageTest, TextFormExamples) {
  EXPECT_EQ(TrevalonMessage(2, "x", "", "").toString(), "TDM_MSG: [Info][HigherVersion:2]: x");
  EXPECT_EQ(TrevalonMessage(-9992, "x", "", "").toString(), "TDM_MSG: [Error][HigherVersion:-9992]: x");
  TrevalonMessage m(-9996, "Corrupted Version member in Json file. Not proper file format.", "i", "T");
  EXPECT_EQ(
      m.toString(),
      "TDM_MSG: [Error][ReadingJson:-9996]: Corrupted Version member in Json file. Not proper file format.");
  std::ostringstream out;
  // Streaming must give exactly the toString() text, with no line end added.
  out << m;
  EXPECT_EQ(out.str(), m.toString());
}

TEST(TrevalonMessageTest, SeverityNames) {
  EXPECT_STREQ(severityName(0), "Info");
  EXPECT_STREQ(severityName(1), "Warning");
  EXPECT_STREQ(severityName(2), "Error");
  // Numbers on both sides of 0 to 2 give "?" and not a null pointer, so the result can be printed
  // without a check.
  EXPECT_STREQ(severityName(3), "?");
  EXPECT_STREQ(severityName(-1), "?");
}

TEST(TrevalonMessagesTest, FilingSortsBySeverityAndReturnsTheCode) {
  TrevalonMessages messages;
  // add() hands back the code it was given, which lets a caller file a message and return its code
  // in one expression.
  EXPECT_EQ(messages.add(1, "info one", "id1", "A"), 1);
  EXPECT_EQ(messages.add(1002, "warn", "id2", "B"), 1002);
  EXPECT_EQ(messages.add(-9967, "err", "id1", "B"), -9967);
  // The sign alone does not make an error: -9966 lies just above the last error code, -9967, and
  // is filed as information. With 1 and 5 that makes three entries, this one at index 1.
  EXPECT_EQ(messages.add(-9966, "info two"), -9966);
  EXPECT_EQ(messages.add(5, "info three"), 5);
  ASSERT_EQ(messages.errors().size(), 1u);
  ASSERT_EQ(messages.warnings().size(), 1u);
  ASSERT_EQ(messages.infos().size(), 3u);
  EXPECT_EQ(messages.errors()[0].text(), "err");
  EXPECT_EQ(messages.errors()[0].objectId(), "id1");
  EXPECT_EQ(messages.errors()[0].objectType(), "B");
  EXPECT_EQ(messages.infos()[1].code(), -9966);
  EXPECT_EQ(messages.infos()[1].objectId(), "");
  // The cast gives the null a character pointer type for the call. A null text must end up as an
  // empty one, since building a std::string from a null pointer is undefined.
  EXPECT_EQ(messages.add(-9990, static_cast<const char*>(nullptr), "id3", "C"), -9990);
  EXPECT_EQ(messages.errors().back().text(), "");
}

TEST(TrevalonMessagesTest, ListenerSeesEachMessageFirst) {
  TrevalonMessages messages;
  std::vector<std::string> seen;
  // The listener records how many errors are filed at the moment it is called. "a/0" and "b/1"
  // show that it runs before its own message enters the list, so a listener that reads the
  // collector does not find the current message there yet.
  messages.setListener([&](const TrevalonMessage& m) {
    seen.push_back(m.text() + "/" + std::to_string(messages.errors().size()));
  });
  messages.add(-9990, "a");
  messages.add(-9990, "b");
  EXPECT_EQ(seen, (std::vector<std::string>{"a/0", "b/1"}));
  messages.clear();
  EXPECT_TRUE(messages.isEmpty());
  messages.add(0, "c");
  EXPECT_EQ(seen.size(), 3u);  // the listener stays after clear
}

TEST(TrevalonMessagesTest, CollectAndSelectOrders) {
  TrevalonMessages messages;
  messages.add(0, "i", "x", "T");
  messages.add(1000, "w", "x", "T");
  messages.add(-9990, "e", "x", "T");
  messages.add(0, "other", "y", "U");
  // Puts ";" after every text, so one string comparison checks both the selection and its order,
  // and an empty selection gives "".
  auto texts = [](const std::vector<TrevalonMessage>& list) {
    std::string joined;
    for (const auto& m : list) joined += m.text() + ";";
    return joined;
  };
  // collect() groups by severity, errors first, and keeps the order of filing inside a group: "i"
  // comes before "other".
  EXPECT_EQ(texts(messages.collect(true, true, true)), "e;w;i;other;");
  EXPECT_EQ(texts(messages.collect(false, true, true)), "w;i;other;");
  EXPECT_EQ(texts(messages.collect(true, false, false)), "e;");
  // The selection by type runs from information to error, opposite to collect(). The messages were
  // also filed in that order.
  EXPECT_EQ(texts(messages.messagesOfType("T")), "i;w;e;");
  EXPECT_EQ(texts(messages.messagesOfObject("y")), "other;");
  EXPECT_EQ(texts(messages.messagesOfType("t")), "");  // byte comparison
}

TEST(TrevalonMessagesTest, ContainsAndToText) {
  TrevalonMessages messages;
  messages.add(-9994, "Path \"p\" not found.");
  messages.add(1, "Load successful");
  EXPECT_TRUE(messages.contains(-9994));
  // The second argument is looked for as a part of the message text, so "not found" matches
  // without the quoted path.
  EXPECT_TRUE(messages.contains(-9994, "not found"));
  EXPECT_FALSE(messages.contains(-9994, "missing"));
  EXPECT_FALSE(messages.contains(-9995));
  // The first three flags choose errors, warnings and information; the fourth chooses a line break
  // over ", " as separator. The error comes first, and no separator follows the last message.
  EXPECT_EQ(messages.toText(true, true, true, false),
            "TDM_MSG: [Error][PathNotFound:-9994]: Path \"p\" not found., "
            "TDM_MSG: [Info][OperationSuccessful:1]: Load successful");
  EXPECT_EQ(messages.toText(true, true, true, true),
            "TDM_MSG: [Error][PathNotFound:-9994]: Path \"p\" not found.\n"
            "TDM_MSG: [Info][OperationSuccessful:1]: Load successful");
  // With a single selected message the given separator does not appear at all.
  EXPECT_EQ(messages.toText(false, false, true, true, " | "),
            "TDM_MSG: [Info][OperationSuccessful:1]: Load successful");
  EXPECT_EQ(messages.toText(false, true, false, true), "");
}

TEST(TrevalonMessagesTest, AddReadyMessageAndDump) {
  TrevalonMessages messages;
  TrevalonMessage ready(1001, "missing file", "id", "ExternalFile");
  EXPECT_EQ(messages.add(ready), 1001);
  ASSERT_EQ(messages.warnings().size(), 1u);
  EXPECT_EQ(messages.warnings()[0].objectType(), "ExternalFile");
  // Capturing has to start before dump() and ends when the captured text is fetched. dump() prints
  // the bare text after "Message: ", without code or severity.
  testing::internal::CaptureStdout();
  messages.dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message: missing file\n");
}

}  // namespace
}  // namespace TrevalonDataModel
