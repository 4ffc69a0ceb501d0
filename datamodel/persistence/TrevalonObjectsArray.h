// A list of data-model objects of base class T, held by shared pointers in insertion order: the
// kind-3 members through which an object holds other objects (the studies of a project, the loads of
// a study). Elements are loaded from the owner's relationship links or inline attribute values, made
// through the type factory; elements of classes this version does not know are kept as T with their
// stored class name and data. Copying the array shares the element objects. No two elements have the
// same Id (as far as add and the loaders are concerned: an Id changed later is not policed); an index
// of the elements' Ids keeps that test at one lookup. The array remembers added and removed elements
// for the next save. One thread at a time.
//
// The members are defined in TrevalonObjectsArrayImpl.h (included below); the schema's element types are
// instantiated once in the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/DeferredLink.h"
#include "datamodel/core/ElementIdIndex.h"
#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

class TrevalonCache;
struct LinkContext;

template <typename T>
class TrevalonObjectsArray : public TrevalonObject {
 public:
  static constexpr PropertyKind propertyKind = PropertyKind::Array;
  using iterator = typename std::vector<std::shared_ptr<T>>::const_iterator;

  // A removed element and the clean-up its files get at the next save into the same folder.
  struct Removal {
    std::shared_ptr<T> element;
    FileCleanupOptions options;
  };

  TrevalonObjectsArray() = default;
  // The copy refers to the same element objects as the source.
  TrevalonObjectsArray(const TrevalonObjectsArray&) = default;
  TrevalonObjectsArray& operator=(const TrevalonObjectsArray&) = default;
  ~TrevalonObjectsArray() override;

  // Equal when other is an array of the same instance with pairwise equal elements in order; false
  // for any other object.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // Reads elements stored inline (a JSON array of objects naming their class in
  // "TrevalonDerivedTemplateName"); every element is tried; the last non-zero code is returned.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Saves every element and registers one link per element; -9976 while PartiallyLoaded.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;
  bool needsSave(int32_t flags) const override;
  void accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path) override;
  bool isObjectsArray() const override { return true; }
  // Loads the elements linked under the record's lower-cased name in ownerId's relationships. Stops
  // at the first failing link (earlier elements stay); codes are filed in messages.
  int32_t loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record, const std::string& ownerId,
                            TrevalonMessages& messages, const LoadOptions* options) override;

  // Reads one inline element; appended (unless its Id is held) whatever its own load returned. An
  // entry that is no JSON object gives -9995 (no message) and appends nothing.
  int32_t loadElement(TrevalonCache& cache, const Json::Value& entry, TrevalonMessages& messages,
                      const LoadOptions* options);

  // Appends element and returns its index; -1 (nothing changed) for an empty pointer, while the array
  // is PartiallyLoaded, or when an element with the same Id is held or was left unloaded by a deferred
  // load. Marks the array modified.
  int64_t add(const std::shared_ptr<T>& element);
  // Appends a clone of object when the clone is a T; otherwise -1 as above.
  int64_t add(const TrevalonObject& object);
  // Removes the element at index; its files go at the next save into the same folder. False while
  // PartiallyLoaded or for an index out of range.
  bool removeAt(uint64_t index, const FileCleanupOptions& options);
  // removeAt of each index of descending (from the last element to the first, each in range), in
  // that order, with the elements closed up once: k removals from n elements cost O(n), not O(n k).
  // The number removed: 0 while PartiallyLoaded, or when descending is not strictly descending or
  // names an index out of range (nothing changes then).
  size_t removeAtEach(const std::vector<uint64_t>& descending, const FileCleanupOptions& options);

  // True when an element has the same Id text as element.
  bool containsId(const T* element) const;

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

  // Files a message for the array, source "TrevalonObjectsArray<name>" with name the first element's
  // type name (else T's class name); returns code.
  int32_t addMessage(TrevalonMessages& messages, int32_t code, const std::string& text) const;

  // Ids of linked elements that a deferred load left unloaded.
  const std::vector<TrevalonUniqueId>& unloadedIds() const { return unloadedIds_; }
  // Elements added since the last successful save.
  const std::vector<std::shared_ptr<T>>& addedElements() const { return addedElements_; }
  const std::vector<Removal>& removals() const { return removals_; }

 private:
  // The index and the removal queue's part of removing the element at index, before it leaves
  // elements_.
  void queueRemoval(uint64_t index, const FileCleanupOptions& options);
  // The index of the elements' current Ids, rebuilt first when a watched Id has changed.
  const ElementIdIndex& idIndex() const;
  // Appends element to elements_ and counts its Id, unless an element with its Id is held: whether
  // it was appended.
  bool appendIfAbsent(const std::shared_ptr<T>& element);
  // Notes a link a deferred load leaves unloaded.
  void noteDeferred(const std::string& type, const std::string& id);
  // loadRelationships' links loaded on threads threads (ParallelLinks) and taken in link order, with
  // result as the serial loop leaves it: the link to go on from in that loop, or more than the links
  // when loading ends with result.
  Json::ArrayIndex takeParallelLinks(TrevalonCache& cache, const LinkContext& context,
                                     const Json::Value& links, size_t threads, TrevalonMessages& messages,
                                     const LoadOptions* options, int32_t& result);

  std::vector<std::shared_ptr<T>> elements_;
  std::vector<TrevalonUniqueId> unloadedIds_;
  // The links of unloadedIds_, one each; their entries are the array's kept linked entries.
  std::vector<DeferredLink> deferredLinks_;
  // The Ids of deferredLinks_, once there are any (an array without them pays a pointer, not an
  // index); shared by copies of the array until one of them defers more.
  std::shared_ptr<ElementIdIndex> deferredIds_;
  std::vector<std::shared_ptr<T>> addedElements_;
  std::vector<Removal> removals_;
  mutable ElementIdIndex index_;
};

}  // namespace TrevalonDataModel

// A source may define TREVALON_CONTAINER_DECLARATIONS_ONLY to see the declarations alone and use the
// library's compiled instances (datamodel/schema/SchemaContainers.h).
#ifndef TREVALON_CONTAINER_DECLARATIONS_ONLY
#include "datamodel/persistence/TrevalonObjectsArrayImpl.h"
#endif
