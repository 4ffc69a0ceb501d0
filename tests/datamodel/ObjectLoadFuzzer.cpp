// Feeds arbitrary bytes, read as a project document {"data": [entries]}, to the loading of every
// registered class: each entry is indexed by its id and read through the property tables, linked
// entries included, then compared with its clone. Nothing may crash, throw or leak.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonJson.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TypeFactory.h"
#include "datamodel/persistence/TrevalonCache.h"

using namespace TrevalonDataModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const char* begin = reinterpret_cast<const char*>(data);
  try {
    if (!reader->parse(begin, begin + size, &root, &errors)) return 0;
  } catch (const std::exception&) {
    return 0;  // the JSON reader's own limits; not the data model's concern
  }
  if (!root.isObject() || !root["data"].isArray()) return 0;

  TrevalonCache cache("/fuzz", StorageMode::SingleFile);
  for (const Json::Value& entry : root["data"]) {
    if (entry.isObject() && entry["id"].isString()) cache.setObjectJson(entry["id"].asString(), entry);
  }
  for (const Json::Value& entry : root["data"]) {
    const std::string type = entry.isObject() && entry["type"].isString() ? entry["type"].asString() : "";
    for (const std::string& name :
         {type, std::string("PointVectorsPlane3d"), std::string("AttributeAssignment")}) {
      std::shared_ptr<TrevalonUniqueObject> object = createObject(name);
      if (object == nullptr) continue;
      TrevalonMessages messages;
      LoadOptions options;
      options.loadMode = static_cast<int32_t>(size % 3);
      (void)object->load(cache, TrevalonJson(entry), messages, &options);
      (void)object->equals(*object->clone(), false, false);
      (void)object->propertyNames();
    }
  }
  return 0;
}
