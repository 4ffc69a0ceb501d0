/*
 * Drives the base64 filter through an ordinary output stream and compares what reaches the string
 * buffer behind it. Text passes unchanged until base64On; from there bytes are encoded in groups
 * of three until the matching base64Off completes the last group with padding. The switches nest,
 * so an inner pair does not end the part. A tail still open when the filter is destroyed is
 * written by its destructor, so the target buffer has to outlive the filter.
 */
#include "diagnostics/Base64OStreamBuf.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace ORVELKASTOSolver {
namespace {

// A stream whose buffer is the filter in front of a string buffer.
class FilteredStream {
 public:
  FilteredStream() : filter_(std::make_unique<Base64OStreamBuf>(target_.rdbuf())), stream_(filter_.get()) {}
  std::ostream& stream() { return stream_; }
  std::string text() {
    // Flushing syncs the filter before the target is read.
    stream_.flush();
    return target_.str();
  }
  // Destroys the filter, which writes any unfinished tail.
  std::string textAfterDestroy() {
    // The stream lets go of the filter before it is destroyed, so it never points at a dead
    // buffer. A null buffer also sets badbit, so nothing can be written through this object
    // afterwards.
    stream_.rdbuf(nullptr);
    filter_.reset();
    return target_.str();
  }

 private:
  // Declaration order matters: the filter is built on the target's buffer and the stream on the
  // filter, and destruction runs the other way round.
  std::ostringstream target_;
  std::unique_ptr<Base64OStreamBuf> filter_;
  std::ostream stream_;
};

// Block writes and single puts must agree for input lengths that leave 0, 1 or 2 bytes over. For
// FB FF the bits split into 62, 63 and 60, giving "+/8" and one "=".
TEST(Base64OStreamBufTest, EncodesRfc4648VectorsInOneWriteAndBytewise) {
  const struct {
    std::string input;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xFB\xFF", "+/8="},
      {"\xFF\xFF\xFF", "////"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    FilteredStream whole;
    whole.stream() << base64On;
    whole.stream().write(c.input.data(), static_cast<std::streamsize>(c.input.size()));
    whole.stream() << base64Off;
    EXPECT_EQ(whole.text(), c.encoded);

    FilteredStream bytewise;
    bytewise.stream() << base64On;
    for (char ch : c.input) bytewise.stream().put(ch);
    bytewise.stream() << base64Off;
    EXPECT_EQ(bytewise.text(), c.encoded);
  }
}

TEST(Base64OStreamBufTest, PlainTextPassesUnchangedAroundEncodedPart) {
  FilteredStream out;
  out.stream() << "before\n" << base64On << "foo" << base64Off << "\nafter" << 'x';
  EXPECT_EQ(out.text(), "before\nZm9v\nafterx");
}

// Had the inner off ended the part, the output would be "YQ==b".
TEST(Base64OStreamBufTest, NestedOnFinishesOnlyAtOutermostOff) {
  FilteredStream out;
  out.stream() << base64On << base64On << 'a' << base64Off << 'b' << base64Off;
  EXPECT_EQ(out.text(), "YWI=");
}

// One shared part would have given "ZmY=" instead.
TEST(Base64OStreamBufTest, EachEncodedPartIsPaddedOnItsOwn) {
  FilteredStream out;
  out.stream() << base64On << "f" << base64Off << base64On << "f" << base64Off;
  EXPECT_EQ(out.text(), "Zg==Zg==");
}

TEST(Base64OStreamBufTest, OnAndOffWithNothingBetweenWritesNothing) {
  FilteredStream out;
  out.stream() << "a" << base64On << base64Off << "b";
  EXPECT_EQ(out.text(), "ab");
}

// The stray off must not push the nesting depth below zero, or the next on would only bring it
// back to zero and "fo" would stay plain.
TEST(Base64OStreamBufTest, UnmatchedOffIsIgnored) {
  FilteredStream out;
  out.stream() << base64Off << "x" << base64On << "fo" << base64Off << "y";
  EXPECT_EQ(out.text(), "xZm8=y");
}

TEST(Base64OStreamBufTest, DestroyingTheFilterWritesTheTail) {
  FilteredStream out;
  out.stream() << base64On << "fo";
  EXPECT_EQ(out.textAfterDestroy(), "Zm8=");
}

TEST(Base64OStreamBufTest, LongInputInUnevenWritesMatchesOneWrite) {
  std::string input;
  for (int k = 0; k < 1000; ++k) input.push_back(static_cast<char>(k * 37 % 256));
  FilteredStream whole;
  whole.stream() << base64On << input << base64Off;
  FilteredStream pieces;
  pieces.stream() << base64On;
  // The step runs 1, 2, up to 7 and starts again at 1, so writes end at different places within
  // the groups of three.
  for (std::size_t at = 0, step = 1; at < input.size(); at += step, step = step % 7 + 1) {
    pieces.stream() << input.substr(at, step);
  }
  pieces.stream() << base64Off;
  const std::string encoded = whole.text();
  EXPECT_EQ(encoded.size(), 1336u);  // ceil(1000 / 3) * 4
  EXPECT_EQ(pieces.text(), encoded);
}

// A stream without the filter has nothing to switch, so both manipulators must leave its text as
// it is.
TEST(Base64OStreamBufTest, ManipulatorsLeaveOtherStreamsAlone) {
  std::ostringstream plain;
  plain << base64On << "foo" << base64Off;
  EXPECT_EQ(plain.str(), "foo");
}

}  // namespace
}  // namespace ORVELKASTOSolver
