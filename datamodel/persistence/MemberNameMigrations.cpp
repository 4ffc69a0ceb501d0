// The member-name migrations of stored entries.
#include "datamodel/persistence/MemberNameMigrations.h"

#include "datamodel/persistence/TrevalonCache.h"

namespace TrevalonDataModel {

namespace {

// The pairs run in list order on the same section, so a later pair sees what an earlier one moved:
// with (a, b) then (b, c), a member a ends up under c.
bool applyAll(Json::Value& value, const MemberNameMigrations& pairs, const std::string& section) {
  bool moved = false;
  // The call stands left of the ||, so a move already made does not short-circuit the pairs that
  // follow.
  for (const auto& [oldName, newName] : pairs)
    moved = migrateMember(value, oldName, newName, section) || moved;
  return moved;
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
  if (migrateAttributeNames(entry)) cache.markMigrated();
}

void applyRelationshipNameMigrations(TrevalonCache& cache, Json::Value& value) {
  if (migrateRelationshipNames(value)) cache.markMigrated();
}

bool migrateAttributeNames(Json::Value& entry) {
  const MemberNameMigrations& pairs = attributeNameMigrations();
  return !pairs.empty() && applyAll(entry, pairs, "attributes");
}

bool migrateRelationshipNames(Json::Value& value) {
  const MemberNameMigrations& pairs = relationshipNameMigrations();
  return !pairs.empty() && applyAll(value, pairs, "relationships");
}

bool migrateMember(Json::Value& value, const std::string& oldName, const std::string& newName,
                   const std::string& section) {
  // Moving a member onto its own name would remove it.
  if (oldName == newName || !value.isObject() || !value.isMember(section)) return false;
  // The isMember test above has to come first: on a non-const value, operator[] would add a null
  // section where there was none.
  Json::Value& members = value[section];
  if (!members.isObject() || !members.isMember(oldName)) return false;
  Json::Value moved;
  // The value is taken out before newName is written; a member already stored under newName is
  // overwritten.
  members.removeMember(oldName, &moved);
  members[newName] = std::move(moved);
  return true;
}

}  // namespace TrevalonDataModel
