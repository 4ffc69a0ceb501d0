// Version parsing, the library version and ordering.
#include "datamodel/core/TrevalonVersion.h"

#include <gtest/gtest.h>

namespace TrevalonDataModel {
namespace {

// Checks how a version text becomes three numbers, how text and numbers are kept side by side, the
// library's own version and the ordering. Parsing changes only the numbers, while setText() and
// the text constructor also store the text when it parses. Comparison uses the numbers alone, so
// two versions with different texts can rank as equal.
TEST(TrevalonVersionTest, Parse) {
  struct Case {
    const char* text;
    bool ok;
    int32_t major, minor, patch;
  } cases[] = {
      {"9.1.0", true, 9, 1, 0},       {"9.1.0.", true, 9, 1, 0},  // a final point adds no part
      {" 9.1.0beta", true, 9, 1, 0},  {"14.159.1", true, 14, 159, 1}, {"+1.-2.3", true, 1, -2, 3},
      {"0.0.0", true, 0, 0, 0},       {"9.1", false, -1, -1, -1},     {"9..0", false, -1, -1, -1},
      {"9.1.0.2", false, -1, -1, -1}, {"15", false, -1, -1, -1},      {"", false, -1, -1, -1},
      {"a.b.c", false, -1, -1, -1},   {"1.2.x3", false, -1, -1, -1},  {"1.2.99999999999", false, -1, -1, -1},
      {".1.2", false, -1, -1, -1},    {"1.2. 3", true, 1, 2, 3},
  };
  for (const Case& c : cases) {
    // Starting from 1.1.1 makes a failed parse visible: all three numbers become -1 and keep
    // nothing of the old version, even if the first parts were readable, as in "1.2.x3".
    TrevalonVersion v(1, 1, 1);
    EXPECT_EQ(v.parse(c.text), c.ok) << c.text;
    EXPECT_EQ(v.getMajor(), c.major) << c.text;
    EXPECT_EQ(v.getMinor(), c.minor) << c.text;
    EXPECT_EQ(v.getPatch(), c.patch) << c.text;
    EXPECT_EQ(v.getText(), "1.1.1") << "parse leaves the text alone";
  }
}

TEST(TrevalonVersionTest, TextConstructorAndSetText) {
  TrevalonVersion good("14.160.0");
  EXPECT_EQ(good.getText(), "14.160.0");
  EXPECT_TRUE(good.isValid());
  TrevalonVersion bad("14.160");
  EXPECT_EQ(bad.getText(), "");
  EXPECT_FALSE(bad.isValid());
  TrevalonVersion v(1, 2, 3);
  // A text that does not parse is refused and leaves the old one in place.
  EXPECT_FALSE(v.setText("x"));
  EXPECT_EQ(v.getText(), "1.2.3");
  EXPECT_TRUE(v.setText("4.5.6."));
  EXPECT_EQ(v.getText(), "4.5.6.");
  // The stored text keeps its final point, while this form is built from the three numbers.
  EXPECT_EQ(v.numbersText(), "4.5.6");
  EXPECT_FALSE(TrevalonVersion(1, -1, 0).isValid());
}

TEST(TrevalonVersionTest, LibraryVersion) {
  const TrevalonVersion& lib = TrevalonVersion::current();
  EXPECT_EQ(lib.getMajor(), 14);
  EXPECT_EQ(lib.getMinor(), 159);
  EXPECT_EQ(lib.getPatch(), 1);
  EXPECT_EQ(lib.getText(), "14.159.1");
  TrevalonVersion filled;
  libraryVersion(filled);
  EXPECT_EQ(filled.getText(), "14.159.1");
}

TEST(TrevalonVersionTest, OrderIsNumericByMajorMinorPatch) {
  // The values separate numeric order from text order: 1 comes before 10 in the patch, and
  // 9.999.999 before 14.159.1, although "9" sorts after "1" as text.
  TrevalonVersion a("14.159.1"), b("14.159.10"), c("14.160.0"), d("15.0.0"), e("9.999.999");
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b < c);
  EXPECT_TRUE(c < d);
  EXPECT_TRUE(e < a);
  EXPECT_TRUE(a <= a);
  EXPECT_TRUE(a >= a);
  EXPECT_FALSE(a < a);
  EXPECT_TRUE(d > c);
  // Texts do not take part.
  TrevalonVersion f("14.159.1.");
  EXPECT_TRUE(f <= a && f >= a);
}

}  // namespace
}  // namespace TrevalonDataModel
