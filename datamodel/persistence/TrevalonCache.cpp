// The folder index of one load: layout choice, entry lookups with relationships and side files merged.
#include "datamodel/persistence/TrevalonCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/MemberNameMigrations.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

TrevalonCacheResult cacheFailure(int32_t code, std::string text) {
  return {TrevalonMessage(code, std::move(text), std::string(), "TrevalonCache"), nullptr};
}

TrevalonCacheResult cacheSuccess(std::unique_ptr<TrevalonCache> cache) {
  return {TrevalonMessage(MessageCode::Ok, std::string(), std::string(), "TrevalonCache"), std::move(cache)};
}

std::string fileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// What an interrupted save left in folder is finished or undone before the folder is read; entries
// are its listing. A record in place that cannot be carried out fails the load, which would
// otherwise read parts of two saves.
bool recoverFolder(const std::string& folder, const std::vector<std::string>& entries) {
  return finishInterruptedSaves(folder, entries) != SaveRecovery::Unfinished;
}

TrevalonCacheResult unfinishedSave(const std::string& folder) {
  return cacheFailure(MessageCode::RenamingFile, unfinishedSaveText(folder));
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

// The names of scanned files the load reads by name: "<id>" and "<id>.relationships" for a valid id.
bool isScannedName(const std::string& name) {
  const std::string_view suffix = ".relationships";
  std::string_view id = name;
  if (endsWith(id, suffix)) id.remove_suffix(suffix.size());
  return TrevalonUniqueId::isValid(id, false, true);
}

// Side files belong to id only when their name starts with "<id>.relationships.".
bool isSideFileOf(const std::string& path, const std::string& id) {
  return !id.empty() && startsWith(fileNameOf(path), id + ".relationships.");
}

}  // namespace

TrevalonCache::TrevalonCache(std::string folder, int32_t storageMode)
    : folder_(std::move(folder)), storageMode_(storageMode) {}

TrevalonCache::~TrevalonCache() { releaseEntries(); }

void TrevalonCache::releaseEntries() {
  // The entries' values, and the trees they hold, were made one entry after the other: freed in the
  // order of their addresses, the heap is walked forwards. The table's own order is newest first,
  // which walks it backwards and, at 10^5 entries, took about twice as long.
  std::vector<Json::Value*> values;
  values.reserve(entries_.size());
  for (auto& [id, entry] : entries_) values.push_back(&entry.json.value());
  std::sort(values.begin(), values.end(), std::less<Json::Value*>());
  for (Json::Value* value : values) *value = Json::Value();
  lastEntry_ = nullptr;
  entries_.clear();
}

TrevalonCacheResult TrevalonCache::create(const std::string& path, const std::string& typeName,
                                          std::vector<std::string>& ids, const std::string& id,
                                          bool mergeSideFiles) {
  const PathParts parts = splitPath(path);
  if (parts.name == "project" && parts.extension == ".json") return createFromProjectFile(path);
  if (!isDirectory(path))
    return cacheFailure(MessageCode::PathNotDirectory, "\"" + path + "\" is not directory.");

  std::vector<std::string> files = listFolderFiles(path);
  if (holdsInterruptedSave(files)) {
    if (!recoverFolder(path, files)) return unfinishedSave(path);
    files = listFolderFiles(path);
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> sides;
  if (mergeSideFiles) {
    for (const std::string& file : files) {
      if (isSideFileName(file)) sides.push_back(file);
    }
  }
  // The scan below parses every object file once; the load takes those documents instead of
  // reading and parsing the files a second time.
  std::unordered_map<std::string, Scanned> scanned;
  bool scannedFolder = false;
  // Sized for the folder up front: growing tables of 10^5 entries rehash them all several times.
  if (id.empty()) scanned.reserve(files.size());
  auto separated = [&]() {
    auto cache = std::make_unique<TrevalonCache>(path, StorageMode::Separated);
    cache->folderFiles_ = files;
    for (std::string& side : sides) cache->addSideFile(std::move(side));
    cache->mergeSideFiles_ = mergeSideFiles;
    cache->entries_.reserve(scanned.size());
    cache->scanned_ = std::move(scanned);
    cache->scannedFolder_ = scannedFolder;
    return cacheSuccess(std::move(cache));
  };
  if (!id.empty()) {
    ids.push_back(id);
    return separated();
  }

  std::string projectFile;
  std::vector<std::string> objectFiles;
  for (const std::string& file : files) {
    const PathParts fileParts = splitPath(file);
    if (fileParts.extension.empty() || toLower(fileParts.extension) != ".json") continue;
    const std::string name = toLower(fileParts.name);
    if (name.find(".file") != std::string::npos) continue;
    if (name == "project") {
      projectFile = file;
      continue;
    }
    objectFiles.push_back(file);
  }
  auto parsed = readJsonFiles(objectFiles);
  size_t count = 0;
  for (size_t i = 0; i < objectFiles.size(); ++i) {
    const std::string& file = objectFiles[i];
    auto& [code, root] = parsed[i];
    // The first file in name order that fails is the one reported, as when they are read in turn.
    if (code != MessageCode::Ok) return cacheFailure(code, "Cannot parse \"" + file + "\" file.");
    const PathParts fileParts = splitPath(file);
    // Kept under the name the load asks for: "<id>" for "<id>.json", "<id>.relationships" for its
    // relationships file.
    const bool keep = fileParts.extension == ".json" && isScannedName(fileParts.name);
    const bool typed = hasSingleTypedEntry(root);
    if (typed) {
      const Json::Value& entry = root["data"][0u];
      const std::string type = toLower(entry["type"].asString());
      const bool matches = type == typeName ||
                           (typeName == "projectbase" && (type == "project" || type == "projectsimulation"));
      if (matches) {
        TrevalonUniqueId found = TrevalonUniqueId::forReading();
        if (found.assign(entry["id"].asString())) ids.push_back(found.str());
      }
      ++count;
    }
    if (keep) scanned[fileParts.name].document = std::move(root);
    // What is not kept goes now, not with the whole scan.
    root = Json::Value();
  }
  scannedFolder = true;
  if (count > 0 || projectFile.empty()) return separated();
  return readProjectFile(projectFile);
}

TrevalonCacheResult TrevalonCache::createFromProjectFile(const std::string& path) {
  const PathParts parts = splitPath(path);
  if (parts.name != "project" || parts.extension != ".json") {
    return cacheFailure(MessageCode::PathNotFound,
                        "Path \"" + path + "\" does not contain path to \"project.json\" file.");
  }
  const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
  if (!recoverFolder(folder, listFolderFiles(folder))) return unfinishedSave(folder);
  return readProjectFile(path);
}

TrevalonCacheResult TrevalonCache::readProjectFile(const std::string& path) {
  const PathParts parts = splitPath(path);
  auto [code, root] = readJsonFile(path);
  if (code != MessageCode::Ok) return cacheFailure(code, "Cannot parse \"" + path + "\" file.");
  auto cache = std::make_unique<TrevalonCache>(parts.folder, StorageMode::SingleFile);
  if (root.isObject() && root["data"].isArray()) {
    cache->entries_.reserve(root["data"].size());
    for (Json::Value& entry : root["data"]) {
      if (!entry.isObject() || !entry.isMember("id")) continue;
      TrevalonUniqueId id = TrevalonUniqueId::forReading();
      if (!id.assign(jsonValueText(entry["id"]))) continue;
      // The document is this function's own: its entries move into the cache.
      Entry& held = cache->entries_[id.str()];
      Json::Value& indexed = held.json.value() = std::move(entry);
      applyAttributeNameMigrations(*cache, indexed);
      applyRelationshipNameMigrations(*cache, indexed);
      noteKeys(held);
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
  for (const auto& [id, entry] : entries_) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (entry.typeHash == hashes[i] && memberIsIgnoringCase(entry.json.value(), "type", wanted[i])) {
        ids[i].push_back(id);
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
  for (const auto& [id, held] : entries_) {
    const Json::Value& entry = held.json.value();
    const Json::Value null;
    const Json::Value& attributes = entry.isObject() ? entry["attributes"] : null;
    if (memberIsIgnoringCase(attributes, "Name", wanted)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string TrevalonCache::typeOf(const std::string& id) const {
  // The entry of the first such id in id order.
  const std::string wanted = toLower(id);
  const uint64_t hash = hashIgnoringCase(wanted);
  const std::string* firstKey = nullptr;
  const Json::Value* first = nullptr;
  for (const auto& [key, entry] : entries_) {
    if (entry.idHash != hash || !memberIsIgnoringCase(entry.json.value(), "id", wanted)) continue;
    if (firstKey == nullptr || key < *firstKey) {
      firstKey = &key;
      first = &entry.json.value();
    }
  }
  return first == nullptr ? std::string() : toLower(memberText(*first, "type"));
}

void TrevalonCache::setObjectJson(const std::string& id, const Json::Value& value) {
  Entry& held = entries_[id];
  held.json.value() = value;
  noteKeys(held);
}

void TrevalonCache::noteKeys(Entry& entry) {
  entry.typeHash = memberHashIgnoringCase(entry.json.value(), "type");
  entry.idHash = memberHashIgnoringCase(entry.json.value(), "id");
}

TrevalonCache::ScanResult TrevalonCache::takeScanned(const std::string& name, Json::Value& document) {
  auto found = scanned_.find(name);
  if (found == scanned_.end()) return ScanResult::Absent;
  if (found->second.taken) return ScanResult::Taken;
  document = std::move(found->second.document);
  found->second.taken = true;
  return ScanResult::Present;
}

int32_t TrevalonCache::readSeparatedEntry(const std::string& id, Json::Value& entry) {
  Json::Value root;
  if (takeScanned(id, root) != ScanResult::Present) {
    const std::string file = joinPath(folder_, id + ".json");
    if (!fileExists(file, "")) return MessageCode::PathNotFound;
    auto [code, read] = readJsonFile(file);
    if (code != MessageCode::Ok) return MessageCode::ReadingJson;
    root = std::move(read);
  }
  if (!root.isObject() || !root["data"].isArray() || root["data"].empty() || root["data"][0u].isNull()) {
    return MessageCode::JsonSyntax;
  }
  entry = std::move(root["data"][0u]);
  // The file named by id must hold that object; anything else would load under a wrong identity.
  if (!entry.isObject() || memberText(entry, "id") != id) return MessageCode::InconsistentId;
  applyAttributeNameMigrations(*this, entry);

  Json::Value relationships;
  const ScanResult scan = takeScanned(id + ".relationships", relationships);
  bool haveRelationships = scan == ScanResult::Present;
  // A relationships file the scan of the folder did not see was not there.
  const bool mayExist = scan == ScanResult::Taken || !scannedFolder_;
  const std::string relationshipsFile =
      haveRelationships || !mayExist ? std::string() : joinPath(folder_, id + ".relationships.json");
  if (!haveRelationships && mayExist && fileExists(relationshipsFile, "")) {
    auto [relCode, read] = readJsonFile(relationshipsFile);
    if (relCode != MessageCode::Ok) return MessageCode::ReadingJson;
    relationships = std::move(read);
    haveRelationships = true;
  }
  if (haveRelationships) {
    if (relationships.isObject() && !relationships["relationships"].isNull()) {
      applyRelationshipNameMigrations(*this, relationships);
      entry["relationships"] = std::move(relationships["relationships"]);
    }
  }
  if (mergeSideFiles_) {
    for (const std::string* side : sideFilesOf(id)) {
      auto [sideCode, document] = readJsonFile(*side);
      if (sideCode != MessageCode::Ok) return MessageCode::ReadingJson;
      mergeRelationships(entry, document);
    }
  }
  return MessageCode::Ok;
}

const TrevalonJson* TrevalonCache::entryOf(const std::string& id, int32_t& code) {
  code = MessageCode::Ok;
  if (id.empty()) {
    code = MessageCode::UndefinedId;
    return nullptr;
  }
  // A loaded object asks again for the entry its link found a moment ago.
  if (lastEntry_ != nullptr && lastId_ == id) return lastEntry_;
  auto it = entries_.find(id);
  if (it != entries_.end()) return remember(it->first, &it->second.json);
  if (storageMode_ == StorageMode::SingleFile) {
    code = MessageCode::ObjectNotFound;
    return nullptr;
  }
  // An id names a file only once it is known to be a plain id text.
  if (!TrevalonUniqueId::isValid(id, false, true)) {
    code = MessageCode::InvalidId;
    return nullptr;
  }
  Json::Value read;
  code = readSeparatedEntry(id, read);
  if (code != MessageCode::Ok) return nullptr;
  // Cached now, the entry is never read again: what the scan kept for it can go.
  if (!scanned_.empty()) {
    scanned_.erase(id);
    scanned_.erase(id + ".relationships");
  }
  auto [held, inserted] = entries_.try_emplace(id);
  held->second.json.value() = std::move(read);
  noteKeys(held->second);
  return remember(held->first, &held->second.json);
}

const TrevalonJson* TrevalonCache::remember(const std::string& id, const TrevalonJson* entry) {
  lastId_ = id;
  lastEntry_ = entry;
  return entry;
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
  scanned_.clear();
  scannedFolder_ = false;
  folder_.clear();
  folderFiles_.clear();
  sideFiles_.clear();
  sideFilesByOwner_.clear();
}

void TrevalonCache::addSideFile(std::string path) {
  sideFiles_.push_back(std::move(path));
  indexSideFile(sideFiles_.size() - 1);
}

void TrevalonCache::indexSideFile(size_t position) {
  const std::string name = fileNameOf(sideFiles_[position]);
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

int32_t TrevalonCache::enterLink(const std::string& id) {
  if (linkChain_.size() >= maxLinkDepth || linkLoads_ >= maxLinkLoads) return MessageCode::ReadingObject;
  if (!id.empty() && std::find(linkChain_.begin(), linkChain_.end(), id) != linkChain_.end())
    return MessageCode::ReadingObject;
  linkChain_.push_back(id);
  ++linkLoads_;
  return MessageCode::Ok;
}

void TrevalonCache::leaveLink() {
  if (!linkChain_.empty()) linkChain_.pop_back();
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
