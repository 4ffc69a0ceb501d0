// The places of distinct ids in a growing list, through the table's growth, for long and short ids
// and the empty one.
#include "datamodel/core/IdPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TrevalonDataModel;

TEST(IdPlacesTest, EachIdKeepsItsFirstPlaceThroughGrowth) {
  IdPlaces places;
  std::vector<std::string> ids;
  std::vector<std::string> expected;
  auto text = [](size_t i) {
    // Short ones fit in a string's own storage, long ones not; the empty id is an id too.
    return i == 7       ? std::string()
           : i % 3 == 0 ? std::to_string(i)
                        : "00000000-0000-4000-8000-" + std::to_string(i);
  };
  for (size_t i = 0; i < 5000; ++i) {
    EXPECT_EQ(places.placeOf(text(i), ids), i);
    expected.push_back(text(i));
    if (i % 97 == 0) {
      for (size_t again = 0; again <= i; again += 13) EXPECT_EQ(places.placeOf(text(again), ids), again);
    }
  }
  EXPECT_EQ(ids, expected);
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(places.placeOf(text(i), ids), i);
  EXPECT_EQ(places.placeOf("new", ids), 5000u);
  EXPECT_EQ(ids.size(), 5001u);
}
