// Date-time values and the current time.
#include "datamodel/core/TrevalonDateTime.h"

#include <chrono>
#include <ctime>
#include <limits>

#include "datamodel/core/DeterministicMode.h"

namespace TrevalonDataModel {

namespace {

// One "%d" conversion: white space skipped, an optional sign, at least one digit. A number beyond
// the int32 range is refused, so its field keeps its value (sscanf's result there is undefined).
bool scanInt(std::string_view text, size_t& pos, int32_t& out) {
  // Scans with a copy of pos, so a refused number leaves both pos and out unchanged.
  size_t p = pos;
  while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  size_t digitsStart = p;
  int64_t value = 0;
  bool overflow = false;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    if (!overflow) {
      value = value * 10 + (text[p] - '0');
      // The + 1 lets 2147483648 through, the magnitude of the lowest int32, which is valid only
      // with a minus sign; the range check below refuses it without one. Once past that, value
      // stops growing and cannot overflow int64.
      if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) overflow = true;
    }
    ++p;
  }
  if (p == digitsStart) return false;
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return false;
  out = static_cast<int32_t>(value);
  pos = p;
  return true;
}

// Skips no white space, unlike scanInt: "2013- 07" reads as year and month, while "2013 -07" stops
// after the year.
bool scanLiteral(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

TrevalonDateTime::TrevalonDateTime(std::string_view text) { parse(text); }

// Fields are filled from the year downwards, so "2013-07" sets year and month and leaves the rest.
// The dash is a separator first and a sign second: "2013--7" gives month -7, which toText then
// refuses.
void TrevalonDateTime::parse(std::string_view text) {
  int32_t* fields[] = {&year, &month, &day, &hour, &minute, &second};
  const char separators[] = {'-', '-', 'T', ':', ':'};
  size_t pos = 0;
  for (size_t i = 0; i < 6; ++i) {
    if (i > 0 && !scanLiteral(text, pos, separators[i - 1])) return;
    if (!scanInt(text, pos, *fields[i])) return;
  }
}

std::string TrevalonDateTime::toText() const {
  // strftime's handling of out-of-range fields is unspecified; refuse them instead.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60 || year < 0 || year > 9999)
    return std::string();
  std::tm tm{};
  tm.tm_sec = second;
  tm.tm_min = minute;
  tm.tm_hour = hour;
  tm.tm_mday = day;
  // std::tm counts months from 0 and years from 1900, so July 2013 becomes 6 and 113.
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  char buffer[256];
  size_t length = std::strftime(buffer, 255, "%FT%TZ", &tm);
  return std::string(buffer, length);
}

// The constructor takes the smallest unit first: second, minute, hour, day, month, year.
void TrevalonDateTime::setFixedTime() { *this = TrevalonDateTime(13, 13, 13, 13, 7, 2013); }

// True only when all six fields are -1; a partly read value counts as set.
bool TrevalonDateTime::isUnset() const { return *this == TrevalonDateTime(); }

TrevalonDateTime currentUtcTime() {
  TrevalonDateTime result;
  if (isDeterministicMode()) {
    result.setFixedTime();
    return result;
  }
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // gmtime_r fills the local tm, so threads share no buffer. If the conversion fails, the caller
  // gets the unset value.
  if (gmtime_r(&now, &tm) == nullptr) return result;
  return TrevalonDateTime(tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

}  // namespace TrevalonDataModel
