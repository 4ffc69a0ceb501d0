// The index of one project folder during one load: the folder, its layout (one "project.json", or
// one file per object with relationships files and side files) and the JSON entry of every object
// read so far, keyed by id. Every object loaded through it takes its folder and storage mode. It also
// keeps the chain of objects being loaded through links, so that a link back into that chain (or a
// chain of absurd depth) ends the load instead of recursing without end. Owned by the load's entry
// point and used by one thread, and by the threads of its walks (Walk) while that thread waits.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonLoadSource.h"
#include "datamodel/core/TrevalonMessage.h"

namespace TrevalonDataModel {

class FolderLock;
class TrevalonCache;

// The outcome of making a cache: code 0 with an empty text and a cache, or the failure and none.
using TrevalonCacheResult = std::pair<TrevalonMessage, std::unique_ptr<TrevalonCache>>;

class TrevalonCache : public TrevalonLoadSource {
  struct Record;

 public:
  // storageMode: StorageMode::Separated (one file per object) or StorageMode::SingleFile (everything
  // in "project.json").
  TrevalonCache(std::string folder, int32_t storageMode);
  // Entries handed out stay valid in the moved-to cache.
  TrevalonCache(TrevalonCache&&) = default;
  virtual ~TrevalonCache();

  // Indexes the folder (or "project.json") at path for a load of an object of the lower-cased class
  // typeName. With a given id (not empty) the separated layout is taken without a scan and id is
  // appended to ids; otherwise every ".json" object file is read once: ids receives the ids of the
  // entries of the type, and the single-file layout is chosen only when "project.json" exists and no
  // per-object file does. Folder listings are taken in name order. What a killed save left in the
  // folder is finished or undone first (finishInterruptedSaves); a record of one that cannot be
  // carried out fails with -9979. The cache holds the folder's lock shared for its life, so that no
  // save changes the folder while it is read (one that holds the folder too long fails the cache
  // with -9989).
  static TrevalonCacheResult create(const std::string& path, const std::string& typeName,
                                    std::vector<std::string>& ids, const std::string& id,
                                    bool mergeSideFiles);
  // The single-file layout from a file named exactly "project.json", its folder recovered as create
  // does.
  static TrevalonCacheResult createFromProjectFile(const std::string& path);

  // The folder cache is the only load source: the loads that need the whole cache (the containers'
  // links, the file members) take it back from the source they are handed.
  static TrevalonCache& of(TrevalonLoadSource& source) { return static_cast<TrevalonCache&>(source); }

  const std::string& folder() const final { return folder_; }
  int32_t storageMode() const final { return storageMode_; }
  bool migrated() const final { return migrated_; }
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
  int32_t getObjectJson(const std::string& id, TrevalonJson& entry) final;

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
  const Json::Value* findRelationships(const std::string& id) final;
  // The "relationships" member of an entry findObjectJson gave, as findRelationships gives it.
  static const Json::Value* relationshipsOf(const Json::Value* entry);

  // Empties the entries, the folder text and the folder lists.
  void clear();

  // The files under commit-record names that the folder's recovery refused and removed (paths).
  const std::vector<std::string>& refusedRecords() const { return refusedRecords_; }

  // Relationship side files ("<owner>.relationships.<child>.json") found by the scan.
  void addSideFile(std::string path);
  const std::vector<std::string>& sideFiles() const { return sideFiles_; }
  // The entries of the folder the cache was made for, in name order.
  const std::vector<std::string>& folderFiles() const;
  bool mergeSideFiles() const { return mergeSideFiles_; }
  // Whether a side file's name begins with id followed by ".relationships." (false for the empty id).
  bool hasSideFilesFor(const std::string& id) const final;

  // The table reading of PropertyReader.h and the forward-member check of ForwardMembers.h, on this
  // cache.
  int32_t loadProperties(TrevalonObject& object, const TrevalonJson& json,
                         const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                         const LoadOptions* options) final;
  int32_t checkForwardMembers(TrevalonObject& object, const std::string& id, TrevalonMessages& messages,
                              const TrevalonJson* entryAtHand) final;

  // The limit a refused enterLink met.
  enum class LinkLimit { None, Cycle, Depth, Loads };
  // Enters the load of the object id reached through a link (or of the root): 0, or -9987 when id is
  // already on the chain of links being loaded (a cycle), the chain is maxLinkDepth long, or the
  // load has made linkLoadBound() link loads (shared objects reached along very many paths); met,
  // when given, says which. An object shared by several holders loads once for each. Each
  // successful enter is paired with one leave.
  int32_t enterLink(const std::string& id, LinkLimit* met = nullptr);
  void leaveLink();
  static constexpr size_t maxLinkDepth = 256;
  // The most link loads of one load: linkLoadsPerObject for each object the cache holds, so that a
  // folder whose objects are each held once, or by a few holders, opens at any size; never fewer
  // than leastLinkLoads.
  size_t linkLoadBound() const;
  static constexpr size_t linkLoadsPerObject = 16;
  static constexpr size_t leastLinkLoads = 1000000;
  // For tests, which show the bound on small folders: while one lives, floor stands for
  // leastLinkLoads in every cache. Not while a load runs.
  class LeastLinkLoadsForTests {
   public:
    explicit LeastLinkLoadsForTests(size_t floor);
    ~LeastLinkLoadsForTests();
    LeastLinkLoadsForTests(const LeastLinkLoadsForTests&) = delete;
    LeastLinkLoadsForTests& operator=(const LeastLinkLoadsForTests&) = delete;

   private:
    size_t previous_;
  };

  // One thread's walk through a part of the load, beside the load's own thread, for loading the
  // links of one array on several threads (ParallelLinks). While a WalkScope holds it on a thread,
  // the lookups and enterLink/leaveLink on that thread keep the walk's own last entry, chain of links
  // (the load thread's chain when the walk began) and count of link loads. Entries are made from what
  // the scan prepared, under a lock; a lookup that would read a file, or a link load past
  // linkLoadBound, marks the walk failed (and fails), for its outcome would not be the serial one.
  class Walk {
   public:
    bool failed() const { return failed_; }
    // The link loads made on the walk.
    size_t loads() const { return loads_ - startLoads_; }

   private:
    friend class TrevalonCache;
    const Record* last_ = nullptr;
    // The records the walk made, listed among the cache's made ones when its scope ends: one lock
    // per walk, not one per record, for walks on several threads make records all the time.
    std::vector<Record*> made_;
    std::vector<std::string> chain_;
    size_t startLoads_ = 0;
    size_t loads_ = 0;
    bool failed_ = false;
  };
  class WalkScope {
   public:
    WalkScope(TrevalonCache& cache, Walk& walk);
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

   private:
    TrevalonCache& cache_;
    Walk& walk_;
    const TrevalonCache* previousCache_;
    Walk* previousWalk_;
  };
  // Whether walks may stand for the serial load: a separated folder whose object files the scan
  // read, without side files to merge or member names to migrate.
  bool allowsWalks() const;
  // A walk from where the load's thread is now. The load's thread only, before the walks begin.
  Walk beginWalk();
  // Whether the calling thread is on a walk (of any cache).
  static bool onWalk();
  // Counts a walk's link loads into the load's: false, counting nothing, when they would pass
  // linkLoadBound from where the load is now.
  bool addLinkLoads(size_t loads);

 private:
  // One object of the folder, by id: what the folder scan prepared from its files on the threads
  // that read them, and, once a lookup asked for it, its entry as the lookups give it.
  struct Record {
    std::string_view id;  // in scannedIds_ or ownedIds_
    uint64_t hash = 0;    // of id, for the table
    // The entry: as the scan prepared it until made, then as the lookups give it.
    TrevalonJson json;
    // The relationships file's "relationships" member, moved into the entry when it is made.
    Json::Value relationships;
    // Hashes of the entry's lower-cased "type" and "id": the lookups by type and by id pass over
    // every made entry, and read an entry's members only where a hash agrees.
    uint64_t typeHash = 0;
    uint64_t idHash = 0;
    int32_t objectCode = 0;             // the scan's outcome for "<id>.json" (0, -9995 or -9967)
    bool scannedObject = false;         // the scan read "<id>.json"
    bool scannedRelationships = false;  // the scan read "<id>.relationships.json"
    bool migrated = false;              // a member-name migration changed what the scan prepared
    uint8_t reader = 0;                 // the scan's thread that parsed its files, which frees them
    // The entry is cached: lookups give it as it is. Read without the lock by walks.
    std::atomic<bool> made{false};
  };
  // What the scan's thread makes of one file it parsed.
  struct ScannedFile;
  // What the scan made of a folder's listing: the object files, read, in the listing's order.
  struct Scan;

  // The record of id (hashed as hashOf), or null.
  Record* findRecord(std::string_view id, uint64_t hash);
  // A new record of id, whose text must outlive it; id must have none yet.
  Record& addRecord(std::string_view id, uint64_t hash);
  // addRecord with a copy of id kept by the cache.
  Record& addOwnedRecord(const std::string& id);
  static uint64_t hashOf(std::string_view id);
  // Marks record made, so that the lookups by type, name and id see it.
  void noteMade(Record& record);
  // Empties the records and their table.
  void releaseEntries();
  // createFromProjectFile after the folder's recovery, holding the folder with lock.
  static TrevalonCacheResult readProjectFile(const std::string& path, std::unique_ptr<FolderLock> lock,
                                             std::vector<std::string> refused);
  // On the thread that parsed a file of the scan: what the cache keeps of its document root.
  static void prepareScanned(ScannedFile& file, int32_t code, Json::Value& root, const std::string& typeName,
                             size_t thread);
  // Every object file of files parsed once, on several threads, into scan.
  static void readListed(const std::vector<std::string>& files, const std::string& typeName, Scan& scan);
  // Lists path into files and reads its object files as readListed does, the first ones while the
  // listing goes on: false, with what it read of no use, when the listing holds what a killed save left.
  static bool readWhileListing(const std::string& path, const std::string& typeName,
                               std::vector<std::string>& files, Scan& scan);
  // The rest of create's scan, from the files read.
  static TrevalonCacheResult scanFolder(const std::string& path, std::vector<std::string>& ids,
                                        std::vector<std::string> files, Scan& scan,
                                        std::vector<std::string> sides, bool mergeSideFiles,
                                        std::unique_ptr<FolderLock> lock, std::vector<std::string> refused);
  // The cached entry of id, read from the folder first when it is not known yet; null, with code
  // set, when it cannot be had.
  const TrevalonJson* entryOf(const std::string& id, int32_t& code);
  // Makes the entry of a record the scan prepared: 0, or the failure, which leaves it unmade.
  int32_t makeScanned(Record& record);
  // makeScanned for a walk, under the lock; what needs a file fails the walk.
  int32_t makeOnWalk(Record* record, Walk& walk);
  // The walk the calling thread is on in this cache, or null.
  Walk* walkHere() const;
  // Reads the entry of id from its files (relationships from record when the scan read them).
  int32_t readSeparatedEntry(const std::string& id, const Record* record, Json::Value& entry);
  // Merges the side files of id into entry: 0, or -9996 when one cannot be read (entry unchanged).
  int32_t mergeSideFilesInto(const std::string& id, Json::Value& entry);
  // The side files whose names begin with "<id>.relationships.", in the order they were found.
  std::vector<const std::string*> sideFilesOf(const std::string& id) const;
  void indexSideFile(size_t position);
  // Takes entry's hashes from its value, once that is set or changed.
  static void noteKeys(Record& record);

  // The records, by position, stable in place so that the entries handed out stay where they are: in
  // a first block sized once for what a scan or project file makes, and blocks of doubling size for
  // any added later, so that 10^5 records are freed as a few blocks, not one by one.
  class Records {
   public:
    Records() = default;
    Records(Records&& other) noexcept;
    Records& operator=(Records&&) = delete;
    // Room for count records in the first block; before any record is added.
    void reserve(size_t count);
    Record& operator[](size_t position);
    Record& emplace_back();
    size_t size() const { return size_; }
    void clear();

   private:
    std::vector<std::unique_ptr<Record[]>> blocks_;
    size_t first_ = 0;  // the size of blocks_[0]
    size_t size_ = 0;
  };

  std::string folder_;
  int32_t storageMode_;
  Records records_;
  // The number of scan threads whose parts of the heap hold the records' trees (Record::reader).
  size_t readers_ = 0;
  // Positions + 1 of records_ by the hash of their ids, each beside the hash's high half (0: free);
  // a power of two in size, or empty.
  std::vector<uint64_t> slots_;
  // The made records, in the order they were made.
  std::vector<Record*> made_;
  // The ids of the records the scan or the project file made, one after the other, and of any other
  // record one text each.
  std::string scannedIds_;
  std::deque<std::string> ownedIds_;
  const Record* last_ = nullptr;  // the record entryOf gave last
  // Whether the scan parsed every object file of the folder, so that a file it did not see was
  // not there.
  bool scannedFolder_ = false;
  // Sorted when first asked for: the load itself needs no order.
  mutable std::vector<std::string> folderFiles_;
  mutable bool folderFilesSorted_ = false;
  std::vector<std::string> sideFiles_;
  // Positions in sideFiles_ by the owner id their names begin with (the text before the first
  // ".relationships."), so that an object's side files are found without a pass over all of them.
  std::unordered_map<std::string, std::vector<size_t>> sideFilesByOwner_;
  bool mergeSideFiles_ = false;
  bool migrated_ = false;
  std::vector<std::string> linkChain_;
  size_t linkLoads_ = 0;
  // Shared by copies of the cache: the folder stays held while any of them lives.
  std::shared_ptr<FolderLock> folderLock_;
  std::vector<std::string> refusedRecords_;
};

// Merges the "relationships" of source into entry: a member entry lacks is copied; the links of a
// member whose "data" is an array in entry are appended. False when entry, source or source's
// "relationships" is null.
bool mergeRelationships(Json::Value& entry, const Json::Value& source);

}  // namespace TrevalonDataModel
