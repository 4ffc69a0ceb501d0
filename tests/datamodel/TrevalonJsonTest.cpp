// The JSON value holder and string escaping.
#include "datamodel/core/TrevalonJson.h"

#include <gtest/gtest.h>

#include "datamodel/core/JsonText.h"

namespace TrevalonDataModel {
namespace {

// The inputs are std::string and not char pointers, so that the one with a NUL inside can be built
// with its full length of 6 and the cut after "ab" is seen to come from the function. The forward
// slash stays as it is.
TEST(JsonTextTest, EscapeJsonString) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a\tb\rc/d", "a\\tb\\rc/d"},
      {"\b\f\n", "\\b\\f\\n"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir", "C:\\\\dir"},
      {std::string("\x01\x1f", 2), std::string("\x01\x1f", 2)},  // other control bytes stay raw
      {"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},          // UTF-8 untouched, no \u escapes
      {std::string("ab\0\"cd", 6), "ab"},                        // up to the first NUL
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeJsonString(c.in), c.out);
}

// The members are added out of order, and two names differ only in case, to give the tests on
// sorting and exact lookup something to find. Each call builds a new value.
Json::Value sample() {
  Json::Value v(Json::objectValue);
  v["b"] = 2;
  v["a"] = "text";
  v["B"] = Json::Value(Json::arrayValue);
  v["B"].append(true);
  v["B"].append(1.5);
  return v;
}

TEST(TrevalonJsonTest, DefaultIsNullAndEmpty) {
  TrevalonJson json;
  EXPECT_TRUE(json.isNull());
  EXPECT_TRUE(json.empty());
  EXPECT_EQ(json.size(), 0u);
  EXPECT_EQ(json.asText(), "");
  EXPECT_TRUE(json.memberNames().empty());
  EXPECT_TRUE(TrevalonJson(Json::Value(Json::arrayValue)).empty());
  // Empty means null or a container without entries; the number 0 is a value and doesn't count.
  EXPECT_FALSE(TrevalonJson(Json::Value(0)).empty());
}

TEST(TrevalonJsonTest, MembersAndElementsAreCopiesAndAbsentOnesAreNull) {
  TrevalonJson json(sample());
  EXPECT_TRUE(json.isObject());
  EXPECT_TRUE(json.hasMember("a"));
  EXPECT_FALSE(json.hasMember("A"));
  EXPECT_EQ(json.size(), 3u);
  EXPECT_EQ(json.member("a").asText(), "text");
  EXPECT_EQ(json.member("b").asText(), "2");
  // In JsonCpp, operator[] on a non-const object adds a missing member as null, so a lookup built
  // on it could change the object.
  EXPECT_TRUE(json.member("missing").isNull());
  EXPECT_FALSE(json.hasMember("missing"));  // looking did not add it
  TrevalonJson array = json.member("B");
  EXPECT_TRUE(array.isArray());
  EXPECT_EQ(array.element(0).asText(), "true");
  EXPECT_TRUE(array.element(7).isNull());
  EXPECT_TRUE(json.element(0).isNull());    // not an array
  EXPECT_TRUE(array.member("x").isNull());  // not an object
  EXPECT_FALSE(array.hasMember("x"));
  EXPECT_EQ(array.asText(), "");  // arrays have no text and do not throw
  // Writing through value() changes only the copy taken by member(), so the original document
  // still holds true.
  array.value()[0] = false;
  EXPECT_EQ(json.member("B").element(0).asText(), "true");
}

TEST(TrevalonJsonTest, MemberNamesAreSortedByteWise) {
  TrevalonJson json(sample());
  // Upper case comes first because the byte of 'B' is 0x42 and that of 'a' is 0x61.
  EXPECT_EQ(json.memberNames(), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(TrevalonJsonTest, CopyAndMove) {
  TrevalonJson a(sample());
  TrevalonJson b(a);
  // The copy is deep: changing it leaves the source alone.
  b.value()["a"] = "changed";
  EXPECT_EQ(a.member("a").asText(), "text");
  TrevalonJson c(std::move(b));
  EXPECT_EQ(c.member("a").asText(), "changed");
  EXPECT_TRUE(b.isNull());  // NOLINT(bugprone-use-after-move): a moved-from holder reads as null
  b = a;
  EXPECT_EQ(b.member("a").asText(), "text");
  TrevalonJson d;
  d = std::move(c);
  EXPECT_EQ(d.member("a").asText(), "changed");
  d = Json::Value(5);
  EXPECT_EQ(d.asText(), "5");
  // Equality goes by content: b is a separate copy of a, while d now holds the number 5.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == d);
}

TEST(TrevalonJsonTest, ToText) {
  EXPECT_EQ(TrevalonJson().toText(2), "null");
  // A negative level asks for compact text on one line. From 0 up the text is laid out over
  // several lines, and the level is the number of tabs put before each of them, the first
  // included. A plain null gets no tabs at any level shown.
  EXPECT_EQ(TrevalonJson().toText(-1), "null");
  Json::Value v(Json::objectValue);
  v["k"] = 1;
  EXPECT_EQ(TrevalonJson(v).toText(-1), "{\"k\":1}");
  EXPECT_EQ(TrevalonJson(v).toText(0), "{\n\t\"k\" : 1\n}");
  EXPECT_EQ(TrevalonJson(v).toText(2), "\t\t{\n\t\t\t\"k\" : 1\n\t\t}");
}

}  // namespace
}  // namespace TrevalonDataModel
