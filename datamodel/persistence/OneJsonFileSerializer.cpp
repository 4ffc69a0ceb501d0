// The single-file writer.
#include "datamodel/persistence/OneJsonFileSerializer.h"

#include <json/value.h>

#include "datamodel/core/TrevalonUniqueObject.h"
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
  for (const TrevalonJson& entry : object.keptLinkedEntries())
    out << ",\n" << jsonToIndentedText(entry.value(), 2);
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
  return commitAndCleanUp(files, {"project.json"}, {});
}

}  // namespace TrevalonDataModel
