/*
 * Turns jsoncpp values into the texts a comparison uses. scalarText does the conversion and
 * reports whether the value was a scalar; the other two build on it and differ only in what they
 * give for arrays and objects: nothing, or compact JSON.
 */
#include "datamodel/persistence/JsonValueAccess.h"

#include <charconv>
#include <cmath>

#include "datamodel/core/JsonText.h"

namespace TrevalonDataModel {
namespace compare_detail {

namespace {

// A real as jsoncpp writes it (17 significant digits, ".0" for whole numbers), formatted without the
// process locale.
std::string realText(double value) {
  if (std::isnan(value)) return "null";
  // JSON has no infinity, so a literal beyond the range of a double stands in for it.
  if (std::isinf(value)) return value < 0 ? "-1e+9999" : "1e+9999";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  // Keeps a real apart from an integer: 3.0 is formatted as "3" and becomes "3.0", while 1e+20
  // already shows its exponent and stays.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

bool scalarText(const Json::Value& value, std::string& text) {
  switch (value.type()) {
    case Json::nullValue:
      text.clear();
      return true;
    case Json::intValue:
      text = std::to_string(value.asLargestInt());
      return true;
    case Json::uintValue:
      text = std::to_string(value.asLargestUInt());
      return true;
    case Json::realValue:
      text = realText(value.asDouble());
      return true;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (value.getString(&begin, &end)) {
        text.assign(begin, end);
      } else {
        text.clear();
      }
      return true;
    }
    case Json::booleanValue:
      text = value.asBool() ? "true" : "false";
      return true;
    default:
      return false;
  }
}

std::string scalarTextOrEmpty(const Json::Value& value) {
  std::string text;
  if (!scalarText(value, text)) text.clear();
  return text;
}

std::string recordText(const Json::Value& value) {
  std::string text;
  // Null never gets here: it counts as a scalar, so its record text is empty, not "null".
  if (scalarText(value, text)) return text;
  return jsonToCompactText(value);
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
