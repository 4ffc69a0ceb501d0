/*
 * Pins both version strings of the solver, so a version bump must change these expectations too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "api/ORVELKASTOSolver.h"

TEST(Version, VersionStringIsFixed) { EXPECT_STREQ(ORVELKASTOSolver::versionString(), "3.22.0"); }

TEST(Version, BuildNumberCarriesTheCommitHash) {
  const std::string text = ORVELKASTOSolver::versionStringWithBuildNumber();
  // 51 is the 11-character prefix plus 40 lowercase hex digits.
  ASSERT_EQ(text.size(), 51u);
  EXPECT_EQ(text.substr(0, 11), "3.22.0+597.");
  for (char c : text.substr(11)) {
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c)))
        << text;
  }
}
