// A member that is a whole file the data model carries without reading it: a small unique object of
// its own with the entry type "files", linked from its holder through a relationship, and a data file
// "<id>.file.<extension>" beside the JSON files. ExternalFile and ExternalSerializer are its two
// kinds. Extensions and ids read from a project file only ever name a file inside the project
// folder. One thread uses a member.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonUniqueFileObject.h"
#include "datamodel/persistence/IBinarySerializer.h"

namespace TrevalonDataModel {

class TrevalonCache;

class ExternalBase : public TrevalonUniqueFileObject, public IBinarySerializer {
 public:
  // A new Id keyed by className, no path.
  explicit ExternalBase(const char* className) : TrevalonUniqueFileObject(className) {}
  ExternalBase(const ExternalBase&) = default;
  ExternalBase& operator=(const ExternalBase&) = default;
  ~ExternalBase() override;

  // Equal paths, then true when either member is New, else when the Ids are equal.
  bool equals(const TrevalonObject& other, bool ignoreVersions, bool compareFiles) const override;
  // Completes the member from its own entry: only its data-file persistence is read; the holder's
  // value is not used. Always 0.
  int32_t load(TrevalonLoadSource& source, const TrevalonJson& json, TrevalonMessages& messages,
               const LoadOptions* options) override;
  // Records the data-file persistence, the link from the owner and the member's entry with the
  // serializer, and points the path at the data file in the serializer's folder (saveEntryAndLink).
  int32_t save(const PropertyDescriptor& record, ITrevalonSerializer& serializer, TrevalonMessages& messages,
               int32_t level, int32_t flags, const std::string& ownerId, const SaveOptions* options) override;
  const std::vector<std::string>& propertyNames() const override {
    static const std::vector<std::string> names{"extension"};
    return names;
  }
  // The holder's reading of the property: loadFromFolder with the holder's Id; its code is the
  // caller's to ignore.
  int32_t loadRelationships(TrevalonLoadSource& source, PropertyDescriptor record, const std::string& ownerId,
                            TrevalonMessages& messages, const LoadOptions* options) override;

  const std::string& filePath() const override { return filePath_; }

  // The data file's extension, with or without its leading point.
  virtual std::string extension(bool withPoint) const = 0;
  // "<id>.file.<extension>", or "<id>.file" without an extension.
  virtual std::string dataFileName() const;
  // The holder's relationship key: "externalfiles" or "files".
  virtual std::string relationshipName() const = 0;
  // Stores path as the member's source file without marking it (loading uses it).
  virtual void setSourceFile(const std::string& path) = 0;
  // Reads the member from the holder's project folder: the link under relationshipName() in
  // ownerId's relationships, the member's entry, its data file. 0 also when there is no link (the
  // member is unchanged); -9978 for a link id that is no valid id, the cache's code when the entry
  // cannot be read, -9989 for an extension that is not letters and digits (the member is then
  // unchanged and nothing is read). A missing data file files the warning 1001 and loads.
  virtual int32_t loadFromFolder(TrevalonCache& cache, const std::string& ownerId,
                                 const PropertyDescriptor& record, TrevalonMessages& messages);

  // Whether a save with flags (without the member bit) into folder with storageMode must write the
  // member: a single-file target, a New, Modified or migrated member, a full save into another folder,
  // or a member read from a single file saved as separate files.
  bool needsFileSave(int32_t flags, const std::string& folder, int32_t storageMode) const;

 protected:
  // The steps every save of a file member shares; see save. 0 or the first failure: -9971 without
  // folder or owner id, -9978 when the Id makes no plain file name, the serializer's code.
  int32_t saveEntryAndLink(ITrevalonSerializer& serializer, TrevalonMessages& messages,
                           const std::string& ownerId);
  // Saved, with the serializer's folder and layout.
  void markSavedInto(const std::string& folder, int32_t storageMode);
  // Has serializer put back the member's state, folder, layout and path as they are now, and run
  // restore (the derived class's own members), when the save is undone.
  void noteRollback(ITrevalonSerializer& serializer, std::function<void()> restore);
  void setFilePath(std::string path) { filePath_ = std::move(path); }
  // Whether an entry without "extension" still names a data file ("<id>.file").
  virtual bool loadsWithoutExtension() const { return true; }

 private:
  std::string filePath_;
};

}  // namespace TrevalonDataModel
