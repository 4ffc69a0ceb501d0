// Renames of stored member names, applied to entries as they enter a load's cache: a pair (old
// name, new name) moves the member old of an entry's "attributes" (or of a "relationships" object)
// to the name new. The lists hold no pair in this version, so no entry is changed; a load whose
// entries were changed notes it in its cache. One load at a time uses them.
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

namespace TrevalonDataModel {

class TrevalonCache;

using MemberNameMigrations = std::vector<std::pair<std::string, std::string>>;

// The pairs for the members of "attributes" and of "relationships", in the order they are applied.
const MemberNameMigrations& attributeNameMigrations();
const MemberNameMigrations& relationshipNameMigrations();

// Applies the attribute pairs to entry's "attributes", and the relationship pairs to value's
// "relationships" (an entry, or a relationships file's document); the cache notes a moved member.
void applyAttributeNameMigrations(TrevalonCache& cache, Json::Value& entry);
void applyRelationshipNameMigrations(TrevalonCache& cache, Json::Value& value);
// The same without a cache, for any thread: whether a member was moved.
bool migrateAttributeNames(Json::Value& entry);
bool migrateRelationshipNames(Json::Value& value);

// Moves value[section][oldName] to value[section][newName], replacing a member of that name; true
// when a member was moved. False, changing nothing, when value or its section is no object, the
// section has no member oldName, or the two names are the same.
bool migrateMember(Json::Value& value, const std::string& oldName, const std::string& newName,
                   const std::string& section);

}  // namespace TrevalonDataModel
