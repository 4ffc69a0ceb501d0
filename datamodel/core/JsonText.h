// Text helpers of the hand-built JSON that the writers produce.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace TrevalonDataModel {

// The text, up to its first NUL byte, escaped for a JSON string: backspace, tab, line feed, form
// feed, carriage return, double quote and backslash become two-character backslash sequences; every
// other byte (other control bytes, '/', multi-byte UTF-8) is copied unchanged.
std::string escapeJsonString(std::string_view text);

// A double quote, escapeJsonString of text, a double quote.
std::string quotedText(std::string_view text);
// Appends quotedText(value) to text.
void appendQuotedText(std::string& text, std::string_view value);

// Numbers as the writers put them: 9 (float) or 17 (double) significant digits in the "C" form,
// ".0" added when the text has no '.', 'e' or 'E', NaN as null. An infinity is written as the
// largest finite double with its sign kept, so that it reads back as a huge value of the same sign.
std::string floatToJsonText(float value);
std::string doubleToJsonText(double value);

// n tab characters (none for n <= 0).
std::string makeIndent(int n);

// value as jsoncpp writes it with one tab per level, every line (the first included) n tabs further
// in; "null" for null.
std::string jsonToIndentedText(const Json::Value& value, int n);
// value on one line (jsoncpp with an empty indentation).
std::string jsonToCompactText(const Json::Value& value);

}  // namespace TrevalonDataModel
