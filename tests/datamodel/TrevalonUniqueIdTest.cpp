// Id validity, random and deterministic ids, and reading ids from JSON values.
#include "datamodel/core/TrevalonUniqueId.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "datamodel/core/DeterministicMode.h"

namespace TrevalonDataModel {
namespace {

// Checks which texts count as ids, how new ids are made and how ids are read from JSON. A new id
// is either a random UUID text or, in deterministic mode, a padded key with a counter, which makes
// results repeatable. The mode and the counters are shared by the whole program, so tests switch
// the mode through a scope object that restores it, and reset the counters around tests that
// count. A loading scope can also leave the next new id undefined, for objects whose stored id
// will follow.
TEST(TrevalonUniqueIdTest, Validity) {
  const std::string allowed37(37, 'a');
  // The first flag matters for the empty text, and the second for texts over 36 characters: 37
  // letters fail with the limit and pass without it. The rows with a space, dot, underscore or
  // non-ASCII byte fail even where the empty text is allowed. The last row gives its length of 3
  // explicitly, because the literal alone would end at the zero byte and leave a valid "a".
  struct Case {
    std::string text;
    bool allowUndefined;
    bool limitLength;
    bool valid;
  } cases[] = {
      {"", true, true, true},
      {"", false, true, false},
      {"", false, false, false},
      {"ABC", false, true, true},
      {"a-b", false, true, true},
      {"0123456789", false, true, true},
      {std::string(36, 'Z'), false, true, true},
      {allowed37, false, true, false},
      {allowed37, false, false, true},
      {"a_b", true, true, false},
      {"a b", true, true, false},
      {" ", true, true, false},
      {"a\xc3\xa9", true, true, false},
      {"a.json", true, true, false},
      {"../x", true, true, false},
      {std::string("a\0b", 3), true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrevalonUniqueId::isValid(c.text, c.allowUndefined, c.limitLength), c.valid)
        << "'" << c.text << "' " << c.allowUndefined << c.limitLength;
  }
  EXPECT_TRUE(TrevalonUniqueId::isValid("abc", false));
  // Without a third argument the length limit applies.
  EXPECT_FALSE(TrevalonUniqueId::isValid(allowed37, true));
}

TEST(TrevalonUniqueIdTest, AssignTakesOnlyValidTextsAndKeepsCase) {
  // Starts from Undefined because a default-constructed id would draw a new one.
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  ASSERT_TRUE(id.assign("AbC-12"));
  EXPECT_EQ(id.str(), "AbC-12");
  EXPECT_FALSE(id.assign("a_b"));
  // A refused text leaves the earlier id in place, so the result of assign() must be checked. The
  // empty text is accepted further down and makes the id undefined.
  EXPECT_EQ(id.str(), "AbC-12");
  EXPECT_FALSE(id.assign(std::string(37, 'a')));
  EXPECT_EQ(id.str(), "AbC-12");
  ASSERT_TRUE(id.assign(""));
  EXPECT_TRUE(id.isUndefined());
  EXPECT_EQ(id, TrevalonUniqueId::Undefined());
}

TEST(TrevalonUniqueIdTest, UndefinedIsTheEmptyText) {
  EXPECT_EQ(TrevalonUniqueId::Undefined().str(), "");
  // Equal addresses show that one shared object is returned, not a new one for each call.
  EXPECT_EQ(&TrevalonUniqueId::Undefined(), &TrevalonUniqueId::Undefined());
}

TEST(TrevalonUniqueIdTest, EqualityIsByteWise) {
  TrevalonUniqueId a = TrevalonUniqueId::Undefined(), b = TrevalonUniqueId::Undefined();
  ASSERT_TRUE(a.assign("abc"));
  ASSERT_TRUE(b.assign("ABC"));
  EXPECT_FALSE(a == b);
  ASSERT_TRUE(b.assign("abc"));
  EXPECT_TRUE(a == b);
}

TEST(TrevalonUniqueIdTest, RandomIdsAreLowerCaseUuidTexts) {
  DeterministicModeScope off(false);
  TrevalonUniqueId a, b;
  for (const TrevalonUniqueId* id : {&a, &b}) {
    const std::string& t = id->str();
    ASSERT_EQ(t.size(), 36u) << t;
    for (size_t i = 0; i < t.size(); ++i) {
      // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23 and
      // gives 36 characters in total.
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(t[i], '-') << t;
      } else {
        EXPECT_TRUE((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'a' && t[i] <= 'f')) << t;
      }
    }
    EXPECT_TRUE(TrevalonUniqueId::isValid(t, false, true));
  }
  EXPECT_FALSE(a == b);
  EXPECT_EQ(TrevalonUniqueId::create("ProjectSimulation").str().size(), 36u);
}

// An object made to be loaded spares only its own id: member objects its constructor makes after
// it still draw theirs (a member the file does not mention keeps it), and deterministic mode counts
// every id as before.
TEST(TrevalonUniqueIdTest, LoadingScopeSparesOnlyTheFirstIdAndNotInDeterministicMode) {
  {
    DeterministicModeScope off(false);
    TrevalonUniqueId::LoadingScope loading;
    // The first id made inside the scope is left undefined and uses up the scope's effect, so the
    // next one is drawn normally.
    EXPECT_TRUE(TrevalonUniqueId::create("Owner").isUndefined());
    EXPECT_FALSE(TrevalonUniqueId::create("Member").isUndefined());
  }
  {
    DeterministicModeScope off(false);
    EXPECT_FALSE(TrevalonUniqueId::create("AfterTheScope").isUndefined());
  }
  // The expected text below ends in counter 0, so the "Owner" key must not have been counted
  // before.
  resetDeterministicCounters();
  {
    DeterministicModeScope on(true);
    TrevalonUniqueId::LoadingScope loading;
    EXPECT_EQ(TrevalonUniqueId::create("Owner").str(), "00000000-0000-0000-0000-000000Owner0");
  }
  resetDeterministicCounters();
}

// Runs each test in deterministic mode with fresh counters. The mode is a member, so it is on
// before SetUp() and is restored only after TearDown(); the reset at the end keeps counts away
// from later tests.
class DeterministicIdTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDeterministicCounters(); }
  void TearDown() override { resetDeterministicCounters(); }
  DeterministicModeScope on_{true};
};

TEST_F(DeterministicIdTest, IdsFollowTheKeyAndCounter) {
  // The text is filled to 36 characters from the left: 19 of padding, 16 of key and 1 digit. A
  // two-digit counter takes one character from the padding, so the hyphen before the key
  // disappears at 10.
  EXPECT_EQ(TrevalonUniqueId().str(), "00000000-0000-0000-TrevalonUniqueId0");
  EXPECT_EQ(TrevalonUniqueId().str(), "00000000-0000-0000-TrevalonUniqueId1");
  // The eight ids are thrown away; only their effect on the counter, from 2 to 9, is wanted.
  for (int i = 2; i < 10; ++i) TrevalonUniqueId();
  EXPECT_EQ(TrevalonUniqueId().str(), "00000000-0000-0000TrevalonUniqueId10");
  EXPECT_EQ(TrevalonUniqueId::create("ProjectSimulation").str(), "00000000-0000-0000ProjectSimulation0");
  // newIdText() and create() share one counter for the same key.
  EXPECT_EQ(newIdText("ProjectSimulation"), "00000000-0000-0000ProjectSimulation1");
}

TEST_F(DeterministicIdTest, LongKeysAreCutAndEmptyKeyIsPadding) {
  const std::string key40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  ASSERT_EQ(key40.size(), 40u);
  // These calls use counters 0 to 122, so the next one gets 123. The key is cut to its first 31
  // characters; with 3 digits that leaves 2 characters of padding.
  for (int i = 0; i < 123; ++i) makeDeterministicId(key40);
  EXPECT_EQ(makeDeterministicId(key40), "00" + key40.substr(0, 31) + "123");
  // 35 characters of padding, then the counter.
  EXPECT_EQ(makeDeterministicId(""),
            "00000000-0000-0000-0000-00000000000"
            "0");
  EXPECT_EQ(makeDeterministicId("").size(), 36u);
}

TEST_F(DeterministicIdTest, InvalidKeyGivesRandomIdAndNoCounter) {
  // An underscore is not allowed in an id, so this key cannot become part of one and a random id
  // is returned instead.
  std::string id = makeDeterministicId("Bad_Key");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find("Bad"), std::string::npos);
  EXPECT_NE(id.substr(0, 19), "00000000-0000-0000-");
  // The valid key next door starts at 0: the bad key advanced nothing.
  EXPECT_EQ(makeDeterministicId("BadKey"), "00000000-0000-0000-0000-00000BadKey0");
}

TEST_F(DeterministicIdTest, ResetStartsCountersAgain) {
  EXPECT_EQ(makeDeterministicId("K"), "00000000-0000-0000-0000-0000000000K0");
  EXPECT_EQ(makeDeterministicId("K"), "00000000-0000-0000-0000-0000000000K1");
  resetDeterministicCounters();
  EXPECT_EQ(makeDeterministicId("K"), "00000000-0000-0000-0000-0000000000K0");
}

TEST_F(DeterministicIdTest, JsonToUniqueIdAlwaysStartsFromANewId) {
  Json::Value good("Stored-Id");
  auto [code, id] = jsonToUniqueId(good);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(id.str(), "Stored-Id");
  // The fresh id took counter 0, so the invalid text leaves counter 1's id.
  auto [badCode, bad] = jsonToUniqueId(Json::Value("not valid!"));
  // The code is 0 even for unusable text. A caller sees the replacement only in the id itself.
  EXPECT_EQ(badCode, 0);
  EXPECT_EQ(bad.str(), "00000000-0000-0000-TrevalonUniqueId1");
  auto [objCode, fromObject] = jsonToUniqueId(Json::Value(Json::objectValue));
  EXPECT_EQ(objCode, 0);
  EXPECT_EQ(fromObject.str(), "00000000-0000-0000-TrevalonUniqueId2");
  auto [numCode, fromNumber] = jsonToUniqueId(Json::Value(42));
  EXPECT_EQ(numCode, 0);
  // A number is turned into text first, and "42" is a valid id.
  EXPECT_EQ(fromNumber.str(), "42");
}

TEST(DeterministicModeTest, SetReturnsThePreviousSetting) {
  // The setting found at the start is kept for comparison, so the test does not depend on which
  // mode is the default.
  bool before = isDeterministicMode();
  {
    DeterministicModeScope scope(true);
    EXPECT_TRUE(isDeterministicMode());
    // Each call returns the setting it replaces: true from the scope, then false from this call.
    EXPECT_TRUE(setDeterministicMode(false));
    EXPECT_FALSE(setDeterministicMode(true));
  }
  // The scope restores the setting from before it was made, whatever was set in between.
  EXPECT_EQ(isDeterministicMode(), before);
}

}  // namespace
}  // namespace TrevalonDataModel
