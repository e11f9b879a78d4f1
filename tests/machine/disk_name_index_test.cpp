// The hashes and indexes of a directory's names: the upper-case hash is the hash of the text in
// upper case at every length, and an index gives back every entry of a hash through its growth.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "machine/disk/names.h"

namespace {

namespace disk = machine::disk;

TEST(DiskNameIndex, TheUpperCaseHashIsTheHashOfTheUpperCaseText) {
  const std::string accented = "\x87\x81\x82\x84\x86\x91\x94\xA4";  // CP437 pairs, lower case
  std::string text;
  for (int length = 0; length <= 27; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(disk::UpperHash(text), disk::NameHash(disk::UpperDos(text)));
    std::string with_accents = text + accented.substr(0, size_t(length) % accented.size());
    EXPECT_EQ(disk::UpperHash(with_accents), disk::NameHash(disk::UpperDos(with_accents)));
    text += char("azAZ09_~.{}mq"[length % 13]);
  }
  // Texts that differ in their last byte, at every place of the last word.
  for (size_t length = 1; length <= 17; ++length) {
    std::string a(length, 'k'), b = a;
    b.back() = 'm';
    EXPECT_NE(disk::TextHash(a), disk::TextHash(b)) << length;
  }
}

TEST(DiskNameIndex, EveryEntryOfAHashComesBackThroughGrowth) {
  disk::NameIndex index;
  std::map<uint32_t, std::multiset<uint32_t>> added;
  index.Reserve(10);
  for (uint32_t i = 0; i < 5000; ++i) {
    // Hashes shared by several entries, and hashes whose low bits collide.
    uint32_t hash = i % 7 == 0 ? 0u : i % 5 == 0 ? 12345u : (i % 1000) << 16;
    index.Add(hash, i);
    added[hash].insert(i);
  }
  for (const auto& [hash, indexes] : added) {
    std::multiset<uint32_t> got;
    index.Each(hash, [&](uint32_t i) { got.insert(i); });
    EXPECT_EQ(got, indexes) << hash;
  }
  disk::TailCounters tails;
  for (uint64_t key = 1; key <= 3000; ++key) tails.At(key * 0x10000) = int(key);
  for (uint64_t key = 1; key <= 3000; ++key) EXPECT_EQ(tails.At(key * 0x10000), int(key));
}

}  // namespace
