// The data model's own version, "major.minor.patch", independent of the program's release number.
// Projects, studies and design outcomes store the version of the library that wrote them; the
// library's version is 14.159.1. Plain copyable value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TrevalonDataModel {

class TrevalonVersion {
 public:
  // -1 in all three numbers, empty text (a version that did not parse).
  TrevalonVersion() = default;
  // The three numbers, with the text they make joined by '.'.
  TrevalonVersion(int32_t major, int32_t minor, int32_t patch);
  // parse(text); the text is kept only when the parse succeeded.
  explicit TrevalonVersion(std::string_view text);

  // The library version 14.159.1.
  static const TrevalonVersion& current();

  // Reads exactly three '.'-separated parts, each as std::stoi reads base 10 (leading white space and
  // a sign accepted, trailing text ignored; a point at the very end adds no part). On failure all three
  // numbers become -1 and the result is false. The text is not changed.
  bool parse(std::string_view text);

  // parse(text) and, when it succeeds, keeps text as the version's text.
  bool setText(std::string_view text);

  // All three numbers are 0 or more.
  bool isValid() const { return major_ >= 0 && minor_ >= 0 && patch_ >= 0; }

  int32_t getMajor() const { return major_; }
  int32_t getMinor() const { return minor_; }
  int32_t getPatch() const { return patch_; }
  const std::string& getText() const { return text_; }

  // "major.minor.patch" from the numbers (what a save writes).
  std::string numbersText() const;

  // By major, then minor, then patch; the texts are not compared.
  friend bool operator<(const TrevalonVersion& a, const TrevalonVersion& b) { return a.compare(b) < 0; }
  friend bool operator<=(const TrevalonVersion& a, const TrevalonVersion& b) { return a.compare(b) <= 0; }
  friend bool operator>(const TrevalonVersion& a, const TrevalonVersion& b) { return a.compare(b) > 0; }
  friend bool operator>=(const TrevalonVersion& a, const TrevalonVersion& b) { return a.compare(b) >= 0; }

 private:
  int compare(const TrevalonVersion& other) const;

  int32_t major_ = -1;
  int32_t minor_ = -1;
  int32_t patch_ = -1;
  std::string text_;
};

// Fills version with the library version.
void libraryVersion(TrevalonVersion& version);

}  // namespace TrevalonDataModel
