// The single-file writer.
#include "datamodel/persistence/OneJsonFileSerializer.h"

#include <json/value.h>

#include <string_view>
#include <unordered_set>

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

namespace TrevalonDataModel {

namespace {

const std::string& idOf(const TrevalonObject& object) {
  static const std::string empty;
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  return unique != nullptr ? unique->id().str() : empty;
}

// Whether the relationships file at path links to one of ids; true also when it cannot be read.
bool mayLinkTo(const std::string& path, const std::unordered_set<std::string>& ids) {
  auto [code, document] = readJsonFile(path);
  if (code != MessageCode::Ok || !document.isObject()) return true;
  const Json::Value& relationships = document["relationships"];
  if (!relationships.isObject()) return !relationships.isNull();
  for (const Json::Value& member : relationships) {
    if (!member.isObject()) continue;
    const Json::Value& data = member["data"];
    if (data.isObject() && ids.count(memberText(data, "id")) != 0) return true;
    if (!data.isArray()) continue;
    for (const Json::Value& link : data) {
      if (ids.count(memberText(link, "id")) != 0) return true;
    }
  }
  return false;
}

}  // namespace

int32_t OneJsonFileSerializer::writeObject(const TrevalonObject& object, const std::string& typeName,
                                           TrevalonMessages& messages) {
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  const std::string& id = idOf(object);
  std::ostream& out = objectBuffer(id);
  out << "\t\t{\n\t\t\t\"type\" : " << quotedText(typeName) << ",\n\t\t\t\"id\" : " << quotedText(id)
      << ",\n\t\t\t\"attributes\" : \n\t\t\t{\n";
  std::string attributes;
  int32_t code = attributesText(unique, id, 4, attributes);
  if (code != MessageCode::Ok) return code;
  out << attributes << "\n\t\t\t}";
  const std::string dataFile = dataFileAttributesText(id, 4);
  if (!dataFile.empty()) out << ",\n\t\t\t\"datafileattributes\" : \n\t\t\t{\n" << dataFile << "\n\t\t\t}";

  auto [anyLinks, links] = relationshipsText(id, 3);
  const Json::Value& kept = object.keptRelationships().value();
  const bool anyKept = kept.isObject() && !kept.empty();
  if (anyLinks || anyKept) {
    out << ",\n\t\t\t\"relationships\" :\n\t\t\t{";
    if (anyLinks) out << links;
    if (anyKept) {
      std::string keptText = jsonToIndentedText(kept, 3);
      const size_t brace = keptText.find('{');
      if (anyLinks) out << ",";
      out << (brace == std::string::npos ? keptText : keptText.substr(brace + 1));
    } else {
      out << "\n\t\t\t}";
    }
  }
  out << "\n\t\t}";
  for (const TrevalonJson& entry : object.keptLinkedEntries()) {
    out << ",\n" << jsonToIndentedText(entry.value(), 2);
    keptEntryIds_.push_back(memberText(entry.value(), "id"));
  }
  return copyForwardFiles(object, messages);
}

bool OneJsonFileSerializer::flush() {
  std::string text = dataOpeningText(0, true) + "\n";
  bool first = true;
  for (const std::string& id : bufferOrder()) {
    if (!first) text += ",\n";
    first = false;
    auto found = buffers().find(id);
    if (found != buffers().end()) text += found->second.str();
  }
  text += dataClosingText(0, true);
  StagedFiles& files = stagedFiles();
  if (!files.stage(joinPath(folder(), "project.json"), text)) return false;
  return commitAndCleanUp(files, {"project.json"}, separatedFilesOfSavedObjects());
}

std::vector<std::string> OneJsonFileSerializer::separatedFilesOfSavedObjects() const {
  std::unordered_set<std::string> ids;
  // Only plain ids name files of this folder.
  for (const std::string& id : bufferOrder()) {
    if (TrevalonUniqueId::isValid(id, false, true)) ids.insert(id);
  }
  for (const std::string& id : keptEntryIds_) {
    if (TrevalonUniqueId::isValid(id, false, true)) ids.insert(id);
  }
  std::vector<std::string> paths;
  if (ids.empty()) return paths;
  for (const std::string& path : listFolderFiles(folder())) {
    const PathParts parts = splitPath(path);
    const std::string name = parts.name + parts.extension;
    const size_t point = name.find('.');
    if (point == std::string::npos) continue;
    // "<id>.json", "<id>.relationships.json" and its side files "<id>.relationships.<other>.json";
    // data files ("<id>.file...") are shared with this layout.
    const std::string_view rest = std::string_view(name).substr(point);
    const bool relationshipsFile = startsWith(rest, ".relationships.") && endsWith(rest, ".json");
    if (ids.count(name.substr(0, point)) != 0) {
      if (rest == ".json" || relationshipsFile) paths.push_back(path);
    } else if (relationshipsFile && mayLinkTo(path, ids)) {
      // Another object of the folder links to a saved one: the folder holds a separated project of
      // which only a part was saved here, and that project still needs these files.
      return {};
    }
  }
  return paths;
}

}  // namespace TrevalonDataModel
