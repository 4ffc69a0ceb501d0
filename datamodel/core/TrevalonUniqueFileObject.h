// A unique object backed by a data file of its own (external files, mesh fields and encodings). It
// adds the file's persistence, which is no table property: it travels as the data-file attribute
// "Persistence" under "datafileattributes".
#pragma once

#include <string>

#include "datamodel/core/PersistenceType.h"
#include "datamodel/core/TrevalonUniqueObject.h"

namespace TrevalonDataModel {

class TrevalonUniqueFileObject : public TrevalonUniqueObject {
 public:
  // Persistent, with a new Id keyed by className.
  TrevalonUniqueFileObject() : TrevalonUniqueFileObject("TrevalonUniqueObject") {}
  explicit TrevalonUniqueFileObject(const char* className) : TrevalonUniqueObject(className) {}
  TrevalonUniqueFileObject(const TrevalonUniqueFileObject&) = default;
  TrevalonUniqueFileObject& operator=(const TrevalonUniqueFileObject&) = default;
  ~TrevalonUniqueFileObject() override;

  // Reads "datafileattributes"."Persistence" ("Persistent" or "Transient" exactly; any other text
  // leaves the value), then loads as a unique object.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;

  // Records "Persistence" as a data-file attribute, then saves as a unique object.
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;

  PersistenceType getPersistence() const { return Persistence; }
  // Marks the object modified, then stores value when it differs.
  void setPersistence(int32_t value);
  // Stores value without marking.
  void setPersistenceUnmarked(int32_t value) { Persistence.setValue(value); }
  // "Persistent" or "Transient" exactly (case-sensitive); other texts are ignored. Does not mark.
  void setPersistenceFromName(const std::string& name);

 protected:
  // The persistence that the data-file attributes of json name, if any.
  void readPersistence(const TrevalonJson& json);

 private:
  PersistenceType Persistence;
};

}  // namespace TrevalonDataModel
