// The single-file writer.
#include "datamodel/persistence/OneJsonFileSerializer.h"

#include <json/value.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/core/TextHelpers.h"
#include "datamodel/core/TrevalonUniqueId.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/persistence/JsonFiles.h"
#include "datamodel/persistence/JsonWriting.h"
#include "datamodel/persistence/ProjectPaths.h"
#include "datamodel/persistence/StagedFiles.h"

namespace TrevalonDataModel {

namespace {

const std::string& idOf(const TrevalonObject& object) {
  static const std::string empty;
  auto* unique = dynamic_cast<const TrevalonUniqueObject*>(&object);
  return unique != nullptr ? unique->id().str() : empty;
}

// The ids the relationships file at path links to; false when it cannot be read as one.
bool readLinkedIds(const std::string& path, std::vector<std::string>& ids) {
  auto [code, document] = readJsonFile(path);
  if (code != MessageCode::Ok || !document.isObject()) return false;
  const Json::Value& relationships = document["relationships"];
  if (relationships.isNull()) return true;
  if (!relationships.isObject()) return false;
  for (const Json::Value& member : relationships) {
    if (!member.isObject()) continue;
    const Json::Value& data = member["data"];
    if (data.isObject()) ids.push_back(memberText(data, "id"));
    if (!data.isArray()) continue;
    for (const Json::Value& link : data) ids.push_back(memberText(link, "id"));
  }
  return true;
}

// Whether the relationships file at path links to one of ids; true also when it cannot be read.
bool mayLinkTo(const std::string& path, const std::unordered_set<std::string>& ids) {
  std::vector<std::string> linked;
  if (!readLinkedIds(path, linked)) return true;
  for (const std::string& id : linked) {
    if (ids.count(id) != 0) return true;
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
  std::string dataFile;
  int32_t code = takeEntryTexts(unique, id, 4, attributes, dataFile);
  if (code != MessageCode::Ok) return code;
  out << attributes << "\n\t\t\t}";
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
  return copyForwardFiles(object, object.keptLinkedEntries(), messages);
}

int32_t OneJsonFileSerializer::writeKeptEntries(const TrevalonObject& holder,
                                                const std::vector<TrevalonJson>& entries,
                                                TrevalonMessages& messages) {
  for (const TrevalonJson& entry : entries) {
    const std::string id = memberText(entry.value(), "id");
    if (id.empty()) continue;
    // An entry of its own in the buffer order: kept by two holders, it is still written once.
    objectBuffer(id) << jsonToIndentedText(entry.value(), 2);
  }
  return copyForwardFiles(holder, entries, messages);
}

bool OneJsonFileSerializer::flush() {
  std::string text = dataOpeningText(0, true) + "\n";
  bool first = true;
  std::string objectText;
  for (size_t place = 0; place < bufferOrder().size(); ++place) {
    if (!first) text += ",\n";
    first = false;
    if (takeObjectText(place, objectText)) text += objectText;
  }
  text += dataClosingText(0, true);
  StagedFiles& files = stagedFiles();
  if (!files.stage(joinPath(folder(), "project.json"), text)) return false;
  return commitAndCleanUp(files, {"project.json"}, separatedFilesOfSavedObjects());
}

std::vector<std::string> OneJsonFileSerializer::separatedFilesOfSavedObjects() const {
  std::unordered_set<std::string> saved;
  // Only plain ids name files of this folder.
  for (const std::string& id : bufferOrder()) {
    if (TrevalonUniqueId::isValid(id, false, true)) saved.insert(id);
  }
  for (const std::string& id : keptEntryIds_) {
    if (TrevalonUniqueId::isValid(id, false, true)) saved.insert(id);
  }
  if (saved.empty()) return {};

  // Each owner's separated files: "<id>.json", "<id>.relationships.json" and its side files
  // "<id>.relationships.<other>.json"; data files ("<id>.file...") are shared with this layout.
  struct OwnerFiles {
    std::vector<std::string> all;
    std::vector<std::string> relationships;
  };
  std::unordered_map<std::string, OwnerFiles> owners;
  for (const std::string& path : listFolderFiles(folder())) {
    const std::string_view name = fileNameOf(path);
    const size_t point = name.find('.');
    if (point == std::string_view::npos) continue;
    const std::string_view rest = name.substr(point);
    const bool relationshipsFile = rest.starts_with(".relationships.") && endsWith(rest, ".json");
    if (rest != ".json" && !relationshipsFile) continue;
    OwnerFiles& files = owners[std::string(name.substr(0, point))];
    files.all.push_back(path);
    if (relationshipsFile) files.relationships.push_back(path);
  }

  // The separated tree this save replaces: the saved objects and what their files linked to, for
  // elements removed since loading (and what they held) are files of that layout too. An object this
  // save still links to without writing it (one never loaded) keeps its files.
  std::unordered_set<std::string> stillLinked;
  for (const auto& [owner, members] : ownerLinks()) {
    for (const auto& [member, links] : members) {
      for (const RelationshipLink& link : links.links) stillLinked.insert(link.id);
    }
  }
  std::unordered_set<std::string> replaced = saved;
  std::vector<std::string> pending(saved.begin(), saved.end());
  while (!pending.empty()) {
    const std::string id = std::move(pending.back());
    pending.pop_back();
    auto found = owners.find(id);
    if (found == owners.end()) continue;
    std::vector<std::string> linked;
    for (const std::string& path : found->second.relationships) readLinkedIds(path, linked);
    for (std::string& next : linked) {
      if (saved.count(next) != 0 || stillLinked.count(next) != 0 || owners.count(next) == 0) continue;
      if (replaced.insert(next).second) pending.push_back(std::move(next));
    }
  }

  std::vector<std::string> paths;
  for (const auto& [owner, files] : owners) {
    if (replaced.count(owner) != 0) {
      paths.insert(paths.end(), files.all.begin(), files.all.end());
      continue;
    }
    for (const std::string& path : files.relationships) {
      // Another object of the folder links into the tree: the folder holds a separated project of
      // which only a part was saved here, and that project still needs these files.
      if (mayLinkTo(path, replaced)) return {};
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace TrevalonDataModel
