// Small text helpers shared by the whole data model: the one lower-casing rule behind every
// case-insensitive comparison, a suffix test, splitting and replacing, and the conversions
// between UTF-8 and wide text. None of them keeps state; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TrevalonDataModel {

// A copy in which only the bytes 'A'-'Z' become 'a'-'z'; every other byte (multi-byte UTF-8
// included) is kept. A null C string gives the empty text.
std::string toLower(std::string_view text);
std::string toLower(const char* text);

// True when the two texts are equal after toLower of both sides; allocates nothing.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A hash of toLower(text), without making it: texts that equalsIgnoreCase calls equal hash alike.
uint64_t hashIgnoringCase(std::string_view text);

// A byte comparison; false when the suffix is empty or longer than the text.
bool endsWith(std::string_view text, std::string_view suffix);

// The pieces between delimiters as std::getline reads them: no piece for the empty text, no empty
// last piece after a final delimiter, an empty piece between two delimiters in a row.
std::vector<std::string> split(std::string_view text, char delimiter);

// Every occurrence of from replaced by to, searching on after the inserted text; the empty text when
// from is empty.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// True only for the exact text "true".
bool textToBool(std::string_view text);

// The empty text gives NaN; otherwise the "C"-locale decimal conversion. Throws std::invalid_argument
// for a text that is not a number and std::out_of_range for one that overflows.
double textToDouble(const std::string& text);
float textToFloat(const std::string& text);

// UTF-8 to wide text (one code point per wchar_t here) and back. The result ends at the first NUL
// character of the input; invalid sequences become U+FFFD. Never throws.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

}  // namespace TrevalonDataModel
