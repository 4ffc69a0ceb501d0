// Strict UTF-8 encoder and decoder. Invalid input is an error, replaced by U+FFFD following the Unicode
// "maximal subpart" practice (so a bad byte never swallows the valid text after it), or carried byte by
// byte as escapes.
#include "diagnostics/TextConversion.h"

#include <cstdint>
#include <stdexcept>

namespace ORVELKASTOSolver {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// An escaped byte b (0x80 to 0xFF; bytes below are always valid) is the lone surrogate U+DC00 + b.
constexpr std::uint32_t kEscapeBase = 0xDC00;

[[noreturn]] void badConversion() { throw std::range_error("bad conversion"); }

bool isValidCodePoint(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The allowed range of the second byte depends on the lead byte (this excludes overlong forms,
// surrogates and values beyond U+10FFFF); later continuation bytes are always 80..BF.
struct LeadInfo {
  int length;  // 0: not a lead byte
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadInfo leadInfo(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string toUtf8(const std::wstring& text, InvalidText invalid) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto cp = static_cast<std::uint32_t>(wc);
    if (!isValidCodePoint(cp)) {
      if (invalid == InvalidText::escape && cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
        out.push_back(static_cast<char>(cp - kEscapeBase));
        continue;
      }
      if (invalid != InvalidText::replace) badConversion();
      cp = kReplacement;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::wstring toWide(const std::string& text, InvalidText invalid) {
  static_assert(sizeof(wchar_t) >= 4, "wide characters must hold a whole code point");
  std::wstring out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const LeadInfo info = leadInfo(lead);
    if (info.length == 1) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // Consume as many bytes as still form a valid prefix; that prefix is one invalid unit if the
    // sequence breaks off.
    std::size_t used = 1;
    std::uint32_t cp = 0;
    bool complete = false;
    if (info.length > 1) {
      cp = lead & (0xFF >> (info.length + 1));
      while (used < static_cast<std::size_t>(info.length) && i + used < n) {
        const auto b = static_cast<unsigned char>(text[i + used]);
        const unsigned char low = used == 1 ? info.secondLow : 0x80;
        const unsigned char high = used == 1 ? info.secondHigh : 0xBF;
        if (b < low || b > high) break;
        cp = (cp << 6) | (b & 0x3F);
        ++used;
      }
      complete = used == static_cast<std::size_t>(info.length);
    }
    if (complete) {
      out.push_back(static_cast<wchar_t>(cp));
    } else if (invalid == InvalidText::escape) {
      for (std::size_t k = 0; k < used; ++k)
        out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(text[i + k])));
    } else {
      if (invalid == InvalidText::raise) badConversion();
      out.push_back(static_cast<wchar_t>(kReplacement));
    }
    i += used;
  }
  return out;
}

}  // namespace ORVELKASTOSolver
