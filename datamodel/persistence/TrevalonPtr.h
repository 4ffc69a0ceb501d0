// One data-model object of base class T (or none): the kind-16 members through which an object holds
// one object of a class family. The pointee is loaded from the owner's single relationship link (or
// an inline value naming its class); a pointee of a class this version does not know is kept as T
// with its stored class name and data. The pointer remembers the pointee of the last load or save,
// so that after a replacement the next save deletes the replaced object's files. Copying the pointer
// shares the pointees. One thread at a time.
//
// The members are defined in TrevalonPtrImpl.h (included below); the schema's element types are instantiated
// once in the library.
#pragma once

#include <memory>

#include "datamodel/core/DeferredLink.h"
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
  // Shares other's pointees, keeps its own pointee id, and marks the pointer modified.
  TrevalonPtr& operator=(const TrevalonPtr& other);
  ~TrevalonPtr() override;

  // Against another pointer of the same instance: both empty, or pointees equal. Against any other
  // object: the pointee's comparison with it (an empty pointer compares as the root does).
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // Reads an inline pointee naming its class in "TrevalonDerivedTemplateName"; an unknown or
  // unsuitable name, or null, leaves the pointer empty. A value that is neither null nor an object
  // gives -9995 (no message) and changes nothing.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Deletes a replaced pointee's files, saves the pointee and registers its link; -9976 while
  // PartiallyLoaded.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;
  bool needsSave(int32_t flags) const override;
  void accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path) override;
  bool isPtr() const override { return true; }
  // Loads the pointee linked under the record's lower-cased name in ownerId's relationships.
  int32_t loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record, const std::string& ownerId,
                            TrevalonMessages& messages, const LoadOptions* options) override;

  // Replaces the pointee (an empty one clears it) and marks the pointer modified; the pointee of the
  // last load or save becomes the replaced one. False, nothing changed, while PartiallyLoaded.
  bool set(const std::shared_ptr<T>& pointee);
  // Replaces the pointee by a clone of object; false when the pointee already has object's Id.
  bool set(const T& object);

  T* get() const { return pointee_.get(); }
  bool isSet() const { return pointee_ != nullptr; }
  const std::shared_ptr<T>& pointee() const { return pointee_; }
  explicit operator bool() const { return pointee_ != nullptr; }
  // The id a deferred load recorded instead of loading the pointee (a fresh id otherwise).
  const TrevalonUniqueId& pointeeId() const { return pointeeId_; }
  const std::shared_ptr<T>& savedPointee() const { return savedPointee_; }
  const std::shared_ptr<T>& replacedPointee() const { return replacedPointee_; }

  // Files a message for the pointer, source "TrevalonPtr<name>" with name the pointee's type name
  // (else T's class name); returns code.
  int32_t addMessage(TrevalonMessages& messages, int32_t code, const std::string& text) const;

 private:
  std::shared_ptr<T> pointee_;
  TrevalonUniqueId pointeeId_;
  // Set while pointeeId_ is the link of a pointee a deferred load left unloaded, of deferredType_;
  // the pointer's kept linked entries are then the pointee's and those of what it links.
  bool deferred_ = false;
  std::string deferredType_;
  std::shared_ptr<T> savedPointee_;
  std::shared_ptr<T> replacedPointee_;
};

}  // namespace TrevalonDataModel

// A source may define TREVALON_CONTAINER_DECLARATIONS_ONLY to see the declarations alone and use the
// library's compiled instances (datamodel/schema/SchemaContainers.h).
#ifndef TREVALON_CONTAINER_DECLARATIONS_ONLY
#include "datamodel/persistence/TrevalonPtrImpl.h"
#endif
