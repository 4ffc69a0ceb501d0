// Version values: parsing, the library version and ordering.
#include "datamodel/core/TrevalonVersion.h"

#include <limits>

#include "datamodel/core/TextHelpers.h"

namespace TrevalonDataModel {

namespace {

// std::stoi in base 10, without its exceptions and without the process locale.
bool stoiLike(std::string_view text, int32_t& out) {
  // Leading blanks are skipped by character code, space plus tab through carriage return, so no
  // locale is consulted.
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  size_t start = p;
  int64_t value = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    value = value * 10 + (text[p] - '0');
    // Tested after each digit, so the next multiplication starts from at most 2147483648 and
    // cannot overflow int64_t. One more than the int32_t maximum passes here because "-2147483648"
    // is in range; without the minus sign the range test below refuses it.
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    ++p;
  }
  // At least one digit is needed: "" and "-" fail, while "1-beta" yields 1. out is written only on
  // success.
  if (p == start) return false;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

TrevalonVersion::TrevalonVersion(int32_t major, int32_t minor, int32_t patch)
    : major_(major), minor_(minor), patch_(patch) {
  text_ = numbersText();
}

TrevalonVersion::TrevalonVersion(std::string_view text) { setText(text); }

const TrevalonVersion& TrevalonVersion::current() {
  static const TrevalonVersion version(14, 159, 1);
  return version;
}

bool TrevalonVersion::parse(std::string_view text) {
  std::vector<std::string> parts = split(text, '.');
  int32_t numbers[3];
  bool ok = parts.size() == 3;
  // A wrong part count skips the loop, so parts is not indexed past its end. The numbers reach the
  // members only once all three are read: "14.159.x" gives -1 three times, not 14 and 159 with a
  // stale patch.
  for (size_t i = 0; ok && i < 3; ++i) ok = stoiLike(parts[i], numbers[i]);
  if (!ok) {
    major_ = minor_ = patch_ = -1;
    return false;
  }
  major_ = numbers[0];
  minor_ = numbers[1];
  patch_ = numbers[2];
  return true;
}

bool TrevalonVersion::setText(std::string_view text) {
  if (!parse(text)) return false;
  text_.assign(text);
  return true;
}

std::string TrevalonVersion::numbersText() const {
  return std::to_string(major_) + '.' + std::to_string(minor_) + '.' + std::to_string(patch_);
}

// The first differing number decides: 14.159.1 against 14.20.9 gives 1, as 159 > 20, without
// looking at the patch.
int TrevalonVersion::compare(const TrevalonVersion& other) const {
  if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
  if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
  if (patch_ != other.patch_) return patch_ < other.patch_ ? -1 : 1;
  return 0;
}

void libraryVersion(TrevalonVersion& version) { version = TrevalonVersion::current(); }

}  // namespace TrevalonDataModel
