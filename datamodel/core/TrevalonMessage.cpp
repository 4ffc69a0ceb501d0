// One load or save message and its text form.
#include "datamodel/core/TrevalonMessage.h"

#include <charconv>
#include <ostream>

namespace TrevalonDataModel {

// Sorts codes into severities by range and renders a message as text, which the stream operator
// writes too.
int32_t TrevalonMessage::severityOf(int32_t code) {
  if (code >= MessageCode::ReadingFutureObject && code <= MessageCode::TrvTextFileNotSaved)
    return SeverityWarning;
  if (isErrorCode(code)) return SeverityError;
  return SeverityInfo;
}

std::string TrevalonMessage::toString() const {
  char digits[16];
  // An int32_t needs at most 11 characters (-2147483648), so 16 suffice and ec needs no test;
  // to_chars writes no terminator, hence the append up to end.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, code_);
  (void)ec;
  std::string result = "TDM_MSG: [";
  result += severityName(severity());
  result += "][";
  result += messageCodeName(code_);
  result += ':';
  result.append(digits, end);
  result += "]: ";
  result += text_;
  return result;
}

std::ostream& operator<<(std::ostream& out, const TrevalonMessage& message) {
  return out << message.toString();
}

}  // namespace TrevalonDataModel
