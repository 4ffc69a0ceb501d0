// Member definitions of TrevalonArray<T> (included by TrevalonArray.h): JSON reading and the text
// form per value type.
#pragma once

#include <json/value.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/TrevalonEnum.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/TrevalonArray.h"
#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace array_detail {

template <typename R>
int32_t readReal(const Json::Value& v, R& out) {
  // Tested before the numeric case because the JSON library would turn null into 0.0, and a
  // missing real must stay distinguishable from zero.
  if (v.isNull() || ((v.isArray() || v.isObject()) && v.empty())) {
    out = std::numeric_limits<R>::quiet_NaN();
    return MessageCode::Ok;
  }
  // A bool reads as 1 or 0. Text is refused even when it spells a number, so "1.5" gives the
  // conversion code.
  if (v.isNumeric() || v.isBool()) {
    out = static_cast<R>(v.asDouble());
    return MessageCode::Ok;
  }
  return MessageCode::JsonValueNotConvertibleToReal;
}

// One element as T; the JSON library's refusals become -9995 instead of escaping the load.
template <typename T>
int32_t readValue(const Json::Value& v, T& out) {
  try {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      return readReal(v, out);
    } else if constexpr (std::is_same_v<T, bool>) {
      out = v.asBool();
    } else if constexpr (std::is_same_v<T, int64_t>) {
      // The library truncates a fraction, so 2.7 becomes 2; text or a number outside the 64-bit
      // range throws and ends in the catch below.
      out = v.asInt64();
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = v.asString();
    } else if constexpr (std::is_same_v<T, TrevalonUniqueId>) {
      out = jsonToUniqueId(v).second;
    } else {
      static_assert(std::is_base_of_v<TrevalonEnum, T>, "value arrays hold plain values or enumerations");
      T value;
      value.setValue(0);
      value.parse(v.asString().c_str(), true);
      out = value;
    }
  } catch (const std::exception&) {
    return MessageCode::JsonSyntax;
  }
  return MessageCode::Ok;
}

template <typename T>
std::string valueText(const T& value) {
  // float has its own branch so that it is not widened before formatting: 0.1f as a double is
  // about 0.10000000149.
  if constexpr (std::is_same_v<T, float>) {
    return floatToJsonText(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return doubleToJsonText(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return quotedText(value);
  } else if constexpr (std::is_same_v<T, TrevalonUniqueId>) {
    return quotedText(value.str());
  } else {
    return quotedText(value.toName(true));
  }
}

// The nanEqual flag is what separates equals (true) from equalValues (false). Reals are compared
// exactly, without a tolerance, and 0.0 equals -0.0.
template <typename T>
bool sameValue(const T& a, const T& b, bool nanEqual) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return a == b || (nanEqual && std::isnan(a) && std::isnan(b));
  } else if constexpr (std::is_base_of_v<TrevalonEnum, T>) {
    return a.value() == b.value();
  } else {
    return a == b;
  }
}

}  // namespace array_detail

template <typename T>
TrevalonArray<T>::~TrevalonArray() = default;

template <typename T>
TrevalonArray<T>& TrevalonArray<T>::operator=(TrevalonArray&& other) {
  // Without this test a self-move would reach the clear below and lose the values.
  if (this == &other) return *this;
  // other is an lvalue here, so the base part is copied and other keeps its own.
  TrevalonObject::operator=(other);
  values_ = std::move(other.values_);
  // A moved-from deque has unspecified contents; clearing it guarantees that other ends up empty.
  other.values_.clear();
  return *this;
}

template <typename T>
bool TrevalonArray<T>::equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const {
  if (!TrevalonObject::equals(other, ignoreVersions, compareFiles)) return false;
  // The cast asks for the same element type, so an array of float never equals an array of double,
  // even with the same numbers.
  auto* array = dynamic_cast<const TrevalonArray*>(&other);
  if (array == nullptr || array->values_.size() != values_.size()) return false;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!array_detail::sameValue(values_[i], array->values_[i], true)) return false;
  }
  return true;
}

template <typename T>
bool TrevalonArray<T>::equalValues(const TrevalonArray& other) const {
  if (values_.size() != other.values_.size()) return false;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!array_detail::sameValue(values_[i], other.values_[i], false)) return false;
  }
  return true;
}

template <typename T>
int32_t TrevalonArray<T>::load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages&,
                               const LoadOptions* options) {
  // Cleared before anything is read, so the old values are gone even when the load fails. For
  // reals, [1, 2, "x"] leaves 1 and 2 and returns the conversion code.
  values_.clear();
  const Json::Value& value = json.value();
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      T converted{};
      int32_t code = array_detail::readValue(element, converted);
      if (code != MessageCode::Ok) return code;
      values_.push_back(std::move(converted));
    }
  }
  // Reached only when every element converted, or when the JSON was no array and the list stays
  // empty, which counts as success.
  takeLoadState(source, options);
  return MessageCode::Ok;
}

template <typename T>
int32_t TrevalonArray<T>::save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                               TrevalonMessages&, int32_t level, int32_t, const std::string& ownerId,
                               const SaveOptions*) {
  // A value array is always read whole, so it is saved in any state, a partly loaded one included;
  // the state it had goes back if the save is undone.
  takeSaveState(serializer);
  serializer.writeText(ownerId, record.name, toText(level));
  return MessageCode::Ok;
}

// At level 0 the values 1 and 2 give "[", then a line of three tabs and "1,", a line of three tabs
// and "2", and a line of two tabs and "]". The comma is added before each later value, so none
// trails the last.
template <typename T>
std::string TrevalonArray<T>::toText(int32_t level) const {
  if (values_.empty()) return "[]";
  std::string text = "[";
  const std::string indent = makeIndent(level + 3);
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i > 0) text += ",";
    text += "\n" + indent + array_detail::valueText(values_[i]);
  }
  text += "\n" + makeIndent(level + 2) + "]";
  return text;
}

// The index is taken after the append: adding to an array of three returns 3.
template <typename T>
int64_t TrevalonArray<T>::add(const T& value) {
  markModified();
  values_.push_back(value);
  return static_cast<int64_t>(values_.size()) - 1;
}

// Only the value lists change places; each object keeps its own base part, which is why both need
// marking.
template <typename T>
void TrevalonArray<T>::swap(TrevalonArray& other) {
  markModified();
  other.markModified();
  values_.swap(other.values_);
}

template <typename T>
void TrevalonArray<T>::truncate(size_t count) {
  // A count at or above the size returns before the marking, so the array never grows and an
  // unchanged one is not marked modified.
  if (count >= values_.size()) return;
  markModified();
  values_.resize(count);
}

}  // namespace TrevalonDataModel
