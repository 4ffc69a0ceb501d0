// The folder index of one load: layout choice, entry lookups with relationships and side files merged.
#include "datamodel/core/TrevalonCache.h"

#include <algorithm>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/MemberNameMigrations.h"
#include "datamodel/persistence/MessageCode.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

TrevalonCacheResult cacheFailure(int32_t code, std::string text) {
  return {TrevalonMessage(code, std::move(text), std::string(), "TrevalonCache"), nullptr};
}

TrevalonCacheResult cacheSuccess(std::unique_ptr<TrevalonCache> cache) {
  return {TrevalonMessage(MessageCode::Ok, std::string(), std::string(), "TrevalonCache"), std::move(cache)};
}

// Both separators count, whichever comes last; a path without one is returned whole.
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
  return cacheFailure(MessageCode::RenamingFile,
                      "An interrupted save in \"" + folder + "\" cannot be finished.");
}

// An object's own "<id>.relationships.json" is not a side file: without its extension the name
// ends in ".relationships" and lacks the second dot. isSideFileOf alone would accept it, so the
// list it runs over has to be filtered here first.
bool isSideFileName(const std::string& path) {
  return splitPath(path).name.find(".relationships.") != std::string::npos;
}

// Side files belong to id only when their name starts with "<id>.relationships.".
bool isSideFileOf(const std::string& path, const std::string& id) {
  return !id.empty() && startsWith(fileNameOf(path), id + ".relationships.");
}

}  // namespace

TrevalonCache::TrevalonCache(std::string folder, int32_t storageMode)
    : folder_(std::move(folder)), storageMode_(storageMode) {}

// Picks the layout. A path to "project.json" gives the single-file index; a folder gives one file
// per object, unless it holds a project file and no object file. ids is only appended to, and only
// on the folder route. typeName must come in lower case, since it is compared with lowered type
// names.
TrevalonCacheResult TrevalonCache::create(const std::string& path, const std::string& typeName,
                                          std::vector<std::string>& ids, const std::string& id,
                                          bool mergeSideFiles) {
  const PathParts parts = splitPath(path);
  if (parts.name == "project" && parts.extension == ".json") return createFromProjectFile(path);
  if (!isDirectory(path))
    return cacheFailure(MessageCode::PathNotDirectory, "\"" + path + "\" is not directory.");

  std::vector<std::string> files = listFolderFiles(path);
  // Recovery can change what the folder holds, so the listing is taken again before anything is
  // chosen from it.
  if (holdsInterruptedSave(files)) {
    if (!recoverFolder(path, files)) return unfinishedSave(path);
    files = listFolderFiles(path);
  }
  // The order of ids and the order in which side files are merged both follow this list, so
  // sorting makes them independent of the order the folder is listed in.
  std::sort(files.begin(), files.end());
  std::vector<std::string> sides;
  if (mergeSideFiles) {
    for (const std::string& file : files) {
      if (isSideFileName(file)) sides.push_back(file);
    }
  }
  auto separated = [&]() {
    auto cache = std::make_unique<TrevalonCache>(path, 0);
    cache->folderFiles_ = files;
    cache->sideFiles_ = sides;
    cache->mergeSideFiles_ = mergeSideFiles;
    return cacheSuccess(std::move(cache));
  };
  // A known id needs no scan: no object file is opened here, and whether the object exists shows
  // only when its entry is looked up.
  if (!id.empty()) {
    ids.push_back(id);
    return separated();
  }

  // Counts the object files of whatever type, not just the matches, because it decides the layout
  // rather than the result.
  size_t count = 0;
  std::string projectFile;
  for (const std::string& file : files) {
    const PathParts fileParts = splitPath(file);
    if (fileParts.extension.empty() || toLower(fileParts.extension) != ".json") continue;
    const std::string name = toLower(fileParts.name);
    if (name.find(".file") != std::string::npos) continue;
    if (name == "project") {
      projectFile = file;
      continue;
    }
    auto [code, root] = readJsonFile(file);
    // One unreadable file fails the whole load, even if its object would not have matched
    // typeName.
    if (code != MessageCode::Ok) return cacheFailure(code, "Cannot parse \"" + file + "\" file.");
    if (!hasSingleTypedEntry(root)) continue;
    const Json::Value& entry = root["data"][0u];
    const std::string type = toLower(entry["type"].asString());
    // "projectbase" stands for a family: it also accepts entries of type "project" and
    // "projectsimulation".
    const bool matches =
        type == typeName || (typeName == "projectbase" && (type == "project" || type == "projectsimulation"));
    if (matches) {
      // An entry whose id is refused is left out of ids but still counted below, so it still
      // speaks for the separated layout.
      TrevalonUniqueId found;
      if (found.assign(entry["id"].asString())) ids.push_back(found.str());
    }
    ++count;
  }
  // A single object file beside "project.json" is enough for the separated layout. A folder with
  // neither also ends up there, successfully and with no ids added.
  if (count > 0 || projectFile.empty()) return separated();
  return readProjectFile(projectFile);
}

TrevalonCacheResult TrevalonCache::createFromProjectFile(const std::string& path) {
  const PathParts parts = splitPath(path);
  if (parts.name != "project" || parts.extension != ".json") {
    return cacheFailure(MessageCode::PathNotFound,
                        "Path \"" + path + "\" does not contain path to \"project.json\" file.");
  }
  // A bare "project.json" has no folder part, and the listing needs a folder to look in.
  const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
  if (!recoverFolder(folder, listFolderFiles(folder))) return unfinishedSave(folder);
  return readProjectFile(path);
}

// Loads every entry at once with storage mode 1, after which entryOf treats the index as complete
// and reads no files. Both callers have dealt with interrupted saves before they get here.
TrevalonCacheResult TrevalonCache::readProjectFile(const std::string& path) {
  const PathParts parts = splitPath(path);
  auto [code, root] = readJsonFile(path);
  if (code != MessageCode::Ok) return cacheFailure(code, "Cannot parse \"" + path + "\" file.");
  auto cache = std::make_unique<TrevalonCache>(parts.folder, 1);
  // A document without a "data" array is not an error; it gives an empty index.
  if (root.isObject() && root["data"].isArray()) {
    for (const Json::Value& entry : root["data"]) {
      if (!entry.isObject() || !entry.isMember("id")) continue;
      TrevalonUniqueId id;
      if (!id.assign(jsonValueText(entry["id"]))) continue;
      // Entries are keyed by the normalised id text, and a later entry with the same id replaces
      // the earlier one. The migrations work on the stored copy through this reference.
      Json::Value& indexed = cache->entries_[id.str()] = entry;
      applyAttributeNameMigrations(*cache, indexed);
      applyRelationshipNameMigrations(*cache, indexed);
    }
  }
  return cacheSuccess(std::move(cache));
}

// Searches only the entries held in memory. In the separated layout that means objects already
// looked up or set, not everything in the folder. Ids come back in key order.
std::vector<std::string> TrevalonCache::idsByType(const std::string& typeName) const {
  std::vector<std::string> ids;
  const std::string wanted = toLower(typeName);
  for (const auto& [id, entry] : entries_) {
    if (toLower(memberText(entry, "type")) == wanted) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> TrevalonCache::idsByName(const std::string& name) const {
  std::vector<std::string> ids;
  const std::string wanted = toLower(name);
  for (const auto& [id, entry] : entries_) {
    // A const value here lets both branches of the conditional yield a reference, so the
    // attributes are not copied for each entry.
    const Json::Value null;
    const Json::Value& attributes = entry.isObject() ? entry["attributes"] : null;
    if (toLower(memberText(attributes, "Name")) == wanted) ids.push_back(id);
  }
  return ids;
}

// Compares the "id" member without regard to case, hence the scan instead of a key lookup, which
// would be exact. An object not yet read gives the empty text, just like an unknown one.
std::string TrevalonCache::typeOf(const std::string& id) const {
  const std::string wanted = toLower(id);
  for (const auto& [key, entry] : entries_) {
    if (toLower(memberText(entry, "id")) == wanted) return toLower(memberText(entry, "type"));
  }
  return std::string();
}

// Takes precedence over the files, since entryOf looks in entries_ first. No name migrations run
// on value.
void TrevalonCache::setObjectJson(const std::string& id, const Json::Value& value) { entries_[id] = value; }

// Builds one object from up to three sources in a fixed order: its own file, its relationships
// file, then its side files. On failure entry may be partly filled, so the caller must discard it.
int32_t TrevalonCache::readSeparatedEntry(const std::string& id, Json::Value& entry) {
  const std::string file = joinPath(folder_, id + ".json");
  if (!fileExists(file, "")) return MessageCode::PathNotFound;
  auto [code, root] = readJsonFile(file);
  if (code != MessageCode::Ok) return MessageCode::ReadingJson;
  if (!root.isObject() || !root["data"].isArray() || root["data"].empty() || root["data"][0u].isNull()) {
    return MessageCode::JsonSyntax;
  }
  entry = root["data"][0u];
  // The file named by id must hold that object; anything else would load under a wrong identity.
  if (!entry.isObject() || memberText(entry, "id") != id) return MessageCode::InconsistentId;
  applyAttributeNameMigrations(*this, entry);

  const std::string relationshipsFile = joinPath(folder_, id + ".relationships.json");
  // This file may be absent, but one that exists and cannot be parsed fails the whole object.
  if (fileExists(relationshipsFile, "")) {
    auto [relCode, relationships] = readJsonFile(relationshipsFile);
    if (relCode != MessageCode::Ok) return MessageCode::ReadingJson;
    if (relationships.isObject() && !relationships["relationships"].isNull()) {
      applyRelationshipNameMigrations(*this, relationships);
      // Replaces whatever links the object's own file held. It has to come before the side files,
      // whose links are added to the result and would otherwise be lost.
      entry["relationships"] = relationships["relationships"];
    }
  }
  if (mergeSideFiles_) {
    for (const std::string& side : sideFiles_) {
      if (!isSideFileOf(side, id)) continue;
      auto [sideCode, document] = readJsonFile(side);
      if (sideCode != MessageCode::Ok) return MessageCode::ReadingJson;
      mergeRelationships(entry, document);
    }
  }
  return MessageCode::Ok;
}

// Returns a pointer into entries_. Map nodes do not move when others are added, so it holds until
// clear(). A null result comes with the reason in code.
const Json::Value* TrevalonCache::entryOf(const std::string& id, int32_t& code) {
  code = MessageCode::Ok;
  if (id.empty()) {
    code = MessageCode::UndefinedId;
    return nullptr;
  }
  auto it = entries_.find(id);
  if (it != entries_.end()) return &it->second;
  // The single-file index was filled in one go, so an id missing from it has no file to fall back
  // on.
  if (storageMode_ == 1) {
    code = MessageCode::ObjectNotFound;
    return nullptr;
  }
  // An id names a file only once it is known to be a plain id text.
  if (!TrevalonUniqueId::isValid(id, false, true)) {
    code = MessageCode::InvalidId;
    return nullptr;
  }
  // Read into a local and stored only on success, so a failed lookup leaves no half-built entry
  // and the next call tries the files again.
  Json::Value read;
  code = readSeparatedEntry(id, read);
  if (code != MessageCode::Ok) return nullptr;
  return &entries_.emplace(id, std::move(read)).first->second;
}

// On failure entry keeps what it held before, so the returned code must be checked first.
int32_t TrevalonCache::getObjectJson(const std::string& id, TrevalonJson& entry) {
  int32_t code = MessageCode::Ok;
  const Json::Value* found = entryOf(id, code);
  if (found != nullptr) entry = *found;
  return code;
}

TrevalonJson TrevalonCache::getRelationships(const std::string& id) {
  // The same read as getObjectJson, so that the entry cached holds the links of the relationships
  // file and of the side files whichever of the two lookups comes first. What cannot be read is
  // null and stays uncached.
  int32_t code = MessageCode::Ok;
  const Json::Value* found = entryOf(id, code);
  if (found == nullptr || !found->isObject() || !found->isMember("relationships")) return TrevalonJson();
  return TrevalonJson((*found)["relationships"]);
}

// The storage mode and the link counters stay as they are; pointers obtained from entryOf become
// invalid.
void TrevalonCache::clear() {
  entries_.clear();
  folder_.clear();
  folderFiles_.clear();
  sideFiles_.clear();
}

bool TrevalonCache::hasSideFilesFor(const std::string& id) const {
  return std::any_of(sideFiles_.begin(), sideFiles_.end(),
                     [&](const std::string& file) { return isSideFileOf(file, id); });
}

// Guards the following of links in three ways: nesting depth, total loads and cycles. With A and B
// on the chain, entering A again is refused, but B may be entered again once it has been left. A
// refusal pushes nothing, so leaveLink belongs only after an Ok.
int32_t TrevalonCache::enterLink(const std::string& id) {
  if (linkChain_.size() >= maxLinkDepth || linkLoads_ >= maxLinkLoads) return MessageCode::ReadingObject;
  // An empty id cannot show a cycle, so it skips the search, yet it is still pushed to keep enter
  // and leave paired.
  if (!id.empty() && std::find(linkChain_.begin(), linkChain_.end(), id) != linkChain_.end())
    return MessageCode::ReadingObject;
  linkChain_.push_back(id);
  ++linkLoads_;
  return MessageCode::Ok;
}

// linkLoads_ is not reduced here: it bounds the whole load, while the chain bounds only the
// current nesting.
void TrevalonCache::leaveLink() {
  if (!linkChain_.empty()) linkChain_.pop_back();
}

// Adds the relationships of source to entry under lower-case names. A name new to entry is copied
// whole; for one already there, the links of an array are appended to its array, without a check
// for duplicates.
bool mergeRelationships(Json::Value& entry, const Json::Value& source) {
  if (entry.isNull() || !entry.isObject() || !source.isObject() || !source.isMember("relationships"))
    return false;
  const Json::Value& from = source["relationships"];
  if (!from.isObject()) return false;
  if (!entry["relationships"].isObject()) entry["relationships"] = Json::Value(Json::objectValue);
  Json::Value& target = entry["relationships"];
  std::vector<std::string> names = from.getMemberNames();
  // Names that differ only in case share one key, so the order decides which is copied and which
  // is appended: "Mesh" sorts before "mesh".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string key = toLower(name);
    if (!target.isMember(key)) {
      target[key] = from[name];
      continue;
    }
    // An existing relationship whose "data" is not an array stays untouched, and the source's
    // links for it are not taken.
    if (!target[key].isObject() || !target[key]["data"].isArray()) continue;
    // Indexing a const value that is neither object nor null by name is an error in JsonCpp, so
    // such a relationship is read as null and adds nothing.
    const Json::Value& links = from[name].isObject() ? from[name]["data"] : Json::Value::nullSingleton();
    if (links.isArray() || links.isObject()) {
      for (const Json::Value& link : links) target[key]["data"].append(link);
    }
  }
  return true;
}

}  // namespace TrevalonDataModel
