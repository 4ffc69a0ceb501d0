// Picks one short, stable failure reason out of a solve's user-facing messages for analytics: a fixed
// key for known phrases and codes, or the first line of a solver text with numbers and names replaced
// by fixed words, so that reasons of different studies compare equal.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

namespace ORVELKASTOSolver {

class MessageFile;

// Walks the file's messages newest first and records the first reason found (at most one). Any thread.
void classifyFailure(const MessageFile& messageFile);

// When `entry` (a message-file object) yields a reason, hands it to the analytics context and returns
// true; otherwise false. Never throws for odd entry content.
bool extractFailureReason(const Json::Value& entry);
// The reason of one entry; empty when it yields none.
std::string failureReasonOf(const Json::Value& entry);

// The reason key of a solver code; empty for a code without one.
std::string failureReasonForCode(int code);
// Replaces component, element, grid, ... numbers and module or range names by fixed words. Texts
// longer than kMaxNormalizedLength are cut to that length first.
std::string normalizeFailureText(const std::string& text);
inline constexpr std::size_t kMaxNormalizedLength = 1024;

// The pieces between line breaks ("\n" or "\r\n"), in order; an empty last piece is dropped, so an
// empty text has no lines.
std::vector<std::string> splitLines(const std::string& text);
// White space removed at the end, at the start, and at both ends.
std::string trimTrailing(const std::string& text);
std::string trimLeading(const std::string& text);
std::string trimText(const std::string& text);

}  // namespace ORVELKASTOSolver
