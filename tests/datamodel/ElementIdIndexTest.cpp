// The id index an object array keeps beside its elements: counts that follow every add, insert and
// remove, through the table's growth, the removals that move slots back and the texts' compaction.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datamodel/core/ElementIdIndex.h"

using namespace TrevalonDataModel;

namespace {

TrevalonUniqueId idOf(const std::string& text) {
  TrevalonUniqueId id = TrevalonUniqueId::Undefined();
  EXPECT_TRUE(id.assign(text));
  return id;
}

std::string idText(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
  return text;
}

TEST(ElementIdIndexTest, CountsEachIdUntilItsLastRemoval) {
  ElementIdIndex index;
  TrevalonUniqueId a = idOf(idText(1));
  TrevalonUniqueId b = idOf(idText(2));
  EXPECT_TRUE(index.insert(a));
  EXPECT_FALSE(index.insert(a));
  index.add(a);
  index.add(b);
  EXPECT_EQ(index.count(a.str()), 2u);
  EXPECT_EQ(index.count(b.str()), 1u);
  EXPECT_EQ(index.size(), 2u);

  index.remove(a.str());
  EXPECT_TRUE(index.contains(a.str()));
  index.remove(a.str());
  EXPECT_FALSE(index.contains(a.str()));
  index.remove(a.str());  // not counted: nothing happens
  EXPECT_TRUE(index.contains(b.str()));
  EXPECT_EQ(index.size(), 1u);

  index.clear();
  EXPECT_FALSE(index.contains(b.str()));
  EXPECT_TRUE(index.insert(b));
  EXPECT_EQ(index.count(b.str()), 1u);
}

// Random adds, inserts, removes, reserves and clears over a pool of ids, against a plain map. The
// pool is small beside the operations, so that runs of neighbouring slots form and break up, and
// the removed texts come to outweigh the kept ones many times over.
TEST(ElementIdIndexTest, AgreesWithAPlainMapThroughAnyMixOfOperations) {
  std::vector<TrevalonUniqueId> pool;
  for (int i = 0; i < 600; ++i) pool.push_back(idOf(idText(i)));
  ElementIdIndex index;
  std::map<std::string, uint32_t> expected;
  std::mt19937 random(29);
  for (int step = 0; step < 60000; ++step) {
    TrevalonUniqueId& id = pool[random() % pool.size()];
    const unsigned what = random() % 100;
    if (what < 30) {
      index.add(id);
      ++expected[id.str()];
    } else if (what < 55) {
      const bool counted = expected.count(id.str()) != 0;
      EXPECT_EQ(index.insert(id), !counted) << id.str();
      if (!counted) expected[id.str()] = 1;
    } else if (what < 99) {
      index.remove(id.str());
      auto found = expected.find(id.str());
      if (found != expected.end() && --found->second == 0) expected.erase(found);
    } else if (step % 7 == 0) {
      index.clear();
      expected.clear();
    } else {
      index.reserve(expected.size() + random() % 2000);
    }
    if (step % 997 != 0) continue;
    for (const TrevalonUniqueId& each : pool) {
      auto found = expected.find(each.str());
      ASSERT_EQ(index.count(each.str()), found == expected.end() ? 0u : found->second) << step;
    }
    ASSERT_EQ(index.size(), expected.size());
  }
}

TEST(ElementIdIndexTest, FindsEveryIdOfALargeIndexAfterHalfAreRemoved) {
  std::vector<TrevalonUniqueId> ids;
  for (int i = 0; i < 20000; ++i) ids.push_back(idOf(idText(i)));
  ElementIdIndex index;
  index.reserve(ids.size() / 4);  // less than needed: the table grows while it fills
  for (TrevalonUniqueId& id : ids) ASSERT_TRUE(index.insert(id));
  for (size_t i = 0; i < ids.size(); i += 2) index.remove(ids[i].str());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(index.contains(ids[i].str()), i % 2 == 1) << i;
  for (size_t i = 0; i < ids.size(); i += 2) ASSERT_TRUE(index.insert(ids[i]));
  EXPECT_EQ(index.size(), ids.size());
}

}  // namespace
