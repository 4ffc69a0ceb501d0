// Text helpers of the hand-built JSON that the writers produce.
#pragma once

#include <string>
#include <string_view>

namespace TrevalonDataModel {

// The text, up to its first NUL byte, escaped for a JSON string: backspace, tab, line feed, form
// feed, carriage return, double quote and backslash become two-character backslash sequences; every
// other byte (other control bytes, '/', multi-byte UTF-8) is copied unchanged.
std::string escapeJsonString(std::string_view text);

}  // namespace TrevalonDataModel
