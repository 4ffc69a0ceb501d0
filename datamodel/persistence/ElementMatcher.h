// Matches left entries to right ones in three phases: each takes, for each open left entry in turn,
// the first remaining right entry that passes the phase's test. Buckets keyed by exactly what each
// test compares give that entry without scanning.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/persistence/CompareJsonsParameters.h"
#include "datamodel/persistence/ElementEntry.h"
#include "datamodel/persistence/RemainingRight.h"

namespace TrevalonDataModel {
namespace compare_detail {

class ElementMatcher {
 public:
  ElementMatcher(const std::vector<ElementEntry>& left, const std::vector<ElementEntry>& right,
                 const CompareJsonsParameters& parameters);

  // The left and right entries whose elements are compared member by member.
  const std::vector<std::pair<size_t, size_t>>& pairs() const { return pairs_; }
  bool leftUnmatched(size_t i) const { return fate_[i] == Fate::Additional; }
  bool rightUnmatched(size_t j) const { return !remaining_.taken(j); }

 private:
  enum class Fate { Open, Identical, Paired, Additional };

  const std::string& idPart(const ElementEntry& e) const { return parameters_.ignoreIds ? none_ : e.id; }
  const std::string& pathPart(const ElementEntry& e) const {
    return parameters_.ignoreRelationshipPaths ? none_ : e.path;
  }
  std::string identicalKey(const ElementEntry& e) const;
  std::string idKey(const ElementEntry& e) const;
  std::string looseKey(const ElementEntry& e) const;
  std::string typeKey(const ElementEntry& e) const;

  void take(size_t i, size_t j, Fate fate);
  void matchIdentical();
  // An entry whose type no remaining right entry has stays unmatched.
  void matchSameIdOrLooseKey();
  void matchSameType();

  const std::vector<ElementEntry>& left_;
  const std::vector<ElementEntry>& right_;
  const CompareJsonsParameters& parameters_;
  const std::string none_;
  RemainingRight remaining_;
  std::unordered_map<std::string, size_t> remainingOfType_;
  std::vector<Fate> fate_;
  std::vector<std::pair<size_t, size_t>> pairs_;
};

}  // namespace compare_detail
}  // namespace TrevalonDataModel
