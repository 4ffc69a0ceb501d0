// The data model's JSON value: owns at most one jsoncpp value on the heap (none while null). Loaders
// pass entries around in it; generated classes hold free JSON properties in it. Reading never throws:
// a member or element that is absent reads as null.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace TrevalonDataModel {

class TrevalonJson {
 public:
  TrevalonJson();
  explicit TrevalonJson(const Json::Value& value);
  TrevalonJson(const TrevalonJson& other);
  // Takes over other's value; other holds null afterwards.
  TrevalonJson(TrevalonJson&& other) noexcept;
  TrevalonJson& operator=(const TrevalonJson& other);
  TrevalonJson& operator=(TrevalonJson&& other) noexcept;
  TrevalonJson& operator=(const Json::Value& value);
  virtual ~TrevalonJson();

  // A copy of the member name; null when absent or when this is not an object.
  TrevalonJson member(const std::string& name) const;
  // A copy of element index; null when absent or when this is not an array.
  TrevalonJson element(Json::ArrayIndex index) const;

  bool isNull() const { return value().isNull(); }
  bool isArray() const { return value().isArray(); }
  bool isObject() const { return value().isObject(); }
  bool hasMember(const std::string& name) const;
  // Elements of an array or members of an object; 0 for anything else.
  Json::ArrayIndex size() const;
  // True for null and for an empty array or object.
  bool empty() const;

  // Strings as they are; numbers and bools in jsoncpp's text; null, arrays and objects as the empty
  // text.
  std::string asText() const;

  // The member names of an object, sorted byte-wise; empty for anything else.
  std::vector<std::string> memberNames() const;

  // The value as text: for n >= 0 indented with tabs, every line n tabs further in (null as null);
  // for n < 0 on one line.
  std::string toText(int n) const;

  const Json::Value& value() const;
  Json::Value& value();

  friend bool operator==(const TrevalonJson& a, const TrevalonJson& b) { return a.value() == b.value(); }

 private:
  std::unique_ptr<Json::Value> value_;
};

}  // namespace TrevalonDataModel
