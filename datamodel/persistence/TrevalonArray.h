// A list of plain values (numbers, bools, texts, ids or enumeration values): the kind-3 members that
// hold value lists. Read from and written as one JSON array among the owner's attributes; it has no
// entry or links of its own. Changing it marks only the array modified. One thread at a time.
//
// The members are defined in TrevalonArrayImpl.h (included below); the schema's value types are
// instantiated once in the library.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "datamodel/core/TrevalonObject.h"

namespace TrevalonDataModel {

template <typename T>
class TrevalonArray : public TrevalonObject {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::Array;

  TrevalonArray() = default;
  TrevalonArray(const TrevalonArray&) = default;
  TrevalonArray& operator=(const TrevalonArray&) = default;
  // The root part as copy assignment gives it; the values are moved in, other is left empty.
  TrevalonArray& operator=(TrevalonArray&& other);
  ~TrevalonArray() override;

  // Same length and equal values in order; NaN equals NaN. False for any other class.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // Replaces the values with those of a JSON array (anything else gives an empty array). Stops at
  // the first value that does not convert: -9974 for a real, -9995 for a value of the wrong JSON
  // type; the values read before it stay and the state is unchanged.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Hands toText(level) to the serializer under the record's name; never fails.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;

  // The JSON array text: "[]" when empty, else one value per line at level + 3 tabs and the closing
  // bracket at level + 2 tabs; no final line feed.
  std::string toText(int32_t level) const;

  // Appends value (marking the array modified) and returns its index.
  int64_t add(const T& value);
  // Exchanges the values with other; both are marked modified.
  void swap(TrevalonArray& other);
  // Keeps only the first count values (marking the array modified when any go).
  void truncate(size_t count);
  // A copy of the value at index; std::out_of_range ("invalid deque<T> subscript") for an index past
  // the end.
  T at(size_t index) const {
    if (index >= values_.size()) throw std::out_of_range("invalid deque<T> subscript");
    return values_[index];
  }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const std::deque<T>& values() const { return values_; }
  // Plain equality of the value sequences (NaN differs from NaN).
  bool equalValues(const TrevalonArray& other) const;

 private:
  std::deque<T> values_;
};

}  // namespace TrevalonDataModel

// A source may define TREVALON_CONTAINER_DECLARATIONS_ONLY to see the declarations alone and use the
// library's compiled instances (datamodel/schema/SchemaContainers.h).
#ifndef TREVALON_CONTAINER_DECLARATIONS_ONLY
#include "datamodel/persistence/TrevalonArrayImpl.h"
#endif
