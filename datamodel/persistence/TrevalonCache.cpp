// The folder index of one load: layout choice, entry lookups with relationships and side files merged.
#include "datamodel/persistence/TrevalonCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/ForwardMembers.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/MemberNameMigrations.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/PropertyReader.h"

namespace TrevalonDataModel {

namespace {

// Guard the making of entries while walks run (one load's walks at a time, as a rule): a record is
// made under the lock of its stripe, so that walks making different entries seldom wait for each
// other, and is listed as made under a lock held for that alone.
constexpr size_t kMakingStripes = 64;
std::mutex walkMaking[kMakingStripes];
std::mutex walkMadeList;

TrevalonCacheResult cacheFailure(int32_t code, std::string text) {
  return {TrevalonMessage(code, std::move(text), std::string(), "TrevalonCache"), nullptr};
}

TrevalonCacheResult cacheSuccess(std::unique_ptr<TrevalonCache> cache) {
  return {TrevalonMessage(MessageCode::Ok, std::string(), std::string(), "TrevalonCache"), std::move(cache)};
}

// The failure of a folder that holdFolderForReading could not make readable.
TrevalonCacheResult unreadableFolder(SaveRecovery recovery, const std::string& folder) {
  auto [code, text] = unreadableFolderMessage(recovery, folder);
  return cacheFailure(code, std::move(text));
}

bool isSideFileName(const std::string& path) {
  return splitPath(path).name.find(".relationships.") != std::string::npos;
}

// The text memberText(value, name) gives: a string member viewed where it lies, any other kept in
// storage.
std::string_view memberTextView(const Json::Value& value, const char* name, std::string& storage) {
  if (value.isObject()) {
    const Json::Value* member = value.find(name, name + std::strlen(name));
    const char* begin = nullptr;
    const char* end = nullptr;
    if (member != nullptr && member->isString() && member->getString(&begin, &end)) {
      return std::string_view(begin, static_cast<size_t>(end - begin));
    }
  }
  storage = memberText(value, name);
  return storage;
}

// Whether toLower(memberText(value, name)) == wanted, where wanted is lower-cased.
bool memberIsIgnoringCase(const Json::Value& value, const char* name, const std::string& wanted) {
  std::string storage;
  return equalsIgnoreCase(memberTextView(value, name, storage), wanted);
}

// hashIgnoringCase of the text memberIsIgnoringCase compares.
uint64_t memberHashIgnoringCase(const Json::Value& value, const char* name) {
  std::string storage;
  return hashIgnoringCase(memberTextView(value, name, storage));
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerPart) {
  if (lowerPart.size() > text.size()) return false;
  for (size_t at = 0; at + lowerPart.size() <= text.size(); ++at) {
    if (equalsIgnoreCase(text.substr(at, lowerPart.size()), lowerPart)) return true;
  }
  return false;
}

// A slot of the record table: the high half of the id's hash (its tag) beside the record's position
// + 1 (0: free).
constexpr uint64_t kTagMask = ~uint64_t{0xffffffff};

uint64_t slotTag(uint64_t hash) { return hash & kTagMask; }

// The table size that keeps records records at most half full: a power of two, at least 64.
size_t slotCountFor(size_t records) {
  size_t count = 64;
  while (count < records * 2) count *= 2;
  return count;
}

void placeSlot(std::vector<uint64_t>& slots, uint64_t hash, uint32_t position) {
  const size_t mask = slots.size() - 1;
  size_t at = hash & mask;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = slotTag(hash) | (uint64_t{position} + 1);
}

// Side files belong to id only when their name starts with "<id>.relationships.".
bool isSideFileOf(const std::string& path, const std::string& id) {
  return !id.empty() && fileNameOf(path).starts_with(id + ".relationships.");
}

}  // namespace

namespace {

// The object files the scan reads: "<id>.json", "<id>.relationships.json" of a valid id, and others.
enum class ScanKind : uint8_t { Other, Object, Relationships };

// What a listed file is to the scan: an object file it reads, the project file, or neither.
enum class ListedKind : uint8_t { Other, Project, Object };

}  // namespace

// What the scan's thread makes of one object file it parsed: for "<id>.json" the entry, checked as a
// lookup checks it; for "<id>.relationships.json" its "relationships" member.
struct TrevalonCache::ScannedFile {
  int32_t code = MessageCode::Ok;  // the parse's
  ListedKind listed = ListedKind::Other;
  ScanKind kind = ScanKind::Other;
  size_t file = 0;       // the position of its path in the listing
  bool typed = false;    // holds exactly one typed entry (a per-object file)
  bool matches = false;  // and that entry is of the type asked for
  bool migrated = false;
  uint8_t reader = 0;
  int32_t objectCode = MessageCode::Ok;
  std::string_view id;  // in the file's path
  uint64_t hash = 0;
  uint64_t typeHash = 0;
  uint64_t idHash = 0;
  std::string matchedId;  // the typed entry's "id" text, when it matches
  TrevalonJson entry;     // Object
  Json::Value value;      // Relationships
};

struct TrevalonCache::Scan {
  // The files, in parts that never move once the scan's threads read into them.
  std::deque<std::vector<ScannedFile>> parts;
  // The object files, in the listing's order.
  std::vector<ScannedFile*> objects;
  // The position of the project file in the listing; kNone when there is none.
  static constexpr size_t kNone = SIZE_MAX;
  size_t projectFile = kNone;

  // Takes file, which files[file.file] names, among the objects or as the project file: of several
  // (in other letter cases), the last in name order.
  void take(ScannedFile& file, const std::vector<std::string>& files) {
    if (file.listed == ListedKind::Object) objects.push_back(&file);
    if (file.listed == ListedKind::Project &&
        (projectFile == kNone || files[projectFile] < files[file.file])) {
      projectFile = file.file;
    }
  }
};

namespace {

// The kind of an object file the scan reads, from its name (the file name without its last
// extension) and extension: the load asks for "<id>" and "<id>.relationships" of a valid id, in files
// whose extension is exactly ".json".
ScanKind kindOf(std::string_view name, std::string_view extension, std::string_view& id) {
  if (extension != ".json") return ScanKind::Other;
  constexpr std::string_view suffix = ".relationships";
  const bool relationships = endsWith(name, suffix);
  id = relationships ? name.substr(0, name.size() - suffix.size()) : name;
  if (!TrevalonUniqueId::isValid(id, false, true)) return ScanKind::Other;
  return relationships ? ScanKind::Relationships : ScanKind::Object;
}

// What the listed path is to the scan; for an object file, its kind and id (viewed in path) too.
ListedKind listedKindOf(const std::string& path, ScanKind& kind, std::string_view& id) {
  const std::string_view fileName = fileNameOf(path);
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return ListedKind::Other;
  const std::string_view name = fileName.substr(0, dot);
  const std::string_view extension = fileName.substr(dot);
  if (!equalsIgnoreCase(extension, ".json")) return ListedKind::Other;
  if (containsIgnoringCase(name, ".file")) return ListedKind::Other;
  if (equalsIgnoreCase(name, "project")) return ListedKind::Project;
  kind = kindOf(name, extension, id);
  return ListedKind::Object;
}

bool typeMatches(std::string_view type, const std::string& typeName) {
  return equalsIgnoreCase(type, typeName) ||
         (typeName == "projectbase" &&
          (equalsIgnoreCase(type, "project") || equalsIgnoreCase(type, "projectsimulation")));
}

}  // namespace

TrevalonCache::TrevalonCache(std::string folder, int32_t storageMode)
    : folder_(std::move(folder)), storageMode_(storageMode) {}

TrevalonCache::~TrevalonCache() { releaseEntries(); }

void TrevalonCache::releaseEntries() {
  // Each scanned record's trees were made by the thread that parsed its files, in that thread's part
  // of the heap: with many records, the parts are freed on as many threads at once, none taking
  // another's part. Each thread passes over all records for its own, in the order its reader made
  // them, so that no list of the parts is made on this thread first.
  constexpr size_t kRecordsPerHelper = 4096;
  const size_t readers = records_.size() >= kRecordsPerHelper * 2 ? std::max<size_t>(readers_, 1) : 1;
  auto release = [this, readers](size_t reader) {
    for (size_t i = 0; i < records_.size(); ++i) {
      Record& record = records_[i];
      if (readers > 1 && record.reader != reader) continue;
      record.json = TrevalonJson();
      record.relationships = Json::Value();
    }
  };
  std::vector<std::thread> helpers;
  size_t handedOut = 1;
  for (; handedOut < readers; ++handedOut) {
    try {
      helpers.emplace_back(release, handedOut);
    } catch (const std::system_error&) {
      break;  // this thread frees what is left
    }
  }
  release(0);
  for (size_t r = handedOut; r < readers; ++r) release(r);
  for (std::thread& helper : helpers) helper.join();
  last_ = nullptr;
  made_.clear();
  slots_.clear();
  records_.clear();
  scannedIds_.clear();
  ownedIds_.clear();
  readers_ = 0;
}

TrevalonCache::Records::Records(Records&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      first_(std::exchange(other.first_, 0)),
      size_(std::exchange(other.size_, 0)) {}

void TrevalonCache::Records::reserve(size_t count) {
  if (size_ != 0 || !blocks_.empty()) return;
  blocks_.push_back(std::make_unique<Record[]>(count));
  first_ = count;
}

namespace {

// Past the first block, block k + 1 holds 2^(kFirstLaterBlockBits + k) records.
constexpr size_t kFirstLaterBlockBits = 6;

}  // namespace

TrevalonCache::Record& TrevalonCache::Records::operator[](size_t position) {
  if (position < first_) return blocks_[0][position];
  const size_t later = position - first_ + (size_t{1} << kFirstLaterBlockBits);
  const size_t block = static_cast<size_t>(std::bit_width(later)) - 1 - kFirstLaterBlockBits;
  return blocks_[block + 1][later - (size_t{1} << (block + kFirstLaterBlockBits))];
}

TrevalonCache::Record& TrevalonCache::Records::emplace_back() {
  if (blocks_.empty()) blocks_.emplace_back();  // a first block of none
  const size_t later = size_ - first_ + (size_t{1} << kFirstLaterBlockBits);
  if (size_ >= first_ && (later & (later - 1)) == 0)
    blocks_.push_back(std::make_unique<Record[]>(later));  // a block begins at every power of two
  return (*this)[size_++];
}

void TrevalonCache::Records::clear() {
  blocks_.clear();
  first_ = 0;
  size_ = 0;
}

uint64_t TrevalonCache::hashOf(std::string_view id) { return std::hash<std::string_view>()(id); }

TrevalonCache::Record* TrevalonCache::findRecord(std::string_view id, uint64_t hash) {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = slotTag(hash);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return nullptr;
    // The tag spares a look at the records of other ids: a new id, as most are during a scan, is
    // found missing in the table alone.
    if ((slot & kTagMask) != tag) continue;
    Record& record = records_[static_cast<uint32_t>(slot) - 1];
    if (record.hash == hash && record.id == id) return &record;
  }
}

TrevalonCache::Record& TrevalonCache::addRecord(std::string_view id, uint64_t hash) {
  // At most half full, so that a miss ends soon.
  if ((records_.size() + 1) * 2 > slots_.size()) {
    std::vector<uint64_t> grown(slotCountFor(records_.size() + 1), 0);
    for (uint32_t position = 0; position < records_.size(); ++position)
      placeSlot(grown, records_[position].hash, position);
    slots_.swap(grown);
  }
  Record& record = records_.emplace_back();
  record.id = id;
  record.hash = hash;
  placeSlot(slots_, hash, static_cast<uint32_t>(records_.size() - 1));
  return record;
}

TrevalonCache::Record& TrevalonCache::addOwnedRecord(const std::string& id) {
  return addRecord(ownedIds_.emplace_back(id), hashOf(id));
}

void TrevalonCache::noteMade(Record& record) {
  if (record.made.load(std::memory_order_relaxed)) return;
  if (Walk* walk = walkHere()) {
    walk->made_.push_back(&record);
  } else {
    made_.push_back(&record);
  }
  // Published last: a walk that sees the flag sees the entry whole.
  record.made.store(true, std::memory_order_release);
}

TrevalonCacheResult TrevalonCache::create(const std::string& path, const std::string& typeName,
                                          std::vector<std::string>& ids, const std::string& id,
                                          bool mergeSideFiles) {
  const PathParts parts = splitPath(path);
  if (parts.name == "project" && parts.extension == ".json") return createFromProjectFile(path);
  if (!isDirectory(path))
    return cacheFailure(MessageCode::PathNotDirectory, "\"" + path + "\" is not directory.");

  // Read under the folder's lock, with what a killed save left dealt with first. The scan needs no
  // name order (it picks what it reports by name); the folder's files are sorted only when asked for.
  // A scan reads the files while the listing goes on; what it read is dropped when the listing shows
  // a killed save, which is dealt with before the folder is listed and read again.
  auto lock = std::make_unique<FolderLock>();
  std::vector<std::string> files;
  std::vector<std::string> refused;
  Scan scan;
  bool read = false;
  // A process held to one CPU gains nothing from reading beside the listing.
  if (id.empty() && jsonReadingThreads(SIZE_MAX) > 1) {
    if (!lock->hold(path, FolderLock::Mode::Shared, true)) return unreadableFolder(SaveRecovery::Busy, path);
    read = readWhileListing(path, typeName, files, scan);
    if (!read) {
      lock->release();
      files.clear();
      scan = Scan();
    }
  }
  if (!read) {
    const SaveRecovery recovery = holdFolderForReading(path, *lock, files, &refused);
    if (recovery != SaveRecovery::Clean) return unreadableFolder(recovery, path);
  }
  std::vector<std::string> sides;
  if (mergeSideFiles) {
    for (const std::string& file : files) {
      if (isSideFileName(file)) sides.push_back(file);
    }
    std::sort(sides.begin(), sides.end());
  }
  if (id.empty()) {
    if (!read) readListed(files, typeName, scan);
    return scanFolder(path, ids, std::move(files), scan, std::move(sides), mergeSideFiles, std::move(lock),
                      std::move(refused));
  }
  ids.push_back(id);
  auto cache = std::make_unique<TrevalonCache>(path, StorageMode::Separated);
  cache->folderFiles_ = std::move(files);
  for (std::string& side : sides) cache->addSideFile(std::move(side));
  cache->mergeSideFiles_ = mergeSideFiles;
  cache->folderLock_ = std::move(lock);
  cache->refusedRecords_ = std::move(refused);
  return cacheSuccess(std::move(cache));
}

void TrevalonCache::readListed(const std::vector<std::string>& files, const std::string& typeName,
                               Scan& scan) {
  // Each path is taken apart once, here; the threads that read the files prepare each object's
  // entry, so that what remains for the load's thread is one table insertion per file.
  std::vector<ScannedFile>& part = scan.parts.emplace_back(files.size());
  scan.objects.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    ScannedFile& file = part[i];
    file.file = i;
    file.listed = listedKindOf(files[i], file.kind, file.id);
    scan.take(file, files);
  }
  readJsonFiles(
      scan.objects.size(), [&](size_t i) -> const std::string& { return files[scan.objects[i]->file]; },
      [&scan, &typeName](size_t i, int32_t code, Json::Value& root, size_t thread) {
        prepareScanned(*scan.objects[i], code, root, typeName, thread);
      });
}

bool TrevalonCache::readWhileListing(const std::string& path, const std::string& typeName,
                                     std::vector<std::string>& files, Scan& scan) {
  // The listing is handed to the readers in batches as it is made, the readers started as the files
  // listed so far would have them started; the listing thread reads too once the listing is made. A
  // batch's paths and files stay where they are until all are read.
  constexpr size_t kBatch = 128;
  struct Batch {
    std::vector<std::string> paths;
    std::vector<ScannedFile>* files = nullptr;
  };
  std::deque<Batch> batches;
  std::vector<Batch*> queue;
  size_t taken = 0;
  bool listed = false;
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<bool> interrupted{false};

  auto readBatch = [&](Batch& batch, size_t thread) {
    for (size_t i = 0; i < batch.paths.size(); ++i) {
      if (interrupted.load(std::memory_order_relaxed)) return;
      const std::string& file = batch.paths[i];
      if (isInterruptedSaveEntry(file)) {
        interrupted.store(true, std::memory_order_relaxed);
        return;
      }
      ScannedFile& scanned = (*batch.files)[i];
      scanned.listed = listedKindOf(file, scanned.kind, scanned.id);
      if (scanned.listed != ListedKind::Object) continue;
      auto [code, document] = readJsonFile(file);
      prepareScanned(scanned, code, document, typeName, thread);
    }
  };
  auto work = [&](size_t thread) {
    for (;;) {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> hold(mutex);
        ready.wait(hold, [&] { return taken < queue.size() || listed; });
        if (taken == queue.size()) return;
        batch = queue[taken++];
      }
      readBatch(*batch, thread);
    }
  };

  // The readers end, and are joined, however the listing ends.
  std::vector<std::thread> helpers;
  helpers.reserve(jsonReadingThreads(SIZE_MAX));
  auto finishListing = [&] {
    {
      const std::lock_guard<std::mutex> hold(mutex);
      listed = true;
    }
    ready.notify_all();
  };
  struct Joined {
    std::vector<std::thread>& helpers;
    std::function<void()> finish;
    ~Joined() {
      finish();
      for (std::thread& helper : helpers) helper.join();
    }
  } joined{helpers, finishListing};

  size_t count = 0;
  bool starting = true;
  listFolderFilesInBatches(path, kBatch, [&](std::vector<std::string>& paths) {
    Batch& batch = batches.emplace_back();
    batch.paths.swap(paths);
    batch.files = &scan.parts.emplace_back(batch.paths.size());
    count += batch.paths.size();
    {
      const std::lock_guard<std::mutex> hold(mutex);
      queue.push_back(&batch);
    }
    ready.notify_one();
    while (starting && helpers.size() + 1 < jsonReadingThreads(count)) {
      try {
        helpers.emplace_back(work, helpers.size() + 1);
      } catch (const std::system_error&) {
        starting = false;  // the threads running take what one more would have
      }
    }
    return !interrupted.load(std::memory_order_relaxed);
  });
  finishListing();
  work(0);
  for (std::thread& helper : helpers) helper.join();
  helpers.clear();
  if (interrupted.load(std::memory_order_relaxed)) return false;

  // The paths in one listing, each object file's id viewed in its path where that now lies.
  files.reserve(count);
  scan.objects.reserve(count);
  for (Batch& batch : batches) {
    for (size_t i = 0; i < batch.paths.size(); ++i) {
      ScannedFile& scanned = (*batch.files)[i];
      const size_t idAt =
          scanned.id.empty() ? 0 : static_cast<size_t>(scanned.id.data() - batch.paths[i].data());
      scanned.file = files.size();
      files.push_back(std::move(batch.paths[i]));
      scanned.id = std::string_view(files.back()).substr(idAt, scanned.id.size());
      scan.take(scanned, files);
    }
  }
  return true;
}

TrevalonCacheResult TrevalonCache::scanFolder(const std::string& path, std::vector<std::string>& ids,
                                              std::vector<std::string> files, Scan& scan,
                                              std::vector<std::string> sides, bool mergeSideFiles,
                                              std::unique_ptr<FolderLock> lock,
                                              std::vector<std::string> refused) {
  const std::vector<ScannedFile*>& objects = scan.objects;
  const std::string* projectFile = scan.projectFile != Scan::kNone ? &files[scan.projectFile] : nullptr;
  size_t idBytes = 0;
  for (const ScannedFile* file : objects) idBytes += file->id.size();
  // As when the files are read in turn in name order: the ids of the type come in that order, and
  // the first file that fails is the one reported, after the ids of the files before it.
  const std::string* failed = nullptr;
  int32_t failure = MessageCode::Ok;
  std::vector<std::pair<const std::string*, std::string>> matched;
  for (ScannedFile* scanned : objects) {
    ScannedFile& file = *scanned;
    const std::string* name = &files[file.file];
    if (file.code != MessageCode::Ok && (failed == nullptr || *name < *failed)) {
      failed = name;
      failure = file.code;
    }
    if (file.matches) matched.emplace_back(name, std::move(file.matchedId));
  }
  std::sort(matched.begin(), matched.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  for (const auto& [file, matchedId] : matched) {
    if (failed != nullptr && !(*file < *failed)) break;
    TrevalonUniqueId found = TrevalonUniqueId::forReading();
    if (found.assign(matchedId)) ids.push_back(found.str());
  }
  if (failed != nullptr) return cacheFailure(failure, "Cannot parse \"" + *failed + "\" file.");

  auto cache = std::make_unique<TrevalonCache>(path, StorageMode::Separated);
  // Every id once, in one text that never moves: the records view their ids there. The table is
  // sized once for every object file, not grown and rehashed on the way.
  cache->scannedIds_.reserve(idBytes);
  cache->slots_.assign(slotCountFor(objects.size()), 0);
  cache->records_.reserve(objects.size());
  size_t count = 0;
  for (ScannedFile* scanned : objects) {
    ScannedFile& file = *scanned;
    if (file.typed) ++count;
    if (file.kind == ScanKind::Other) continue;
    Record* record = cache->findRecord(file.id, file.hash);
    if (record == nullptr) {
      const size_t at = cache->scannedIds_.size();
      cache->scannedIds_.append(file.id);
      record = &cache->addRecord(std::string_view(cache->scannedIds_).substr(at, file.id.size()), file.hash);
    }
    record->migrated = record->migrated || file.migrated;
    record->reader = file.reader;
    cache->readers_ = std::max<size_t>(cache->readers_, file.reader + size_t{1});
    if (file.kind == ScanKind::Object) {
      record->scannedObject = true;
      record->objectCode = file.objectCode;
      record->json = std::move(file.entry);
      record->typeHash = file.typeHash;
      record->idHash = file.idHash;
    } else {
      record->scannedRelationships = true;
      record->relationships = std::move(file.value);
    }
  }
  cache->made_.reserve(cache->records_.size());
  if (count == 0 && projectFile != nullptr)
    return readProjectFile(*projectFile, std::move(lock), std::move(refused));
  cache->folderFiles_ = std::move(files);
  cache->folderLock_ = std::move(lock);
  cache->refusedRecords_ = std::move(refused);
  for (std::string& side : sides) cache->addSideFile(std::move(side));
  cache->mergeSideFiles_ = mergeSideFiles;
  cache->scannedFolder_ = true;
  return cacheSuccess(std::move(cache));
}

void TrevalonCache::prepareScanned(ScannedFile& file, int32_t code, Json::Value& root,
                                   const std::string& typeName, size_t thread) {
  file.code = code;
  file.reader = static_cast<uint8_t>(thread);
  if (code != MessageCode::Ok) return;
  file.hash = hashOf(file.id);
  const Json::Value& document = root;
  file.typed = hasSingleTypedEntry(document);
  if (file.typed) {
    const Json::Value& entry = document["data"][0u];
    std::string storage;
    file.matches = typeMatches(memberTextView(entry, "type", storage), typeName);
    if (file.matches) file.matchedId = entry["id"].asString();
  }
  if (file.kind == ScanKind::Object) {
    // As a lookup reads "<id>.json": the first entry of "data", which must carry the file's id.
    if (!root.isObject() || !root["data"].isArray() || root["data"].empty() || root["data"][0u].isNull()) {
      file.objectCode = MessageCode::JsonSyntax;
      return;
    }
    Json::Value& entry = file.entry.value() = std::move(root["data"][0u]);
    std::string storage;
    if (!entry.isObject() || memberTextView(entry, "id", storage) != file.id) {
      file.objectCode = MessageCode::InconsistentId;
      file.entry = TrevalonJson();
      return;
    }
    file.migrated = migrateAttributeNames(entry);
    file.typeHash = memberHashIgnoringCase(entry, "type");
    file.idHash = memberHashIgnoringCase(entry, "id");
  } else if (file.kind == ScanKind::Relationships) {
    if (root.isObject() && !root["relationships"].isNull()) {
      file.migrated = migrateRelationshipNames(root);
      file.value = std::move(root["relationships"]);
    }
  }
}

TrevalonCacheResult TrevalonCache::createFromProjectFile(const std::string& path) {
  const PathParts parts = splitPath(path);
  if (parts.name != "project" || parts.extension != ".json") {
    return cacheFailure(MessageCode::PathNotFound,
                        "Path \"" + path + "\" does not contain path to \"project.json\" file.");
  }
  const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
  auto lock = std::make_unique<FolderLock>();
  std::vector<std::string> files;
  std::vector<std::string> refused;
  const SaveRecovery recovery = holdFolderForReading(folder, *lock, files, &refused);
  if (recovery != SaveRecovery::Clean) return unreadableFolder(recovery, folder);
  return readProjectFile(path, std::move(lock), std::move(refused));
}

TrevalonCacheResult TrevalonCache::readProjectFile(const std::string& path, std::unique_ptr<FolderLock> lock,
                                                   std::vector<std::string> refused) {
  const PathParts parts = splitPath(path);
  auto [code, root] = readJsonFile(path);
  if (code != MessageCode::Ok) return cacheFailure(code, "Cannot parse \"" + path + "\" file.");
  auto cache = std::make_unique<TrevalonCache>(parts.folder, StorageMode::SingleFile);
  cache->folderLock_ = std::move(lock);
  cache->refusedRecords_ = std::move(refused);
  if (root.isObject() && root["data"].isArray()) {
    Json::Value& data = root["data"];
    cache->slots_.assign(slotCountFor(data.size()), 0);
    cache->records_.reserve(data.size());
    cache->made_.reserve(data.size());
    // The ids in one text, as the scan keeps them, with room for an id of the longest valid length
    // (36) for every entry; the text the records view must never move, so an id past that room would
    // get a text of its own.
    constexpr size_t kLongestId = 36;
    std::string& ids = cache->scannedIds_;
    ids.reserve(data.size() * kLongestId);
    static constexpr char kId[] = "id";
    for (Json::Value& entry : data) {
      const Json::Value* idMember = entry.isObject() ? entry.find(kId, kId + 2) : nullptr;
      if (idMember == nullptr) continue;
      TrevalonUniqueId id = TrevalonUniqueId::forReading();
      if (!id.assign(jsonValueText(*idMember))) continue;
      const std::string& text = id.str();
      const uint64_t hash = hashOf(text);
      // A later entry of the same id replaces an earlier one.
      Record* record = cache->findRecord(text, hash);
      if (record == nullptr && ids.size() + text.size() <= ids.capacity()) {
        const size_t at = ids.size();
        ids.append(text);
        record = &cache->addRecord(std::string_view(ids).substr(at, text.size()), hash);
      } else if (record == nullptr) {
        record = &cache->addRecord(cache->ownedIds_.emplace_back(text), hash);
      }
      // The document is this function's own: its entries move into the cache.
      Json::Value& indexed = record->json.value() = std::move(entry);
      applyAttributeNameMigrations(*cache, indexed);
      applyRelationshipNameMigrations(*cache, indexed);
      noteKeys(*record);
      cache->noteMade(*record);
    }
  }
  return cacheSuccess(std::move(cache));
}

std::vector<std::string> TrevalonCache::idsByType(const std::string& typeName) const {
  return idsByFirstType({typeName});
}

std::vector<std::string> TrevalonCache::idsByFirstType(const std::vector<std::string>& typeNames) const {
  // One pass over the entries for every name: a project of 10^5 entries is walked once, not once
  // per name tried.
  std::vector<std::string> wanted;
  std::vector<uint64_t> hashes;
  for (const std::string& name : typeNames) {
    wanted.push_back(toLower(name));
    hashes.push_back(hashIgnoringCase(wanted.back()));
  }
  std::vector<std::vector<std::string>> ids(wanted.size());
  for (const Record* record : made_) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (record->typeHash == hashes[i] && memberIsIgnoringCase(record->json.value(), "type", wanted[i])) {
        ids[i].emplace_back(record->id);
        break;
      }
    }
  }
  for (std::vector<std::string>& found : ids) {
    if (found.empty()) continue;
    std::sort(found.begin(), found.end());
    return std::move(found);
  }
  return {};
}

std::vector<std::string> TrevalonCache::idsByName(const std::string& name) const {
  std::vector<std::string> ids;
  const std::string wanted = toLower(name);
  for (const Record* record : made_) {
    const Json::Value& entry = record->json.value();
    const Json::Value null;
    const Json::Value& attributes = entry.isObject() ? entry["attributes"] : null;
    if (memberIsIgnoringCase(attributes, "Name", wanted)) ids.emplace_back(record->id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string TrevalonCache::typeOf(const std::string& id) const {
  // The entry of the first such id in id order.
  const std::string wanted = toLower(id);
  const uint64_t hash = hashIgnoringCase(wanted);
  const Record* first = nullptr;
  for (const Record* record : made_) {
    if (record->idHash != hash || !memberIsIgnoringCase(record->json.value(), "id", wanted)) continue;
    if (first == nullptr || record->id < first->id) first = record;
  }
  return first == nullptr ? std::string() : toLower(memberText(first->json.value(), "type"));
}

void TrevalonCache::setObjectJson(const std::string& id, const Json::Value& value) {
  Record* record = findRecord(id, hashOf(id));
  if (record == nullptr) record = &addOwnedRecord(id);
  record->json.value() = value;
  // What the scan kept for the id is not merged into an entry set here.
  record->scannedRelationships = false;
  record->relationships = Json::Value();
  noteKeys(*record);
  noteMade(*record);
}

void TrevalonCache::noteKeys(Record& record) {
  record.typeHash = memberHashIgnoringCase(record.json.value(), "type");
  record.idHash = memberHashIgnoringCase(record.json.value(), "id");
}

int32_t TrevalonCache::mergeSideFilesInto(const std::string& id, Json::Value& entry) {
  const std::vector<const std::string*> sides = sideFilesOf(id);
  if (sides.empty()) return MessageCode::Ok;
  // All of them or none: a file that cannot be read leaves the entry as it was.
  Json::Value merged = entry;
  for (const std::string* side : sides) {
    auto [sideCode, document] = readJsonFile(*side);
    if (sideCode != MessageCode::Ok) return MessageCode::ReadingJson;
    mergeRelationships(merged, document);
  }
  entry = std::move(merged);
  return MessageCode::Ok;
}

int32_t TrevalonCache::makeScanned(Record& record) {
  if (record.objectCode != MessageCode::Ok) return record.objectCode;
  Json::Value& entry = record.json.value();
  if (record.scannedRelationships) {
    if (!record.relationships.isNull()) entry["relationships"] = std::move(record.relationships);
    record.relationships = Json::Value();
    record.scannedRelationships = false;
  }
  if (record.migrated) markMigrated();
  if (mergeSideFiles_) {
    const int32_t code = mergeSideFilesInto(std::string(record.id), entry);
    if (code != MessageCode::Ok) return code;
  }
  noteMade(record);
  return MessageCode::Ok;
}

int32_t TrevalonCache::readSeparatedEntry(const std::string& id, const Record* record, Json::Value& entry) {
  const std::string file = joinPath(folder_, id + ".json");
  if (!fileExists(file, "")) return MessageCode::PathNotFound;
  auto [code, root] = readJsonFile(file);
  if (code != MessageCode::Ok) return MessageCode::ReadingJson;
  if (!root.isObject() || !root["data"].isArray() || root["data"].empty() || root["data"][0u].isNull()) {
    return MessageCode::JsonSyntax;
  }
  entry = std::move(root["data"][0u]);
  // The file named by id must hold that object; anything else would load under a wrong identity.
  if (!entry.isObject() || memberText(entry, "id") != id) return MessageCode::InconsistentId;
  applyAttributeNameMigrations(*this, entry);

  // What the scan read of the relationships file is used; a relationships file the scan did not
  // see was not there.
  if (record != nullptr && record->scannedRelationships) {
    if (!record->relationships.isNull()) entry["relationships"] = record->relationships;
    if (record->migrated) markMigrated();
  } else if (!scannedFolder_) {
    const std::string relationshipsFile = joinPath(folder_, id + ".relationships.json");
    if (fileExists(relationshipsFile, "")) {
      auto [relCode, relationships] = readJsonFile(relationshipsFile);
      if (relCode != MessageCode::Ok) return MessageCode::ReadingJson;
      if (relationships.isObject() && !relationships["relationships"].isNull()) {
        applyRelationshipNameMigrations(*this, relationships);
        entry["relationships"] = std::move(relationships["relationships"]);
      }
    }
  }
  return mergeSideFiles_ ? mergeSideFilesInto(id, entry) : MessageCode::Ok;
}

const TrevalonJson* TrevalonCache::entryOf(const std::string& id, int32_t& code) {
  code = MessageCode::Ok;
  if (id.empty()) {
    code = MessageCode::UndefinedId;
    return nullptr;
  }
  Walk* walk = walkHere();
  const Record*& last = walk != nullptr ? walk->last_ : last_;
  // A loaded object asks again for the entry its link found a moment ago.
  if (last != nullptr && last->id == id) return &last->json;
  const uint64_t hash = hashOf(id);
  Record* record = findRecord(id, hash);
  if (record == nullptr || !record->made.load(std::memory_order_acquire)) {
    if (storageMode_ == StorageMode::SingleFile) {
      code = MessageCode::ObjectNotFound;
      return nullptr;
    }
    // An id names a file only once it is known to be a plain id text.
    if (!TrevalonUniqueId::isValid(id, false, true)) {
      code = MessageCode::InvalidId;
      return nullptr;
    }
    if (walk != nullptr) {
      code = makeOnWalk(record, *walk);
      if (code != MessageCode::Ok) return nullptr;
    } else if (record != nullptr && record->scannedObject) {
      code = makeScanned(*record);
      if (code != MessageCode::Ok) return nullptr;
    } else {
      Json::Value read;
      code = readSeparatedEntry(id, record, read);
      if (code != MessageCode::Ok) return nullptr;
      if (record == nullptr) record = &addRecord(ownedIds_.emplace_back(id), hash);
      record->json.value() = std::move(read);
      record->scannedRelationships = false;
      record->relationships = Json::Value();
      noteKeys(*record);
      noteMade(*record);
    }
  }
  last = record;
  return &record->json;
}

int32_t TrevalonCache::makeOnWalk(Record* record, Walk& walk) {
  // Files are read, and records added, only on the load's own thread.
  if (record == nullptr || !record->scannedObject) {
    walk.failed_ = true;
    return MessageCode::ReadingFile;
  }
  const std::lock_guard<std::mutex> lock(walkMaking[record->hash % kMakingStripes]);
  return record->made.load(std::memory_order_relaxed) ? MessageCode::Ok : makeScanned(*record);
}

int32_t TrevalonCache::getObjectJson(const std::string& id, TrevalonJson& entry) {
  int32_t code = MessageCode::Ok;
  const TrevalonJson* found = entryOf(id, code);
  if (found != nullptr) entry = *found;
  return code;
}

TrevalonJson TrevalonCache::getRelationships(const std::string& id) {
  const Json::Value* found = findRelationships(id);
  return found == nullptr ? TrevalonJson() : TrevalonJson(*found);
}

const TrevalonJson* TrevalonCache::findEntry(const std::string& id, int32_t& code) {
  return entryOf(id, code);
}

const Json::Value* TrevalonCache::findObjectJson(const std::string& id, int32_t& code) {
  const TrevalonJson* found = entryOf(id, code);
  return found == nullptr ? nullptr : &found->value();
}

const Json::Value* TrevalonCache::findRelationships(const std::string& id) {
  // The same read as getObjectJson, so that the entry cached holds the links of the relationships
  // file and of the side files whichever of the two lookups comes first. What cannot be read is
  // null and stays uncached.
  int32_t code = MessageCode::Ok;
  return relationshipsOf(findObjectJson(id, code));
}

const Json::Value* TrevalonCache::relationshipsOf(const Json::Value* entry) {
  if (entry == nullptr || !entry->isObject()) return nullptr;
  static constexpr char kKey[] = "relationships";
  const Json::Value* relationships = entry->find(kKey, kKey + sizeof kKey - 1);
  return relationships == nullptr || relationships->isNull() ? nullptr : relationships;
}

void TrevalonCache::clear() {
  releaseEntries();
  folderLock_.reset();
  scannedFolder_ = false;
  folder_.clear();
  folderFiles_.clear();
  folderFilesSorted_ = false;
  sideFiles_.clear();
  sideFilesByOwner_.clear();
}

const std::vector<std::string>& TrevalonCache::folderFiles() const {
  if (!folderFilesSorted_) std::sort(folderFiles_.begin(), folderFiles_.end());
  folderFilesSorted_ = true;
  return folderFiles_;
}

void TrevalonCache::addSideFile(std::string path) {
  sideFiles_.push_back(std::move(path));
  indexSideFile(sideFiles_.size() - 1);
}

void TrevalonCache::indexSideFile(size_t position) {
  const std::string name(fileNameOf(sideFiles_[position]));
  const size_t marker = name.find(".relationships.");
  if (marker != std::string::npos) sideFilesByOwner_[name.substr(0, marker)].push_back(position);
}

std::vector<const std::string*> TrevalonCache::sideFilesOf(const std::string& id) const {
  std::vector<const std::string*> files;
  if (id.empty()) return files;
  // For an id without a dot (every valid id), a name begins with "<id>.relationships." exactly when
  // the text before its first ".relationships." is id. Any other id has every name tested.
  if (id.find('.') != std::string::npos) {
    for (const std::string& file : sideFiles_) {
      if (isSideFileOf(file, id)) files.push_back(&file);
    }
    return files;
  }
  auto found = sideFilesByOwner_.find(id);
  if (found == sideFilesByOwner_.end()) return files;
  for (size_t position : found->second) files.push_back(&sideFiles_[position]);
  return files;
}

bool TrevalonCache::hasSideFilesFor(const std::string& id) const { return !sideFilesOf(id).empty(); }

int32_t TrevalonCache::loadProperties(TrevalonObject& object, const TrevalonJson& json,
                                      const PropertyTableEntry& tableEntry, TrevalonMessages& messages,
                                      const LoadOptions* options) {
  return TrevalonDataModel::loadProperties(object, *this, json, tableEntry, messages, options);
}

int32_t TrevalonCache::checkForwardMembers(TrevalonObject& object, const std::string& id,
                                           TrevalonMessages& messages, const TrevalonJson* entryAtHand) {
  return TrevalonDataModel::checkForwardMembers(object, *this, id, messages, entryAtHand);
}

namespace {

std::atomic<size_t> leastLinkLoadsNow{TrevalonCache::leastLinkLoads};

int32_t refuseLink(TrevalonCache::LinkLimit limit, TrevalonCache::LinkLimit* met) {
  if (met != nullptr) *met = limit;
  return MessageCode::ReadingObject;
}

}  // namespace

TrevalonCache::LeastLinkLoadsForTests::LeastLinkLoadsForTests(size_t floor)
    : previous_(leastLinkLoadsNow.exchange(floor)) {}

TrevalonCache::LeastLinkLoadsForTests::~LeastLinkLoadsForTests() { leastLinkLoadsNow.store(previous_); }

size_t TrevalonCache::linkLoadBound() const {
  // Walks add no records, so every thread of a load sees one bound while the walks run.
  const size_t objects = records_.size();
  const size_t grown = objects > SIZE_MAX / linkLoadsPerObject ? SIZE_MAX : objects * linkLoadsPerObject;
  return std::max(grown, leastLinkLoadsNow.load(std::memory_order_relaxed));
}

int32_t TrevalonCache::enterLink(const std::string& id, LinkLimit* met) {
  Walk* walk = walkHere();
  std::vector<std::string>& chain = walk != nullptr ? walk->chain_ : linkChain_;
  size_t& loads = walk != nullptr ? walk->loads_ : linkLoads_;
  if (chain.size() >= maxLinkDepth) return refuseLink(LinkLimit::Depth, met);
  if (loads >= linkLoadBound()) {
    // Where the limit falls depends on the links loaded before the walk's: the load's thread decides.
    if (walk != nullptr) walk->failed_ = true;
    return refuseLink(LinkLimit::Loads, met);
  }
  if (!id.empty() && std::find(chain.begin(), chain.end(), id) != chain.end())
    return refuseLink(LinkLimit::Cycle, met);
  if (met != nullptr) *met = LinkLimit::None;
  chain.push_back(id);
  ++loads;
  return MessageCode::Ok;
}

void TrevalonCache::leaveLink() {
  Walk* walk = walkHere();
  std::vector<std::string>& chain = walk != nullptr ? walk->chain_ : linkChain_;
  if (!chain.empty()) chain.pop_back();
}

namespace {

// The walk a WalkScope holds on this thread, and its cache.
struct ActiveWalk {
  const TrevalonCache* cache = nullptr;
  TrevalonCache::Walk* walk = nullptr;
};
thread_local ActiveWalk activeWalk;

}  // namespace

TrevalonCache::WalkScope::WalkScope(TrevalonCache& cache, Walk& walk)
    : cache_(cache), walk_(walk), previousCache_(activeWalk.cache), previousWalk_(activeWalk.walk) {
  activeWalk = ActiveWalk{&cache, &walk};
}

TrevalonCache::WalkScope::~WalkScope() {
  activeWalk = ActiveWalk{previousCache_, previousWalk_};
  if (walk_.made_.empty()) return;
  // Never allocates: beginWalk left room for every record, and walks add none and make each once.
  const std::lock_guard<std::mutex> lock(walkMadeList);
  cache_.made_.insert(cache_.made_.end(), walk_.made_.begin(), walk_.made_.end());
  walk_.made_.clear();
}

TrevalonCache::Walk* TrevalonCache::walkHere() const {
  return activeWalk.cache == this ? activeWalk.walk : nullptr;
}

bool TrevalonCache::onWalk() { return activeWalk.walk != nullptr; }

bool TrevalonCache::allowsWalks() const {
  return storageMode_ == StorageMode::Separated && scannedFolder_ && !mergeSideFiles_ &&
         attributeNameMigrations().empty() && relationshipNameMigrations().empty();
}

TrevalonCache::Walk TrevalonCache::beginWalk() {
  made_.reserve(records_.size());
  Walk walk;
  walk.chain_ = linkChain_;
  walk.startLoads_ = linkLoads_;
  walk.loads_ = linkLoads_;
  return walk;
}

bool TrevalonCache::addLinkLoads(size_t loads) {
  const size_t bound = linkLoadBound();
  if (loads > bound - std::min(linkLoads_, bound)) return false;
  linkLoads_ += loads;
  return true;
}

bool mergeRelationships(Json::Value& entry, const Json::Value& source) {
  if (entry.isNull() || !entry.isObject() || !source.isObject() || !source.isMember("relationships"))
    return false;
  const Json::Value& from = source["relationships"];
  if (!from.isObject()) return false;
  if (!entry["relationships"].isObject()) entry["relationships"] = Json::Value(Json::objectValue);
  Json::Value& target = entry["relationships"];
  std::vector<std::string> names = from.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string key = toLower(name);
    if (!target.isMember(key)) {
      target[key] = from[name];
      continue;
    }
    if (!target[key].isObject() || !target[key]["data"].isArray()) continue;
    const Json::Value& links = from[name].isObject() ? from[name]["data"] : Json::Value::nullSingleton();
    if (links.isArray() || links.isObject()) {
      for (const Json::Value& link : links) target[key]["data"].append(link);
    }
  }
  return true;
}

}  // namespace TrevalonDataModel
