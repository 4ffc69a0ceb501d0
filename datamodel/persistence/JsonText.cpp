// Text helpers of the hand-built JSON.
#include "datamodel/persistence/JsonText.h"

namespace TrevalonDataModel {

std::string escapeJsonString(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text; a text holding a, NUL, b is
  // cut to a alone.
  text = text.substr(0, text.find('\0'));
  std::string result;
  // Room for about eight escapes, each adding one byte; more of them only make the string grow.
  result.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\b':
        result += "\\b";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\f':
        result += "\\f";
        break;
      case '\r':
        result += "\\r";
        break;
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      default:
        result += c;
        break;
    }
  }
  return result;
}

}  // namespace TrevalonDataModel
