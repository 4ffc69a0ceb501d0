// The data model's JSON value holder.
#include "datamodel/core/TrevalonJson.h"

#include <algorithm>

#include "datamodel/core/JsonText.h"

namespace TrevalonDataModel {

namespace {

const Json::Value& nullValue() {
  static const Json::Value* null = new Json::Value();
  return *null;
}

}  // namespace

// A null holder keeps no allocation until it is written: every object carries several JSON
// members that stay null, and a load makes one object per entry.
TrevalonJson::TrevalonJson() = default;

TrevalonJson::TrevalonJson(const Json::Value& value) : value_(std::make_unique<Json::Value>(value)) {}

TrevalonJson::TrevalonJson(const TrevalonJson& other)
    : value_(other.value_ ? std::make_unique<Json::Value>(*other.value_) : nullptr) {}

// A moved-from holder keeps no allocation and reads as null (value() covers the empty pointer).
TrevalonJson::TrevalonJson(TrevalonJson&& other) noexcept : value_(std::move(other.value_)) {}

TrevalonJson& TrevalonJson::operator=(const TrevalonJson& other) {
  // The held value is assigned, not replaced, so that references taken to it stay valid.
  if (this != &other && (value_ || other.value_)) value() = other.value();
  return *this;
}

TrevalonJson& TrevalonJson::operator=(TrevalonJson&& other) noexcept {
  if (this != &other) value_ = std::move(other.value_);
  return *this;
}

TrevalonJson& TrevalonJson::operator=(const Json::Value& value) {
  this->value() = value;
  return *this;
}

TrevalonJson::~TrevalonJson() = default;

const Json::Value& TrevalonJson::value() const { return value_ ? *value_ : nullValue(); }

Json::Value& TrevalonJson::value() {
  if (!value_) value_ = std::make_unique<Json::Value>();
  return *value_;
}

TrevalonJson TrevalonJson::member(const std::string& name) const {
  const Json::Value& v = value();
  if (!v.isObject()) return TrevalonJson();
  const Json::Value* found = v.find(name.data(), name.data() + name.size());
  return found ? TrevalonJson(*found) : TrevalonJson();
}

TrevalonJson TrevalonJson::element(Json::ArrayIndex index) const {
  const Json::Value& v = value();
  if (!v.isArray() || index >= v.size()) return TrevalonJson();
  return TrevalonJson(v[index]);
}

bool TrevalonJson::hasMember(const std::string& name) const {
  const Json::Value& v = value();
  return v.isObject() && v.find(name.data(), name.data() + name.size()) != nullptr;
}

Json::ArrayIndex TrevalonJson::size() const {
  const Json::Value& v = value();
  return (v.isArray() || v.isObject()) ? v.size() : 0;
}

bool TrevalonJson::empty() const { return value().empty(); }

std::string TrevalonJson::asText() const {
  const Json::Value& v = value();
  if (v.isNull() || v.isArray() || v.isObject()) return std::string();
  return v.asString();
}

std::vector<std::string> TrevalonJson::memberNames() const {
  const Json::Value& v = value();
  if (!v.isObject()) return {};
  std::vector<std::string> names = v.getMemberNames();
  std::sort(names.begin(), names.end());
  return names;
}

std::string TrevalonJson::toText(int n) const {
  return n < 0 ? jsonToCompactText(value()) : jsonToIndentedText(value(), n);
}

}  // namespace TrevalonDataModel
