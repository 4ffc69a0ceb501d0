// The object root: state changes, copying and the table-driven reading and listing of
// properties that every data-model class relies on instead of code of its own.
#include "datamodel/core/TrevalonObject.h"

#include <json/value.h>

#include <cstring>
#include <limits>
#include <typeindex>
#include <unordered_map>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/SaveFlags.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonLoadSource.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

namespace {

// Gives data-model objects their state handling, copying, loading and saving without
// class-specific code: propertyTable names the own table, and forEachPropertyTable walks its
// bases. load reads through those tables with the source's loadProperties and takes the loaded
// state only at the end; loadRelationships first follows a link to another entry and then calls
// load on it. save goes through takeSaveState, which leaves the old state with the serializer so
// that restoreSaveState can put it back. saveRelationship reads the state and so has to run before
// the member's own save.
bool partlyLoading(const LoadOptions* options) {
  return options != nullptr && options->loadMode == LoadMode::Partly;
}

}  // namespace

std::string jsonScalarText(const Json::Value& value, bool& ok) {
  ok = !value.isArray() && !value.isObject();
  return ok ? value.asString() : std::string();
}

std::pair<int32_t, double> jsonToDouble(const Json::Value& value) {
  // Null is answered before the conversion test, because jsoncpp counts null as convertible to a
  // real and would read it as 0, losing the difference between no value and zero.
  if (value.isNull()) return {MessageCode::Ok, std::numeric_limits<double>::quiet_NaN()};
  if (value.isConvertibleTo(Json::realValue)) return {MessageCode::Ok, value.asDouble()};
  return {MessageCode::JsonValueNotConvertibleToReal, 0.0};
}

std::pair<int32_t, float> jsonToFloat(const Json::Value& value) {
  if (value.isNull()) return {MessageCode::Ok, std::numeric_limits<float>::quiet_NaN()};
  if (value.isConvertibleTo(Json::realValue)) return {MessageCode::Ok, value.asFloat()};
  return {MessageCode::JsonValueNotConvertibleToReal, 0.0f};
}

TrevalonObject::~TrevalonObject() = default;

TrevalonObject& TrevalonObject::operator=(const TrevalonObject& other) {
  if (this == &other) return *this;
  state_ = other.state_;
  folder_ = other.folder_;
  storageMode_ = other.storageMode_;
  derivedTypeName_ = other.derivedTypeName_;
  keptEntry_ = other.keptEntry_;
  keptRelationships_ = other.keptRelationships_;
  keptLinkedEntries_ = other.keptLinkedEntries_;
  if (other.state_ != Loaded && other.state_ != Saved) markModified();
  return *this;
}

int32_t TrevalonObject::markModified() {
  int32_t previous = state_;
  // A New object stays New however often it is changed, since needsSave and saveRelationship tell
  // by that state that it has not been saved yet.
  if (state_ != New && state_ != Modified) state_ = Modified;
  return previous;
}

bool TrevalonObject::needsSave(int32_t flags) const {
  // The kind is masked out first, so other flags do not affect the answer: with kind Incremental a
  // Loaded object gives false, a New one true.
  return isNew() || (flags & SaveFlags::Kind) != SaveFlags::Incremental;
}

void TrevalonObject::setStorageMode(const int32_t& mode) {
  if (mode == StorageMode::Separated || mode == StorageMode::SingleFile) storageMode_ = mode;
}

const std::string& TrevalonObject::folderWithSeparator() {
  if (!folder_.empty() && folder_.back() != '\\' && folder_.back() != '/') folder_ += '\\';
  return folder_;
}

std::string TrevalonObject::fileName(int32_t) const { return std::string(); }

std::string TrevalonObject::typeName() const { return "TrevalonObject"; }

std::shared_ptr<TrevalonObject> TrevalonObject::clone() const { return nullptr; }

void TrevalonObject::takeLoadState(const TrevalonLoadSource& source, const LoadOptions* options) {
  setLoaded(partlyLoading(options));
  folder_ = source.folder();
  setStorageMode(source.storageMode());
}

int32_t TrevalonObject::addMessage(TrevalonMessages& messages, int32_t code, const std::string& text,
                                   const std::string& objectType) const {
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(this);
  std::string type = objectType;
  if (type.empty() && unique != nullptr) type = unique->typeName();
  return messages.add(code, text, unique != nullptr ? unique->id().str() : std::string(), std::move(type));
}

bool TrevalonObject::equals(const TrevalonObject& other, bool ignoreVersions, bool) const {
  PropertyTableEntry own = propertyTable();
  // The table's address serves as class identity, so equal contents in two tables do not count.
  // compareByTables relies on this test, as it reads other through the same chain.
  if (own.table != other.propertyTable().table) return false;
  return compareByTables(own, other, ignoreVersions);
}

int32_t TrevalonObject::load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
                             const LoadOptions* options) {
  if (derivedTypeName_.empty()) {
    const Json::Value& entry = json.value();
    bool textOk = true;
    std::string idText = entry.isObject() && entry.isMember("id") ? jsonScalarText(entry["id"], textOk) : "";
    // An entry without a usable id skips the check and loads on; a failed check stops the load
    // before any table is read, with the state untouched.
    if (textOk && !idText.empty() && TrevalonUniqueId::isValid(idText, true, true)) {
      int32_t code = source.checkForwardMembers(*this, idText, messages, &json);
      if (code != MessageCode::Ok) {
        return addMessage(messages, code, "Forward members check failed for " + idText + ".json");
      }
    }
  }
  PropertyTableEntry own = propertyTable();
  // A class without a table leaves here before takeLoadState, so its state and folder stay as they
  // were.
  if (own.table == nullptr) return MessageCode::Ok;
  // Every base table is read even when an earlier one failed; the own table's code wins.
  int32_t baseCode = MessageCode::Ok;
  forEachPropertyTable(own.base(), TableOrder::RootFirst, [&](const PropertyTableEntry& base) {
    int32_t code = source.loadProperties(*this, json, base, messages, options);
    // With several failing bases the last code remains: failures in the first and third base give
    // the third's code.
    if (code != MessageCode::Ok) baseCode = code;
    return true;
  });
  int32_t ownCode = source.loadProperties(*this, json, own, messages, options);
  if (ownCode != MessageCode::Ok) return ownCode;
  if (baseCode != MessageCode::Ok) return baseCode;
  takeLoadState(source, options);
  return MessageCode::Ok;
}

int32_t TrevalonObject::save(const PropertyDescriptor&, ITrevalonSerializer& serializer,
                             TrevalonMessages& messages, int32_t, int32_t, const std::string&,
                             const SaveOptions*) {
  if (state_ == PartiallyLoaded) {
    return addMessage(messages, MessageCode::NotFullyLoaded, "Project is not fully loaded");
  }
  takeSaveState(serializer);
  return MessageCode::Ok;
}

void TrevalonObject::takeSaveState(ITrevalonSerializer& serializer) {
  // The old state, folder and storage mode must be noted before the next lines overwrite them;
  // noted later, a rollback would restore the object as Saved.
  serializer.noteStateChange(*this, state_, folder_, storageMode_);
  markSaved();
  folder_ = serializer.folder();
  setStorageMode(serializer.storageMode());
}

void TrevalonObject::restoreSaveState(int32_t state, const std::string& folder, int32_t storageMode) {
  state_ = state;
  folder_ = folder;
  setStorageMode(storageMode);
}

int32_t TrevalonObject::saveRelationship(const std::string& propertyName, ITrevalonSerializer& serializer,
                                         int32_t flags, const std::string& ownerId,
                                         TrevalonMessages& messages) const {
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(this);
  if (!needsSave(flags) || ownerId.empty() || unique == nullptr) return MessageCode::Ok;
  // The link counts as added only for a New member in a save with the Incremental bit; without
  // that bit even a New member is registered with added false.
  const bool added = (flags & SaveFlags::Incremental) != 0 && isNew();
  return serializer.registerRelationship(ownerId, toLower(propertyName), unique->typeName(),
                                         unique->id().str(), false, messages, added);
}

const std::vector<std::string>& TrevalonObject::propertyNames() const {
  // The tables are static, so the names depend on the class alone.
  thread_local std::unordered_map<std::type_index, std::vector<std::string>> byClass;
  // The key is the object's dynamic type, so derived classes get lists of their own. The returned
  // reference survives later insertions, because unordered_map keeps its elements in place when it
  // rehashes, but it belongs to this thread's map and ends with the thread.
  auto [found, inserted] = byClass.try_emplace(std::type_index(typeid(*this)));
  std::vector<std::string>& names = found->second;
  if (!inserted) return names;
  PropertyTableEntry own = propertyTable();
  if (own.table == nullptr) return names;
  for (const PropertyDescriptor* record = own.table; !record->isEnd(); ++record)
    names.push_back(toLower(record->name));
  forEachPropertyTable(own.base(), TableOrder::RootFirst, [&](const PropertyTableEntry& base) {
    for (const PropertyDescriptor* record = base.table; !record->isEnd(); ++record) {
      // A base's Id is left out so that it does not appear again beside the own table's. The test
      // uses the record's spelling before lower-casing, so only exactly "Id" is skipped.
      if (std::strcmp(record->name, "Id") != 0) names.push_back(toLower(record->name));
    }
    return true;
  });
  return names;
}

int32_t TrevalonObject::loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record,
                                          const std::string& ownerId, TrevalonMessages& messages,
                                          const LoadOptions* options) {
  const Json::Value* relationships = source.findRelationships(ownerId);
  if (relationships == nullptr || !relationships->isObject()) return MessageCode::Ok;
  const Json::Value& rels = *relationships;
  const std::string key = toLower(record.name);
  // Each level is tested before it is indexed, because jsoncpp's const operator[] with a name
  // fails on an array or a scalar. A record named "Owner" is looked up as owner, then data.
  if (!rels.isMember(key) || !rels[key].isObject() || !rels[key].isMember("data")) return MessageCode::Ok;
  const Json::Value& link = rels[key]["data"];
  // A list of links under data is not an object and ends here with Ok, as does a link lacking id
  // or type.
  if (!link.isObject() || !link.isMember("id") || !link.isMember("type")) return MessageCode::Ok;

  bool textOk = true;
  std::string idText = jsonScalarText(link["id"], textOk);
  if (!textOk || !TrevalonUniqueId::isValid(idText, true, true)) {
    return addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + idText + "\"");
  }
  TrevalonJson entry;
  int32_t code = source.getObjectJson(idText, entry);
  if (code != MessageCode::Ok) {
    return addMessage(messages, code, "Cannot get object: \"" + idText + ".json\"");
  }
  return load(source, entry, messages, options);
}

}  // namespace TrevalonDataModel
