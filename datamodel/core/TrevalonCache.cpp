// The entry index of one load.
#include "datamodel/core/TrevalonCache.h"

#include "datamodel/persistence/MessageCode.h"

namespace TrevalonDataModel {

TrevalonCache::TrevalonCache(std::string folder, int32_t storageMode)
    : folder_(std::move(folder)), storageMode_(storageMode) {}

void TrevalonCache::setObjectJson(const std::string& id, const Json::Value& value) { entries_[id] = value; }

int32_t TrevalonCache::getObjectJson(const std::string& id, TrevalonJson& entry) const {
  if (id.empty()) return MessageCode::UndefinedId;
  auto it = entries_.find(id);
  if (it != entries_.end()) {
    entry = it->second;
    return MessageCode::Ok;
  }
  return storageMode_ == 1 ? MessageCode::ObjectNotFound : MessageCode::PathNotFound;
}

TrevalonJson TrevalonCache::getRelationships(const std::string& id) const {
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.isObject() || !it->second.isMember("relationships"))
    return TrevalonJson();
  return TrevalonJson(it->second["relationships"]);
}

bool TrevalonCache::hasSideFilesFor(const std::string& id) const {
  if (id.empty()) return false;
  const std::string marker = id + ".relationships.";
  for (const std::string& file : sideFiles_) {
    size_t slash = file.find_last_of("\\/");
    std::string_view name =
        slash == std::string::npos ? std::string_view(file) : std::string_view(file).substr(slash + 1);
    if (name.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace TrevalonDataModel
