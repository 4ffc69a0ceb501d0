// The message collector.
#include "datamodel/core/TrevalonMessages.h"

#include <iostream>

namespace TrevalonDataModel {

// Files messages by severity and hands them back as copies or joined text. The text overloads
// build a TrevalonMessage and end in the one add that calls the listener and picks a list, so the
// filing rule sits in one place. Filing order is kept within a list but not between lists, and the
// readers fix their own list order: collect, contains and dump start with errors, select with
// infos.
int32_t TrevalonMessages::add(int32_t code, std::string text, std::string objectId, std::string objectType) {
  return add(TrevalonMessage(code, std::move(text), std::move(objectId), std::move(objectType)));
}

// The explicit std::string picks the overload above; passing the pointer on would call this one
// again without end.
int32_t TrevalonMessages::add(int32_t code, const char* text, std::string objectId, std::string objectType) {
  return add(code, std::string(text ? text : ""), std::move(objectId), std::move(objectType));
}

int32_t TrevalonMessages::add(const TrevalonMessage& message) {
  // The listener runs before filing, so it does not yet find the message in the lists, and a
  // message it adds itself is filed ahead of this one.
  if (listener_) listener_(message);
  switch (message.severity()) {
    case SeverityWarning:
      warnings_.push_back(message);
      break;
    case SeverityError:
      errors_.push_back(message);
      break;
    default:
      infos_.push_back(message);
      break;
  }
  return message.code();
}

void TrevalonMessages::clear() {
  errors_.clear();
  warnings_.clear();
  infos_.clear();
}

std::vector<TrevalonMessage> TrevalonMessages::collect(bool withErrors, bool withWarnings,
                                                       bool withInfos) const {
  std::vector<TrevalonMessage> result;
  if (withErrors) result.insert(result.end(), errors_.begin(), errors_.end());
  if (withWarnings) result.insert(result.end(), warnings_.begin(), warnings_.end());
  if (withInfos) result.insert(result.end(), infos_.begin(), infos_.end());
  return result;
}

// Being private, the template can be defined in this source file: the two queries below
// instantiate it.
template <typename Predicate>
std::vector<TrevalonMessage> TrevalonMessages::select(Predicate predicate) const {
  std::vector<TrevalonMessage> result;
  for (const auto* list : {&infos_, &warnings_, &errors_}) {
    for (const TrevalonMessage& message : *list) {
      if (predicate(message)) result.push_back(message);
    }
  }
  return result;
}

std::vector<TrevalonMessage> TrevalonMessages::messagesOfType(const std::string& typeText) const {
  return select([&](const TrevalonMessage& m) { return m.objectType() == typeText; });
}

std::vector<TrevalonMessage> TrevalonMessages::messagesOfObject(const std::string& idText) const {
  return select([&](const TrevalonMessage& m) { return m.objectId() == idText; });
}

bool TrevalonMessages::contains(int32_t code, const char* text) const {
  for (const auto* list : {&errors_, &warnings_, &infos_}) {
    for (const TrevalonMessage& message : *list) {
      // A null text skips the search; an empty one matches too, since find returns 0 for it.
      if (message.code() == code && (text == nullptr || message.text().find(text) != std::string::npos)) {
        return true;
      }
    }
  }
  return false;
}

std::string TrevalonMessages::toText(bool withErrors, bool withWarnings, bool withInfos,
                                     bool oneLinePerMessage, const char* separator) const {
  // A given separator wins over oneLinePerMessage, even an empty one, which joins the messages
  // with nothing between them.
  const char* joint = separator ? separator : (oneLinePerMessage ? "\n" : ", ");
  std::string result;
  bool first = true;
  for (const TrevalonMessage& message : collect(withErrors, withWarnings, withInfos)) {
    if (!first) result += joint;
    first = false;
    result += message.toString();
  }
  return result;
}

void TrevalonMessages::dump() const {
  // There is no debugger output channel on this platform; standard output is the one sink.
  for (const auto* list : {&errors_, &warnings_, &infos_}) {
    for (const TrevalonMessage& message : *list) std::cout << "Message: " << message.text() << '\n';
  }
  std::cout.flush();
}

}  // namespace TrevalonDataModel
