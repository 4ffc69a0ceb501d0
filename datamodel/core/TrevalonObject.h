// Root of every data-model object: its load and change state, the folder and layout it was last read
// from or written to, the data it keeps from newer files so that a save can write them back, and the
// virtual operations through which loading, saving, comparing and copying work without knowing the
// concrete class. Properties are handled generically through the class's property table chain.
// An object and everything it holds are used by one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/ObjectState.h"
#include "datamodel/core/PropertyDescriptor.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonJson.h"

namespace TrevalonDataModel {

class TrevalonLoadSource;
class TrevalonMessages;
class ITrevalonSerializer;
class TrevalonObjectVisitor;
struct LoadOptions;
struct SaveOptions;

class TrevalonObject {
 public:
  TrevalonObject() = default;
  // Copies every member, state and both flags included; the kept JSON is copied deeply.
  TrevalonObject(const TrevalonObject&) = default;
  // Copies state, folder, storage mode, derived type name and kept data; the target keeps its own
  // hasSideFiles and migrated flags. A source that is neither Loaded nor Saved marks the copied state
  // modified (so a PartiallyLoaded source gives a Modified target).
  TrevalonObject& operator=(const TrevalonObject& other);
  virtual ~TrevalonObject() = 0;

  // False unless both objects name the same own property table; then the table comparison (base
  // tables first). Never throws; objects of different classes are unequal.
  virtual bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const;
  // The file the object's entry goes to; empty for objects without entries of their own.
  virtual std::string fileName(int32_t part) const;
  virtual std::string typeName() const;
  // Reads the object from its JSON entry through the property tables; returns a message code (filed
  // in messages). On failure the state is unchanged and members read before the failure keep their
  // new values.
  virtual int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
                       const LoadOptions* options);
  // The base form of a save: a PartiallyLoaded object is refused with -9976; otherwise the object
  // becomes Saved with the serializer's folder and storage mode. level is the indentation level of
  // value arrays' text, which member saves pass on (an object array gives its elements 1).
  virtual int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer,
                       TrevalonMessages& messages, int32_t level, int32_t flags, const std::string& ownerId,
                       const SaveOptions* options);
  virtual bool isNew() const { return state_ == New; }
  virtual bool isModified() const { return state_ == Modified; }
  // True when New, or unless the flags' kind is SaveFlags::Incremental (which only writes new
  // objects).
  virtual bool needsSave(int32_t flags) const;
  // Walks the members of this object for visitor (the table walk; containers walk their elements).
  virtual void accept(TrevalonObjectVisitor& visitor, std::deque<TrevalonObject*>& path);
  // A new copy owned by the caller; the root answers an empty pointer.
  virtual std::shared_ptr<TrevalonObject> clone() const;
  // The object that property-table members are reached from.
  virtual TrevalonObject* propertyBase() { return this; }
  virtual bool isObjectsArray() const { return false; }
  virtual bool isPtr() const { return false; }
  // The lower-cased keys of the own table, then of the base tables from the root down (without the
  // bases' "Id"). Made once per class and thread: every object loaded asks for them.
  virtual const std::vector<std::string>& propertyNames() const;
  // Loads this member from the single relationship link that its owner's entry holds under the
  // record's lower-cased name; 0 when there is none.
  virtual int32_t loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record,
                                    const std::string& ownerId, TrevalonMessages& messages,
                                    const LoadOptions* options);
  virtual PropertyTableEntry propertyTable() const { return staticPropertyTable(); }

  // The end of every table chain: no table, no base.
  static PropertyTableEntry staticPropertyTable() { return {}; }

  // The change hook every setter calls before it stores: Loaded, PartiallyLoaded and Saved become
  // Modified; New and Modified stay. Returns the previous state.
  int32_t markModified();
  void setLoaded(bool partly) { state_ = partly ? PartiallyLoaded : Loaded; }
  void markSaved() { state_ = Saved; }
  int32_t state() const { return state_; }

  bool hasSideFiles() const { return hasSideFiles_; }
  void setHasSideFiles(bool value) { hasSideFiles_ = value; }
  bool migrated() const { return migrated_; }

  const std::string& folder() const { return folder_; }
  // The folder made to end in a separator (the member itself changes).
  const std::string& folderWithSeparator();
  int32_t storageMode() const { return storageMode_; }
  // Stores mode when it is a StorageMode (0 or 1); any other value is ignored.
  void setStorageMode(const int32_t& mode);

  // The class an entry named when the object was made as a known base class of it (typeName
  // answers it); empty otherwise.
  const std::string& derivedTypeName() const { return derivedTypeName_; }
  void setDerivedTypeName(const std::string& name) { derivedTypeName_ = name; }
  const TrevalonJson& keptEntry() const { return keptEntry_; }
  void setKeptEntry(const TrevalonJson& json) { keptEntry_ = json; }
  const TrevalonJson& keptRelationships() const { return keptRelationships_; }
  void setKeptRelationships(const TrevalonJson& json) { keptRelationships_ = json; }
  const std::vector<TrevalonJson>& keptLinkedEntries() const { return keptLinkedEntries_; }
  void setKeptLinkedEntries(const std::vector<TrevalonJson>& entries) { keptLinkedEntries_ = entries; }

  // Files a message about this object and returns code. The object id is the Id of a unique object
  // (else empty); the type is objectType, or the unique object's typeName when objectType is empty.
  int32_t addMessage(TrevalonMessages& messages, int32_t code, const std::string& text,
                     const std::string& objectType = std::string()) const;

  // Registers this embedded member's single link under the owner's lower-cased property name, before
  // the member saves itself. Nothing is registered (0) when the member needs no save, ownerId is
  // empty or the member is not a unique object; otherwise the serializer's code.
  int32_t saveRelationship(const std::string& propertyName, ITrevalonSerializer& serializer, int32_t flags,
                           const std::string& ownerId, TrevalonMessages& messages) const;

  // Puts back the state, folder and storage mode an object had before a save that did not reach its
  // files (the serializer's rollback).
  void restoreSaveState(int32_t state, const std::string& folder, int32_t storageMode);

  // Compares this object with other (which has the same table chain) along tableEntry's chain, base
  // tables first.
  bool compareByTables(const PropertyTableEntry& tableEntry, const TrevalonObject& other,
                       bool ignoreVersions) const;

 protected:
  // The shared state steps of a successful load: Loaded (or PartiallyLoaded with LoadMode::Partly)
  // and the source's folder and storage mode.
  void takeLoadState(const TrevalonLoadSource& source, const LoadOptions* options);
  // The state steps of a save that succeeds: the state before it noted with the serializer (for its
  // rollback), then Saved with the serializer's folder and storage mode. No state test.
  void takeSaveState(ITrevalonSerializer& serializer);

 private:
  int32_t state_ = New;
  bool hasSideFiles_ = false;
  bool migrated_ = false;
  std::string folder_;
  int32_t storageMode_ = StorageMode::Separated;
  std::string derivedTypeName_;
  TrevalonJson keptEntry_;
  TrevalonJson keptRelationships_;
  std::vector<TrevalonJson> keptLinkedEntries_;

  friend class TrevalonUniqueObject;
};

// jsoncpp's text of a scalar: strings as they are, numbers and booleans printed, null empty. Arrays
// and objects have no text (jsoncpp would throw): ok becomes false and the text is empty.
std::string jsonScalarText(const Json::Value& value, bool& ok);
// Reads a real number from a JSON value: null gives the quiet NaN, numbers and booleans their value
// (code 0); anything else 0 with -9974.
std::pair<int32_t, double> jsonToDouble(const Json::Value& value);
std::pair<int32_t, float> jsonToFloat(const Json::Value& value);

}  // namespace TrevalonDataModel
