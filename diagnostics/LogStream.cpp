/*
 * Text is scanned first and inserted unchanged if nothing needs escaping; otherwise an escaped
 * copy is built and inserted in one go.
 */
#include "diagnostics/LogStream.h"

#include <algorithm>

namespace ORVELKASTOSolver {

namespace {

bool isControl(char c) {
  // Where char is signed, bytes from 0x80 up (UTF-8) would otherwise compare below 0x20 and be
  // escaped.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

void appendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
}

}  // namespace

LogStream& LogStream::writeText(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (std::none_of(body.begin(), body.end(), isControl)) {
    // The cast selects std::ostream's inserter; LogStream's own would call writeText again without
    // end.
    static_cast<std::ostream&>(*this) << text;
    return *this;
  }
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (const char c : body) {
    if (isControl(c)) {
      appendEscaped(escaped, c);
    } else {
      escaped += c;
    }
  }
  // Only one final break was set aside, so "a\n\n" becomes a, an escaped \n and one real line end.
  if (body.size() != text.size()) escaped += '\n';
  static_cast<std::ostream&>(*this) << escaped;
  return *this;
}

}  // namespace ORVELKASTOSolver
