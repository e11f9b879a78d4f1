// The recent slots in front of a map: what they answer is always what the map itself holds,
// across growth of the map and the owner's erasures.
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>

#include "machine/disk/recent_slots.h"

namespace {

using Map = std::unordered_map<uint64_t, int>;

TEST(DiskRecentSlots, AnswerWhatTheMapHoldsThroughGrowthAndErasures) {
  Map map;
  machine::disk::RecentSlots<Map, 4> recent;
  uint64_t erasures = 0;
  // Keys that share a slot (same low bits), made while the map rehashes many times over.
  for (uint64_t key = 0; key < 2000; ++key) {
    recent.FindOrMake(map, key, key, erasures)->second = int(key) + 1;
    auto again = recent.Find(map, key, key, erasures);
    ASSERT_NE(again, map.end());
    EXPECT_EQ(again->second, int(key) + 1);
    if (key >= 4) {
      EXPECT_EQ(recent.Find(map, key - 4, key - 4, erasures)->second, int(key) - 3);
    }
  }
  // An erased entry is not answered from its slot once the owner counts the erasure, and a key
  // made again afresh is found in its new place.
  ASSERT_NE(recent.Find(map, 7, 7, erasures), map.end());
  map.erase(7);
  ++erasures;
  EXPECT_EQ(recent.Find(map, 7, 7, erasures), map.end());
  recent.FindOrMake(map, 7, 7, erasures)->second = 70;
  EXPECT_EQ(recent.Find(map, 7, 7, erasures)->second, 70);
  // After Clear (the owner cleared the map), nothing is answered from the slots.
  map.clear();
  recent.Clear();
  EXPECT_EQ(recent.Find(map, 7, 7, erasures), map.end());
  EXPECT_EQ(recent.Find(map, 1999, 1999, erasures), map.end());
}

}  // namespace
