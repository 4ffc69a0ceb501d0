// Text helpers of the hand-built JSON.
#include "datamodel/core/JsonText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>

#include <json/writer.h>

namespace TrevalonDataModel {

namespace {

// The text of value as a writer with the given indentation writes it. Each thread keeps its writers
// and their stream: making a writer (which reads the builder's settings) and a stream costs more than
// writing a small value.
std::string writtenText(const Json::Value& value, bool tabs) {
  struct Writers {
    static std::unique_ptr<Json::StreamWriter> make(const char* indentation) {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = indentation;
      return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }
    std::unique_ptr<Json::StreamWriter> tabbed = make("\t");
    std::unique_ptr<Json::StreamWriter> compact = make("");
    std::ostringstream out;
  };
  thread_local Writers writers;
  writers.out.str(std::string());
  writers.out.clear();
  (tabs ? writers.tabbed : writers.compact)->write(value, &writers.out);
  return std::move(writers.out).str();
}

std::string indentEveryLine(const std::string& text, int n) {
  if (n <= 0) return text;
  const std::string indent = makeIndent(n);
  std::string result;
  result.reserve(text.size() + text.size() / 8 + indent.size());
  result += indent;
  for (char c : text) {
    result += c;
    if (c == '\n') result += indent;
  }
  return result;
}

bool needsEscape(char c) {
  switch (c) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case '"':
    case '\\':
      return true;
    default:
      return false;
  }
}

// Appends text (up to its first NUL) to out with JSON's escapes. Most texts need none and are copied
// whole.
void appendEscaped(std::string& out, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  for (;;) {
    size_t special = 0;
    while (special < text.size() && !needsEscape(text[special])) ++special;
    out.append(text.substr(0, special));
    if (special == text.size()) return;
    switch (text[special]) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        out += "\\\\";
        break;
    }
    text.remove_prefix(special + 1);
  }
}

}  // namespace

std::string escapeJsonString(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  appendEscaped(result, text);
  return result;
}

namespace {

std::string realText(double value, int precision) {
  if (std::isnan(value)) return "null";
  if (std::isinf(value)) {
    value = std::copysign(std::numeric_limits<double>::max(), value);
  }
  // to_chars in the general form is printf's "%.*g" in the "C" locale, whatever the process locale.
  char buffer[100];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 10);
  appendQuotedText(result, text);
  return result;
}

void appendQuotedText(std::string& text, std::string_view value) {
  text += '"';
  appendEscaped(text, value);
  text += '"';
}

std::string floatToJsonText(float value) { return realText(static_cast<double>(value), 9); }

std::string doubleToJsonText(double value) { return realText(value, 17); }

std::string makeIndent(int n) { return n > 0 ? std::string(static_cast<size_t>(n), '\t') : std::string(); }

std::string jsonToIndentedText(const Json::Value& value, int n) {
  std::string text = writtenText(value, true);
  if (text == "null") return text;
  return indentEveryLine(text, n);
}

std::string jsonToCompactText(const Json::Value& value) { return writtenText(value, false); }

}  // namespace TrevalonDataModel
