// The object walk's steps and the data model's visitors; the walk over a class's property tables
// is TrevalonObject::accept.
#include "datamodel/core/TrevalonObjectVisitor.h"

#include <cstdio>
#include <functional>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/BinarySerializer.h"
#include "datamodel/persistence/ExternalBase.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/ProjectPaths.h"

namespace TrevalonDataModel {

namespace {

// A slot of the ids visitor's table: the high half of an id's hash beside its position + 1.
constexpr uint64_t kHashHalf = 0xFFFFFFFF00000000ULL;
constexpr uint64_t kPositionHalf = 0xFFFFFFFFULL;

std::string& ownApplicationIdText() {
  static std::string id = "00000000-F192-49E4-8AFA-7DAB79A25D85";
  return id;
}

const std::string& idOf(const TrevalonObject& object) {
  static const std::string empty;
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  return unique != nullptr ? unique->id().str() : empty;
}

}  // namespace

void visitObjectTree(TrevalonObject& object, TrevalonObjectVisitor& visitor) {
  ObjectPath path;
  visitMember(object, visitor, path);
}

void visitMember(TrevalonObject& object, TrevalonObjectVisitor& visitor, ObjectPath& path) {
  if (auto* unique = dynamic_cast<TrevalonUniqueObject*>(&object)) visitor.visitUniqueObject(*unique, path);
  visitor.visitObject(object, path);
  if (visitor.isDone()) return;
  path.push_back(&object);
  object.accept(visitor, path);
  path.pop_back();
}

bool isTypeInList(const std::vector<const std::type_info*>& list, const TrevalonObject& object) {
  const std::type_info& type = typeid(object);
  for (const std::type_info* listed : list) {
    if (listed != nullptr && *listed == type) return true;
  }
  return false;
}

const std::optional<std::string>& EntryFileIds::of(TrevalonUniqueObject& object) {
  static const std::optional<std::string> none;
  // An object that was never loaded or saved has no folder: its file name alone would name a file
  // of the current folder.
  const std::string& folder = object.folderWithSeparator();
  if (folder.empty()) return none;
  std::string path = folder + object.fileName(0);
  auto known = byPath_.find(path);
  if (known != byPath_.end()) return known->second;
  std::optional<std::string> id;
  auto [code, root] = readJsonFile(path);
  if (code == 0 && root.isObject() && root["data"].isArray() && !root["data"].empty()) {
    const Json::Value& first = root["data"][0u];
    if (first.isObject() && first.isMember("id")) id = memberText(first, "id");
  }
  return byPath_.emplace(std::move(path), std::move(id)).first->second;
}

void TrevalonFindByGuidVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  // The id written in the object's own file decides, not the one in memory.
  const std::optional<std::string>& id = fileIds_.of(object);
  if (id.has_value() && *id == soughtId_) found_ = &object;
}

void TrevalonFindByGuidVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  if (found_ == nullptr && !idOf(member).empty() && idOf(member) == soughtId_) found_ = &member;
}

void TrevalonFindByGuidVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  visitExternalSerializer(member, path);
}

void TrevalonFindableIdsVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  const std::optional<std::string>& id = fileIds_.of(object);
  if (id.has_value()) ids_.insert(*id);
}

void TrevalonFindableIdsVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  if (!idOf(member).empty()) ids_.insert(idOf(member));
}

void TrevalonFindableIdsVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  visitExternalSerializer(member, path);
}

void TrevalonAllObjectIdsVisitor::rehash(size_t slots) {
  slots_.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t i = 0; i < hashes_.size(); ++i) {
    const uint64_t hash = hashes_[i];
    size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = (hash & kHashHalf) | (i + 1);
  }
}

void TrevalonAllObjectIdsVisitor::addId(const TrevalonObject& object) {
  const std::string& id = idOf(object);
  if (slots_.size() < 2 * (ids_.size() + 1)) rehash(slots_.empty() ? 64 : slots_.size() * 2);
  const uint64_t hash = std::hash<std::string>{}(id);
  const uint64_t high = hash & kHashHalf;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t held = slots_[slot];
    if (held == 0) {
      ids_.push_back(id);
      hashes_.push_back(hash);
      slots_[slot] = high | ids_.size();
      return;
    }
    if ((held & kHashHalf) == high && ids_[(held & kPositionHalf) - 1] == id) return;
  }
}

void TrevalonAllObjectIdsVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  addId(object);
}
void TrevalonAllObjectIdsVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  addId(member);
}
void TrevalonAllObjectIdsVisitor::visitExternalFile(TrevalonObject& member, ObjectPath&) { addId(member); }

TrevalonAllFileNamesVisitor::TrevalonAllFileNamesVisitor(std::string folder) : folder_(std::move(folder)) {
  appendPathSeparator(folder_, 0);
}

void TrevalonAllFileNamesVisitor::add(const std::string& name) {
  if (!folder_.empty() && !name.empty() && fileExists(folder_, name)) names_.insert(name);
}

void TrevalonAllFileNamesVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  add(object.fileName(0));
  add(object.fileName(1));
}

void TrevalonAllFileNamesVisitor::addFileMember(TrevalonObject& member) {
  add(member.fileName(0));
  add(member.fileName(1));
  if (auto* file = dynamic_cast<ExternalBase*>(&member)) add(file->dataFileName());
}

void TrevalonAllFileNamesVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath&) {
  addFileMember(member);
}

void TrevalonAllFileNamesVisitor::visitExternalFile(TrevalonObject& member, ObjectPath&) {
  addFileMember(member);
}

void TrevalonAllFileNamesVisitor::visitBinarySerializer(TrevalonObject& member, ObjectPath&) {
  if (auto* binary = dynamic_cast<BinarySerializer*>(&member)) add(binary->binaryFileBaseName());
}

void TrevalonFileCleanupVisitor::removeFile(const std::string& path) {
  if (!path.empty() && fileExists(path, "")) std::remove(toNativePathText(path).c_str());
}

void TrevalonFileCleanupVisitor::setOptions(const FileCleanupOptions& options) {
  enabled_ = options.enabled;
  keepList_ = options.keepList;
}

bool TrevalonFileCleanupVisitor::spares(const TrevalonObject& object) const {
  return !enabled_ || isTypeInList(keepList_, object);
}

void TrevalonFileCleanupVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  // An object of the single-file layout has no files of its own: its file name is "project.json".
  if (spares(object) || object.id().str().empty() || object.storageMode() == StorageMode::SingleFile) return;
  const std::string folder = object.folderWithSeparator();
  if (folder.empty()) return;
  if (object.hasSideFiles()) {
    // Only files named after this object: "<Id>.relationships.json" and its side files.
    const std::string prefix = object.id().str() + ".relationships.";
    for (const std::string& file : listFolderFiles(folder)) {
      const PathParts parts = splitPath(file);
      if ((parts.name + parts.extension).rfind(prefix, 0) == 0) removeFile(file);
    }
  } else {
    removeFile(folder + object.fileName(1));
  }
  removeFile(folder + object.fileName(0));
}

void TrevalonFileCleanupVisitor::visitBinarySerializer(TrevalonObject& member, ObjectPath&) {
  if (spares(member)) return;
  if (auto* binary = dynamic_cast<BinarySerializer*>(&member)) removeFile(binary->filePath());
}

void TrevalonFileCleanupVisitor::removeFileMember(TrevalonObject& member, ObjectPath& path) {
  if (spares(member)) return;
  auto* file = dynamic_cast<ExternalBase*>(&member);
  if (file == nullptr) return;
  // The member's entry lies in its holder's folder, unless the holder lives in the single file.
  if (!path.empty() && !file->id().str().empty() && path.back()->storageMode() != StorageMode::SingleFile) {
    const std::string& folder = path.back()->folderWithSeparator();
    if (!folder.empty()) removeFile(folder + file->id().str() + ".json");
  }
  removeFile(file->filePath());
}

void TrevalonFileCleanupVisitor::visitExternalFile(TrevalonObject& member, ObjectPath& path) {
  removeFileMember(member, path);
}

void TrevalonFileCleanupVisitor::visitExternalSerializer(TrevalonObject& member, ObjectPath& path) {
  // The serialized data belongs to its holder: a kept holder keeps it.
  if (!path.empty() && !keepList_.empty() && isTypeInList(keepList_, *path.back())) return;
  removeFileMember(member, path);
}

void TrevalonTechPreviewVisitor::visitUniqueObject(TrevalonUniqueObject& object, ObjectPath&) {
  std::string value = ownExternalValue(object, "TechPreviewFeature");
  if (!value.empty()) values_.insert(std::move(value));
}

std::set<std::string> allFileNames(TrevalonObject& object) {
  const std::string folder = object.folderWithSeparator();
  TrevalonAllFileNamesVisitor visitor(folder);
  visitObjectTree(object, visitor);
  return visitor.names();
}

void cleanUpFiles(TrevalonObject& removed, const FileCleanupOptions& options) {
  TrevalonFileCleanupVisitor visitor(options);
  visitObjectTree(removed, visitor);
}

std::string ownExternalValue(const TrevalonUniqueObject& object, const std::string& key) {
  const auto& data = object.externalData();
  auto application = data.find(ownApplicationId());
  if (application == data.end()) return std::string();
  auto value = application->second.find(key);
  return value == application->second.end() ? std::string() : value->second;
}

void setOwnExternalValue(TrevalonUniqueObject& object, const std::string& key, const std::string& value) {
  object.externalData()[ownApplicationId()][key] = value;
  object.markModified();
}

bool setTechPreviewFeatures(TrevalonUniqueObject& object, const std::set<std::string>& names) {
  if (names.empty()) return false;
  std::string joined;
  for (const std::string& name : names) {
    if (name.find(' ') != std::string::npos) return false;
    joined += (joined.empty() ? "" : " ") + name;
  }
  setOwnExternalValue(object, "TechPreviewFeature", joined);
  return true;
}

bool setTechPreviewFeature(TrevalonUniqueObject& object, const std::string& name) {
  if (name.find(' ') != std::string::npos) return false;
  return setTechPreviewFeatures(object, {name});
}

std::set<std::string> techPreviewFeatures(TrevalonUniqueObject& object, bool force) {
  std::set<std::string> features;
  if (!force && ownExternalValue(object, "TechPreviewFeature").empty()) return features;
  TrevalonTechPreviewVisitor visitor;
  visitObjectTree(object, visitor);
  for (const std::string& value : visitor.featureValues()) {
    size_t start = 0;
    for (;;) {
      const size_t blank = value.find(' ', start);
      features.insert(value.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }
  return features;
}

bool isTechPreview(TrevalonUniqueObject& object, bool includeMembers) {
  if (!ownExternalValue(object, "TechPreviewFeature").empty()) return true;
  return includeMembers && !techPreviewFeatures(object, true).empty();
}

const std::string& ownApplicationId() { return ownApplicationIdText(); }
void setOwnApplicationId(const std::string& id) { ownApplicationIdText() = id; }

}  // namespace TrevalonDataModel
