// Conversion between UTF-8 text and wide text. A wide character (32 bits here) holds one Unicode code
// point; the conversion is strict (no overlong forms, no surrogates, nothing beyond U+10FFFF).
#pragma once

#include <string>

namespace ORVELKASTOSolver {

// What a conversion does with input that is not valid UTF-8 or not a valid code point.
enum class InvalidText {
  raise,    // throw std::range_error("bad conversion")
  replace,  // put U+FFFD in place of each maximal invalid subsequence (or each invalid wide character)
  // Lossless, for bytes that must stay as they are (a file name): toWide turns each byte of an invalid
  // sequence into U+DC00 + the byte (U+DC80 to U+DCFF, surrogates that valid text never holds), and
  // toUtf8 turns those back into their bytes; any other invalid wide character still throws.
  escape,
};

// Wide text -> UTF-8. With `raise` (and `escape`, outside its range), a surrogate or a value beyond
// U+10FFFF throws std::range_error "bad conversion". Keeps no state; any thread.
std::string toUtf8(const std::wstring& text, InvalidText invalid = InvalidText::raise);

// UTF-8 -> wide text. With `raise`, an invalid or truncated sequence throws std::range_error
// "bad conversion"; with `replace` and `escape` it never throws for bad input. Keeps no state; any
// thread.
std::wstring toWide(const std::string& text, InvalidText invalid = InvalidText::raise);

}  // namespace ORVELKASTOSolver
