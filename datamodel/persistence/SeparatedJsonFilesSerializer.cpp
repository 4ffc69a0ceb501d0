// The separated writer: one file per object, merged relationships files and side files.
#include "datamodel/persistence/SeparatedJsonFilesSerializer.h"

#include <json/value.h>

#include <set>

#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonText.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/MessageCode.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/StagedFiles.h"
#include "datamodel/persistence/TrevalonMessages.h"

namespace TrevalonDataModel {

namespace {

Json::Value linkObject(const RelationshipLink& link) {
  Json::Value value(Json::objectValue);
  value["id"] = link.id;
  value["type"] = link.typeName;
  return value;
}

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
  int32_t code = attributesText(unique, id, 3, attributes);
  if (code != MessageCode::Ok) return code;
  {
    std::ostream& out = objectBuffer(id);
    out << "{\n\t\"data\" :\n\t[{\n\t\t\"type\" : " << quotedText(typeName)
        << ",\n\t\t\"id\" : " << quotedText(id) << ",\n\t\t\"attributes\" : \n\t\t{\n"
        << attributes << "\n\t\t}";
    const std::string dataFile = dataFileAttributesText(id, 3);
    if (!dataFile.empty()) out << ",\n\t\t\"datafileattributes\" : \n\t\t{\n" << dataFile << "\n\t\t}";
    out << "\n\t}]\n}";
  }
  code = registerKept(id, object.keptRelationships().value(), messages);
  if (code != MessageCode::Ok) return code;

  for (const TrevalonJson& kept : object.keptLinkedEntries()) {
    Json::Value entry = kept.value();
    if (!entry.isObject()) continue;
    // The entry's id names its files: an id that is no valid id text gets a fresh one.
    TrevalonUniqueId entryId;
    entryId.assign(memberText(entry, "id"));
    if (entry.isMember("relationships")) {
      Json::Value relationships;
      entry.removeMember("relationships", &relationships);
      code = registerKept(entryId.str(), relationships, messages);
      if (code != MessageCode::Ok) return code;
    }
    std::string text = jsonToIndentedText(entry, 1);
    const size_t brace = text.find('{');
    objectBuffer(entryId.str()) << "{\n\t\"data\" :\n\t[{"
                                << (brace == std::string::npos ? text : text.substr(brace + 1)) << "]\n}";
  }
  return copyForwardFiles(object, messages);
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
  StagedFiles& files = stagedFiles();
  std::set<std::string> written;
  std::vector<std::string> deletions;
  std::set<std::string> deletionSet;
  auto stage = [&](const std::string& name, const std::string& text) {
    if (!files.stage(joinPath(folder(), name), text)) return false;
    written.insert(name);
    return true;
  };

  for (const auto& [id, buffer] : buffers()) {
    // The id names the file; one that is no plain id would name a file elsewhere.
    if (!TrevalonUniqueId::isValid(id, false, true)) return false;
    if (!stage(id + ".json", buffer.str())) return false;
  }

  for (const auto& [owner, members] : ownerLinks()) {
    if (owner.empty() || !TrevalonUniqueId::isValid(owner, false, true)) continue;
    const std::string mainName = owner + ".relationships.json";
    const std::string mainPath = joinPath(folder(), mainName);
    if (!fileExists(mainPath, "")) {
      // An owner whose members hold only markers of emptied members has nothing to take out here.
      auto [any, text] = relationshipsText(owner, 1);
      if (any && !stage(mainName, "{\n\t\"relationships\" :\n\t{" + text + "\n\t}\n}")) return false;
      continue;
    }
    auto [readCode, document] = readJsonFile(mainPath);
    if (readCode != MessageCode::Ok || !document.isObject()) return false;
    Json::Value& rel = document["relationships"];
    if (!rel.isNull() && !rel.isObject()) return false;
    bool changed = false;
    for (const auto& [name, member] : members) {
      const std::string key = toLower(name);
      bool isArray = false;
      for (const RelationshipLink& link : member.links) isArray = isArray || link.isArray;
      Json::Value current = isArray ? Json::Value(Json::arrayValue) : Json::Value();
      for (const RelationshipLink& link : member.links) {
        if (link.id.empty()) continue;
        const std::string sideName = owner + ".relationships." + link.id + ".json";
        if (!TrevalonUniqueId::isValid(link.id, false, true)) return false;
        if (link.added) {
          if (written.count(sideName) != 0 || fileExists(folder(), sideName)) continue;
          Json::Value data = isArray ? Json::Value(Json::arrayValue) : Json::Value();
          if (isArray) {
            data.append(linkObject(link));
          } else {
            data = linkObject(link);
          }
          Json::Value side(Json::objectValue);
          side["relationships"][key]["data"] = data;
          if (!stage(sideName, jsonToIndentedText(side, 0))) return false;
        } else {
          if (isArray) {
            current.append(linkObject(link));
          } else {
            current = linkObject(link);
          }
          const std::string sidePath = joinPath(folder(), sideName);
          if (deletionSet.insert(sidePath).second) deletions.push_back(sidePath);
        }
      }
      const bool currentEmpty = current.isNull() || current.empty();
      if (rel.isObject() && rel.isMember(key)) {
        if (rel[key]["data"] != current) {
          if (currentEmpty) {
            rel.removeMember(key);
          } else {
            rel[key]["data"] = current;
          }
          changed = true;
        }
      } else if (!currentEmpty) {
        rel[key]["data"] = current;
        changed = true;
      }
    }
    if (!changed) continue;
    if (rel.isObject() && !rel.empty()) {
      if (!stage(mainName, jsonToIndentedText(document, 0))) return false;
    } else if (deletionSet.insert(mainPath).second) {
      deletions.push_back(mainPath);
    }
  }
  // Side files are deleted only after the merged files that replace them are in place.
  return commitAndCleanUp(files, written, deletions);
}

}  // namespace TrevalonDataModel
