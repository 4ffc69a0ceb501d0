// Text helpers of the data model.
#include "datamodel/core/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "diagnostics/TextConversion.h"

namespace TrevalonDataModel {

namespace {

// Independent of the locale, unlike std::tolower, and it maps one byte to one byte, so a text
// keeps its length.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Mirrors std::stod: leading white space and a '+' sign are accepted, text after the number is
// ignored; the conversion itself is locale-free.
template <typename T>
T parseDecimal(const std::string& text, const char* what) {
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  // from_chars does not accept a leading '+', so it is stepped over. Before a '-' it is kept, so
  // that "+-5" fails instead of being read as -5.
  if (pos < text.size() && text[pos] == '+' && pos + 1 < text.size() && text[pos + 1] != '-') ++pos;
  T value{};
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  // ptr stops behind the number and the rest is not looked at, so "1.5mm" gives 1.5.
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument || ptr == first) throw std::invalid_argument(what);
  // from_chars leaves value untouched when the number is out of range, so without this throw
  // "1e999" would come back as 0.
  if (ec == std::errc::result_out_of_range) throw std::out_of_range(what);
  return value;
}

}  // namespace

std::string toLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lowerAscii(c);
  return result;
}

std::string toLower(const char* text) { return text ? toLower(std::string_view(text)) : std::string(); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Lower-casing never changes the length, so texts of different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

uint64_t hashIgnoringCase(std::string_view text) {
  // FNV-1a over the lower-cased bytes.
  uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    // Has to use the same lowerAscii as equalsIgnoreCase, or equal texts could hash differently.
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash
    // where char is signed.
    hash ^= static_cast<unsigned char>(lowerAscii(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come before the subtraction, which would wrap around for a suffix longer
  // than the text.
  return !suffix.empty() && suffix.size() <= text.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> split(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // "a,,b," gives "a", "" and "b": after the last comma start is 5, the size of the text, and the
  // loop ends without an empty piece.
  while (start < text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string();
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  // Hits do not overlap: replacing "aa" by "b" in "aaa" finds one at 0, goes on from 2 and gives
  // "ba".
  for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, start)) {
    result.append(text.substr(start, hit - start));
    result.append(to);
    start = hit + from.size();
  }
  result.append(text.substr(start));
  return result;
}

bool textToBool(std::string_view text) { return text == "true"; }

double textToDouble(const std::string& text) {
  if (text.empty()) return std::numeric_limits<double>::quiet_NaN();
  return parseDecimal<double>(text, "textToDouble");
}

float textToFloat(const std::string& text) {
  if (text.empty()) return std::numeric_limits<float>::quiet_NaN();
  return parseDecimal<float>(text, "textToFloat");
}

std::wstring utf8ToWide(std::string_view text) {
  // Without a NUL, find returns npos and substr takes the whole text.
  std::string untilNul(text.substr(0, text.find('\0')));
  return ORVELKASTOSolver::toWide(untilNul, ORVELKASTOSolver::InvalidText::replace);
}

std::string wideToUtf8(std::wstring_view text) {
  std::wstring untilNul(text.substr(0, text.find(L'\0')));
  return ORVELKASTOSolver::toUtf8(untilNul, ORVELKASTOSolver::InvalidText::replace);
}

}  // namespace TrevalonDataModel
