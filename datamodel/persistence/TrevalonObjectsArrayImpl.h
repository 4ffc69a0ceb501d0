// Member definitions of TrevalonObjectsArray<T>. Included by the source that instantiates the
// element types of the schema, and by sources that instantiate the array for classes of their own.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonClassName.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/ContainerLinks.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ParallelLinks.h"
#include "datamodel/persistence/SaveCleanup.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/persistence/TrevalonObjectsArray.h"

namespace TrevalonDataModel {

// Fills a list of shared elements from relationship links or inline JSON, edits it and writes it
// back, keeping one element per Id. Loading and adding both append through appendIfAbsent, which
// relies on an Id index that is rebuilt when stale. Removing and adding also fill queues that save
// hands to the serializer and that are emptied only after its commit. Links that a deferred load
// skips are noted with their place, so that save can put them back in order. A PartiallyLoaded
// array refuses to be edited or saved.
template <typename T>
TrevalonObjectsArray<T>::~TrevalonObjectsArray() = default;

template <typename T>
int32_t TrevalonObjectsArray<T>::addMessage(TrevalonMessages& messages, int32_t code,
                                            const std::string& text) const {
  // The source name follows the first element held at the time of the call, so messages filed
  // before and after the first append of one load can name different types.
  const std::string name =
      elements_.empty() ? std::string(TrevalonClassName<T>::get()) : elements_.front()->typeName();
  return messages.add(code, text, std::string(), "TrevalonObjectsArray<" + name + ">");
}

template <typename T>
bool TrevalonObjectsArray<T>::equals(const TrevalonObject& other, bool ignoreVersions,
                                     bool compareFiles) const {
  // The root's comparison gets compareFiles as given, while the elements below are compared with
  // false. The cast and the size test must come before the loop, which indexes both lists with the
  // same i.
  if (!TrevalonObject::equals(other, ignoreVersions, compareFiles)) return false;
  auto* array = dynamic_cast<const TrevalonObjectsArray*>(&other);
  if (array == nullptr || array->elements_.size() != elements_.size()) return false;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (!elements_[i]->equals(*array->elements_[i], ignoreVersions, false)) return false;
  }
  return true;
}

template <typename T>
bool TrevalonObjectsArray<T>::needsSave(int32_t flags) const {
  return isModified() || TrevalonObject::needsSave(flags);
}

template <typename T>
void TrevalonObjectsArray<T>::accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path) {
  for (const std::shared_ptr<T>& element : elements_) visitMember(*element, visitor, path);
}

// Although const, this may rewrite the mutable index, so even two lookups at the same time are not
// allowed. The rebuild reads the Id each element has now, which is how an Id changed after its
// element was appended is taken into account.
template <typename T>
const ElementIdIndex& TrevalonObjectsArray<T>::idIndex() const {
  if (index_.isStale()) {
    index_.clear();
    for (const std::shared_ptr<T>& held : elements_) index_.add(held->id());
    index_.markFresh();
  }
  return index_;
}

template <typename T>
bool TrevalonObjectsArray<T>::appendIfAbsent(const std::shared_ptr<T>& element) {
  idIndex();  // rebuilt first when stale, so that it answers for every held element
  // The index is changed before the list. A refused Id leaves both as they were, and an accepted
  // one must be followed by the push_back, or the index would answer for an element that is not
  // held.
  if (!index_.insert(element->id())) return false;
  elements_.push_back(element);
  return true;
}

template <typename T>
bool TrevalonObjectsArray<T>::containsId(const T* element) const {
  if (element == nullptr) return false;
  return idIndex().contains(element->id().str());
}

// Records the link in three places that must stay in step: the public Ids, the links with their
// places, and the Id index that add consults.
template <typename T>
void TrevalonObjectsArray<T>::noteDeferred(const std::string& type, const std::string& id) {
  TrevalonUniqueId deferred;
  deferred.assign(id);
  unloadedIds_.push_back(deferred);
  // The place is the number of elements loaded before this link. For links A, B, C with only B
  // loaded, A gets place 0 and C gets place 1, and save then writes A, B, C again.
  deferredLinks_.push_back(DeferredLink{type, id, elements_.size()});
  if (deferredIds_ == nullptr) {
    deferredIds_ = std::make_shared<ElementIdIndex>();
  } else if (deferredIds_.use_count() > 1) {
    deferredIds_ = std::make_shared<ElementIdIndex>(*deferredIds_);
  }
  deferredIds_->insert(std::string_view(id));
}

template <typename T>
int64_t TrevalonObjectsArray<T>::add(const std::shared_ptr<T>& element) {
  // The null test must come first, since the tests below read the element's Id.
  if (element == nullptr || state() == PartiallyLoaded) return -1;
  // An element a deferred load left in the stored list keeps its Id there: a second one under it
  // would take its place in the files.
  if (deferredIds_ != nullptr && deferredIds_->contains(element->id().str())) return -1;
  if (!appendIfAbsent(element)) return -1;
  // Reached only when the element was really appended, so a refused add neither marks the array
  // modified nor enters addedElements_.
  markModified();
  addedElements_.push_back(element);
  return static_cast<int64_t>(elements_.size()) - 1;
}

template <typename T>
int64_t TrevalonObjectsArray<T>::add(const TrevalonObject& object) {
  // Testing the state here saves a useless clone. A clone that is not a T becomes an empty
  // pointer, which the other overload refuses with -1.
  if (state() == PartiallyLoaded) return -1;
  return add(std::dynamic_pointer_cast<T>(object.clone()));
}

template <typename T>
bool TrevalonObjectsArray<T>::removeAt(uint64_t index, const FileCleanupOptions& options) {
  if (state() == PartiallyLoaded || index >= elements_.size()) return false;
  markModified();
  // The element must be queued before the erase, because queueRemoval finds it by its index, and
  // the queue then shares ownership of it until its clean-up is done.
  queueRemoval(index, options);
  elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

template <typename T>
void TrevalonObjectsArray<T>::queueRemoval(uint64_t index, const FileCleanupOptions& options) {
  // A fresh index counts the element under the Id it has now.
  if (!index_.isStale()) index_.remove(elements_[index]->id().str());
  removals_.push_back(Removal{elements_[index], options});
}

template <typename T>
size_t TrevalonObjectsArray<T>::removeAtEach(const std::vector<uint64_t>& descending,
                                             const FileCleanupOptions& options) {
  if (state() == PartiallyLoaded || descending.empty()) return 0;
  // The whole list is checked before anything changes. With 5 elements, {3, 1} passes, while {3,
  // 3}, {1, 3} and {5} each return 0 and leave the array unmodified.
  for (size_t i = 0; i < descending.size(); ++i) {
    if (descending[i] >= elements_.size() || (i > 0 && descending[i] >= descending[i - 1])) return 0;
  }
  markModified();
  std::vector<bool> removed(elements_.size(), false);
  // All removals are queued while every element is still at its old index; the moves below would
  // make the later indexes point at other elements.
  for (uint64_t index : descending) {
    queueRemoval(index, options);
    removed[index] = true;
  }
  // Kept elements slide down over the gaps in one pass. For A, B, C, D, E and {3, 1}, A stays, C
  // moves to 1, E moves to 2, and the resize to 3 drops the rest. The test for kept != i avoids
  // moving a pointer onto itself.
  size_t kept = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) elements_[kept] = std::move(elements_[i]);
    ++kept;
  }
  elements_.resize(kept);
  return descending.size();
}

// Resolves and loads the links in order, in parallel first where several threads are granted, then
// serially from wherever that stopped. An early return on a failure skips the steps at the end, so
// the array keeps the elements taken so far but is not marked loaded.
template <typename T>
int32_t TrevalonObjectsArray<T>::loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record,
                                                   const std::string& ownerId, TrevalonMessages& messages,
                                                   const LoadOptions* options) {
  TrevalonCache& cache = TrevalonCache::of(source);
  const std::string key = toLower(record.name);
  // The cached value itself: loading the elements adds entries to the cache but changes none.
  const Json::Value* relationships = cache.findRelationships(ownerId);
  const Json::Value& rel = relationships != nullptr ? *relationships : Json::Value::nullSingleton();
  if (!rel.isObject()) {
    return addMessage(messages, MessageCode::ReadingJson, "Cannot find relationships for object: " + ownerId);
  }
  int32_t result = MessageCode::Ok;
  // Relationships without this member are no error: the array gains no elements and is still
  // marked loaded.
  if (rel.isMember(key)) {
    const Json::Value& member = rel[key];
    if (!member.isObject() || !member.isMember("data")) {
      return addMessage(messages, MessageCode::JsonSyntax, "Incorrect syntax in relationships: " + ownerId);
    }
    const Json::Value& links = member["data"];
    if (!links.isArray()) {
      return addMessage(messages, MessageCode::JsonSyntax,
                        "Incorrect syntax in relationships. \"data\" is not an array: " + ownerId);
    }
    const ContainerMessage message = [&](int32_t code, const std::string& text) {
      return addMessage(messages, code, text);
    };
    // Room for every link up front: arrays of 10^5 elements would otherwise grow and rehash many times.
    elements_.reserve(elements_.size() + links.size());
    index_.reserve(elements_.size() + links.size());
    const LinkContext context{
        cache,
        ownerId,
        TrevalonClassName<T>::get(),
        [](const TrevalonUniqueObject& object) { return dynamic_cast<const T*>(&object) != nullptr; },
        '\'',
        message};
    Json::ArrayIndex next = 0;
    if (const size_t threads = parallelLinkThreads(cache, links.size(), options); threads > 1) {
      next = takeParallelLinks(cache, context, links, threads, messages, options, result);
      // A value above the number of links means that loading ended with result. Any other value,
      // the number itself included, falls through to the serial loop and the closing steps.
      if (next > links.size()) return result;
    }
    for (; next < links.size(); ++next) {
      const Json::Value& link = links[next];
      ResolvedLink resolved = resolveLink(context, link);
      if (resolved.outcome == ResolvedLink::Stop) return resolved.code;
      if (resolved.outcome == ResolvedLink::Skipped) continue;
      std::shared_ptr<T> element = std::dynamic_pointer_cast<T>(resolved.object);
      result = MessageCode::Ok;
      // This test comes before the element's load, so a deferred element costs only its
      // resolution; its type and id are all that the array keeps of it.
      if (isDeferredElement(options, *element)) {
        noteDeferred(resolved.type, resolved.id);
        continue;
      }
      // A repeated link within the array names an element already held: it is not appended again.
      if (idIndex().contains(resolved.id)) continue;
      result = loadLinkedElement(context, *element, resolved.id, *resolved.entry, messages, options);
      // The element is appended only after this test, so one whose load failed with an error never
      // enters the list. A code that isErrorCode does not count as an error still lets it in.
      if (isErrorCode(result)) return result;
      appendIfAbsent(element);
    }
  }
  const bool partly = options != nullptr && options->loadMode == LoadMode::Partly;
  // A partly loaded array is never saved: its deferred entries are not needed.
  if (!partly) setKeptLinkedEntries(deferredEntries(*this, cache, deferredLinks_));
  if (result == MessageCode::Ok) setLoaded(partly);
  return result;
}

// Runs in two phases: the walks load the links on several threads and write only to their own
// outcomes, then one loop takes the outcomes in link order. The list, its index and the caller's
// messages are touched only in the second phase. With 5 links, a return of 2 sends the serial loop
// on from the third link, 5 means all were taken, and 6 means that loading is over.
template <typename T>
Json::ArrayIndex TrevalonObjectsArray<T>::takeParallelLinks(TrevalonCache& cache, const LinkContext& context,
                                                            const Json::Value& links, size_t threads,
                                                            TrevalonMessages& messages,
                                                            const LoadOptions* options, int32_t& result) {
  std::vector<LinkOutcome> outcomes = loadLinksInParallel(
      cache, links.size(), threads,
      [&](size_t i, const ContainerMessage& arrayMessage, TrevalonMessages& held, LinkOutcome& outcome) {
        // The context is copied with the walk's own message function in place of the array's,
        // which reads elements_ for the source name and files straight into the caller's messages.
        const LinkContext walkContext{context.cache,     context.ownerId,   context.className,
                                      context.isElement, context.typeQuote, arrayMessage};
        outcome.resolved = resolveLink(walkContext, links[static_cast<Json::ArrayIndex>(i)]);
        // This count splits the held messages into those of resolving and those of loading. With 2
        // and then 3 messages, the range 0 to 2 is filed for the link in any case, and 2 to 5 only
        // when its element is taken.
        outcome.resolveMessages = outcome.messages.size();
        const ResolvedLink& resolved = outcome.resolved;
        if (resolved.outcome != ResolvedLink::Ready) return;
        outcome.loadCode =
            loadLinkedElement(walkContext, *resolved.object, resolved.id, *resolved.entry, held, options);
      });
  // The serial loop's steps for each link, on what its walk found.
  for (Json::ArrayIndex next = 0; next < links.size(); ++next) {
    const LinkOutcome& outcome = outcomes[next];
    const ResolvedLink& resolved = outcome.resolved;
    // The test is made in link order against the elements taken so far, so the first of several
    // links with one Id wins, whichever walk finished first.
    const bool loads = resolved.outcome == ResolvedLink::Ready && !idIndex().contains(resolved.id);
    // Returning before any message of this link is filed lets the serial loop do the link from the
    // start without reporting anything twice. The cache is asked to count loads only for an
    // element about to be taken.
    if (outcome.redo || (loads && !cache.addLinkLoads(outcome.loads))) return next;
    fileHeldMessages(outcome, 0, outcome.resolveMessages, messages, context.message);
    if (resolved.outcome == ResolvedLink::Stop) {
      result = resolved.code;
      return links.size() + 1;
    }
    if (resolved.outcome == ResolvedLink::Skipped) continue;
    result = MessageCode::Ok;
    // A repeated link was loaded by its walk too, but its load messages, code and object are
    // dropped here, as the serial loop would not have loaded it.
    if (!loads) continue;
    fileHeldMessages(outcome, outcome.resolveMessages, outcome.messages.size(), messages, context.message);
    result = outcome.loadCode;
    if (isErrorCode(result)) return links.size() + 1;
    appendIfAbsent(std::dynamic_pointer_cast<T>(resolved.object));
  }
  return links.size();
}

template <typename T>
int32_t TrevalonObjectsArray<T>::loadElement(TrevalonCache& cache, const Json::Value& entry,
                                             TrevalonMessages& messages, const LoadOptions* options) {
  // An entry that is no object holds no element; the owner files the parse error under its member.
  if (!entry.isObject()) return MessageCode::JsonSyntax;
  const std::string type = entry.isMember("TrevalonDerivedTemplateName")
                               ? memberText(entry, "TrevalonDerivedTemplateName")
                               : std::string(TrevalonClassName<T>::get());
  std::shared_ptr<TrevalonUniqueObject> object = createObject(type);
  if (object == nullptr) {
    return addMessage(messages, MessageCode::UnknownObject, "Cannot create object of \"" + type + "\" type.");
  }
  std::shared_ptr<T> element = std::dynamic_pointer_cast<T>(object);
  if (element == nullptr) {
    return addMessage(
        messages, MessageCode::ReadingObject,
        "Error while reading object of type '" + type +
            "' from .json file. C++ type doesn't match type from .json. Object has been skipped.");
  }
  // The element is loaded before it is appended because the duplicate test needs the Id it was
  // stored with. When that Id is already held, the new object is dropped and its load code is
  // still returned.
  int32_t code = element->load(cache, TrevalonJson(entry), messages, options);
  appendIfAbsent(element);
  return code;
}

template <typename T>
int32_t TrevalonObjectsArray<T>::load(TrevalonLoadSource& source, const TrevalonJson& json,
                                      TrevalonMessages& messages, const LoadOptions* options) {
  TrevalonCache& cache = TrevalonCache::of(source);
  const Json::Value& value = json.value();
  int32_t last = MessageCode::Ok;
  if (value.isArray()) {
    for (const Json::Value& entry : value) {
      int32_t code = loadElement(cache, entry, messages, options);
      if (code != MessageCode::Ok) last = code;
    }
  }
  // One failed entry leaves the load state untouched although the other entries were appended. A
  // value that is not an array adds nothing and counts as success.
  if (last != MessageCode::Ok) return last;
  takeLoadState(cache, options);
  return MessageCode::Ok;
}

template <typename T>
int32_t TrevalonObjectsArray<T>::save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                                      TrevalonMessages& messages, int32_t, int32_t flags,
                                      const std::string& ownerId, const SaveOptions* options) {
  // Refused before anything is queued or written, since the list may lack elements that the stored
  // one has.
  if (state() == PartiallyLoaded) return MessageCode::NotFullyLoaded;
  bool cleaned = false;
  // With the Full flag the removals are neither queued nor forgotten; cleaned stays false and they
  // wait for a later save without it.
  if (!removals_.empty() && (flags & SaveFlags::Full) == 0) {
    // The files go only once the save has written its own (the serializer deletes them then).
    for (Removal& removal : removals_) queueFileCleanup(serializer, *removal.element, removal.options);
    cleaned = true;
  }
  // Only the elements get the flags without Member; needsSave and the root's save at the end see
  // them as they were passed.
  const int32_t elementFlags = flags & ~SaveFlags::Member;
  const bool separated = serializer.storageMode() == StorageMode::Separated;
  const bool ns = needsSave(flags);
  // The Ids of the elements added since the last save, gathered at the first element that asks.
  std::unordered_set<std::string> addedIds;
  bool addedIdsGathered = false;
  // The links a deferred load left go back at their places, their entries as they were loaded.
  const bool linked = ns || !separated;
  size_t nextDeferred = 0;
  auto linkDeferred = [&](size_t place) {
    // nextDeferred only moves forward, so each deferred link is registered at most once, just
    // before the first element whose place is not below its own. When a separated save needs no
    // new links, nothing is registered.
    for (; linked && nextDeferred < deferredLinks_.size() && deferredLinks_[nextDeferred].place <= place;
         ++nextDeferred) {
      const DeferredLink& link = deferredLinks_[nextDeferred];
      int32_t code =
          serializer.registerRelationship(ownerId, record.name, link.type, link.id, true, messages, false);
      if (code != MessageCode::Ok) return code;
    }
    return static_cast<int32_t>(MessageCode::Ok);
  };
  if (linked && !deferredLinks_.empty()) {
    int32_t code = serializer.writeKeptEntries(*this, keptLinkedEntries(), messages);
    if (code != MessageCode::Ok) return code;
  }
  for (size_t place = 0; place < elements_.size(); ++place) {
    const std::shared_ptr<T>& element = elements_[place];
    if (int32_t code = linkDeferred(place); code != MessageCode::Ok) return code;
    // The names are set on a copy for each element, because the links must all be registered under
    // the unchanged record.name.
    PropertyDescriptor copy = record;
    const char* name = objectNameOf(*element);
    copy.secondName = name;
    copy.thirdName = name;
    int32_t code = element->save(copy, serializer, messages, 1, elementFlags, ownerId, options);
    if (code != MessageCode::Ok) return code;
    if (!separated) {
      code = serializer.registerRelationship(ownerId, record.name, element->typeName(), element->id().str(),
                                             true, messages, false);
      if (code != MessageCode::Ok) return code;
      continue;
    }
    // The element itself has been saved above even when the list needs no saving; only its link is
    // passed over.
    if (!ns) continue;
    bool added = false;
    if ((flags & SaveFlags::Incremental) != 0 && state() != New) {
      // An element counts as added if an earlier save left it with side files or if it joined
      // since the last one. The flag is needed because addedElements_ is emptied after each
      // commit, and setHasSideFiles below carries the answer on to the next save.
      added = element->hasSideFiles();
      if (!added) {
        if (!addedIdsGathered) {
          for (const std::shared_ptr<T>& fresh : addedElements_) addedIds.insert(fresh->id().str());
          addedIdsGathered = true;
        }
        added = addedIds.count(element->id().str()) != 0;
      }
    }
    code = serializer.registerRelationship(ownerId, record.name, element->typeName(), element->id().str(),
                                           true, messages, added);
    if (code != MessageCode::Ok) return code;
    element->setHasSideFiles(added);
  }
  // SIZE_MAX takes every link still waiting: those after the last element, and all of them when no
  // element is held.
  if (int32_t code = linkDeferred(SIZE_MAX); code != MessageCode::Ok) return code;
  // A list that holds nothing takes its member out of a relationships file already in the folder, be
  // it of this save's source or of an earlier save into it: the folder must open as what was saved.
  // Ids left unloaded by a deferred load are links still to be kept.
  if (separated && ns && elements_.empty() && unloadedIds_.empty() && !ownerId.empty()) {
    int32_t code = serializer.registerRelationship(ownerId, record.name, std::string(), std::string(), true,
                                                   messages, false);
    if (code != MessageCode::Ok) return code;
  }
  // What this save queued and linked is forgotten once its files are written.
  serializer.afterCommit(*this, [this, cleaned] {
    if (cleaned) removals_.clear();
    addedElements_.clear();
  });
  // The root's save makes the array Saved with the serializer's folder and layout.
  return TrevalonObject::save(record, serializer, messages, 1, flags, ownerId, options);
}

}  // namespace TrevalonDataModel
