/*
 * Checks conversion between UTF-8 and wide strings in four ways of handling invalid input:
 * throwing by default, replacing with U+FFFD, and escaping bytes so they survive the way back,
 * each beside plain valid text. Tables pin down exact results at the edges of the encoding. A
 * sweep over short byte sequences then runs every mode on the same input and compares the results,
 * which catches disagreements that no table lists. The wide literals hold one code point in each
 * wchar_t, so they need a 32-bit wchar_t.
 */
#include "diagnostics/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ORVELKASTOSolver {
namespace {

struct RoundTripCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

TEST(TextConversionTest, ValidTextRoundTrips) {
  // The values sit on both sides of each change in length (U+007F and U+0080, U+07FF and U+0800,
  // U+FFFF and U+10000) and of the surrogate gap (U+D7FF and U+E000). For example, E2 82 AC gives
  // 0x2000 + 0x80 + 0x2C = U+20AC. The embedded nul needs an explicit length, or the literal would
  // end at it.
  const RoundTripCase cases[] = {
      {"empty", "", L""},
      {"ascii", "abc", L"abc"},
      {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"U+007F", "\x7F", L"\x7F"},
      {"U+0080", "\xC2\x80", L"\x80"},
      {"U+00E9", "\xC3\xA9", L"\xE9"},
      {"U+07FF", "\xDF\xBF", L"\x7FF"},
      {"U+0800", "\xE0\xA0\x80", L"\x800"},
      {"U+20AC", "\xE2\x82\xAC", L"\x20AC"},
      {"U+D7FF", "\xED\x9F\xBF", L"\xD7FF"},
      {"U+E000", "\xEE\x80\x80", L"\xE000"},
      {"U+FFFF", "\xEF\xBF\xBF", L"\xFFFF"},
      {"U+10000", "\xF0\x90\x80\x80", L"\x10000"},
      {"U+1F600", "\xF0\x9F\x98\x80", L"\x1F600"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", L"\x10FFFF"},
      {"mixed path", "/tmp/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC.txt", L"/tmp/\xE9t\xE9/\x20AC.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.utf8), c.wide);
    EXPECT_EQ(toUtf8(c.wide), c.utf8);
    // Replacement must leave valid text untouched, so it has to agree with the throwing mode here.
    EXPECT_EQ(toWide(c.utf8, InvalidText::replace), c.wide);
    EXPECT_EQ(toUtf8(c.wide, InvalidText::replace), c.utf8);
  }
}

// Each maximal invalid subsequence becomes one U+FFFD; the valid text around it is kept.
TEST(TextConversionTest, InvalidUtf8IsRejectedOrReplaced) {
  // The number of U+FFFD depends on how far a sequence could still have been valid. E2 82 is a
  // proper start, so cut short it gives one. In E0 80 AF the 80 cannot follow E0, so E0, 80 and AF
  // give one each. A byte that breaks a sequence is read again: in E2 C3 A9 only E2 is lost and C3
  // A9 still decodes.
  const struct {
    const char* name;
    std::string utf8;
    std::wstring replaced;
  } cases[] = {
      {"lone continuation byte", "a\x80z", L"a\xFFFDz"},
      {"invalid lead bytes C0 C1 F5 FF", "\xC0\xC1\xF5\xFF", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"overlong slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"truncated at end", "ok\xE2\x82", L"ok\xFFFD"},
      {"truncated four-byte at end", "\xF0\x9F\x98", L"\xFFFD"},
      {"truncated before ascii", "\xE2\x82z", L"\xFFFDz"},
      {"truncated before new lead", "\xE2\xC3\xA9", L"\xFFFD\xE9"},
      {"two truncated in a row", "\xE2\x82\xE2\x82", L"\xFFFD\xFFFD"},
      {"lead at the very end", "\xC3", L"\xFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.utf8, InvalidText::replace), c.replaced);
    try {
      toWide(c.utf8);
      ADD_FAILURE() << "no exception";
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "bad conversion");
    }
  }
}

TEST(TextConversionTest, InvalidWideCharactersAreRejectedOrReplaced) {
  // In the first case the expected text is split before "b", because a hex escape would otherwise
  // take the b as a further digit. The negative value matters where wchar_t is signed: a check
  // against the upper limit alone would let it through.
  const struct {
    const char* name;
    std::wstring wide;
    std::string replaced;
  } cases[] = {
      {"high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"low surrogate", std::wstring(1, wchar_t(0xDFFF)), "\xEF\xBF\xBD"},
      {"beyond U+10FFFF", std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},
      {"negative value", std::wstring(1, wchar_t(-1)), "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toUtf8(c.wide, InvalidText::replace), c.replaced);
    EXPECT_THROW(toUtf8(c.wide), std::range_error);
  }
}

// Each byte of an invalid sequence becomes one escape, which converts back to that byte; only the
// escapes' own range converts back, other invalid characters are refused as without escapes.
TEST(TextConversionTest, EscapesCarryInvalidBytesBothWays) {
  // An escape is 0xDC00 plus the byte, so FF becomes DCFF. E6 B1 cut short gives two escapes, DCE6
  // and DCB1, where replacement would give a single U+FFFD and lose the bytes.
  const struct {
    const char* name;
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"a byte that is no lead", "bad\xffname", L"bad\xDCFFname"},
      {"a sequence cut short keeps each of its bytes", "\xe6\xb1-", L"\xDCE6\xDCB1-"},
      {"a surrogate's encoding", "\xed\xa0\x80", L"\xDCED\xDCA0\xDC80"},
      {"valid text around", "\xc3\xbc\x80\xc3\xbc", L"\u00fc\xDC80\u00fc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.utf8, InvalidText::escape), c.wide);
    EXPECT_EQ(toUtf8(c.wide, InvalidText::escape), c.utf8);
  }
  // DC7F and DD00 lie just outside the escapes' range DC80 to DCFF. Bytes below 80 are ASCII and
  // never invalid, so no escape exists for them.
  for (const wchar_t invalid : {wchar_t(0xD800), wchar_t(0xDC7F), wchar_t(0xDD00), wchar_t(0x110000)}) {
    EXPECT_THROW(toUtf8(std::wstring(L"a") + invalid, InvalidText::escape), std::range_error);
  }
}

// Whatever the decoder accepts re-encodes to the very same bytes (no overlong forms, no surrogates),
// replacement always yields text that converts back without error, and escapes give back every byte.
void checkConsistent(const std::string& bytes) {
  std::wstring escaped;
  ASSERT_NO_THROW(escaped = toWide(bytes, InvalidText::escape));
  // This holds for any bytes because a surrogate encoded in the input is itself escaped byte by
  // byte, so it cannot be confused with an escape.
  ASSERT_EQ(toUtf8(escaped, InvalidText::escape), bytes);
  std::wstring replaced;
  ASSERT_NO_THROW(replaced = toWide(bytes, InvalidText::replace));
  std::string reencoded;
  // The strict conversion is used on purpose: it throws if replacement let a surrogate or an
  // out-of-range value through.
  ASSERT_NO_THROW(reencoded = toUtf8(replaced)) << "replacement produced an invalid code point";
  bool accepted = true;
  std::wstring strict;
  try {
    strict = toWide(bytes);
  } catch (const std::range_error&) {
    accepted = false;
  }
  // Valid input must give the same text in all three modes; refused input must show at least one
  // replacement character.
  if (accepted) {
    ASSERT_EQ(strict, replaced);
    ASSERT_EQ(strict, escaped);
    ASSERT_EQ(reencoded, bytes);
  } else {
    ASSERT_NE(replaced.find(wchar_t(0xFFFD)), std::wstring::npos);
  }
}

TEST(TextConversionTest, EveryShortSequenceDecodesConsistently) {
  std::string bytes(2, '\0');
  for (int a = 0; a < 256; ++a) {
    bytes.assign(1, static_cast<char>(a));
    checkConsistent(bytes);
    for (int b = 0; b < 256; ++b) {
      bytes.assign({static_cast<char>(a), static_cast<char>(b)});
      checkConsistent(bytes);
    }
  }
  // Three- and four-byte leads with every second byte and the edges of the continuation range after it.
  const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int a = 0xE0; a <= 0xEF; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : edges) {
        bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        checkConsistent(bytes);
      }
    }
  }
  // F5 to F7 are included although they can never start a valid sequence. The fourth byte stays a
  // valid continuation, so the first three decide whether the input is accepted.
  for (int a = 0xF0; a <= 0xF7; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : edges) {
        bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
        checkConsistent(bytes);
      }
    }
  }
}

}  // namespace
}  // namespace ORVELKASTOSolver
