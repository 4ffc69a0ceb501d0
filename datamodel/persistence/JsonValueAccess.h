// Reading jsoncpp values as a JSON comparison does: member and element access that never trips
// jsoncpp's type assertions, and the texts that keys and difference records make of values.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace TrevalonDataModel {
namespace compare_detail {

inline const Json::Value& nullValue() {
  static const Json::Value null;
  return null;
}

// Member access that never trips jsoncpp's type assertions.
inline const Json::Value& memberOf(const Json::Value& value, const std::string& name) {
  if (!value.isObject()) return nullValue();
  const Json::Value* found = value.find(name.data(), name.data() + name.size());
  return found ? *found : nullValue();
}

inline bool hasMember(const Json::Value& value, const std::string& name) {
  return value.isObject() && value.find(name.data(), name.data() + name.size()) != nullptr;
}

inline const Json::Value& elementOf(const Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray() || index >= array.size()) return nullValue();
  return array[index];
}

inline std::vector<std::string> memberNames(const Json::Value& value) {
  if (!value.isObject()) return {};
  return value.getMemberNames();
}

// The string conversion of a scalar (null is the empty text); false for arrays and objects.
bool scalarText(const Json::Value& value, std::string& text);
// The same, or the empty text for arrays and objects.
std::string scalarTextOrEmpty(const Json::Value& value);
// The text of a value in a difference record: its string conversion, or its one-line JSON text.
std::string recordText(const Json::Value& value);

}  // namespace compare_detail
}  // namespace TrevalonDataModel
