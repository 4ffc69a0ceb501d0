// Names of the persistence of file-backed objects.
#include "datamodel/core/PersistenceType.h"

namespace TrevalonDataModel {

namespace {
// Pairs each persistence value with its text in one table that both toName and parse pass to the
// shared enum helpers, so the two directions agree; a new value needs a row here and a matching
// highestValue.
constexpr EnumName kNames[] = {
    {PersistenceType::Persistent, "Persistent"},
    {PersistenceType::Transient, "Transient"},
};
}  // namespace

const char* PersistenceType::toName(bool resolveUnknown) const {
  return nameWithNames(kNames, "PersistenceType", resolveUnknown);
}

bool PersistenceType::parse(const char* text, bool keepUnknown) {
  return parseWithNames(kNames, "PersistenceType", 0, text, keepUnknown);
}

}  // namespace TrevalonDataModel
