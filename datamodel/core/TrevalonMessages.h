// The message collector of one load or save call, owned by the caller: errors, warnings and
// information in filing order, and an optional listener that sees each message first. Used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonMessage.h"

namespace TrevalonDataModel {

class TrevalonMessages {
 public:
  using Listener = std::function<void(const TrevalonMessage&)>;

  TrevalonMessages() = default;

  // Files a message for the source (objectId, objectType) in the list of its code's severity, after
  // passing it to the listener; returns code, so that filing and returning are one step.
  int32_t add(int32_t code, std::string text, std::string objectId = {}, std::string objectType = {});
  // The same for a C text; a null text files the empty text.
  int32_t add(int32_t code, const char* text, std::string objectId = {}, std::string objectType = {});
  // Files a copy of a ready message by the same rule.
  int32_t add(const TrevalonMessage& message);

  // Empties the three lists; the listener stays.
  void clear();

  const std::vector<TrevalonMessage>& errors() const { return errors_; }
  const std::vector<TrevalonMessage>& warnings() const { return warnings_; }
  const std::vector<TrevalonMessage>& infos() const { return infos_; }

  // Copies of the chosen lists: errors, then warnings, then infos.
  std::vector<TrevalonMessage> collect(bool withErrors, bool withWarnings, bool withInfos) const;

  // Copies of the messages whose objectType (objectId) equals the text: infos, warnings, errors.
  std::vector<TrevalonMessage> messagesOfType(const std::string& typeText) const;
  std::vector<TrevalonMessage> messagesOfObject(const std::string& idText) const;

  // Whether a message of code is filed whose text contains text (any text when text is null).
  bool contains(int32_t code, const char* text = nullptr) const;

  bool isEmpty() const { return errors_.empty() && warnings_.empty() && infos_.empty(); }

  void setListener(Listener listener) { listener_ = std::move(listener); }

  // The toString form of each collected message joined by separator; without one by "\n"
  // (oneLinePerMessage) or ", ".
  std::string toText(bool withErrors, bool withWarnings, bool withInfos, bool oneLinePerMessage,
                     const char* separator = nullptr) const;

  // Writes "Message: <text>" and a line feed for each message (errors, warnings, infos) to stdout.
  void dump() const;

 private:
  template <typename Predicate>
  std::vector<TrevalonMessage> select(Predicate predicate) const;

  std::vector<TrevalonMessage> errors_;
  std::vector<TrevalonMessage> warnings_;
  std::vector<TrevalonMessage> infos_;
  Listener listener_;
};

}  // namespace TrevalonDataModel
