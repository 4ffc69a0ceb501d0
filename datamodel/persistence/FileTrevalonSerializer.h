// What both JSON layouts share: the target and source folders, the typed value writers, the
// attribute lists, the relationship records and the object buffers of one save, the data files
// staged during the walk to be renamed in with the JSON files, and the deletions that wait until
// the files are written. The layouts add writeObject and flush (OneJsonFileSerializer,
// SeparatedJsonFilesSerializer). It points at the saved objects only to put them back in rollback,
// so they must outlive the save. One save, one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/StorageMode.h"

namespace TrevalonDataModel {

class StagedFiles;
class TrevalonUniqueObject;

// One registered link.
struct RelationshipLink {
  std::string typeName;  // the linked object's type name ("files" for a file member)
  std::string id;        // empty for the marker of an emptied member
  bool isArray = false;
  bool added = false;  // made since the last save into the same folder
};

class FileTrevalonSerializer : public ITrevalonSerializer {
 public:
  // targetFolder: where the files go; sourceFolder: where the saved root was loaded from (empty for
  // a project never stored), read only to copy files of data kept from newer versions.
  FileTrevalonSerializer(std::string targetFolder, std::string sourceFolder);
  ~FileTrevalonSerializer() override;

  const std::string& folder() const override { return targetFolder_; }
  // Holds the target folder for this save alone until its commit or rollback (StagedFiles::holdFolder);
  // false when another save or open holds it for too long.
  bool holdFolder();
  const std::string& sourceFolder() const { return sourceFolder_; }
  // The files of the save: the data files staged during the walk, then the JSON files the flush
  // stages. Committed together by commitAndCleanUp.
  StagedFiles& stagedFiles() { return *staged_; }
  // The stream serves id until the next objectBuffer or takeObjectText call.
  std::ostream& objectBuffer(const std::string& id) override;
  int32_t storageMode() const override { return StorageMode::Separated; }
  // PropertyWriter.h's saveProperties into this serializer.
  int32_t saveProperties(TrevalonObject& object, const PropertyTableEntry& tableEntry,
                         TrevalonMessages& messages, int32_t level, int32_t flags,
                         const SaveOptions* options) override;
  // The file system's answer (isSameFile).
  bool isSameFolder(const std::string& a, const std::string& b) const override;
  int32_t registerRelationship(const std::string& ownerId, const std::string& memberName,
                               const std::string& typeName, const std::string& id, bool isArray,
                               TrevalonMessages& messages, bool added) override;
  void writeString(const std::string& ownerId, const std::string& name, const std::string& text) override;
  void writeEnum(const std::string& ownerId, const std::string& name, const TrevalonEnum& value) override;
  void writeBool(const std::string& ownerId, const std::string& name, bool value) override;
  void writeInt64(const std::string& ownerId, const std::string& name, int64_t value) override;
  void writeUInt64(const std::string& ownerId, const std::string& name, uint64_t value) override;
  void writeDouble(const std::string& ownerId, const std::string& name, double value) override;
  void writeFloat(const std::string& ownerId, const std::string& name, float value) override;
  void writeJson(const std::string& ownerId, const std::string& name, const TrevalonJson& json) override;
  int32_t writeText(const std::string& ownerId, const std::string& name,
                    const std::string& valueText) override;
  void writeDataFileString(const std::string& ownerId, const std::string& name,
                           const std::string& text) override;
  void noteUnknownAttributes(const std::string& id) override;
  AttributeList attributesOf(const std::string& ownerId) const override;
  AttributeList dataFileAttributesOf(const std::string& ownerId) const override;
  void addAttribute(const std::string& ownerId, const std::string& name,
                    const std::string& valueText) override;
  void addDataFileAttribute(const std::string& ownerId, const std::string& name,
                            const std::string& valueText) override;
  void removeAfterSave(const std::string& path) override;
  void noteStateChange(TrevalonObject& object, int32_t state, const std::string& folder,
                       int32_t storageMode) override;
  // Runs the undo actions and restores every noted object, the latest first, removes the staged
  // data files, and drops the queued deletions and actions.
  void rollback() override;
  void onRollback(std::function<void()> action) override;
  void afterCommit(const TrevalonObject& owner, std::function<void()> action) override;
  // Stages the data file with the save's JSON files (see ITrevalonSerializer).
  int32_t writeDataFile(const std::string& target,
                        const std::function<int32_t(const std::string& path)>& write) override;

  // The owner's links as the members of a "relationships" object at indentation n: {false, ""}
  // when the owner has none. Members in byte order of their registered names, keys lower-cased; a
  // member that holds only the marker of an emptied list or pointer is left out.
  std::pair<bool, std::string> relationshipsText(const std::string& ownerId, int n) const;
  // Copies the files of kept entries from the source folder into the target folder (nothing for a
  // save into the source folder); 0 or -9980 filed for holder.
  int32_t copyForwardFiles(const TrevalonObject& holder, const std::vector<TrevalonJson>& entries,
                           TrevalonMessages& messages);
  // The names of the source folder's files that do not end in ".json", listed on first use.
  const std::vector<std::string>& sourceFolderFiles();

  // The links registered for the owner's member, in registration order (empty when none).
  std::vector<RelationshipLink> linksOf(const std::string& ownerId, const std::string& memberName) const;
  const std::vector<std::string>& unknownAttributeOwners() const { return unknownOwners_; }
  const std::vector<std::string>& pendingRemovals() const { return pendingRemovals_; }

 protected:
  struct Member {
    std::vector<RelationshipLink> links;
    // The place of id's link in links; links.size() when there is none.
    size_t find(const std::string& id) const;
    void add(RelationshipLink link);
    void clear();

   private:
    // Made once the member holds many links: most hold a few, looked through faster than hashed.
    std::unordered_map<std::string, size_t> byId_;
  };
  using OwnerLinks = std::map<std::string, Member>;

  // The texts of one entry at pairIndent tabs: its attribute members ("ExternalData", the recorded
  // pairs, the kept attributes) and its "datafileattributes" pairs (empty when none); -9973 when a
  // kept attribute has no text. The values recorded for id are dropped once taken, so that a save of
  // many objects does not keep every object's values to its end.
  int32_t takeEntryTexts(const TrevalonUniqueObject* unique, const std::string& id, int pairIndent,
                         std::string& attributes, std::string& dataFileAttributes);

  // Renames the staged files into place and deletes what waited for them (never a file just written,
  // named by its name in the target folder), all in one commit of the staged files, which a kill
  // cannot split. False when the commit failed.
  bool commitAndCleanUp(StagedFiles& files, const std::vector<std::string>& writtenNames,
                        const std::vector<std::string>& deletions);

  // Moves the text of the object buffer of the place-th id of bufferOrder() into text, and the
  // buffer goes: a flush writes each once. False when that id has no buffer.
  bool takeObjectText(size_t place, std::string& text);
  const std::unordered_map<std::string, OwnerLinks>& ownerLinks() const { return links_; }

 private:
  // The attribute members of takeEntryTexts.
  int32_t attributesText(const TrevalonUniqueObject* unique, const std::string& id, int pairIndent,
                         std::string& text) const;
  std::string targetFolder_;
  std::string sourceFolder_;
  std::vector<std::string> sourceFiles_;
  bool listed_ = false;
  // Moves the open buffer's text into texts_.
  void closeBuffer();
  // One stream serves every object in turn, since each object's text is written whole before the next
  // buffer is asked for; making a stream per object would cost more than writing most objects. The
  // texts wait at their ids' places in the buffer order.
  std::ostringstream openBuffer_;
  size_t openPlace_ = 0;
  bool bufferOpen_ = false;
  std::vector<std::optional<std::string>> texts_;
  std::unordered_map<std::string, OwnerLinks> links_;
  std::unordered_map<std::string, AttributeList> attributes_;
  std::vector<std::string> unknownOwners_;
  std::set<std::string> unknownOwnerSet_;
  std::unordered_map<std::string, AttributeList> dataFileAttributes_;
  std::vector<std::string> pendingRemovals_;
  struct StateNote {
    TrevalonObject* object;
    int32_t state;
    std::string folder;
    int32_t storageMode;
  };
  std::vector<StateNote> stateNotes_;
  std::vector<std::function<void()>> commitActions_;
  std::unordered_set<const TrevalonObject*> committing_;
  std::vector<std::function<void()>> rollbackActions_;
  std::unique_ptr<StagedFiles> staged_;
  std::set<std::string> dataFileNames_;
};

}  // namespace TrevalonDataModel
