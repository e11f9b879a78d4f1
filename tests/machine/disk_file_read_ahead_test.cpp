// A walk that opens the files it lists has the files of its next listings read ahead on the
// machine's own threads: what it reads is the files' content, whatever their size, a file that
// another program or the machine itself changed is read afresh, the cache stays within its
// bound, and a run that ends leaves nothing read ahead behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;
namespace disk = machine::disk;

constexpr int kCacheKb = 256;     // a share of 8 KB: most files here take many chunks
constexpr uint8_t kFiles = 0x27;  // what a text search's file pass allows
constexpr uint16_t kLoad = 8192;  // the program's loads
const std::vector<size_t> kSizes = {0,     1,     100,   8191,   8192,  8193,
                                    32767, 32768, 40000, 100000, 300000};

bool Threads() {
  return std::thread::hardware_concurrency() >= 2;
}

std::string Content(size_t size, char seed) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = char('a' + (i * 7 + size_t(seed)) % 26);
  return text;
}

// Two directories of files of many sizes: the walk opens a file of the first, so it reads the
// files of the second ahead.
std::string Tree() {
  std::string root = scripted::TempDir("fileahead");
  fs::path t(root);
  WriteFile(t / "first" / "seen.txt", "seen");
  for (size_t i = 0; i < kSizes.size(); ++i)
    WriteFile(t / "next" / ("f" + std::to_string(i) + ".txt"), Content(kSizes[i], char(i)));
  return root;
}

// The whole file read as a text search reads it (a carry at the buffer's start after the first
// load); "" with *opened false when it does not open.
std::string ReadAsWalk(const std::string& dos_path, bool* opened = nullptr) {
  machine::Regs open = Dos(0x3D00, dos_path);
  if (opened) *opened = !open.carry;
  if (open.carry) return "";
  std::string text;
  for (int load = 0;; ++load) {
    uint16_t carry = load == 0 ? 0 : 11;
    machine::Regs r = OnHandle(0x3F00, open.ax, uint16_t(kLoad - carry), uint16_t(kData + carry));
    if (r.carry) break;
    text.append(reinterpret_cast<const char*>(machine::Far(kSeg, uint16_t(kData + carry))), r.ax);
    if (r.ax < kLoad - carry) break;
  }
  Dos(0x3E00, "", 0, open.ax);
  return text;
}

std::string FileName(size_t i) {
  return "F" + std::to_string(i) + ".TXT";
}

// The walk so far: the first directory's files listed and one of them read, then the next
// directory's files listed, and the threads given the time to read them. The numbers of the
// next directory's files, in the order listed (the order the walk opens them in).
std::vector<size_t> WalkToNext() {
  FindAll("C:\\FIRST\\*.*", kFiles, 0, true);
  ReadAsWalk("C:\\FIRST\\SEEN.TXT");
  std::vector<size_t> listed;
  for (const Found& f : FindAll("C:\\NEXT\\*.*", kFiles, 0, true))
    listed.push_back(std::stoul(f.long_name.substr(1)));
  disk::WaitForFileReadAhead();
  return listed;
}

void OnAheadDisk(const std::string& root, std::function<void()> body, int cache_kb = kCacheKb) {
  OnDisk(root, true, body, [&](scripted::Config& c) { c.read_ahead_kb = cache_kb; });
}

uint64_t Served() {
  return disk::FileReadAheadCounters().served;
}

TEST(DiskFileReadAhead, AWalkReadsEveryFileAsItIs) {
  std::string root = Tree();
  fs::path t(root);
  OnAheadDisk(root, [&] {
    uint64_t before = Served();
    std::vector<size_t> listed = WalkToNext();
    ASSERT_EQ(listed.size(), kSizes.size());
    size_t fit = 0, slots = 0;  // the files listed first that fit in the cache's 32 chunks
    for (size_t i : listed) {
      slots += std::max<size_t>(1, (kSizes[i] + 8191) / 8192);
      if (slots <= 32) ++fit;
      EXPECT_EQ(ReadAsWalk("C:\\NEXT\\" + FileName(i)), Content(kSizes[i], char(i))) << i;
    }
    // Those were read before the walk came to them; the others while it read.
    if (Threads()) {
      EXPECT_GE(Served() - before, fit);
    }
    disk::FileReadAheadCounts counts = disk::FileReadAheadCounters();
    EXPECT_LE(counts.peak_bytes, counts.cache_bytes);
  });
  // Without a listing of the first directory's files read, nothing is read ahead; without a
  // cache neither.
  OnAheadDisk(root, [&] {
    uint64_t before = Served();
    FindAll("C:\\NEXT\\*.*", kFiles, 0, true);
    disk::WaitForFileReadAhead();
    EXPECT_EQ(ReadAsWalk("C:\\NEXT\\F9.TXT"), Content(kSizes[9], 9));
    EXPECT_EQ(Served(), before);
  });
  OnAheadDisk(
      root,
      [&] {
        uint64_t before = Served();
        WalkToNext();
        EXPECT_EQ(ReadAsWalk("C:\\NEXT\\F10.TXT"), Content(kSizes[10], 10));
        EXPECT_EQ(Served(), before);
      },
      0);
}

// Another program changes files after they were read ahead: the walk reads them afresh.
TEST(DiskFileReadAhead, FilesOthersChangedAreReadAfresh) {
  struct Change {
    const char* what;
    size_t file;
    std::function<std::string(const fs::path&)> change;  // the new content
  };
  const std::vector<Change> changes = {
      {"same size, new content", 9,
       [](const fs::path& p) {
         std::string now = Content(kSizes[9], 'Q');
         WriteFile(p, now);
         SetMtime(p, test_support::LocalSeconds(2001, 2, 3, 4, 5, 6));
         return now;
       }},
      {"grown", 4,
       [](const fs::path& p) {
         std::string now = Content(kSizes[4] + 5000, 'R');
         WriteFile(p, now);
         return now;
       }},
      {"shrunk", 10,
       [](const fs::path& p) {
         fs::resize_file(p, 1234);
         return Content(kSizes[10], 10).substr(0, 1234);
       }},
  };
  for (const Change& c : changes) {
    std::string root = Tree();
    fs::path file = fs::path(root) / "next" / ("f" + std::to_string(c.file) + ".txt");
    OnAheadDisk(root, [&] {
      WalkToNext();
      uint64_t before = Served();
      std::string now = c.change(file);
      EXPECT_EQ(ReadAsWalk("C:\\NEXT\\" + FileName(c.file)), now) << c.what;
      EXPECT_EQ(Served(), before) << c.what;
    });
  }
  // A file put in place of the name under its back is the one read once the validity period
  // has passed.
  std::string root = Tree();
  fs::path next = fs::path(root) / "next";
  OnAheadDisk(root, [&] {
    WalkToNext();
    WriteFile(next / "other.txt", "another file");
    fs::rename(next / "other.txt", next / "f5.txt");
    PassValidityPeriod();
    EXPECT_EQ(ReadAsWalk("C:\\NEXT\\F5.TXT"), "another file");
  });
}

// Each of the machine's own services, alone, after the files were read ahead: the next open
// and read see what it did.
TEST(DiskFileReadAhead, TheMachinesOwnChangesAreSeenAtOnce) {
  const std::string kFile = "C:\\NEXT\\F8.TXT";
  struct ServiceCase {
    const char* what;
    std::function<void()> service;
    std::string expected;  // what the walk then reads of kFile
    bool opens = true;
  };
  const std::string same_size = Content(kSizes[8], 'W');
  const std::vector<ServiceCase> cases = {
      {"write",
       [&] {
         machine::Regs h = Dos(0x3D01, kFile);
         ASSERT_FALSE(h.carry);
         std::memcpy(machine::Far(kSeg, kData), same_size.data(), same_size.size());
         EXPECT_EQ(OnHandle(0x4000, h.ax, uint16_t(same_size.size())).ax, same_size.size());
         Dos(0x3E00, "", 0, h.ax);
       },
       same_size},
      {"create", [&] { Dos(0x3E00, "", 0, Dos(0x3C00, kFile).ax); }, ""},
      {"delete", [&] { EXPECT_EQ(Error(Dos(0x4100, kFile)), 0); }, "", false},
      {"rename", [&] { EXPECT_EQ(Error(Dos(0x5600, kFile, 0, 0, "C:\\NEXT\\MOVED.TXT")), 0); }, "",
       false},
      {"rename onto it", [&] { EXPECT_EQ(Error(Dos(0x5601, "C:\\NEXT\\F2.TXT", 0, 0, kFile)), 0); },
       Content(kSizes[2], 2)},
  };
  for (const ServiceCase& c : cases) {
    std::string root = Tree();
    OnAheadDisk(root, [&] {
      WalkToNext();
      c.service();
      bool opened = false;
      EXPECT_EQ(ReadAsWalk(kFile, &opened), c.expected) << c.what;
      EXPECT_EQ(opened, c.opens) << c.what;
    });
  }
}

// Many files, together far larger than the cache: all read whole, the cache never larger than
// its bound, and what the walk passed given back.
TEST(DiskFileReadAhead, TheCacheStaysWithinItsBound) {
  std::string root = scripted::TempDir("fileahead");
  fs::path t(root);
  WriteFile(t / "first" / "seen.txt", "seen");
  constexpr int kMany = 60;
  for (int i = 0; i < kMany; ++i)
    WriteFile(t / "next" / ("f" + std::to_string(i) + ".txt"),
              Content(20000 + size_t(i) * 997, 'a'));
  OnAheadDisk(root, [&] {
    uint64_t before = Served();
    std::vector<size_t> listed = WalkToNext();
    for (size_t k = 0; k < listed.size(); k += (k % 7 == 3) ? 2 : 1) {  // a few passed over
      size_t i = listed[k];
      ASSERT_EQ(ReadAsWalk("C:\\NEXT\\" + FileName(i)), Content(20000 + i * 997, 'a')) << i;
    }
    disk::FileReadAheadCounts counts = disk::FileReadAheadCounters();
    EXPECT_EQ(counts.cache_bytes, size_t(kCacheKb) * 1024);
    EXPECT_LE(counts.peak_bytes, counts.cache_bytes);
    if (Threads()) {
      EXPECT_GT(Served(), before);
    }
  });
}

// A walk given up after its first file (a key that stops the search): once the run is over,
// no thread reads and no room is held.
TEST(DiskFileReadAhead, AWalkStoppedEarlyLeavesNothingBehind) {
  std::string root = Tree();
  OnAheadDisk(root, [&] {
    FindAll("C:\\FIRST\\*.*", kFiles, 0, true);
    ReadAsWalk("C:\\FIRST\\SEEN.TXT");
    FindAll("C:\\NEXT\\*.*", kFiles, 0, true);
    machine::Regs open = Dos(0x3D00, "C:\\NEXT\\F10.TXT");  // left open
    ASSERT_FALSE(open.carry);
    OnHandle(0x3F00, open.ax, kLoad);
  });
  disk::FileReadAheadCounts counts = disk::FileReadAheadCounters();
  EXPECT_EQ(counts.reading, 0u);
  EXPECT_EQ(counts.held_bytes, 0u);
}

}  // namespace
