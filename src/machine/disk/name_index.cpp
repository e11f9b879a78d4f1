// The indexes of a directory's names: growing them, and the slow path of the upper-case hash.
#include "machine/disk/name_index.h"

#include "machine/disk/names.h"

namespace machine::disk {

uint64_t UpperWordSlow(uint64_t word) {
  uint64_t upper = 0;
  for (int shift = 0; shift < 64; shift += 8)
    upper |= uint64_t(uint8_t(UpperDosChar(char(word >> shift)))) << shift;
  return upper;
}

namespace {

// The size, a power of two from 16, that holds this many below seven tenths full.
size_t SlotsFor(size_t wanted, size_t now) {
  size_t size = now == 0 ? 16 : now;
  while (wanted * 10 > size * 7) size *= 2;
  return size;
}

}  // namespace

void NameIndex::Grow(size_t wanted) {
  size_t size = SlotsFor(wanted, slots_.size());
  if (size == slots_.size()) return;
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(size, 0);
  used_ = 0;
  for (uint64_t slot : old)
    if (slot) Add(uint32_t(slot >> 32), uint32_t(slot) - 1);
}

void NameIndex::Clear() {
  std::vector<uint64_t>().swap(slots_);
  used_ = 0;
}

int& TailCounters::At(uint64_t key) {
  if ((used_ + 1) * 10 > slots_.size() * 7) Grow(used_ + 1);
  size_t mask = slots_.size() - 1;
  size_t i = size_t(key >> 1) & mask;  // the key is a hash already, with its low bit set
  while (slots_[i].first != 0 && slots_[i].first != key) i = (i + 1) & mask;
  if (slots_[i].first == 0) {
    slots_[i].first = key;
    ++used_;
  }
  return slots_[i].second;
}

void TailCounters::Grow(size_t wanted) {
  size_t size = SlotsFor(wanted, slots_.size());
  if (size == slots_.size()) return;
  std::vector<std::pair<uint64_t, int>> old = std::move(slots_);
  slots_.assign(size, {0, 0});
  used_ = 0;
  for (auto [k, n] : old)
    if (k) At(k) = n;
}

}  // namespace machine::disk
