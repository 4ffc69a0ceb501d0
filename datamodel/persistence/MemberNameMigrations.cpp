// The member-name migrations of stored entries.
#include "datamodel/persistence/MemberNameMigrations.h"

#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

void applyAll(TrevalonCache& cache, Json::Value& value, const MemberNameMigrations& pairs,
              const std::string& section) {
  for (const auto& [oldName, newName] : pairs) {
    if (migrateMember(value, oldName, newName, section)) cache.markMigrated();
  }
}

}  // namespace

const MemberNameMigrations& attributeNameMigrations() {
  static const MemberNameMigrations pairs;
  return pairs;
}

const MemberNameMigrations& relationshipNameMigrations() {
  static const MemberNameMigrations pairs;
  return pairs;
}

void applyAttributeNameMigrations(TrevalonCache& cache, Json::Value& entry) {
  applyAll(cache, entry, attributeNameMigrations(), "attributes");
}

void applyRelationshipNameMigrations(TrevalonCache& cache, Json::Value& value) {
  applyAll(cache, value, relationshipNameMigrations(), "relationships");
}

bool migrateMember(Json::Value& value, const std::string& oldName, const std::string& newName,
                   const std::string& section) {
  // Moving a member onto its own name would remove it.
  if (oldName == newName || !value.isObject() || !value.isMember(section)) return false;
  Json::Value& members = value[section];
  if (!members.isObject() || !members.isMember(oldName)) return false;
  Json::Value moved;
  members.removeMember(oldName, &moved);
  members[newName] = std::move(moved);
  return true;
}

}  // namespace TrevalonDataModel
