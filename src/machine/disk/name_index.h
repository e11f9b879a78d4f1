// The hashes of names and the open-addressing indexes a directory's table finds its entries by.
// The rule they keep: a hash is stable for the run and never stored beyond it, and an index
// only narrows a search down; the entry's own text decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace machine::disk {

// The one mixer of the layer's hashes: every bit of the input moves every bit of the output.
inline uint64_t MixHash(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The last text.size() % 8 bytes of the text, as one little-endian word: without reading
// past the text, and without a loop over its bytes.
inline uint64_t TailWord(std::string_view text) {
  size_t n = text.size() % 8;
  const char* p = text.data() + text.size() - n;
  auto load = [](const char* at, size_t size) {
    uint64_t word = 0;
    std::memcpy(&word, at, size);
    return word;
  };
  if (n == 0) return 0;
  if (text.size() >= 8) return load(text.data() + text.size() - 8, 8) >> (8 * (8 - n));
  if (n >= 4) return load(p, 4) | load(p + n - 4, 4) << (8 * (n - 4));
  return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2)) |
         uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
}

// A to Z of a word's bytes where all are ASCII, else code page 437's pairs byte by byte.
uint64_t UpperWordSlow(uint64_t word);
inline uint64_t UpperWord(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  if ((word & kHigh) != 0) return UpperWordSlow(word);
  uint64_t from_a = word + 0x1F1F1F1F1F1F1F1Full;  // high bit where the byte is 'a' or above
  uint64_t past_z = word + 0x0505050505050505ull;  // high bit where it is above 'z'
  return word ^ ((from_a & ~past_z & kHigh) >> 2);
}

// Eight bytes at a time: cheap and well spread. With upper, the hash of the text in upper case
// (UpperDos), without a copy of it.
template <bool upper>
uint64_t HashText(std::string_view text) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = MixHash(h ^ (upper ? UpperWord(word) : word));
  }
  uint64_t rest = TailWord(text);
  return MixHash(h ^ (upper ? UpperWord(rest) : rest));
}

// The text as it is.
inline uint64_t TextHash(std::string_view text) {
  return HashText<false>(text);
}

// An index's hash of a text, from its TextHash.
inline uint32_t IndexHash(uint64_t text_hash) {
  return uint32_t(text_hash >> 32);
}

inline uint32_t NameHash(std::string_view text) {
  return IndexHash(TextHash(text));
}

// NameHash(UpperDos(text)).
inline uint32_t UpperHash(std::string_view text) {
  return IndexHash(HashText<true>(text));
}

// The entries of a directory by one text of theirs: open addressing over pairs of the text's
// hash and the entry's number, a few bytes an entry instead of a copy of every text.
class NameIndex {
 public:
  void Add(uint32_t hash, uint32_t index) {
    if ((used_ + 1) * 10 > slots_.size() * 7) Grow(used_ + 1);
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (uint64_t(hash) << 32) | (uint64_t(index) + 1);
    ++used_;
  }
  void Reserve(size_t more) { Grow(used_ + more); }  // room for this many more without growing
  // Calls f(index) for every entry added with this hash, in no particular order.
  template <class F>
  void Each(uint32_t hash, F f) const {
    if (slots_.empty()) return;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask)
      if (uint32_t(slots_[i] >> 32) == hash) f(uint32_t(slots_[i]) - 1);
  }
  void Clear();  // and gives back its room
  bool Empty() const { return slots_.empty(); }
  size_t Bytes() const { return slots_.capacity() * sizeof slots_[0]; }

 private:
  void Grow(size_t wanted);      // room for this many in all
  std::vector<uint64_t> slots_;  // (hash << 32) | (index + 1); 0 is a free slot
  size_t used_ = 0;
};

// The next "~n" to try for the numbered aliases of each base and extension, by a hash of the
// two (never 0): open addressing, nothing allocated per name. Two that share a hash share a
// count, which only makes one of them start higher; every alias is still checked free.
class TailCounters {
 public:
  int& At(uint64_t key);
  void Reserve(size_t more) { Grow(used_ + more); }  // room for this many more keys
  size_t Bytes() const { return slots_.capacity() * sizeof slots_[0]; }

 private:
  void Grow(size_t wanted);
  std::vector<std::pair<uint64_t, int>> slots_;  // key 0: a free slot
  size_t used_ = 0;
};

}  // namespace machine::disk
