// The value of a date-time property: six int32 fields, always UTC. The unset value has every field at
// -1. Text form "YYYY-MM-DDTHH:MM:SSZ", read leniently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TrevalonDataModel {

class TrevalonDateTime {
 public:
  // The unset value.
  TrevalonDateTime() = default;
  TrevalonDateTime(int32_t second, int32_t minute, int32_t hour, int32_t day, int32_t month, int32_t year)
      : second(second), minute(minute), hour(hour), day(day), month(month), year(year) {}
  // The unset value, then parse(text).
  explicit TrevalonDateTime(std::string_view text);

  // Reads "%d-%d-%dT%d:%d:%dZ" (year, month, day, hour, minute, second) as sscanf would: optional
  // sign, no fixed widths; reading stops at the first character that does not fit and fields not read
  // keep their values. Text after the seconds is ignored. Never fails.
  void parse(std::string_view text);

  // "%FT%TZ", e.g. 2013-07-13T13:13:13Z; the empty text when a field is out of range (the unset
  // value included).
  std::string toText() const;

  // 2013-07-13 13:13:13, whatever the mode.
  void setFixedTime();

  bool isUnset() const;

  friend bool operator==(const TrevalonDateTime&, const TrevalonDateTime&) = default;

  int32_t second = -1;
  int32_t minute = -1;
  int32_t hour = -1;
  int32_t day = -1;    // 1-31
  int32_t month = -1;  // 1-12
  int32_t year = -1;   // full year, e.g. 2013
};

// Now in UTC to the second; the fixed 2013-07-13 13:13:13 in deterministic mode.
TrevalonDateTime currentUtcTime();

}  // namespace TrevalonDataModel
