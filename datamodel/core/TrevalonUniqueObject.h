// A data-model object with an identity: its Id (the property "Id" and the "id" of its own JSON entry)
// and the data other applications keep about it. Base of every schema class.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueId.h"

namespace TrevalonDataModel {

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
  // The table load, then the external data, the side-files flag and the cache's migrated flag.
  int32_t load(TrevalonCache& cache, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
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

 private:
  TrevalonUniqueId Id;
  ExternalDataMap ExternalData;
};

}  // namespace TrevalonDataModel
