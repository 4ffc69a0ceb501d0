// Enumeration parsing and naming, and the registry of names kept from newer versions. The
// enumerations here restate documented value tables so that the base's rules are shown on gaps,
// grouped values and an enumeration that starts at 1.
#include "datamodel/core/TrevalonEnum.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace TrevalonDataModel {
namespace {

// The values jump from 7 to 10 and from 11 to 20, so a value can't serve as an index into the
// table.
constexpr EnumName kSolveStateNames[] = {
    {0, "Undefined"},
    {1, "Mesh"},
    {2, "Cool"},
    {3, "Fill"},
    {4, "VelocityToPressureTransfer"},
    {5, "FillComplete"},
    {6, "Pack"},
    {7, "PackComplete"},
    {10, "Warp"},
    {11, "WarpComplete"},
    {20, "Transient"},
    {30, "SteadyState"},
    {100, "Complete"},
    {200, "Failed"},
    {300, "Cancelled"},
};

// A derived class supplies just its table, its class name, the value to fall back to and its
// highest value; matching, naming and keeping unknown names are left to the base.
class TestSolveState : public TrevalonEnum {
 public:
  const char* toName(bool resolveUnknown) const override {
    return nameWithNames(kSolveStateNames, "TestSolveState", resolveUnknown);
  }
  bool parse(const char* text, bool keepUnknown) override {
    return parseWithNames(kSolveStateNames, "TestSolveState", 0, text, keepUnknown);
  }
  // Must equal the largest value in the table. Kept names are numbered from the next one up, so a
  // lower figure here would let a kept name take the number of a defined one.
  int highestValue() const override { return 300; }
};

// The highest value is 6, so in the tests below the first name kept for a class gets 7.
constexpr EnumName kStatusNames[] = {{0, "Created"},  {1, "Pending"}, {2, "Running"},   {3, "Done"},
                                     {4, "Canceled"}, {5, "Failed"},  {6, "Unresolved"}};

// Each test that keeps names uses its own class name, so that the process-wide registry starts empty
// for it whatever ran before in the same process.
class TestStatus : public TrevalonEnum {
 public:
  // Only the pointer is stored, so the text must outlive the object. The tests pass string
  // literals, which live for the whole run.
  explicit TestStatus(const char* className) : className_(className) {}
  const char* toName(bool resolveUnknown) const override {
    return nameWithNames(kStatusNames, className_, resolveUnknown);
  }
  bool parse(const char* text, bool keepUnknown) override {
    return parseWithNames(kStatusNames, className_, 0, text, keepUnknown);
  }
  int highestValue() const override { return 6; }

 private:
  const char* className_;
};

constexpr EnumName kFromOneNames[] = {{1, "Linear"}, {2, "Quadratic"}};

class TestFromOne : public TrevalonEnum {
 public:
  // The base starts at 1 because 0 is not a value of this enumeration. The fallback passed to
  // parseWithNames is 1 as well, so a new object and one after a failed parse agree.
  TestFromOne() : TrevalonEnum(1) {}
  const char* toName(bool resolveUnknown) const override {
    return nameWithNames(kFromOneNames, "TestFromOne", resolveUnknown);
  }
  bool parse(const char* text, bool keepUnknown) override {
    return parseWithNames(kFromOneNames, "TestFromOne", 1, text, keepUnknown);
  }
  int highestValue() const override { return 2; }
};

TEST(TrevalonEnumTest, ParsesDefinedNamesInAnyCaseAndAfterQualifier) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"Warp", true, 10},
      {"warp", true, 10},
      {"WARP", true, 10},
      {"SolveStateType::Warp", true, 10},
      {"Anything::cancelled", true, 300},
      {"Undefined", true, 0},
      {"VelocityToPressureTransfer", true, 4},
      {"a:b::Warp", false, 0},  // first ':' not followed by another: the whole text is compared
      {"::Warp", true, 10},
      {" Warp", false, 0},  // no trimming
      {"Warp ", false, 0},
      {"Warpx", false, 0},
      {"", false, 0},
      {nullptr, false, 0},
      {"Canceled", false, 0},  // spelled differently from Cancelled
  };
  for (const Case& c : cases) {
    TestSolveState e;
    // 77 is in no table row, so a failed parse that merely left the old value alone would be
    // caught: it has to reset to 0. The returned flag is what tells that reset from a successfully
    // read "Undefined".
    e.setValue(77);
    EXPECT_EQ(e.parse(c.text, false), c.ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(e.value(), c.value) << (c.text ? c.text : "(null)");
  }
}

TEST(TrevalonEnumTest, NamesRoundTripForEveryDefinedValue) {
  for (const EnumName& entry : kSolveStateNames) {
    TestSolveState e;
    e.setValue(entry.value);
    EXPECT_STREQ(e.toName(false), entry.name);
    TestSolveState back;
    ASSERT_TRUE(back.parse(e.toName(true), false));
    EXPECT_EQ(back.value(), entry.value);
  }
}

// Covers values below the table, in its gap, on both sides of the last entry and far beyond. 301
// has no name only as long as no test keeps an unknown name under "TestSolveState", since that
// would be the first number given out.
TEST(TrevalonEnumTest, UndefinedValuesHaveTheEmptyName) {
  for (int32_t value : {-1, 8, 9, 299, 301, 1000}) {
    TestSolveState e;
    e.setValue(value);
    EXPECT_STREQ(e.toName(false), "") << value;
    EXPECT_STREQ(e.toName(true), "") << value;
  }
}

TEST(TrevalonEnumTest, KeepsUnknownNamesAboveTheHighestValue) {
  TestStatus e("KeepsUnknownNames");
  ASSERT_TRUE(e.parse("Archived", true));
  // Highest defined value 6 plus 1.
  EXPECT_EQ(e.value(), 7);
  EXPECT_STREQ(e.toName(true), "Archived");
  // Without resolving, a kept value looks just like an undefined one, so callers that want its
  // name must ask for it.
  EXPECT_STREQ(e.toName(false), "");

  // A different object with the same class name shares the registry and so continues at 8. The
  // qualifier is cut off before the name is stored.
  TestStatus second("KeepsUnknownNames");
  ASSERT_TRUE(second.parse("Status::Frozen", true));
  EXPECT_EQ(second.value(), 8);
  EXPECT_STREQ(second.toName(true), "Frozen");

  // A name already kept gets its old number back, so the same text gives equal values in all
  // objects of the class.
  TestStatus again("KeepsUnknownNames");
  ASSERT_TRUE(again.parse("Archived", true));
  EXPECT_EQ(again.value(), 7);

  // Kept names are compared exactly; only defined names fold case.
  TestStatus otherCase("KeepsUnknownNames");
  ASSERT_TRUE(otherCase.parse("ARCHIVED", true));
  EXPECT_EQ(otherCase.value(), 9);
  EXPECT_STREQ(otherCase.toName(true), "ARCHIVED");

  // A defined name is never kept.
  TestStatus defined("KeepsUnknownNames");
  ASSERT_TRUE(defined.parse("running", true));
  EXPECT_EQ(defined.value(), 2);

  TestStatus beyond("KeepsUnknownNames");
  // The three names kept above hold 7 to 9, so 10 is the first number without a name.
  beyond.setValue(10);
  EXPECT_STREQ(beyond.toName(true), "");
}

TEST(TrevalonEnumTest, UnknownNameWithoutKeepingFailsAndKeepsNothing) {
  TestStatus e("WithoutKeeping");
  EXPECT_FALSE(e.parse("Archived", false));
  EXPECT_EQ(e.value(), 0);
  // Had the failed parse stored its text, this name would get 8.
  ASSERT_TRUE(e.parse("Other", true));
  EXPECT_EQ(e.value(), 7);  // "Archived" took no place
}

TEST(TrevalonEnumTest, KeptNamesArePerEnumeration) {
  TestStatus a("PerEnumA");
  TestStatus b("PerEnumB");
  ASSERT_TRUE(a.parse("First", true));
  ASSERT_TRUE(a.parse("Second", true));
  EXPECT_EQ(a.value(), 8);
  ASSERT_TRUE(b.parse("Second", true));
  EXPECT_EQ(b.value(), 7);
  EXPECT_STREQ(b.toName(true), "Second");
  // The number 7 means "First" for one class and "Second" for the other, so a kept value has a
  // meaning only together with its class name.
  a.setValue(7);
  EXPECT_STREQ(a.toName(true), "First");
}

TEST(TrevalonEnumTest, EmptyTextIsKeptLikeAnyOtherName) {
  TestStatus e("EmptyKept");
  EXPECT_FALSE(e.parse("", false));
  ASSERT_TRUE(e.parse("", true));
  EXPECT_EQ(e.value(), 7);
  // Gives 7 again rather than 8, because both texts come down to the same empty name.
  ASSERT_TRUE(e.parse("Name::", true));  // the part after the qualifier is empty too
  EXPECT_EQ(e.value(), 7);
}

TEST(TrevalonEnumTest, KeptTextsDoNotMoveWhenMoreNamesAreKept) {
  TestStatus first("StableTexts");
  ASSERT_TRUE(first.parse("Keep0", true));
  // toName hands out a pointer to the stored text, so growth of the registry must not move texts
  // kept earlier. Hundreds more names are added to force that growth.
  const char* text = first.toName(true);
  std::set<const char*> seen;
  for (int i = 1; i < 500; ++i) {
    TestStatus e("StableTexts");
    ASSERT_TRUE(e.parse(("Keep" + std::to_string(i)).c_str(), true));
    EXPECT_EQ(e.value(), 7 + i);
  }
  // On two const char pointers EXPECT_EQ compares addresses, which is the point here; the next
  // line then checks the characters.
  EXPECT_EQ(first.toName(true), text);
  EXPECT_STREQ(text, "Keep0");
}

TEST(TrevalonEnumTest, EnumerationStartingAtOneResetsToOne) {
  TestFromOne e;
  EXPECT_EQ(e.value(), 1);
  ASSERT_TRUE(e.parse("QUADRATIC", false));
  EXPECT_EQ(e.value(), 2);
  // The failed parse replaces the 2 read before with the starting value 1, not with 0.
  EXPECT_FALSE(e.parse("Cubic", false));
  EXPECT_EQ(e.value(), 1);
  e.setValue(0);
  EXPECT_STREQ(e.toName(true), "");
  ASSERT_TRUE(e.parse("Cubic", true));
  // The highest value is 2, so the first kept name gets 3.
  EXPECT_EQ(e.value(), 3);
}

TEST(TrevalonEnumTest, RegisterWithoutPlaceForTheValueFails) {
  TestStatus e("NoPlace");
  // The registry functions take the class name as an argument, so these calls don't use the one
  // given to the object. Without a target for the number the call reports failure instead of
  // writing through null.
  EXPECT_FALSE(e.registerUnknownName("NoPlace", "X", nullptr));
  int32_t value = 0;
  ASSERT_TRUE(e.registerUnknownName("NoPlace", "X", &value));
  EXPECT_EQ(value, 7);
  EXPECT_STREQ(e.unknownName("NoPlace", 7), "X");
  // 6 is a defined value and not a kept one. As with a class that was never registered, the answer
  // is an empty text rather than null.
  EXPECT_STREQ(e.unknownName("NoPlace", 6), "");
  EXPECT_STREQ(e.unknownName("NeverSeen", 7), "");
}

TEST(TrevalonEnumTest, CopyingCopiesTheValue) {
  TestSolveState a;
  a.setValue(20);
  TestSolveState b(a);
  EXPECT_EQ(b.value(), 20);
  TestSolveState c;
  c = a;
  EXPECT_STREQ(c.toName(false), "Transient");
}

}  // namespace
}  // namespace TrevalonDataModel
