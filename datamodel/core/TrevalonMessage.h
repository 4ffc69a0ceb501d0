// One message of a load or save: its code, its text and the object it is about (id and type name;
// the id is empty when the source is not a unique object, the type may be a fixed source name such as
// "TrevalonCache").
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "datamodel/core/MessageCode.h"

namespace TrevalonDataModel {

class TrevalonMessage {
 public:
  TrevalonMessage(int32_t code, std::string text, std::string objectId, std::string objectType)
      : code_(code),
        text_(std::move(text)),
        objectId_(std::move(objectId)),
        objectType_(std::move(objectType)) {}
  TrevalonMessage(const TrevalonMessage&) = default;
  TrevalonMessage(TrevalonMessage&&) noexcept = default;
  TrevalonMessage& operator=(const TrevalonMessage&) = default;
  TrevalonMessage& operator=(TrevalonMessage&&) noexcept = default;
  virtual ~TrevalonMessage() = default;

  int32_t code() const { return code_; }
  const std::string& text() const { return text_; }
  const std::string& objectId() const { return objectId_; }
  const std::string& objectType() const { return objectType_; }

  // 0 Info, 1 Warning (1000-1002), 2 Error (-10000..-9967).
  int32_t severity() const { return severityOf(code_); }
  static int32_t severityOf(int32_t code);

  // "TDM_MSG: [<severity>][<code name>:<code>]: <text>"; the source is not part of it.
  std::string toString() const;

 private:
  int32_t code_;
  std::string text_;
  std::string objectId_;
  std::string objectType_;
};

// Writes toString().
std::ostream& operator<<(std::ostream& out, const TrevalonMessage& message);

}  // namespace TrevalonDataModel
