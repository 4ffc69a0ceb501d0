// A data-model object with an identity: its Id (the property "Id" and the "id" of its own JSON entry)
// and the data other applications keep about it. Base of every schema class.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

class TrevalonCache;

class TrevalonUniqueObject : public TrevalonObject {
 public:
  // Held by value as a member, a unique object is an embedded object of its owner.
  static constexpr PropertyKind propertyKind = PropertyKind::EmbeddedObject;

  using ExternalDataMap = std::map<std::string, std::map<std::string, std::string>>;

  // New state and a new Id: keyed by className in deterministic mode, else random. The class name is
  // used for nothing else.
  TrevalonUniqueObject() : TrevalonUniqueObject("TrevalonUniqueObject") {}
  explicit TrevalonUniqueObject(const char* className);
  // The same Id (no new id is made) and a copy of the external data.
  TrevalonUniqueObject(const TrevalonUniqueObject&) = default;
  TrevalonUniqueObject& operator=(const TrevalonUniqueObject&) = default;
  ~TrevalonUniqueObject() override;

  // "project.json" in the single-file layout; else "<Id>.relationships.json" for part 1 and
  // "<Id>.json" otherwise.
  std::string fileName(int32_t part) const override;
  // The stored derived type name when there is one, else the class name.
  std::string typeName() const override;
  // The table load, then the external data, the side-files flag and the source's migrated flag.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Writes every property (members and their subtrees included) through serializer, then the
  // object's own entry when it has to be written (single-file layout, new, modified, migrated, or
  // a full save into another folder), then becomes Saved. 0 or the first failing code (filed).
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;
  std::shared_ptr<TrevalonObject> clone() const override;
  TrevalonObject* propertyBase() override { return this; }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }

  // {the table holding only "Id", TrevalonObject::staticPropertyTable}.
  static PropertyTableEntry staticPropertyTable();

  const TrevalonUniqueId& id() const { return Id; }
  TrevalonUniqueId& id() { return Id; }
  // Replace the Id of an object that is still New. setId refuses the empty text and invalid texts;
  // setIdUnchecked stores any text (true at once when the Id already equals it).
  bool setId(const std::string& text);
  bool setIdUnchecked(const std::string& text);

  const ExternalDataMap& externalData() const { return ExternalData; }
  ExternalDataMap& externalData() { return ExternalData; }
  // Empties the external data and reads it from json's "attributes"."ExternalData"; always 0.
  int32_t loadExternalData(const TrevalonJson& json);

  // The project functions below are declared with the object but defined in the layers that can do
  // them: openProject, loadByType, loadById and loadByName in persistence
  // (datamodel/persistence/ProjectLoading.cpp), saveProject in the schema, which names the classes
  // it saves (datamodel/schema/persistence/ProjectSaving.cpp). Nothing in core calls them (core's link
  // check would fail); a caller links TrevalonDataModel.

  // Opens the project folder (or its "project.json", or "<id>.json") at path into this object: the
  // entry of this object's type is found, its version checked and the object loaded with everything
  // it links. True when the load's code is not negative; messages (emptied first) hold the outcome.
  // Nothing escapes as an exception. One load at a time per process.
  bool openProject(const std::string& path, TrevalonMessages& messages, const LoadOptions* options);
  // The load behind openProject: id (undefined: find by type) receives the loaded id; cache is made
  // when empty and left in the pointer. Returns the load's code (negative on failure).
  int32_t loadByType(const std::string& path, TrevalonUniqueId& id, TrevalonMessages& messages,
                     std::unique_ptr<TrevalonCache>& cache, const LoadOptions* options);
  // Saves this object and everything it holds into folder (created when missing) in the layout mode names:
  // StorageMode::SingleFile one "project.json", StorageMode::Separated one file per object. True when the
  // save and the writing of the files succeeded; messages (emptied first) hold the outcome. A failed save
  // leaves the files that were in the folder as they were (file members excepted, which write their own data
  // files) and the objects in the state they had. options may be null. One save at a time per process.
  bool saveProject(const std::string& folder, TrevalonMessages& messages, int32_t mode,
                   const SaveOptions* options);
  // Loads the object of a given id, or of a given "Name", from a folder or file.
  bool loadById(const std::string& path, const TrevalonUniqueId& id, TrevalonMessages& messages,
                const LoadOptions* options);
  bool loadByName(const std::string& path, const std::string& name, TrevalonMessages& messages,
                  const LoadOptions* options);

 private:
  TrevalonUniqueId Id;
  ExternalDataMap ExternalData;
};

}  // namespace TrevalonDataModel
