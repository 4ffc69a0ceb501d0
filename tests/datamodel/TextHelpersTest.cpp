// Lower-casing, the suffix test, splitting, replacing and text conversions.
#include "datamodel/core/TextHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace TrevalonDataModel {
namespace {

TEST(TextHelpersTest, ToLowerFoldsOnlyAsciiLetters) {
  EXPECT_EQ(toLower("AbC-09_Z"), "abc-09_z");
  EXPECT_EQ(toLower("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // "Été": multi-byte bytes untouched
  EXPECT_EQ(toLower(static_cast<const char*>(nullptr)), "");
  // The explicit length of 3 keeps the NUL inside the text. Built from a plain literal, both sides
  // would end after the first letter and the test would prove nothing about the rest.
  EXPECT_EQ(toLower(std::string_view("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_TRUE(equalsIgnoreCase("HeatFlux", "HEATFLUX"));
  EXPECT_FALSE(equalsIgnoreCase("HeatFlux", "HeatFlu"));
}

TEST(TextHelpersTest, EndsWith) {
  EXPECT_TRUE(endsWith("project.json", ".json"));
  // An empty suffix counts as no match here, unlike in the standard library's ends_with.
  EXPECT_FALSE(endsWith("project.json", ""));
  // The suffix is longer than the text, so the lengths have to be compared before any offset is
  // computed from their difference.
  EXPECT_FALSE(endsWith("on", ".json"));
  EXPECT_TRUE(endsWith("same", "same"));
}

// A separator ends a piece rather than dividing two, so "a.b." gives two pieces and not three,
// while ".." gives two empty ones and empty text gives none.
TEST(TextHelpersTest, SplitAsGetlineReads) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V pieces;
  } cases[] = {
      {"a.b", V{"a", "b"}},      {"a.b.", V{"a", "b"}}, {".a", V{"", "a"}}, {"", V{}},
      {"a..b", V{"a", "", "b"}}, {".", V{""}},          {"abc", V{"abc"}},  {"..", V{"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, '.'), c.pieces) << c.text;
}

TEST(TextHelpersTest, ReplaceAllDoesNotSearchInsertedText) {
  EXPECT_EQ(replaceAll("a/b/c", "/", "\\"), "a\\b\\c");
  // Each of the three letters becomes two, giving six. A search that went over its own insertions
  // would never end.
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
  // An empty search text yields an empty result, not the unchanged input.
  EXPECT_EQ(replaceAll("abc", "", "x"), "");
  EXPECT_EQ(replaceAll("abc", "x", "y"), "abc");
  EXPECT_EQ(replaceAll("abab", "ab", ""), "");
}

TEST(TextHelpersTest, TextToBoolIsExact) {
  EXPECT_TRUE(textToBool("true"));
  EXPECT_FALSE(textToBool("True"));
  EXPECT_FALSE(textToBool("1"));
  EXPECT_FALSE(textToBool(""));
}

TEST(TextHelpersTest, TextToDoubleAndFloat) {
  EXPECT_TRUE(std::isnan(textToDouble("")));
  EXPECT_TRUE(std::isnan(textToFloat("")));
  EXPECT_DOUBLE_EQ(textToDouble("2.5"), 2.5);
  // Leading blanks are skipped and reading stops at the first character that can't continue the
  // number, so "xyz" is ignored. Text with no number at its start throws instead.
  EXPECT_DOUBLE_EQ(textToDouble("  -1e3xyz"), -1000.0);
  EXPECT_DOUBLE_EQ(textToDouble("+4"), 4.0);
  EXPECT_FLOAT_EQ(textToFloat("0.1"), 0.1f);
  EXPECT_THROW(textToDouble("abc"), std::invalid_argument);
  EXPECT_THROW(textToDouble("+-1"), std::invalid_argument);
  EXPECT_THROW(textToDouble("1e999"), std::out_of_range);
  // 1e50 fits a double but lies beyond the largest float, about 3.4e38.
  EXPECT_THROW(textToFloat("1e50"), std::out_of_range);
}

TEST(TextHelpersTest, WideConversions) {
  EXPECT_EQ(utf8ToWide(""), L"");
  EXPECT_EQ(wideToUtf8(L""), "");
  EXPECT_EQ(utf8ToWide("a\xc3\xa9"), L"a\u00e9");
  EXPECT_EQ(wideToUtf8(L"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
  // Despite the given length of 5, conversion ends at the first NUL, in both directions.
  EXPECT_EQ(utf8ToWide(std::string_view("ab\0cd", 5)), L"ab");
  EXPECT_EQ(wideToUtf8(std::wstring_view(L"ab\0cd", 5)), "ab");
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The byte 0xFF never occurs in valid UTF-8, so it becomes U+FFFD.
  std::wstring replaced = utf8ToWide(
      "a\xff"
      "b");
  EXPECT_EQ(replaced,
            L"a\ufffd"
            L"b");
}

}  // namespace
}  // namespace TrevalonDataModel
