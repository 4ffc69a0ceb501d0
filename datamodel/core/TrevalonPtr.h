// One owned, polymorphic data-model object of base class T (or none): the kind-16 members through
// which an object holds one object of a class family. Copying the pointer shares the pointee.
#pragma once

#include <memory>

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

template <typename T>
class TrevalonPtr : public TrevalonObject {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::ObjectPointer;

  TrevalonPtr() = default;
  // Shares the pointee, the saved and the replaced pointee; copies the pointee id.
  TrevalonPtr(const TrevalonPtr&) = default;
  TrevalonPtr& operator=(const TrevalonPtr&) = default;
  ~TrevalonPtr() override = default;

  // Against another pointer of the same instance: both empty, or pointees equal. Against any other
  // object: the pointee's comparison with it (an empty pointer compares as the root does).
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override {
    if (auto* pointer = dynamic_cast<const TrevalonPtr*>(&other)) {
      if (pointee_ == nullptr || pointer->pointee_ == nullptr) return pointee_ == pointer->pointee_;
      return pointee_->equals(*pointer->pointee_, ignoreVersions, false);
    }
    if (pointee_ != nullptr) return pointee_->equals(other, ignoreVersions, false);
    return TrevalonObject::equals(other, ignoreVersions, compareFiles);
  }
  bool needsSave(int32_t flags) const override { return isModified() || TrevalonObject::needsSave(flags); }
  bool isPtr() const override { return true; }

  // Replaces the pointee (an empty one clears it) and marks the pointer modified; the pointee of the
  // last load or save becomes the replaced one. False, nothing changed, while PartiallyLoaded.
  bool set(const std::shared_ptr<T>& pointee) {
    if (state() == PartiallyLoaded) return false;
    if (savedPointee_ != nullptr) {
      replacedPointee_ = std::move(savedPointee_);
      savedPointee_ = nullptr;
    }
    pointee_ = pointee;
    markModified();
    return true;
  }

  T* get() const { return pointee_.get(); }
  const std::shared_ptr<T>& pointee() const { return pointee_; }
  explicit operator bool() const { return pointee_ != nullptr; }
  // The id a deferred load recorded instead of loading the pointee (a fresh id otherwise).
  const TrevalonUniqueId& pointeeId() const { return pointeeId_; }

 private:
  std::shared_ptr<T> pointee_;
  TrevalonUniqueId pointeeId_;
  std::shared_ptr<T> savedPointee_;
  std::shared_ptr<T> replacedPointee_;
};

}  // namespace TrevalonDataModel
