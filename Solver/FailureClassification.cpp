// Phrases are plain, case-sensitive substring searches. Only the normalisations use regular expressions,
// and they only see a first line cut to a bounded length, so a huge solver text cannot exhaust the stack.
#include "Solver/FailureClassification.h"

#include <array>
#include <regex>
#include <utility>

#include "Solver/Analytics.h"
#include "package/MessageFile.h"

namespace ORVELKASTOSolver {
namespace {

struct Phrase {
  const char* phrase;
  const char* reason;
};

// Entries are tried from top to bottom and the first hit wins, so order decides when a text holds
// several phrases: one with both "is thin" and "SINGULARITY DETECTED" gives THIN-BODY.
constexpr Phrase kPhrases[] = {
    {"The current maximum mesh size", "MESH-MAX"},
    {"Mesh failed: Face failure", "MESH-FACE"},
    {"Mesh failed: Body failure", "MESH-BODY"},
    {"Your model is missing a constraint or a contact", "MISSING-CONTACT-CONSTRAINT"},
    {"is thin", "THIN-BODY"},
    {"The job has been terminated", "TERMINATED-REFUND"},
    {"the job has been terminated and the cloud-credit charges", "TERMINATED-REFUND"},
    {"internal limit for nodes", "TOO-MANY-NODES"},
    {"The mesher encountered a corrupted entity.", "MESH-CORRUPT-ENTITY"},
    {"SINGULARITY DETECTED", "SINGULARITY"},
    {"Element(s) were detected with a negative volume", "NEG-VOL-ELEMENT(S)"},
    {"artificial energy = 0", "ARTIFICIAL-ENERGY-0"},
    {"IS OVER CONSTRAINED", "OVER-CONSTRAINED"},
    {"ENTRY REFERENCES ONE OR MORE POINTS THAT ARE COLLOCATED", "COLLOCATED-POINTS"},
    {"Time left in the step", "TIME-LEFT"},
};

// Tried on the entry's own text when its code has no key. The order matters here too: "Mesh
// failed: body is thin" gives MESH-FAILED, while kPhrases would give THIN-BODY.
constexpr Phrase kShortPhrases[] = {
    {"Mesh failed", "MESH-FAILED"},
    {"is thin", "THIN-BODY"},
};

// Returns a pointer to a string literal of the table, so it outlives the call; nullptr means that
// no phrase occurs in the text.
template <std::size_t N>
const char* findPhrase(const Phrase (&table)[N], const std::string& text) {
  for (const Phrase& entry : table) {
    if (text.find(entry.phrase) != std::string::npos) return entry.reason;
  }
  return nullptr;
}

using Normalization = std::pair<std::regex, const char*>;

// Compiled once, on first use (thread-safe static initialisation), for the life of the process.
const std::vector<Normalization>& normalizations() {
  // The rules run in this order, each on the output of the one before. The RANGE rule swallows the
  // rest of the line, so "RANGE 3 TO 9 IN SET 4" ends as "RANGE range" and the SET rule finds
  // nothing left.
  static const std::vector<Normalization> table = [] {
    const std::pair<const char*, const char*> sources[] = {
        {R"(COMPONENT \d+)", "COMPONENT n"},
        {R"(DESIGN REGION \d+)", "DESIGN REGION id"},
        {R"(ELEMENT \d+)", "ELEMENT id"},
        {R"(\d+ ELEMENT)", "n ELEMENT"},
        {R"(FIELD \d+)", "FIELD field"},
        {R"(GRID \d+)", "GRID id"},
        {R"(GRIDS \d+ AND \d+)", "GRIDS id AND id"},
        {R"(MATERIAL \d+)", "MATERIAL id"},
        {R"(MODULE\s*((.*?)))", "MODULE module"},
        {R"(RANGE \s*(.*?$))", "RANGE range"},
        {R"(SEGMENT \d+)", "SEGMENT id"},
        {R"(\d+ SEGMENT)", "n SEGMENT"},
        {R"(SET \d+)", "SET id"},
        {R"(SUBCASE \d+)", "SUBCASE id"},
    };
    std::vector<Normalization> compiled;
    for (const auto& [pattern, replacement] : sources) {
      compiled.emplace_back(std::regex(pattern, std::regex::ECMAScript), replacement);
    }
    return compiled;
  }();
  return table;
}

// The white space of the regular-expression class \s in the "C" locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void classifyFailure(const MessageFile& messageFile) { messageFile.classifyFailure(extractFailureReason); }

bool extractFailureReason(const Json::Value& entry) {
  const std::string reason = failureReasonOf(entry);
  if (reason.empty()) return false;
  Analytics::instance().addExtractedFailureReason(reason);
  return true;
}

// Chooses between two routes. XML errors and code -1 are judged by their text, and an unknown text
// is still reported in normalised form; other codes yield a fixed key or nothing.
std::string failureReasonOf(const Json::Value& entry) {
  // Looking up a member by name in a JsonCpp value that is neither an object nor null is an error,
  // so the type is checked first. A missing member reads as null and fails the type checks below.
  if (!entry.isObject()) return {};
  const Json::Value& codeValue = entry["code"];
  if (!codeValue.isInt()) return {};
  const int code = codeValue.asInt();
  const Json::Value& raw = entry["raw"];
  // The member's presence counts, not its value.
  const bool fromXmlError = raw.isObject() && raw.isMember("errorActuallyWarning");
  const Json::Value& textValue = entry["text"];
  const std::string entryText = textValue.isString() ? textValue.asString() : std::string();

  if (fromXmlError || code == -1) {
    std::string text = entryText;
    // An XML error keeps the entry's own text even when its code is -1.
    if (code == -1 && !fromXmlError) {
      if (!raw.isObject() || !raw.isMember("extractedText") || !raw["extractedText"].isString()) return {};
      text = raw["extractedText"].asString();
    }
    // The search covers the whole text, so a phrase on a later line still counts. A key found here
    // passes through the steps below unchanged, as it has no line break, outer white space or
    // pattern to replace.
    if (const char* key = findPhrase(kPhrases, text)) text = key;
    const std::vector<std::string> lines = splitLines(text);
    if (lines.empty()) return {};
    // Trimming comes before the length cut, so leading blanks don't use up the bound: "  GRID 12
    // fails\r\nmore" becomes "GRID id fails". A blank first line gives an empty reason, even if
    // text follows.
    return normalizeFailureText(trimText(lines.front()));
  }

  std::string reason = failureReasonForCode(code);
  // The code's key takes precedence: 6010 with the text "Mesh failed" stays
  // UNACHIEVABLE-MASS-TARGET.
  if (reason.empty()) {
    if (const char* key = findPhrase(kShortPhrases, entryText)) reason = key;
  }
  return reason;
}

std::string failureReasonForCode(int code) {
  return code == 6010 ? "UNACHIEVABLE-MASS-TARGET" : std::string();
}

std::string normalizeFailureText(const std::string& text) {
  // The bound applies to the input; replacements may make the result longer, as "SET 4" becomes
  // "SET id".
  std::string result = text.size() > kMaxNormalizedLength ? text.substr(0, kMaxNormalizedLength) : text;
  for (const auto& [expression, replacement] : normalizations()) {
    // For example, "3 ELEMENT 12" first becomes "3 ELEMENT id", then "n ELEMENT id".
    result = std::regex_replace(result, expression, replacement);
  }
  return result;
}

// For example, "a\r\n\nb\n" gives "a", "" and "b": empty lines in the middle are kept.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    // "\r\n" is one break; a lone "\r" stays in the line.
    const std::size_t end = at > start && text[at - 1] == '\r' ? at - 1 : at;
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string trimTrailing(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && isSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string trimLeading(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  // For a text of white space alone, start equals the size, which substr accepts and answers with
  // an empty string.
  return text.substr(start);
}

std::string trimText(const std::string& text) { return trimLeading(trimTrailing(text)); }

}  // namespace ORVELKASTOSolver
