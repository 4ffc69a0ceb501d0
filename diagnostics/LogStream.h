// The run log's stream. The code's own string literals and single characters are written as they are;
// every other text (a std::string, a string view, a character pointer: names, paths, exception texts
// and anything else from outside) has its control characters escaped ("\n", "\r", "\t", "\x1b"), so
// that no such text can break a log line and forge the next one. A line break that ends such a text
// still ends the line: a whole line can be written in one insertion. Text without control characters
// is written unchanged; everything else goes through std::ostream as usual. Only insertions into a
// LogStream escape: code holding the stream as a plain std::ostream writes its text as it is.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace ORVELKASTOSolver {

class LogStream : public std::ostream {
 public:
  explicit LogStream(std::streambuf* buffer = nullptr) : std::ostream(buffer) {}

  template <std::size_t N>
  LogStream& operator<<(const char (&literal)[N]) {
    static_cast<std::ostream&>(*this) << static_cast<const char*>(literal);
    return *this;
  }
  // A buffer filled at run time is no literal.
  template <std::size_t N>
  LogStream& operator<<(char (&buffer)[N]) {
    return writeText(std::string_view(static_cast<const char*>(buffer)));
  }
  LogStream& operator<<(const std::string& text) { return writeText(text); }
  LogStream& operator<<(std::string_view text) { return writeText(text); }
  // A template, so that a string literal takes the overload above. A null pointer fails the stream as
  // std::ostream does.
  template <class Pointer>
  requires(std::is_same_v<Pointer, const char*> || std::is_same_v<Pointer, char*>) LogStream& operator<<(
      Pointer text) {
    if (text == nullptr) {
      static_cast<std::ostream&>(*this) << text;
      return *this;
    }
    return writeText(std::string_view(text));
  }
  LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    manipulator(*this);
    return *this;
  }
  LogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    manipulator(*this);
    return *this;
  }
  template <class Value>
  requires(!std::is_convertible_v<const Value&, std::string_view>) LogStream& operator<<(const Value& value) {
    static_cast<std::ostream&>(*this) << value;
    return *this;
  }

 private:
  LogStream& writeText(std::string_view text);
};

}  // namespace ORVELKASTOSolver
