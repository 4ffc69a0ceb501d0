// Member definitions of TrevalonPtr<T>. Included by the source that instantiates the pointee types of
// the schema, and by sources that instantiate the pointer for classes of their own.
#pragma once

#include <json/value.h>

#include "datamodel/core/FileCleanupOptions.h"
#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonClassName.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonObjectVisitor.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/ContainerLinks.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/SaveCleanup.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/persistence/TrevalonPtr.h"

namespace TrevalonDataModel {

template <typename T>
TrevalonPtr<T>::~TrevalonPtr() = default;

template <typename T>
TrevalonPtr<T>& TrevalonPtr<T>::operator=(const TrevalonPtr& other) {
  if (this == &other) return *this;
  TrevalonObject::operator=(other);
  pointee_ = other.pointee_;
  savedPointee_ = other.savedPointee_;
  replacedPointee_ = other.replacedPointee_;
  markModified();
  return *this;
}

template <typename T>
int32_t TrevalonPtr<T>::addMessage(TrevalonMessages& messages, int32_t code, const std::string& text) const {
  const std::string name =
      pointee_ != nullptr ? pointee_->typeName() : std::string(TrevalonClassName<T>::get());
  return messages.add(code, text, std::string(), "TrevalonPtr<" + name + ">");
}

template <typename T>
bool TrevalonPtr<T>::equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const {
  if (auto* pointer = dynamic_cast<const TrevalonPtr*>(&other)) {
    if (pointee_ == nullptr || pointer->pointee_ == nullptr)
      return pointee_ == nullptr && pointer->pointee_ == nullptr;
    return pointee_->equals(*pointer->pointee_, ignoreVersions, false);
  }
  if (pointee_ != nullptr) return pointee_->equals(other, ignoreVersions, false);
  return TrevalonObject::equals(other, ignoreVersions, compareFiles);
}

template <typename T>
bool TrevalonPtr<T>::needsSave(int32_t flags) const {
  return isModified() || TrevalonObject::needsSave(flags);
}

template <typename T>
void TrevalonPtr<T>::accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path) {
  if (pointee_ != nullptr) visitMember(*pointee_, visitor, path);
}

template <typename T>
bool TrevalonPtr<T>::set(const std::shared_ptr<T>& pointee) {
  if (state() == PartiallyLoaded) return false;
  if (savedPointee_ != nullptr) replacedPointee_ = std::move(savedPointee_);
  pointee_ = pointee;
  if (deferred_) setKeptLinkedEntries({});
  deferred_ = false;
  markModified();
  return true;
}

template <typename T>
bool TrevalonPtr<T>::set(const T& object) {
  if (pointee_ != nullptr && pointee_->id() == object.id()) return false;
  std::shared_ptr<T> clone = std::dynamic_pointer_cast<T>(object.clone());
  if (clone == nullptr) return false;
  return set(clone);
}

template <typename T>
int32_t TrevalonPtr<T>::loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record,
                                          const std::string& ownerId, TrevalonMessages& messages,
                                          const LoadOptions* options) {
  TrevalonCache& cache = TrevalonCache::of(source);
  const std::string key = toLower(record.name);
  const bool partly = options != nullptr && options->loadMode == LoadMode::Partly;
  // The cached value itself: loading the pointee adds entries to the cache but changes none.
  const Json::Value* relationships = cache.findRelationships(ownerId);
  const Json::Value& rel = relationships != nullptr ? *relationships : Json::Value::nullSingleton();
  if (!rel.isObject()) {
    return addMessage(messages, MessageCode::ReadingJson, "Cannot find relationships for object: " + ownerId);
  }
  if (!rel.isMember(key)) {
    savedPointee_ = pointee_;
    setLoaded(partly);
    return MessageCode::Ok;
  }
  const Json::Value& member = rel[key];
  if (!member.isObject() || !member.isMember("data")) {
    return addMessage(messages, MessageCode::JsonSyntax, "Incorrect syntax in relationships: " + ownerId);
  }
  const Json::Value& link = member["data"];
  if (link.isArray()) {
    return addMessage(messages, MessageCode::JsonSyntax,
                      "Incorrect syntax in relationships. \"data\" of a single link is an array: " + ownerId);
  }
  const ContainerMessage message = [&](int32_t code, const std::string& text) {
    return addMessage(messages, code, text);
  };
  const LinkContext context{
      cache,
      ownerId,
      TrevalonClassName<T>::get(),
      [](const TrevalonUniqueObject& object) { return dynamic_cast<const T*>(&object) != nullptr; },
      '"',
      message};
  ResolvedLink resolved = resolveLink(context, link);
  if (resolved.outcome != ResolvedLink::Ready) return resolved.code;
  std::shared_ptr<T> element = std::dynamic_pointer_cast<T>(resolved.object);
  int32_t result = MessageCode::Ok;
  if (isDeferredElement(options, *element)) {
    pointeeId_.assign(resolved.id);
    deferred_ = true;
    deferredType_ = resolved.type;
    // A partly loaded pointer is never saved: the entries are not needed.
    if (!partly)
      setKeptLinkedEntries(deferredEntries(*this, cache, {DeferredLink{resolved.type, resolved.id, 0}}));
  } else {
    result = loadLinkedElement(context, *element, resolved.id, *resolved.entry, messages, options);
    if (isErrorCode(result)) return result;
    set(element);
  }
  if (result == MessageCode::Ok) {
    savedPointee_ = pointee_;
    setLoaded(partly);
  }
  return result;
}

template <typename T>
int32_t TrevalonPtr<T>::load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
                             const LoadOptions* options) {
  // Null reads as an object without members (an empty pointer); any other value that is no object
  // holds no pointee and is a parse error, which the owner files under its member.
  if (!json.value().isNull() && !json.value().isObject()) return MessageCode::JsonSyntax;
  const std::string type = memberText(json.value(), "TrevalonDerivedTemplateName");
  pointee_ = std::dynamic_pointer_cast<T>(createObject(type));
  if (pointee_ != nullptr) {
    int32_t code = pointee_->load(source, json, messages, options);
    if (code != MessageCode::Ok) return code;
  }
  takeLoadState(source, options);
  return MessageCode::Ok;
}

template <typename T>
int32_t TrevalonPtr<T>::save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                             TrevalonMessages& messages, int32_t level, int32_t flags,
                             const std::string& ownerId, const SaveOptions* options) {
  if (state() == PartiallyLoaded) return MessageCode::NotFullyLoaded;
  // An empty pointer takes out whatever link the folder holds, of its load or of an earlier save into
  // it; one loaded deferred holds its link as pointeeId, which must stay.
  const bool emptied = pointee_ == nullptr && !deferred_ && (replacedPointee_ != nullptr || needsSave(flags));
  savedPointee_ = pointee_;
  if (replacedPointee_ != nullptr && pointee_ != nullptr && replacedPointee_->id() == pointee_->id()) {
    // The same object (or one with its id) came back: its files are the pointee's own.
    replacedPointee_ = nullptr;
  }
  // Like an array's removals, a replaced pointee's files stay while the save goes elsewhere or into
  // one project file; the serializer deletes them only once its own files are written.
  if (replacedPointee_ != nullptr && (flags & SaveFlags::Full) == 0) {
    queueFileCleanup(serializer, *replacedPointee_, FileCleanupOptions{});
    serializer.afterCommit(*this, [this, replaced = replacedPointee_] {
      if (replacedPointee_ == replaced) replacedPointee_ = nullptr;
    });
  }
  if (pointee_ != nullptr) {
    int32_t code = pointee_->save(record, serializer, messages, level, flags, ownerId, options);
    if (code != MessageCode::Ok) return code;
    if (needsSave(flags)) {
      const bool added = (flags & SaveFlags::Incremental) != 0 && state() != New;
      code = serializer.registerRelationship(ownerId, record.name, pointee_->typeName(), pointee_->id().str(),
                                             false, messages, added);
      if (code != MessageCode::Ok) return code;
      pointee_->setHasSideFiles(added);
    }
  } else if (deferred_) {
    // The link and entries a deferred load left go back as they were, in whatever folder or layout.
    if (needsSave(flags) || serializer.storageMode() != StorageMode::Separated) {
      int32_t code = serializer.writeKeptEntries(*this, keptLinkedEntries(), messages);
      if (code != MessageCode::Ok) return code;
      code = serializer.registerRelationship(ownerId, record.name, deferredType_, pointeeId_.str(), false,
                                             messages, false);
      if (code != MessageCode::Ok) return code;
    }
  } else if (emptied && serializer.storageMode() == StorageMode::Separated && !ownerId.empty()) {
    // Else the owner's relationships file would name an object whose files are gone, or that the
    // pointer no longer holds.
    int32_t code = serializer.registerRelationship(ownerId, record.name, std::string(), std::string(), false,
                                                   messages, false);
    if (code != MessageCode::Ok) return code;
  }
  return TrevalonObject::save(record, serializer, messages, level, flags, ownerId, options);
}

}  // namespace TrevalonDataModel
