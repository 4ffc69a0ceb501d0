// Date-time parsing and formatting, and the current time in deterministic mode.
#include "datamodel/core/TrevalonDateTime.h"

#include <gtest/gtest.h>

#include "datamodel/core/DeterministicMode.h"

namespace TrevalonDataModel {
namespace {

// Fields are read from the year onwards and reading stops at the first mismatch. With a blank
// instead of T, the date is kept and the three time fields stay at -1. A second minus is taken as
// a sign, so "2021--3-04" gives month -3.
TEST(TrevalonDateTimeTest, ParseReadsWhatFitsAndKeepsTheRest) {
  struct Case {
    const char* text;
    TrevalonDateTime expected;  // second, minute, hour, day, month, year
  } cases[] = {
      {"2013-07-13T13:13:13Z", {13, 13, 13, 13, 7, 2013}},
      {"2021-3-4T5:6:7Z", {7, 6, 5, 4, 3, 2021}},
      {"2021-03-04T05:06:07", {7, 6, 5, 4, 3, 2021}},  // no final Z: read completely
      {"2021-03-04T05:06:07Z trailing", {7, 6, 5, 4, 3, 2021}},
      {"2021-03-04 05:06:07Z", {-1, -1, -1, 4, 3, 2021}},  // blank instead of T
      {"x2021-03-04T05:06:07Z", {-1, -1, -1, -1, -1, -1}},
      {"", {-1, -1, -1, -1, -1, -1}},
      {" +2021-03-04T05:06:07Z", {7, 6, 5, 4, 3, 2021}},
      {"2021--3-04T05:06:07Z", {7, 6, 5, 4, -3, 2021}},
      {"2021-03", {-1, -1, -1, -1, 3, 2021}},
      {"99999999999-03-04", {-1, -1, -1, -1, -1, -1}},  // beyond int32: nothing read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrevalonDateTime(c.text), c.expected) << c.text;
  }
}

TEST(TrevalonDateTimeTest, ParseKeepsPreviousValuesOfFieldsNotRead) {
  // Only the date is in the text, so day, month and year are replaced while second 1, minute 2 and
  // hour 3 remain.
  TrevalonDateTime value(1, 2, 3, 4, 5, 2000);
  value.parse("2021-12-24");
  EXPECT_EQ(value, TrevalonDateTime(1, 2, 3, 24, 12, 2021));
}

TEST(TrevalonDateTimeTest, ToText) {
  struct Case {
    TrevalonDateTime value;
    const char* text;
  } cases[] = {
      {{13, 13, 13, 13, 7, 2013}, "2013-07-13T13:13:13Z"},
      {{7, 6, 5, 4, 3, 2021}, "2021-03-04T05:06:07Z"},
      {{0, 0, 0, 1, 1, 1970}, "1970-01-01T00:00:00Z"},
      {{59, 59, 23, 31, 12, 9999}, "9999-12-31T23:59:59Z"},
      {{}, ""},                      // unset
      {{0, 0, 0, 1, 13, 2013}, ""},  // month out of range
      {{0, 60, 0, 1, 1, 2013}, ""},  // minute out of range
  };
  // A value with any of these fields out of range gives empty text as a whole, just as an unset
  // one does, never a partly filled date.
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.toText(), c.text);
  }
}

TEST(TrevalonDateTimeTest, TextRoundTrip) {
  // All six fields differ, so a swap of any two would show, and the single-digit minute and month
  // also go through zero padding.
  TrevalonDateTime value(59, 1, 22, 28, 2, 2024);
  EXPECT_EQ(TrevalonDateTime(value.toText()), value);
}

TEST(TrevalonDateTimeTest, CurrentTimeIsFixedInDeterministicMode) {
  // The scope object must stay alive while the time is read.
  DeterministicModeScope on(true);
  TrevalonDateTime now = currentUtcTime();
  EXPECT_EQ(now, TrevalonDateTime(13, 13, 13, 13, 7, 2013));
  EXPECT_EQ(now.toText(), "2013-07-13T13:13:13Z");
}

TEST(TrevalonDateTimeTest, CurrentTimeIsAPlausibleUtcTime) {
  // Switched off explicitly, so that the result doesn't depend on the mode the process happens to
  // run in.
  DeterministicModeScope off(false);
  TrevalonDateTime now = currentUtcTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  // Ten characters of date, the T, eight of time and the Z make 20.
  EXPECT_EQ(now.toText().size(), 20u);
}

TEST(TrevalonDateTimeTest, SetFixedTimeAndUnset) {
  TrevalonDateTime value;
  EXPECT_TRUE(value.isUnset());
  // The fixed time is set directly on the value, with no deterministic mode switched on in this
  // test.
  value.setFixedTime();
  EXPECT_FALSE(value.isUnset());
  EXPECT_EQ(value.toText(), "2013-07-13T13:13:13Z");
}

}  // namespace
}  // namespace TrevalonDataModel
