// A few entries of an unordered map found lately, in front of it: a service comes back to the
// same few keys (the current directory, the way to it) again and again, and a slot found again
// costs neither the map's hash nor a walk of its bucket.
// The rule it keeps: a slot is used only while its iterator is valid, that is while the map has
// neither rehashed (checked here) nor erased an entry (the owner counts its erasures).
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::disk {

template <class Map, size_t kSlots = 64>
class RecentSlots {
 public:
  using Iterator = typename Map::iterator;
  using Key = typename Map::key_type;

  // The map's entry for the key, or end(). pick: a number from the key whose low bits choose
  // its slot. erasures: how many entries the owner has erased from the map so far.
  Iterator Find(Map& map, const Key& key, uint64_t pick, uint64_t erasures = 0) {
    Slot& slot = SlotFor(map, pick, erasures);
    if (slot.used && slot.key == key) return slot.it;
    Iterator it = map.find(key);
    if (it != map.end()) slot = {true, key, it};
    return it;
  }

  // The same, made (its value default-constructed) when missing.
  Iterator FindOrMake(Map& map, const Key& key, uint64_t pick, uint64_t erasures = 0) {
    Slot& slot = SlotFor(map, pick, erasures);
    if (slot.used && slot.key == key) return slot.it;
    Iterator it = map.try_emplace(key).first;
    Slot& after = SlotFor(map, pick, erasures);  // the insertion may have rehashed the map
    after = {true, key, it};
    return it;
  }

  void Clear() {
    for (Slot& slot : slots_) slot.used = false;
  }

 private:
  struct Slot {
    bool used = false;
    Key key{};
    Iterator it{};
  };

  Slot& SlotFor(const Map& map, uint64_t pick, uint64_t erasures) {
    if (erasures != erasures_ || buckets_ != map.bucket_count()) {
      Clear();
      erasures_ = erasures;
      buckets_ = map.bucket_count();
    }
    return slots_[pick % kSlots];
  }

  Slot slots_[kSlots];
  uint64_t erasures_ = 0;
  size_t buckets_ = 0;
};

}  // namespace machine::disk
