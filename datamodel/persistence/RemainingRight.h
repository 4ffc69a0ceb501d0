// The right elements of an array pair that no left element has taken yet, filed by matching key.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace TrevalonDataModel {
namespace compare_detail {

// The remaining right elements that share one matching key, in ascending order; `next` skips those
// already taken.
struct Bucket {
  std::vector<size_t> items;
  size_t next = 0;
};

class RemainingRight {
 public:
  explicit RemainingRight(size_t count) : taken_(count, false) {}
  void add(const std::string& key, size_t item) { buckets_[key].items.push_back(item); }
  // The first remaining item filed under key, or npos.
  size_t first(const std::string& key) {
    auto found = buckets_.find(key);
    if (found == buckets_.end()) return npos;
    Bucket& bucket = found->second;
    while (bucket.next < bucket.items.size() && taken_[bucket.items[bucket.next]]) ++bucket.next;
    return bucket.next < bucket.items.size() ? bucket.items[bucket.next] : npos;
  }
  void take(size_t item) { taken_[item] = true; }
  bool taken(size_t item) const { return taken_[item]; }

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  std::vector<bool> taken_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace compare_detail
}  // namespace TrevalonDataModel
