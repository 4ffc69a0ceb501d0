// Opening a project folder into a root object: the entry points of TrevalonUniqueObject.
#include <json/value.h>

#include <exception>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/FolderLock.h"
#include "datamodel/persistence/InterruptedSaves.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/persistence/VersionCheck.h"

namespace TrevalonDataModel {

namespace {

// Opens a project from a file or folder into the object it is called on. openProject, loadById and
// loadByName empty the messages, check and normalize their arguments, then work out which file or
// folder to use and hand it to loadByType inside guardedLoad. loadByType makes a TrevalonCache
// unless its caller passes one, settles the id of the root, checks type and version, and runs the
// object's own load. Failures travel as a code plus a filed message, and the public methods turn
// the code into a bool.
bool mergeSideFilesOf(const LoadOptions* options) { return options != nullptr && options->mergeSideFiles; }

// Files the warnings for files under commit-record names that a folder's recovery refused.
void fileRefusedRecords(const TrevalonUniqueObject& object, const std::vector<std::string>& refused,
                        TrevalonMessages& messages) {
  // The refused paths are filed one message apiece, and nothing is returned, so a refused record
  // does not by itself stop the load that found it.
  for (const std::string& path : refused) {
    object.addMessage(messages, MessageCode::ExternalFileNotFound, refusedRecordText(path));
  }
}

// Holds folder in lock for reading, as the cache does for its scan, while a file of it is looked at
// before the cache is made: what a killed save left is finished or undone first, and no save changes
// the folder meanwhile. False, with the failure filed, when the folder cannot be had so.
bool holdForReading(const TrevalonUniqueObject& object, const std::string& folder, FolderLock& lock,
                    TrevalonMessages& messages) {
  std::vector<std::string> entries;
  std::vector<std::string> refused;
  // The lock belongs to the caller, because the folder has to stay held after this function
  // returns, for as long as the caller goes on looking at its files.
  const SaveRecovery recovery = holdFolderForReading(folder, lock, entries, &refused);
  // The refused records are filed before the result is tested, so they are reported whether or not
  // the folder could be had.
  fileRefusedRecords(object, refused, messages);
  if (recovery == SaveRecovery::Clean) return true;
  const auto [code, text] = unreadableFolderMessage(recovery, folder);
  object.addMessage(messages, code, text);
  return false;
}

// The ids of the folder files named "<id>.json" whose entry has the type and name asked for.
int32_t findObjectsByName(TrevalonCache& cache, const std::string& name, const std::string& typeName,
                          std::string& projectFile, std::vector<std::string>& ids) {
  // One pass does two jobs: it collects the ids that match and remembers the project file, which
  // loadByNameFromFolder falls back on when no id was found. typeName must come in lower case,
  // since only the stored type is lowered before the comparison.
  for (const std::string& file : cache.folderFiles()) {
    if (!endsWith(file, ".json")) continue;
    if (endsWith(file, "project.json")) {
      projectFile = file;
      continue;
    }
    // Relationship files carry links rather than an object entry, so they are passed over before
    // an id is taken from the name.
    if (file.find("relationships") != std::string::npos) continue;
    std::string id = splitPath(file).name;
    // The id ends at the first dot of the name: "abc.data.json" has the name "abc.data" and gives
    // "abc". Without a dot, find returns npos and substr keeps the whole name.
    id = id.substr(0, id.find('.'));
    if (id.empty() || !TrevalonUniqueId::isValid(id, false, true)) continue;
    TrevalonJson entry;
    int32_t code = cache.getObjectJson(id, entry);
    // One unreadable entry ends the whole search, so a damaged file is reported instead of being
    // taken for a name that is not there.
    if (code != MessageCode::Ok) return code;
    const Json::Value& value = entry.value();
    // jsoncpp throws when a member is looked up by key in an array or a scalar, so the entry is
    // tested first and a null value stands in for its attributes. The isObject test in the
    // condition below then rejects that null, as it does attributes of another type.
    const Json::Value& attributes = value.isObject() ? value["attributes"] : Json::Value::nullSingleton();
    if (toLower(memberText(value, "type")) == typeName && attributes.isObject() &&
        attributes["Name"].isString() && toLower(attributes["Name"].asString()) == toLower(name)) {
      ids.push_back(id);
    }
  }
  return MessageCode::Ok;
}

// jsoncpp signals a value of the wrong JSON type by an exception; a load reports it as a syntax error.
template <typename Load>
auto guardedLoad(const TrevalonUniqueObject& object, TrevalonMessages& messages, const std::string& path,
                 Load load) -> decltype(load()) {
  // The returned value is built from the code in the result type of load, so load must return
  // something that can be made from a message code, as the int32_t of the callers here can.
  // Exceptions other than JSON ones that derive from std::exception end up here as well.
  try {
    return load();
  } catch (const std::exception& error) {
    object.addMessage(messages, MessageCode::JsonSyntax,
                      "Cannot load project from " + path + ": " + std::string(error.what()));
    return decltype(load())(MessageCode::JsonSyntax);
  }
}

// Makes the cache of a project file or folder for a load by name; Ok, or the code of the failure
// filed when it cannot be made.
int32_t cacheForName(TrevalonUniqueObject& object, const std::string& p, TrevalonMessages& messages,
                     const LoadOptions* options, std::unique_ptr<TrevalonCache>& cache) {
  std::vector<std::string> ids;
  // No id is asked for, hence the empty id text, and the ids that create may put in the local list
  // are dropped. The callers search the finished cache themselves.
  TrevalonCacheResult result =
      TrevalonCache::create(p, toLower(object.typeName()), ids, std::string(), mergeSideFilesOf(options));
  if (result.second == nullptr) {
    // The missing cache decides that this failed, not the code. Should the code be 0 all the same,
    // PathNotFound takes its place, because a returned 0 would tell the caller that there is a
    // cache to use.
    return object.addMessage(
        messages, result.first.code() != 0 ? result.first.code() : MessageCode::PathNotFound,
        "Cannot load project from \"" + p + "\". Creating TrevalonCache failed. " + result.first.text());
  }
  // Ownership moves to the caller, which can pass the same cache on to loadByType and so avoid a
  // second scan.
  cache = std::move(result.second);
  fileRefusedRecords(object, cache->refusedRecords(), messages);
  return MessageCode::Ok;
}

// path is the caller's form of p, used in the message of a name the file does not hold.
int32_t loadByNameFromProjectFile(TrevalonUniqueObject& object, const std::string& p, const std::string& path,
                                  const std::string& name, TrevalonMessages& messages,
                                  const LoadOptions* options) {
  std::unique_ptr<TrevalonCache> cache;
  const int32_t code = cacheForName(object, p, messages, options, cache);
  if (code != MessageCode::Ok) return code;
  // This settles whether the name occurs in the file. The id stays undefined below, so loadByType
  // picks the root by its type from the same cache.
  if (cache->idsByName(name).empty()) {
    return object.addMessage(messages, MessageCode::ObjectNotFound,
                             "Cannot find project with provided name '" + name + "' in path " + path);
  }
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  return object.loadByType(p, id, messages, cache, options);
}

// A file "<id>.json" holds the one object of that id; it is loaded when its name is the one asked for.
int32_t loadByNameFromObjectFile(TrevalonUniqueObject& object, const std::string& p, const PathParts& parts,
                                 const std::string& name, TrevalonMessages& messages,
                                 const LoadOptions* options) {
  // The lock is declared at function level so that it covers both the look at the file here and
  // the load that follows, with no save changing the folder in between.
  FolderLock lock;
  // holdForReading returns a bool and files the reason itself, so the code to return is taken from
  // the error filed last.
  if (!holdForReading(object, parts.folder, lock, messages)) return messages.errors().back().code();
  auto [readCode, root] = readJsonFile(p);
  if (readCode != MessageCode::Ok)
    return object.addMessage(messages, readCode, "Cannot read file from path " + p);
  // This must come before the lines that index root["data"][0], which rely on a data array with an
  // entry in it.
  if (!hasSingleTypedEntry(root)) {
    return object.addMessage(messages, MessageCode::NullObject, "Cannot load object from path: " + p);
  }
  const Json::Value& entry = root["data"][0u];
  // The id inside the file must agree with the file name, compared without regard to case, because
  // the load below finds the object through the id taken from that name.
  if (toLower(entry["id"].asString()) != toLower(parts.name)) {
    return object.addMessage(messages, MessageCode::ReadingObject, "Inconsistent id in path: " + p);
  }
  const Json::Value& attributes = entry["attributes"];
  if (toLower(memberText(attributes, "Name")) != toLower(name)) {
    return object.addMessage(messages, MessageCode::ObjectNotFound,
                             "File \"" + p + "\" does not contain object with name '" + name + "'.");
  }
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  if (!id.assign(parts.name)) {
    return object.addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + parts.name + "\"");
  }
  // The cache is left null on purpose: loadByType then makes one of the folder around the file, so
  // that links to other objects of the folder can be followed.
  std::unique_ptr<TrevalonCache> cache;
  return object.loadByType(p, id, messages, cache, options);
}

// A project file of the folder is searched afresh (which empties the messages again).
int32_t loadByNameFromFile(TrevalonUniqueObject& object, const std::string& projectFile,
                           const std::string& name, TrevalonMessages& messages, const LoadOptions* options) {
  // The nested loadByName gets a file path in place of a folder. For "project.json" it takes the
  // project file branch and does not come back here, so the recursion stops after one level. Its
  // bool becomes a code again for the guardedLoad of the outer call; the detailed reason stays in
  // messages.
  return object.loadByName(projectFile, name, messages, options) ? MessageCode::Ok
                                                                 : MessageCode::ObjectNotFound;
}

int32_t loadByNameFromFolder(TrevalonUniqueObject& object, const std::string& p, const std::string& name,
                             TrevalonMessages& messages, const LoadOptions* options) {
  std::unique_ptr<TrevalonCache> cache;
  const int32_t code = cacheForName(object, p, messages, options, cache);
  if (code != MessageCode::Ok) return code;
  // The scan chose the single-file layout: the folder holds its objects in "project.json" only.
  if (cache->storageMode() == StorageMode::SingleFile) {
    return loadByNameFromFile(object, joinPath(cache->folder(), "project.json"), name, messages, options);
  }
  std::string projectFile;
  std::vector<std::string> found;
  int32_t findCode = findObjectsByName(*cache, name, toLower(object.typeName()), projectFile, found);
  if (findCode != MessageCode::Ok) {
    return object.addMessage(
        messages, findCode,
        "Cannot load project from \"" + p + "\", when trying to load object by \"" + name + "\" name.");
  }
  // Object files come first. The project file is tried when none of them matched, and the name
  // counts as not found when there is no project file either.
  if (found.empty()) {
    if (projectFile.empty()) {
      return object.addMessage(messages, MessageCode::ObjectNotFound,
                               "Cannot find object with provided name '" + name + ".'");
    }
    return loadByNameFromFile(object, projectFile, name, messages, options);
  }
  // Names need not be unique in a folder, unlike ids. Two objects of the same type and name are
  // refused, since picking the first would depend on the order of the files.
  if (found.size() > 1) {
    return object.addMessage(messages, MessageCode::MoreThanOneObjectFound,
                             "Found more then one object with provided name '" + name + "'.");
  }
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  id.assign(found.front());
  // The cache already made for the search is handed on, so the folder is not scanned again.
  return object.loadByType(p, id, messages, cache, options);
}

}  // namespace

bool TrevalonUniqueObject::openProject(const std::string& path, TrevalonMessages& messages,
                                       const LoadOptions* options) {
  // Messages of an earlier call are dropped first. A leftover warning would otherwise make
  // loadByType report a clean load as one with warnings.
  messages.clear();
  const std::string p = normalizePath(path);
  if (p.empty()) {
    addMessage(messages, MessageCode::EmptyPath, "Empty path.");
    return false;
  }
  if (!fileExists(p, "")) {
    addMessage(messages, MessageCode::PathNotFound, "Path \"" + p + "\" not found.");
    return false;
  }
  int32_t code = guardedLoad(*this, messages, p, [&]() {
    // With an undefined id, loadByType takes the id from a file name such as "<id>.json", or else
    // looks for the one object of the root's type.
    TrevalonUniqueId id = TrevalonUniqueId::Undefined();
    std::unique_ptr<TrevalonCache> cache;
    return loadByType(p, id, messages, cache, options);
  });
  // The test is for a code not below zero rather than for Ok, because loadByType returns the code
  // of the first warning when an object was loaded with warnings.
  return code >= 0;
}

int32_t TrevalonUniqueObject::loadByType(const std::string& path, TrevalonUniqueId& id,
                                         TrevalonMessages& messages, std::unique_ptr<TrevalonCache>& cache,
                                         const LoadOptions* options) {
  // id and cache are both input and output. A defined id is kept and an undefined one is filled
  // in; a cache passed in is used as it is, and a null one is replaced by a new cache that the
  // caller then owns.
  const PathParts parts = splitPath(path);
  // The extension is compared as written, so a file ending in ".JSON" is refused here. Folders
  // pass whatever their name is.
  if (!isDirectory(path) && parts.extension != ".json") {
    return addMessage(messages, MessageCode::ReadingJson, "Unsupported file type in " + path);
  }
  std::string target = path;
  // A file named by an id stands for one object of its folder, so "a/<id>.json" makes the target
  // "a/". "a/project.json" and names with a further dot stay the target themselves.
  if (parts.name != "project" && parts.name.find('.') == std::string::npos && parts.extension == ".json") {
    // An id given by the caller wins over the file name, which is then used for nothing but
    // finding the folder.
    if (id.isUndefined()) {
      // A file name that is no valid id names no object of this folder.
      if (!id.assign(parts.name)) {
        return addMessage(messages, MessageCode::InvalidId, "Invalid ObjectId: \"" + parts.name + "\"");
      }
    }
    target = parts.folder;
  }
  const std::string typeName = toLower(this->typeName());
  std::vector<std::string> ids;
  // ids is filled by create alone. When the caller brought a cache it stays empty, and the search
  // by type further down makes up for that.
  if (cache == nullptr) {
    TrevalonCacheResult result =
        TrevalonCache::create(target, typeName, ids, id.str(), mergeSideFilesOf(options));
    if (result.first.code() != MessageCode::Ok) {
      return addMessage(messages, result.first.code(), result.first.text());
    }
    if (result.second == nullptr) {
      return addMessage(messages, MessageCode::PathNotFound, "Cannot load project from " + target);
    }
    cache = std::move(result.second);
    fileRefusedRecords(*this, cache->refusedRecords(), messages);
  }
  if (id.isUndefined()) {
    if (ids.empty()) {
      // A root of type "projectbase" may stand for several stored types, so a list of them is
      // searched; another root is searched by its own type.
      ids = typeName == "projectbase" ? cache->idsByFirstType({typeName, "Project", "ProjectSimulation"})
                                      : cache->idsByType(typeName);
    }
    if (ids.empty()) {
      return addMessage(messages, MessageCode::ObjectNotFound, "Cannot find object of type: " + typeName);
    }
    // Without an id the type has to single out one object. Two projects in one folder are an error
    // here, and the caller has to give an id or a name.
    if (ids.size() > 1) {
      return addMessage(messages, MessageCode::MoreThanOneObjectFound,
                        "Too many objects found of type: " + typeName);
    }
    id.assign(ids.front());
  }
  // The id can still be undefined at this point when the text found for it was not taken as an id.
  if (id.isUndefined()) {
    return addMessage(messages, MessageCode::PathNotFound, "Cannot find object in path: " + path);
  }
  TrevalonJson entry;
  int32_t code = cache->getObjectJson(id.str(), entry);
  if (code != MessageCode::Ok) {
    return addMessage(messages, code, "Cannot get json file for object id: " + id.str());
  }
  const std::string stored = cache->typeOf(id.str());
  // A type name ending in "base" accepts whatever type is stored, while others must match exactly.
  // A "projectbase" root can take a stored "project", but a "project" root refuses a stored
  // "projectsimulation".
  if (!endsWith(typeName, "base") && stored != typeName) {
    return addMessage(messages, MessageCode::InvalidType,
                      "Cannot load object of type '" + stored + "' to object of type '" + typeName + "'");
  }
  // A base root has to remember what it really holds, so the type name as written in the entry and
  // the entry itself are kept before the load begins.
  if (typeName == "projectbase") {
    setDerivedTypeName(memberText(entry.value(), "type"));
    setKeptEntry(entry);
  }
  int32_t version = checkVersion(*this, entry, messages, false);
  if (version != MessageCode::Ok) return version;

  // The root is the first object of the link chain, so that a link back to it is caught.
  code = cache->enterLink(id.str());
  if (code != MessageCode::Ok) {
    return addMessage(messages, code, "Object \"" + id.str() + "\" is already being loaded");
  }
  code = load(*cache, entry, messages, options);
  // The link is left before the code is tested, so the chain is back to its former state after a
  // failed load too.
  cache->leaveLink();
  if (code != MessageCode::Ok) return code;

  // This is read before the success message is added. Warnings filed earlier in the call, such as
  // those for refused records, count as well, so the load then returns the first warning's code
  // instead of Ok.
  const bool withWarnings = !messages.warnings().empty();
  addMessage(
      messages, MessageCode::OperationSuccessful,
      std::string(withWarnings ? "Load successful with warnings" : "Load successful") + " for path: " + path);
  return withWarnings ? messages.warnings().front().code() : MessageCode::Ok;
}

bool TrevalonUniqueObject::loadById(const std::string& path, const TrevalonUniqueId& id,
                                    TrevalonMessages& messages, const LoadOptions* options) {
  messages.clear();
  std::string p = normalizePath(path);
  if (p.empty()) {
    addMessage(messages, MessageCode::EmptyPath, "Empty path.");
    return false;
  }
  if (id.isUndefined()) {
    addMessage(messages, MessageCode::UndefinedId, "Undefined Id.");
    return false;
  }
  // Declared outside the branch so that a folder, once held, stays held through the load at the
  // end and not just while the file is chosen.
  FolderLock lock;
  if (isDirectory(p)) {
    if (!holdForReading(*this, p, lock, messages)) return false;
    // The object's own file wins over "project.json" when both exist. In the first case loadByType
    // goes back to the folder, in the second it opens the project file; the wanted id picks the
    // object in both.
    if (fileExists(joinPath(p, id.str() + ".json"), "")) {
      p = joinPath(p, id.str() + ".json");
    } else if (fileExists(p, "project.json")) {
      p = joinPath(p, "project.json");
    } else {
      addMessage(messages, MessageCode::ObjectNotFound,
                 "Object with provided id \"" + id.str() + "\" does not exist in \"" + p + "\" directory!");
      return false;
    }
  }
  int32_t code = guardedLoad(*this, messages, p, [&]() {
    // loadByType takes the id by reference and may fill it in, so it works on a copy and the
    // caller's id stays untouched.
    TrevalonUniqueId wanted = id;
    std::unique_ptr<TrevalonCache> cache;
    return loadByType(p, wanted, messages, cache, options);
  });
  return code >= 0;
}

bool TrevalonUniqueObject::loadByName(const std::string& path, const std::string& name,
                                      TrevalonMessages& messages, const LoadOptions* options) {
  messages.clear();
  const std::string p = normalizePath(path);
  if (p.empty()) {
    addMessage(messages, MessageCode::EmptyPath, "Empty path.");
    return false;
  }
  if (name.empty()) {
    addMessage(messages, MessageCode::EmptyName, "Empty name.");
    return false;
  }
  // The name decides before the disk is asked: "project.json" is searched as a project,
  // "<id>.json" as a single object, and what is left must be a folder. A file such as
  // "x.data.json" fits none of these and is refused.
  const PathParts parts = splitPath(p);
  int32_t code = guardedLoad(*this, messages, p, [&]() -> int32_t {
    if (parts.name == "project" && parts.extension == ".json") {
      return loadByNameFromProjectFile(*this, p, path, name, messages, options);
    }
    if (parts.name.find('.') == std::string::npos && parts.extension == ".json") {
      return loadByNameFromObjectFile(*this, p, parts, name, messages, options);
    }
    if (isDirectory(p)) return loadByNameFromFolder(*this, p, name, messages, options);
    return addMessage(messages, MessageCode::ReadingFile, "Unsupported file \"" + p + "\"");
  });
  return code >= 0;
}

}  // namespace TrevalonDataModel
