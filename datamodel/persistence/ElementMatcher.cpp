/*
 * Pairs the elements of two arrays in phases of decreasing strictness. The constructor does all
 * the work: it files each right entry under four keys, runs the phases, and leaves the results to
 * the query methods. Every match goes through take, which keeps the remaining entries, the counts
 * per type and the left fates in step. Both entry lists and the parameters are held by reference
 * and must outlive the matcher.
 */
#include "datamodel/persistence/ElementMatcher.h"

#include <initializer_list>

namespace TrevalonDataModel {
namespace compare_detail {

namespace {

// Texts joined so that no two different lists give the same key.
std::string bucketKey(std::initializer_list<const std::string*> parts) {
  // The length prefix keeps the parts apart: "ab", "c" gives "2:ab1:c" and "a", "bc" gives
  // "1:a2:bc", where plain joining would give "abc" twice.
  std::string key;
  for (const std::string* part : parts) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  return key;
}

}  // namespace

ElementMatcher::ElementMatcher(const std::vector<ElementEntry>& left, const std::vector<ElementEntry>& right,
                               const CompareJsonsParameters& parameters)
    : left_(left), right_(right), parameters_(parameters), remaining_(right.size()), fate_(left.size()) {
  for (size_t j = 0; j < right_.size(); ++j) {
    const ElementEntry& e = right_[j];
    remaining_.add(identicalKey(e), j);
    remaining_.add(idKey(e), j);
    remaining_.add(looseKey(e), j);
    remaining_.add(typeKey(e), j);
    ++remainingOfType_[e.type];
  }
  // Each phase passes over all left entries before the next starts, so a looser match cannot take
  // a right entry that a later left entry matches identically.
  matchIdentical();
  matchSameIdOrLooseKey();
  matchSameType();
}

std::string ElementMatcher::identicalKey(const ElementEntry& e) const {
  // The leading digit keeps the four kinds of key apart in the one index.
  return "1" + bucketKey({&e.exactKey, &e.type, &idPart(e), &pathPart(e)});
}

std::string ElementMatcher::idKey(const ElementEntry& e) const {
  return "2" + bucketKey({&e.id, &pathPart(e)});
}

std::string ElementMatcher::looseKey(const ElementEntry& e) const {
  return "3" + bucketKey({&e.looseKey, &pathPart(e)});
}

std::string ElementMatcher::typeKey(const ElementEntry& e) const {
  return "4" + bucketKey({&e.type, &pathPart(e)});
}

void ElementMatcher::take(size_t i, size_t j, Fate fate) {
  remaining_.take(j);
  --remainingOfType_[right_[j].type];
  fate_[i] = fate;
  // Identical matches are not listed in pairs_, so they are not compared member by member.
  if (fate == Fate::Paired) pairs_.emplace_back(i, j);
}

void ElementMatcher::matchIdentical() {
  for (size_t i = 0; i < left_.size(); ++i) {
    size_t j = remaining_.first(identicalKey(left_[i]));
    if (j != RemainingRight::npos) take(i, j, Fate::Identical);
  }
}

void ElementMatcher::matchSameIdOrLooseKey() {
  for (size_t i = 0; i < left_.size(); ++i) {
    if (fate_[i] != Fate::Open) continue;
    const ElementEntry& x = left_[i];
    auto ofType = remainingOfType_.find(x.type);
    // Neither the id key nor the loose key holds the type. An entry may thus pair with a right
    // entry of another type, but only while some right entry of its own type remains.
    if (ofType == remainingOfType_.end() || ofType->second == 0) {
      fate_[i] = Fate::Additional;
      continue;
    }
    size_t j = remaining_.first(idKey(x));
    if (j == RemainingRight::npos) j = remaining_.first(looseKey(x));
    if (j != RemainingRight::npos) take(i, j, Fate::Paired);
  }
}

void ElementMatcher::matchSameType() {
  // After this pass no left entry is open: each has been matched or counts as additional.
  for (size_t i = 0; i < left_.size(); ++i) {
    if (fate_[i] != Fate::Open) continue;
    size_t j = remaining_.first(typeKey(left_[i]));
    if (j == RemainingRight::npos) {
      fate_[i] = Fate::Additional;
    } else {
      take(i, j, Fate::Paired);
    }
  }
}

}  // namespace compare_detail
}  // namespace TrevalonDataModel
