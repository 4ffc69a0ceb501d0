// The visitor that lists the ids of an object tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/core/TrevalonObjectVisitor.h"

namespace TrevalonDataModel {

// Every unique object's id, in order of first visit.
class TrevalonAllObjectIdsVisitor : public TrevalonObjectVisitor {
 public:
  void visitUniqueObject(TrevalonUniqueObject& object, ObjectPath& path) override;
  void visitExternalSerializer(TrevalonObject& member, ObjectPath& path) override;
  void visitExternalFile(TrevalonObject& member, ObjectPath& path) override;
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  void addId(const TrevalonObject& object);
  void rehash(size_t slots);
  std::vector<std::string> ids_;
  // The hash of each of ids_, so that growing the table reads no id again.
  std::vector<uint64_t> hashes_;
  // Which ids ids_ holds, without a second copy of each: an open-addressing table at most half full,
  // each slot the high half of the id's hash beside its position in ids_ + 1 (0: a free slot).
  std::vector<uint64_t> slots_;
};

}  // namespace TrevalonDataModel
