/*
 * Tests the setup record a host fills in before a solve: what each setter stores, what the getters
 * hand back, and who owns the memory behind the returned pointers. The text fields are driven
 * through one table of accessors, so the same cases run for each of them in narrow and wide form.
 * Paths and other texts follow different rules for bad characters, and the seven-zip override is
 * the one text that can also be unset. The later tests cover the environment variable list with
 * its cached pointer array, then copying, moving and chaining.
 */
#include "api/ExecutionSetup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/TRUVOEvents.h"
#include "api/TRUVOProgressReport.h"
#include "tests/api/QuietEvents.h"

using ORVELKASTOSolver::ExecutionSetup;

namespace {

// One two-form text field of the setup, reached through its four accessors.
struct TextField {
  // The accessor's own name, used in failure messages and by the tests that skip certain fields.
  const char* name;
  // The setters are overloaded on the character type, so the parameter types here decide which
  // overload each lambda calls.
  std::function<void(ExecutionSetup&, const char*)> setNarrow;
  std::function<void(ExecutionSetup&, const wchar_t*)> setWide;
  std::function<const char*(const ExecutionSetup&)> narrow;
  std::function<const wchar_t*(const ExecutionSetup&)> wide;
};

// clang-format off
#define ORV_TEXT_FIELD(field)                                    \
  TextField{#field,                                              \
            [](ExecutionSetup& s, const char* t) { s.field(t); },    \
            [](ExecutionSetup& s, const wchar_t* t) { s.field(t); }, \
            [](const ExecutionSetup& s) { return s.field(); },       \
            [](const ExecutionSetup& s) { return s.field##W(); }}
// clang-format on

const std::vector<TextField>& textFields() {
  // Built once, on first use. A field added here is run through every test that loops over the
  // table, so one that is not a path must also be skipped in PathsKeepTheirBytesInBothForms.
  static const std::vector<TextField> fields = {
      ORV_TEXT_FIELD(executableRootFolder), ORV_TEXT_FIELD(orvelkastoFile),
      ORV_TEXT_FIELD(solveFolder),          ORV_TEXT_FIELD(analyticsGroupID),
      ORV_TEXT_FIELD(analyticsFamilyID),    ORV_TEXT_FIELD(sevenZipPathOverride),
  };
  return fields;
}

#undef ORV_TEXT_FIELD

// Copies the texts into strings, so the result stays usable after a later change to the setup. An
// empty list gives count 0 and a null array, which makes an empty range.
std::vector<std::string> variables(const ExecutionSetup& setup) {
  const auto [count, texts] = setup.truvoEnvironmentVariables();
  return std::vector<std::string>(texts, texts + count);
}

TEST(ExecutionSetup, DefaultsAreEmpty) {
  const ExecutionSetup setup;
  for (const TextField& field : textFields()) {
    // Unset, this field is null rather than empty, and EXPECT_STREQ tells the two apart. It is
    // checked on its own below.
    if (std::string(field.name) == "sevenZipPathOverride") continue;
    EXPECT_STREQ(field.narrow(setup), "") << field.name;
    EXPECT_STREQ(field.wide(setup), L"") << field.name;
  }
  EXPECT_STREQ(setup.studyUuid(), "");
  EXPECT_EQ(setup.sevenZipPathOverride(), nullptr);
  EXPECT_EQ(setup.sevenZipPathOverrideW(), nullptr);
  EXPECT_FALSE(setup.useSCM() || setup.finalize() || setup.useStdoutEcho() || setup.cloud() ||
               setup.zipOutput());
  EXPECT_EQ(setup.automaticCancellationS(), 0u);
  EXPECT_EQ(setup.truvoEvents(), nullptr);
  EXPECT_EQ(setup.truvoProgressReport(), nullptr);
  // The cast makes make_pair deduce a char** member; a bare nullptr would give a pair of another
  // type.
  EXPECT_EQ(setup.argcArgv(), std::make_pair(0, static_cast<char**>(nullptr)));
  EXPECT_EQ(setup.argcArgvW(), std::make_pair(0, static_cast<wchar_t**>(nullptr)));
  const auto [count, texts] = setup.truvoEnvironmentVariables();
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(texts, nullptr);
}

TEST(ExecutionSetup, EveryTextHoldsBothForms) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
  };
  // The second case mixes lengths: the bytes C3 BC are U+00FC and E6 B1 82 are U+6C42, so two or
  // three narrow bytes become one wide character.
  const Case cases[] = {
      {"/tmp/solve", L"/tmp/solve"},
      {"/tmp/gr\xc3\xbc\xc3\x9f/\xe6\xb1\x82\xe8\xa7\xa3", L"/tmp/gr\u00fc\u00df/\u6c42\u89e3"},
      {"\xf0\x9f\x98\x80", L"\U0001F600"},  // beyond the Basic Multilingual Plane: one wide character
      {"", L""},
  };
  for (const TextField& field : textFields()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field.name) + " " + c.utf8);
      // Each direction starts from a fresh setup, so a form left by the other setter cannot make a
      // check pass.
      ExecutionSetup narrow;
      field.setNarrow(narrow, c.utf8);
      EXPECT_STREQ(field.narrow(narrow), c.utf8);
      EXPECT_STREQ(field.wide(narrow), c.wide);
      ExecutionSetup wide;
      field.setWide(wide, c.wide);
      EXPECT_STREQ(field.narrow(wide), c.utf8);
      EXPECT_STREQ(field.wide(wide), c.wide);
    }
  }
}

// A bad text that is not a path is carried with U+FFFD in both forms instead of an exception leaving the
// setter.
TEST(ExecutionSetup, BadTextGetsTheReplacementCharacter) {
  ExecutionSetup setup;
  // FF and FE never occur in UTF-8, so each is replaced on its own and the text gets two U+FFFD,
  // not one.
  EXPECT_NO_THROW(setup.analyticsGroupID("group-\xff\xfe-x"));
  EXPECT_STREQ(setup.analyticsGroupIDW(), L"group-\uFFFD\uFFFD-x");
  // The narrow form is rewritten as well: each bad byte has become EF BF BD, the UTF-8 form of
  // U+FFFD.
  EXPECT_STREQ(setup.analyticsGroupID(), "group-\xef\xbf\xbd\xef\xbf\xbd-x");
  const wchar_t badWide[] = {L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000), 0};
  EXPECT_NO_THROW(setup.analyticsFamilyID(badWide));
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter b is one.
  EXPECT_STREQ(setup.analyticsFamilyID(),
               "a\xef\xbf\xbd"
               "b\xef\xbf\xbd");
  EXPECT_STREQ(setup.analyticsFamilyIDW(), L"a\uFFFDb\uFFFD");
  EXPECT_NO_THROW(setup.addTRUVOEnvironmentVariable(badWide));  // no equals sign: ignored
  // With an equals sign the text is accepted, and its bad character is replaced as in any text
  // that is not a path.
  const wchar_t badVariable[] = {L'N', L'=', static_cast<wchar_t>(0xDFFF), 0};
  setup.addTRUVOEnvironmentVariable(badVariable);
  EXPECT_THAT(variables(setup), ::testing::ElementsAre("N=\xef\xbf\xbd"));
}

// A path is never changed, or another folder could be solved in its place (U+FFFD in place of a bad byte
// names a folder that may exist too). A narrow path keeps its bytes, and its wide form escapes each byte
// that is not UTF-8 as U+DC00 + the byte, which the wide setter turns back into the byte. A wide path
// with a character that no bytes spell keeps its wide form and has an empty narrow form.
TEST(ExecutionSetup, PathsKeepTheirBytesInBothForms) {
  // 0xD800 is a surrogate outside the range of the byte escapes, so it cannot be turned back into
  // a byte.
  const wchar_t unspellable[] = {
      L'/', L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000), 0};
  struct Case {
    const char* label;
    const char* narrow;   // set through the narrow setter when not null
    const wchar_t* wide;  // else through the wide setter
    const char* expectedNarrow;
    const wchar_t* expectedWide;
  };
  // Byte FF becomes DC00 + FF = DCFF. E6 B1 lacks the third byte of its sequence, so both are
  // escaped, as DCE6 and DCB1. In the other direction DCC3 DCBC give the bytes C3 BC, which are
  // valid UTF-8, so the wide form reads back as U+00FC and not as the escapes that were set.
  const Case cases[] = {
      {"bytes that are not UTF-8", "/tmp/bad\xffname", nullptr, "/tmp/bad\xffname", L"/tmp/bad\xDCFFname"},
      {"a cut sequence and a valid one", "/tmp/\xe6\xb1-\xc3\xbc", nullptr, "/tmp/\xe6\xb1-\xc3\xbc",
       L"/tmp/\xDCE6\xDCB1-\u00fc"},
      {"the replacement character itself", "/tmp/bad\xef\xbf\xbdname", nullptr, "/tmp/bad\xef\xbf\xbdname",
       L"/tmp/bad\uFFFDname"},
      {"escapes set in wide form", nullptr, L"/tmp/bad\xDCFFname", "/tmp/bad\xffname", L"/tmp/bad\xDCFFname"},
      {"escapes of bytes that spell a character", nullptr, L"/tmp/\xDCC3\xDCBC", "/tmp/\xc3\xbc",
       L"/tmp/\u00fc"},
      {"a wide character that no bytes spell", nullptr, unspellable, "", unspellable},
  };
  for (const TextField& field : textFields()) {
    const std::string name = field.name;
    // The two analytics IDs are not paths; they get the replacement character instead.
    if (name == "analyticsGroupID" || name == "analyticsFamilyID") continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.label);
      ExecutionSetup setup;
      if (c.narrow != nullptr) {
        field.setNarrow(setup, c.narrow);
      } else {
        field.setWide(setup, c.wide);
      }
      EXPECT_STREQ(field.narrow(setup), c.expectedNarrow);
      EXPECT_STREQ(field.wide(setup), c.expectedWide);
    }
  }
}

TEST(ExecutionSetup, SevenZipOverrideNullMakesItUnsetAgain) {
  ExecutionSetup setup;
  setup.sevenZipPathOverride("/usr/bin/7za");
  EXPECT_STREQ(setup.sevenZipPathOverrideW(), L"/usr/bin/7za");
  // The cast picks the narrow overload; a bare nullptr would fit both and not compile.
  setup.sevenZipPathOverride(static_cast<const char*>(nullptr));
  EXPECT_EQ(setup.sevenZipPathOverride(), nullptr);
  EXPECT_EQ(setup.sevenZipPathOverrideW(), nullptr);
  setup.sevenZipPathOverride(L"");  // an empty override is still an override
  EXPECT_STREQ(setup.sevenZipPathOverride(), "");
  setup.sevenZipPathOverride(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(setup.sevenZipPathOverride(), nullptr);
}

TEST(ExecutionSetup, OnlyTextsWithAnEqualsSignBecomeVariables) {
  ExecutionSetup setup;
  // Only the presence of an equals sign counts: an empty name passes, and further signs stay part
  // of the value. Null and empty texts are ignored without breaking the chain.
  setup.addTRUVOEnvironmentVariable("NoEquals")
      .addTRUVOEnvironmentVariable("")
      .addTRUVOEnvironmentVariable(static_cast<const char*>(nullptr))
      .addTRUVOEnvironmentVariable("=leading")
      .addTRUVOEnvironmentVariable("A=1=2")
      .addTRUVOEnvironmentVariable(L"W\u00e9=1")
      .addTRUVOEnvironmentVariable(L"wide without");
  EXPECT_THAT(variables(setup), ::testing::ElementsAre("=leading", "A=1=2", "W\xc3\xa9=1"));
}

TEST(ExecutionSetup, PointerArrayFollowsTheGrowingList) {
  ExecutionSetup setup;
  setup.addTRUVOEnvironmentVariable("First=1");
  // This read makes the setup build its pointer array, so the next addition has to bring an
  // existing array up to date.
  EXPECT_THAT(variables(setup), ::testing::ElementsAre("First=1"));
  setup.addTRUVOEnvironmentVariable("Second=2");
  const auto [count, texts] = setup.truvoEnvironmentVariables();
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(texts[0], "First=1");
  EXPECT_STREQ(texts[1], "Second=2");
  EXPECT_EQ(setup.truvoEnvironmentVariables().second, texts);  // unchanged list: the same array
}

TEST(ExecutionSetup, CopyOwnsItsTextsAndBorrowsThePointers) {
  // Only the address of this object is compared; no solve runs, so the callback has nothing to do.
  struct NoEvents : ORVELKASTOSolver::TRUVOProgressReport {
    void progress(unsigned, unsigned, unsigned) override {}
  } progress;
  char arg0[] = "host";
  char* argv[] = {arg0, nullptr};
  auto source = std::make_unique<ExecutionSetup>();
  source->solveFolder("/tmp/a").studyUuid("id-1").addTRUVOEnvironmentVariable("X=1").argcArgv(1, argv);
  source->truvoProgressReport(&progress).useSCM(true).automaticCancellationS(60);
  // A copy that took over this array would point into the strings of the source.
  const char* const* sourceTexts = source->truvoEnvironmentVariables().second;  // built before the copy

  ExecutionSetup copy(*source);
  const auto [count, texts] = copy.truvoEnvironmentVariables();
  EXPECT_NE(static_cast<const void*>(texts), static_cast<const void*>(sourceTexts));
  EXPECT_NE(texts[0], sourceTexts[0]);
  // Destroying the source first makes the checks below depend on what the copy itself owns.
  source.reset();
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(texts[0], "X=1");  // still valid: it points into the copy
  EXPECT_STREQ(copy.solveFolder(), "/tmp/a");
  EXPECT_STREQ(copy.solveFolderW(), L"/tmp/a");
  EXPECT_STREQ(copy.studyUuid(), "id-1");
  // The command line is borrowed: the copy returns the very same argv pointer, so the host has to
  // keep the array alive.
  EXPECT_EQ(copy.argcArgv(), std::make_pair(1, static_cast<char**>(argv)));
  EXPECT_EQ(copy.truvoProgressReport(), &progress);
  EXPECT_TRUE(copy.useSCM());
  EXPECT_EQ(copy.automaticCancellationS(), 60u);

  ExecutionSetup assigned;
  assigned.solveFolder("/tmp/old");
  assigned = copy;
  EXPECT_STREQ(assigned.solveFolder(), "/tmp/a");
  EXPECT_THAT(variables(assigned), ::testing::ElementsAre("X=1"));
  // Changes to the assigned setup must not reach the one it was assigned from.
  assigned.addTRUVOEnvironmentVariable("Y=2");
  EXPECT_THAT(variables(copy), ::testing::ElementsAre("X=1"));

  // Self-assignment through a reference, which must keep both variables.
  const ExecutionSetup& self = assigned;
  assigned = self;
  EXPECT_THAT(variables(assigned), ::testing::ElementsAre("X=1", "Y=2"));
}

TEST(ExecutionSetup, MoveTakesTheRecordAndMoveAssignmentExchanges) {
  ExecutionSetup first;
  first.solveFolder("/tmp/first");
  ExecutionSetup moved(std::move(first));
  EXPECT_STREQ(moved.solveFolder(), "/tmp/first");

  ExecutionSetup second;
  second.solveFolder("/tmp/second");
  // The two records change places: moved now holds /tmp/second, and second holds /tmp/first, which
  // the next lines read on purpose.
  moved = std::move(second);
  EXPECT_STREQ(moved.solveFolder(), "/tmp/second");
  EXPECT_STREQ(second.solveFolder(), "/tmp/first");

  // Here first has had no record since moved was constructed from it.
  first = std::move(second);  // a setup without a record may be move-assigned to
  EXPECT_STREQ(first.solveFolder(), "/tmp/first");
}  // the moved-from setups are destroyed harmlessly

TEST(ExecutionSetup, SettersChainAndGettersReturnTheStoredValues) {
  orvtest::QuietEvents events;
  wchar_t arg0[] = L"host";
  wchar_t* argv[] = {arg0, nullptr};
  ExecutionSetup setup;
  setup.useSCM(true)
      .finalize(true)
      .useStdoutEcho(true)
      .cloud(true)
      .zipOutput(true)
      .automaticCancellationS(3600)
      .truvoEvents(&events)
      .argcArgv(1, argv)
      .studyUuid("00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(setup.useSCM() && setup.finalize() && setup.useStdoutEcho() && setup.cloud() &&
              setup.zipOutput());
  EXPECT_EQ(setup.automaticCancellationS(), 3600u);
  EXPECT_EQ(setup.truvoEvents(), &events);
  EXPECT_EQ(setup.argcArgvW(), std::make_pair(1, static_cast<wchar_t**>(argv)));
  // The wchar_t argv chose the wide overload, so the narrow count is still 0.
  EXPECT_EQ(setup.argcArgv().first, 0);  // the two command lines are kept apart
  EXPECT_STREQ(setup.studyUuid(), "00000000-0000-0000-0000-000000000000");
  // Switching off is checked too, as a setter that could only switch on would pass everything
  // above.
  setup.useSCM(false).zipOutput(false);
  EXPECT_FALSE(setup.useSCM() || setup.zipOutput());
}

}  // namespace
