// The separated writer: one file per object, merged relationships files and side files.
#include "datamodel/persistence/SeparatedJsonFilesSerializer.h"

#include <json/value.h>

#include <unordered_set>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/StagedFiles.h"

namespace TrevalonDataModel {

namespace {

Json::Value linkObject(const RelationshipLink& link) {
  Json::Value value(Json::objectValue);
  value["id"] = link.id;
  value["type"] = link.typeName;
  return value;
}

// What one flush stages, by name in the target folder, and the paths it deletes once they are in place.
class FlushBatch {
 public:
  FlushBatch(StagedFiles& files, const std::string& folder) : files_(files), folder_(folder) {}

  bool stage(std::string name, const std::string& text) {
    if (!files_.stage(joinPath(folder_, name), text)) return false;
    if (indexed_) index_.insert(name);
    written_.push_back(std::move(name));
    return true;
  }
  // Only a save into a folder that holds relationships files asks: a set of every name is made then.
  bool staged(const std::string& name) {
    if (!indexed_) index_.insert(written_.begin(), written_.end());
    indexed_ = true;
    return index_.count(name) != 0;
  }
  void deleteAfterCommit(const std::string& path) {
    if (deletionSet_.insert(path).second) deletions_.push_back(path);
  }

  StagedFiles& files() { return files_; }
  const std::vector<std::string>& written() const { return written_; }
  const std::vector<std::string>& deletions() const { return deletions_; }

 private:
  StagedFiles& files_;
  const std::string& folder_;
  std::vector<std::string> written_;
  std::unordered_set<std::string> index_;
  bool indexed_ = false;
  std::vector<std::string> deletions_;
  std::unordered_set<std::string> deletionSet_;
};

// An owner's relationships file already on disk, merged member by member with the links of the save.
class RelationshipsFile {
 public:
  RelationshipsFile(const std::string& folder, const std::string& owner)
      : folder_(folder),
        owner_(owner),
        name_(owner + ".relationships.json"),
        path_(joinPath(folder, name_)) {}

  const std::string& name() const { return name_; }
  bool exists() const { return fileExists(path_, ""); }

  // False when the file cannot be read or holds no relationships object.
  bool read() {
    auto [readCode, document] = readJsonFile(path_);
    if (readCode != MessageCode::Ok || !document.isObject()) return false;
    document_ = std::move(document);
    const Json::Value& rel = document_["relationships"];
    return rel.isNull() || rel.isObject();
  }

  // Links added since the last save into this folder go to side files of their own, unless one is
  // there already; the others make the member's new value, and their side files go once it is in
  // place. False when a link's id would name a file elsewhere or a side file cannot be staged.
  bool merge(const std::string& memberName, const std::vector<RelationshipLink>& links, FlushBatch& batch) {
    const std::string key = toLower(memberName);
    bool isArray = false;
    for (const RelationshipLink& link : links) isArray = isArray || link.isArray;
    Json::Value current = isArray ? Json::Value(Json::arrayValue) : Json::Value();
    for (const RelationshipLink& link : links) {
      if (link.id.empty()) continue;
      const std::string sideName = owner_ + ".relationships." + link.id + ".json";
      if (!TrevalonUniqueId::isValid(link.id, false, true)) return false;
      if (link.added) {
        if (batch.staged(sideName) || fileExists(folder_, sideName)) continue;
        if (!batch.stage(sideName, sideFileText(key, link, isArray))) return false;
      } else {
        setOrAppend(current, link, isArray);
        batch.deleteAfterCommit(joinPath(folder_, sideName));
      }
    }
    updateMember(key, current);
    return true;
  }

  // A changed file is staged, or deleted when no member is left in it.
  bool stageOrDelete(FlushBatch& batch) {
    if (!changed_) return true;
    const Json::Value& rel = document_["relationships"];
    if (rel.isObject() && !rel.empty()) return batch.stage(name_, jsonToIndentedText(document_, 0));
    batch.deleteAfterCommit(path_);
    return true;
  }

 private:
  static void setOrAppend(Json::Value& data, const RelationshipLink& link, bool isArray) {
    if (isArray) {
      data.append(linkObject(link));
    } else {
      data = linkObject(link);
    }
  }

  static std::string sideFileText(const std::string& key, const RelationshipLink& link, bool isArray) {
    Json::Value data = isArray ? Json::Value(Json::arrayValue) : Json::Value();
    setOrAppend(data, link, isArray);
    Json::Value side(Json::objectValue);
    side["relationships"][key]["data"] = data;
    return jsonToIndentedText(side, 0);
  }

  // An emptied member leaves the file.
  void updateMember(const std::string& key, const Json::Value& current) {
    Json::Value& rel = document_["relationships"];
    const bool currentEmpty = current.isNull() || current.empty();
    if (rel.isObject() && rel.isMember(key)) {
      if (rel[key]["data"] == current) return;
      if (currentEmpty) {
        rel.removeMember(key);
      } else {
        rel[key]["data"] = current;
      }
      changed_ = true;
    } else if (!currentEmpty) {
      rel[key]["data"] = current;
      changed_ = true;
    }
  }

  const std::string& folder_;
  const std::string& owner_;
  const std::string name_;
  const std::string path_;
  Json::Value document_;
  bool changed_ = false;
};

}  // namespace

int32_t SeparatedJsonFilesSerializer::registerKept(const std::string& ownerId,
                                                   const Json::Value& relationships,
                                                   TrevalonMessages& messages) {
  if (!relationships.isObject()) return MessageCode::Ok;
  std::vector<std::string> names = relationships.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const Json::Value& member = relationships[name];
    if (!member.isObject() || !member.isMember("data")) continue;
    const Json::Value& data = member["data"];
    if (data.isArray()) {
      for (const Json::Value& link : data) {
        int32_t code = registerRelationship(ownerId, name, memberText(link, "type"), memberText(link, "id"),
                                            true, messages, false);
        if (code != MessageCode::Ok) return code;
      }
    } else if (data.isObject()) {
      int32_t code = registerRelationship(ownerId, name, memberText(data, "type"), memberText(data, "id"),
                                          false, messages, false);
      if (code != MessageCode::Ok) return code;
    }
  }
  return MessageCode::Ok;
}

int32_t SeparatedJsonFilesSerializer::writeObject(const TrevalonObject& object, const std::string& typeName,
                                                  TrevalonMessages& messages) {
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  static const std::string none;
  const std::string& id = unique != nullptr ? unique->id().str() : none;
  std::string attributes;
  std::string dataFile;
  int32_t code = takeEntryTexts(unique, id, 3, attributes, dataFile);
  if (code != MessageCode::Ok) return code;
  {
    std::ostream& out = objectBuffer(id);
    out << "{\n\t\"data\" :\n\t[{\n\t\t\"type\" : " << quotedText(typeName)
        << ",\n\t\t\"id\" : " << quotedText(id) << ",\n\t\t\"attributes\" : \n\t\t{\n"
        << attributes << "\n\t\t}";
    if (!dataFile.empty()) out << ",\n\t\t\"datafileattributes\" : \n\t\t{\n" << dataFile << "\n\t\t}";
    out << "\n\t}]\n}";
  }
  code = registerKept(id, object.keptRelationships().value(), messages);
  if (code != MessageCode::Ok) return code;
  return writeKeptEntries(object, object.keptLinkedEntries(), messages);
}

int32_t SeparatedJsonFilesSerializer::writeKeptEntries(const TrevalonObject& holder,
                                                       const std::vector<TrevalonJson>& entries,
                                                       TrevalonMessages& messages) {
  for (const TrevalonJson& kept : entries) {
    Json::Value entry = kept.value();
    if (!entry.isObject()) continue;
    // The entry's id names its files: an id that is no valid id text gets a fresh one.
    TrevalonUniqueId entryId;
    entryId.assign(memberText(entry, "id"));
    if (entry.isMember("relationships")) {
      Json::Value relationships;
      entry.removeMember("relationships", &relationships);
      const int32_t code = registerKept(entryId.str(), relationships, messages);
      if (code != MessageCode::Ok) return code;
    }
    std::string text = jsonToIndentedText(entry, 1);
    const size_t brace = text.find('{');
    objectBuffer(entryId.str()) << "{\n\t\"data\" :\n\t[{"
                                << (brace == std::string::npos ? text : text.substr(brace + 1)) << "]\n}";
  }
  return copyForwardFiles(holder, entries, messages);
}

bool SeparatedJsonFilesSerializer::flush() {
  // A relationships file on disk that holds values of unexpected JSON types makes jsoncpp throw.
  try {
    return flushFiles();
  } catch (const std::exception&) {
    return false;
  }
}

bool SeparatedJsonFilesSerializer::flushFiles() {
  FlushBatch batch(stagedFiles(), folder());
  std::string text;
  for (size_t place = 0; place < bufferOrder().size(); ++place) {
    if (!takeObjectText(place, text)) continue;
    const std::string& id = bufferOrder()[place];
    // The id names the file; one that is no plain id would name a file elsewhere.
    if (!TrevalonUniqueId::isValid(id, false, true)) return false;
    if (!batch.stage(id + ".json", text)) return false;
  }

  for (const auto& [owner, members] : ownerLinks()) {
    if (owner.empty() || !TrevalonUniqueId::isValid(owner, false, true)) continue;
    RelationshipsFile file(folder(), owner);
    if (!file.exists()) {
      // An owner whose members hold only markers of emptied members has nothing to take out here.
      auto [any, text] = relationshipsText(owner, 1);
      if (any && !batch.stage(file.name(), "{\n\t\"relationships\" :\n\t{" + text + "\n\t}\n}")) return false;
      continue;
    }
    if (!file.read()) return false;
    for (const auto& [name, member] : members) {
      if (!file.merge(name, member.links, batch)) return false;
    }
    if (!file.stageOrDelete(batch)) return false;
  }
  // Side files are deleted only after the merged files that replace them are in place.
  return commitAndCleanUp(batch.files(), batch.written(), batch.deletions());
}

}  // namespace TrevalonDataModel
