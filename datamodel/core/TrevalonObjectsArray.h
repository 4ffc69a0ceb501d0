// A list of owned data-model objects of base class T, held by shared pointers in insertion order: the
// kind-3 members through which an object holds other objects (the studies of a project, the loads of
// a study). Copying the array shares the element objects. No two elements have the same Id.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

template <typename T>
class TrevalonObjectsArray : public TrevalonObject {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::Array;
  using iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

  TrevalonObjectsArray() = default;
  // The copy refers to the same element objects as the source.
  TrevalonObjectsArray(const TrevalonObjectsArray&) = default;
  TrevalonObjectsArray& operator=(const TrevalonObjectsArray&) = default;
  ~TrevalonObjectsArray() override = default;

  // Equal when other is an array of the same instance with pairwise equal elements; false for any
  // other object.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override {
    if (!TrevalonObject::equals(other, ignoreVersions, compareFiles)) return false;
    auto* array = dynamic_cast<const TrevalonObjectsArray*>(&other);
    if (array == nullptr || array->elements_.size() != elements_.size()) return false;
    for (size_t i = 0; i < elements_.size(); ++i) {
      if (!elements_[i]->equals(*array->elements_[i], ignoreVersions, false)) return false;
    }
    return true;
  }
  bool needsSave(int32_t flags) const override { return isModified() || TrevalonObject::needsSave(flags); }
  bool isObjectsArray() const override { return true; }

  // Appends element and returns its index; -1 (nothing changed) for an empty pointer, while the array
  // is PartiallyLoaded, or when an element with the same Id is held. Marks the array modified.
  int64_t add(const std::shared_ptr<T>& element) {
    if (element == nullptr || state() == PartiallyLoaded || containsId(element.get())) return -1;
    markModified();
    elements_.push_back(element);
    addedElements_.push_back(element);
    return static_cast<int64_t>(elements_.size()) - 1;
  }
  // Appends a clone of object when the clone is a T; otherwise as add above.
  int64_t add(const TrevalonObject& object) { return add(std::dynamic_pointer_cast<T>(object.clone())); }

  // True when an element has the same Id text as element.
  bool containsId(const T* element) const {
    for (const std::shared_ptr<T>& held : elements_) {
      if (held->id() == element->id()) return true;
    }
    return false;
  }

  // The element at index, without a bounds check.
  T* at(uint64_t index) const { return elements_[index].get(); }
  size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  iterator begin() const { return elements_.begin(); }
  iterator end() const { return elements_.end(); }

  // The elements that are a U (subclasses included), in array order, sharing ownership.
  template <typename U>
  std::vector<std::shared_ptr<U>> allOfType() const {
    std::vector<std::shared_ptr<U>> found;
    for (const std::shared_ptr<T>& element : elements_) {
      if (auto typed = std::dynamic_pointer_cast<U>(element)) found.push_back(std::move(typed));
    }
    return found;
  }
  template <typename U>
  std::shared_ptr<U> firstOfType() const {
    for (const std::shared_ptr<T>& element : elements_) {
      if (auto typed = std::dynamic_pointer_cast<U>(element)) return typed;
    }
    return nullptr;
  }

  // Ids of linked elements that a deferred load left unloaded.
  const std::vector<TrevalonUniqueId>& unloadedIds() const { return unloadedIds_; }
  // Elements added since the last successful save.
  const std::vector<std::shared_ptr<T>>& addedElements() const { return addedElements_; }

 private:
  std::vector<std::shared_ptr<T>> elements_;
  std::vector<TrevalonUniqueId> unloadedIds_;
  std::vector<std::shared_ptr<T>> addedElements_;
};

}  // namespace TrevalonDataModel
