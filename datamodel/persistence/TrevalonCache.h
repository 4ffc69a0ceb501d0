// The index of one project folder during one load: the folder, its layout (one "project.json", or
// one file per object with relationships files and side files) and the JSON entry of every object
// read so far, keyed by id. Every object loaded through it takes its folder and storage mode. It also
// keeps the chain of objects being loaded through links, so that a link back into that chain (or a
// chain of absurd depth) ends the load instead of recursing without end. Owned by the load's entry
// point and used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessage.h"

namespace TrevalonDataModel {

class TrevalonCache;

// The outcome of making a cache: code 0 with an empty text and a cache, or the failure and none.
using TrevalonCacheResult = std::pair<TrevalonMessage, std::unique_ptr<TrevalonCache>>;

class TrevalonCache {
 public:
  // storageMode: StorageMode::Separated (one file per object) or StorageMode::SingleFile (everything
  // in "project.json").
  TrevalonCache(std::string folder, int32_t storageMode);
  virtual ~TrevalonCache();

  // Indexes the folder (or "project.json") at path for a load of an object of the lower-cased class
  // typeName. With a given id (not empty) the separated layout is taken without a scan and id is
  // appended to ids; otherwise every ".json" object file is read once: ids receives the ids of the
  // entries of the type, and the single-file layout is chosen only when "project.json" exists and no
  // per-object file does. Folder listings are taken in name order. What a killed save left in the
  // folder is finished or undone first (finishInterruptedSaves); a record of one that cannot be
  // carried out fails with -9979.
  static TrevalonCacheResult create(const std::string& path, const std::string& typeName,
                                    std::vector<std::string>& ids, const std::string& id,
                                    bool mergeSideFiles);
  // The single-file layout from a file named exactly "project.json", its folder recovered as create
  // does.
  static TrevalonCacheResult createFromProjectFile(const std::string& path);

  const std::string& folder() const { return folder_; }
  int32_t storageMode() const { return storageMode_; }
  bool migrated() const { return migrated_; }
  // Notes that a member-name migration changed an entry of this load.
  void markMigrated() { migrated_ = true; }

  // Ids (keys) of the known entries whose lower-cased "type" (or "attributes"."Name") is the given
  // text lower-cased, in id order.
  std::vector<std::string> idsByType(const std::string& typeName) const;
  // idsByType of the first of typeNames that any entry has.
  std::vector<std::string> idsByFirstType(const std::vector<std::string>& typeNames) const;
  std::vector<std::string> idsByName(const std::string& name) const;
  // The lower-cased "type" of the entry whose id equals id ignoring case; empty when none.
  std::string typeOf(const std::string& id) const;

  // The entry of id := a copy of value.
  void setObjectJson(const std::string& id, const Json::Value& value);

  // Fills entry with the entry of id, its relationships file and side files merged in, and returns
  // 0; otherwise -9968 (empty id), -9972 (single file without it), -9978 (id not a valid id text,
  // refused before it names a file), -9994 (no "<id>.json"), -9996 (a file of it unreadable),
  // -9995 (no entry in "data"), -9967 (the file's entry has another "id"). A failure caches nothing.
  int32_t getObjectJson(const std::string& id, TrevalonJson& entry);

  // The "relationships" member of id's entry, or null. An entry not yet known is read as
  // getObjectJson reads it (its relationships file and side files merged in) and cached; one that
  // cannot be read gives null and caches nothing.
  TrevalonJson getRelationships(const std::string& id);

  // The same lookups without a copy: the cached value itself, valid until the cache is cleared or
  // destroyed or the entry is replaced with setObjectJson. findEntry and findObjectJson give null
  // (code set) where getObjectJson fails; findRelationships gives null where getRelationships gives
  // null.
  const TrevalonJson* findEntry(const std::string& id, int32_t& code);
  const Json::Value* findObjectJson(const std::string& id, int32_t& code);
  const Json::Value* findRelationships(const std::string& id);
  // The "relationships" member of an entry findObjectJson gave, as findRelationships gives it.
  static const Json::Value* relationshipsOf(const Json::Value* entry);

  // Empties the entries, the folder text and the folder lists.
  void clear();

  // Relationship side files ("<owner>.relationships.<child>.json") found by the scan.
  void addSideFile(std::string path);
  const std::vector<std::string>& sideFiles() const { return sideFiles_; }
  const std::vector<std::string>& folderFiles() const { return folderFiles_; }
  bool mergeSideFiles() const { return mergeSideFiles_; }
  // Whether a side file's name begins with id followed by ".relationships." (false for the empty id).
  bool hasSideFilesFor(const std::string& id) const;

  // Enters the load of the object id reached through a link (or of the root): 0, or -9987 when id is
  // already on the chain of links being loaded (a cycle), the chain is deeper than maxLinkDepth, or
  // the load has followed more links than maxLinkLoads (shared objects reached along many paths).
  // An object shared by several holders loads once for each. Each successful enter is paired with
  // one leave.
  int32_t enterLink(const std::string& id);
  void leaveLink();
  static constexpr size_t maxLinkDepth = 256;
  static constexpr size_t maxLinkLoads = 1000000;

 private:
  // Empties entries_.
  void releaseEntries();
  // createFromProjectFile after the folder's recovery.
  static TrevalonCacheResult readProjectFile(const std::string& path);
  // The cached entry of id, read from the folder first when it is not known yet; null, with code
  // set, when it cannot be had.
  const TrevalonJson* entryOf(const std::string& id, int32_t& code);
  // Notes the entry entryOf gave last (entries stay where they are until releaseEntries), and gives it.
  const TrevalonJson* remember(const std::string& id, const TrevalonJson* entry);
  int32_t readSeparatedEntry(const std::string& id, Json::Value& entry);
  // Moves the scanned document of that name into document (Taken when an earlier call took it).
  enum class ScanResult { Absent, Present, Taken };
  ScanResult takeScanned(const std::string& name, Json::Value& document);
  // The side files whose names begin with "<id>.relationships.", in the order they were found.
  std::vector<const std::string*> sideFilesOf(const std::string& id) const;
  void indexSideFile(size_t position);

  // A cached entry with the hashes of its lower-cased "type" and "id" texts: the lookups by type
  // and by id pass over every entry, and read an entry's members only where a hash agrees.
  struct Entry {
    TrevalonJson json;
    uint64_t typeHash = 0;
    uint64_t idHash = 0;
  };
  // Takes entry's hashes from its value, once that is set or changed.
  static void noteKeys(Entry& entry);

  std::string folder_;
  int32_t storageMode_;
  std::unordered_map<std::string, Entry> entries_;
  std::string lastId_;
  const TrevalonJson* lastEntry_ = nullptr;
  // Documents the folder scan parsed, by file name without ".json"; the load takes each once.
  struct Scanned {
    Json::Value document;
    bool taken = false;
  };
  std::unordered_map<std::string, Scanned> scanned_;
  // Whether the scan parsed every object file of the folder, so that a file it did not see was
  // not there.
  bool scannedFolder_ = false;
  std::vector<std::string> folderFiles_;
  std::vector<std::string> sideFiles_;
  // Positions in sideFiles_ by the owner id their names begin with (the text before the first
  // ".relationships."), so that an object's side files are found without a pass over all of them.
  std::unordered_map<std::string, std::vector<size_t>> sideFilesByOwner_;
  bool mergeSideFiles_ = false;
  bool migrated_ = false;
  std::vector<std::string> linkChain_;
  size_t linkLoads_ = 0;
};

// Merges the "relationships" of source into entry: a member entry lacks is copied; the links of a
// member whose "data" is an array in entry are appended. False when entry, source or source's
// "relationships" is null.
bool mergeRelationships(Json::Value& entry, const Json::Value& source);

}  // namespace TrevalonDataModel
