// A walk that opens the files it lists has the files of its next listings read ahead on the
// machine's own threads: what it reads is the files' content, whatever their size, a file that
// another program or the machine itself changed is read afresh, the cache stays within its
// bound, and a run that ends leaves nothing read ahead behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// A handle served from what was read ahead acts as a handle of the file opened: the end of
// the file where it is, a commit, a write through another handle seen at once, another
// program's change in place read afresh, and a file renamed or replaced under it no longer
// read (its name leads elsewhere).
TEST(DiskFileReadAhead, AServedHandleActsAsAHandleOfItsFile) {
  constexpr size_t kFile = 8;  // 40,000 bytes: five loads
  const std::string kDos = "C:\\NEXT\\F8.TXT";
  const std::string old_text = Content(kSizes[kFile], char(kFile));
  const std::string new_text = Content(kSizes[kFile], 'N');
  struct HandleCase {
    const char* what;
    std::function<void(const fs::path& file, uint16_t handle)> between;  // after the first load
    std::string rest;  // what the loads after the first read
    bool reads = true;
  };
  auto same_size_new_text = [&](const fs::path& file, uint16_t) {
    WriteFile(file, new_text);
    SetMtime(file, test_support::LocalSeconds(2001, 2, 3, 4, 5, 6));
  };
  const std::vector<HandleCase> cases = {
      {"nothing", [](const fs::path&, uint16_t) {}, old_text.substr(kLoad)},
      {"the end sought",
       [&](const fs::path&, uint16_t h) {
         machine::Regs end = OnHandle(0x4202, h, 0, 0);
         EXPECT_FALSE(end.carry);
         EXPECT_EQ((uint32_t(end.dx) << 16) | end.ax, kSizes[kFile]);
         OnHandle(0x4200, h, 0, kLoad);
       },
       old_text.substr(kLoad)},
      {"committed", [](const fs::path&, uint16_t h) { EXPECT_FALSE(OnHandle(0x6800, h).carry); },
       old_text.substr(kLoad)},
      {"written through another handle",
       [&](const fs::path&, uint16_t) {
         machine::Regs w = Dos(0x3D01, kDos);
         ASSERT_FALSE(w.carry);
         std::memcpy(machine::Far(kSeg, kData), new_text.data(), kLoad * 2);
         OnHandle(0x4000, w.ax, kLoad * 2);
         Dos(0x3E00, "", 0, w.ax);
       },
       new_text.substr(kLoad, kLoad) + old_text.substr(kLoad * 2)},
      {"changed in place by another program", same_size_new_text, new_text.substr(kLoad)},
      {"replaced by another program",
       [&](const fs::path& file, uint16_t) {
         WriteFile(file.parent_path() / "other.txt", new_text);
         fs::rename(file.parent_path() / "other.txt", file);
       },
       "", false},
  };
  for (const HandleCase& c : cases) {
    std::string root = Tree();
    fs::path file = fs::path(root) / "next" / "f8.txt";
    OnAheadDisk(root, [&] {
      WalkToNext();
      uint64_t before = Served();
      machine::Regs open = Dos(0x3D00, kDos);
      ASSERT_FALSE(open.carry) << c.what;
      if (Threads()) {
        EXPECT_EQ(Served(), before + 1) << c.what;
      }
      machine::Regs first = OnHandle(0x3F00, open.ax, kLoad);
      ASSERT_EQ(first.ax, kLoad) << c.what;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), kLoad),
                old_text.substr(0, kLoad))
          << c.what;
      c.between(file, open.ax);
      std::string rest;
      bool refused = false;
      for (;;) {
        machine::Regs r = OnHandle(0x3F00, open.ax, kLoad);
        if (r.carry) refused = true;
        if (r.carry || r.ax == 0) break;
        rest.append(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), r.ax);
      }
      EXPECT_EQ(rest, c.rest) << c.what;
      EXPECT_EQ(refused, !c.reads) << c.what;
      EXPECT_FALSE(Dos(0x3E00, "", 0, open.ax).carry) << c.what;
    });
  }
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Files served from what was read ahead hold no descriptor of the program's own, however many
// handles are open at once; their content is the files' all the same.
TEST(DiskFileReadAhead, ServedFilesHoldNoDescriptor) {
  if (!Threads()) GTEST_SKIP() << "one processor: nothing is read ahead";
  std::string root = Tree();
  OnAheadDisk(root, [&] {
    std::vector<size_t> listed = WalkToNext();
    size_t before = OpenDescriptors();
    uint64_t served = Served();
    std::vector<std::pair<size_t, uint16_t>> open;
    // The files that fit in the cache together, in the order listed.
    size_t room = size_t(kCacheKb) * 1024;
    for (size_t i : listed) {
      size_t slots = std::max<size_t>(1, (kSizes[i] + 8191) / 8192) * 8192;
      if (slots > room || open.size() == 5) continue;
      room -= slots;
      machine::Regs r = Dos(0x3D00, "C:\\NEXT\\" + FileName(i));
      ASSERT_FALSE(r.carry);
      open.push_back({i, r.ax});
    }
    EXPECT_EQ(Served(), served + open.size());
    EXPECT_EQ(OpenDescriptors(), before);
    for (auto [i, handle] : open) {
      std::string text;
      for (machine::Regs r; (r = OnHandle(0x3F00, handle, kLoad)).ax > 0;)
        text.append(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), r.ax);
      EXPECT_EQ(text, Content(kSizes[i], char(i))) << i;
      Dos(0x3E00, "", 0, handle);
    }
  });
}

// With a cache of many slots, a file larger than the whole cache is read in parts as the walk
// passes them, and a read back to a part already given back reads the file itself.
TEST(DiskFileReadAhead, AFileLargerThanTheCacheIsReadInParts) {
  constexpr int kCache = 1024;  // KB: 64 slots of 16 KB
  const size_t kBig = 3 * 1024 * 1024 + 12345;
  std::string root = scripted::TempDir("fileahead");
  fs::path t(root);
  WriteFile(t / "first" / "seen.txt", "seen");
  WriteFile(t / "next" / "big.txt", Content(kBig, 'b'));
  WriteFile(t / "next" / "small.txt", Content(5000, 's'));
  auto walk_to_next = [] {
    FindAll("C:\\FIRST\\*.*", kFiles, 0, true);
    ReadAsWalk("C:\\FIRST\\SEEN.TXT");
    FindAll("C:\\NEXT\\*.*", kFiles, 0, true);
  };
  OnAheadDisk(
      root,
      [&] {
        uint64_t before = Served();
        walk_to_next();
        EXPECT_EQ(ReadAsWalk("C:\\NEXT\\BIG.TXT"), Content(kBig, 'b'));
        EXPECT_EQ(ReadAsWalk("C:\\NEXT\\SMALL.TXT"), Content(5000, 's'));
        if (Threads()) {
          EXPECT_EQ(Served(), before + 2);
        }
        disk::FileReadAheadCounts counts = disk::FileReadAheadCounters();
        EXPECT_LE(counts.peak_bytes, counts.cache_bytes);
      },
      kCache);
  OnAheadDisk(
      root,
      [&] {
        walk_to_next();
        machine::Regs open = Dos(0x3D00, "C:\\NEXT\\BIG.TXT");
        ASSERT_FALSE(open.carry);
        for (int load = 0; load < 200; ++load) OnHandle(0x3F00, open.ax, kLoad);
        OnHandle(0x4200, open.ax, 0, 100);  // back to the file's start
        machine::Regs r = OnHandle(0x3F00, open.ax, kLoad);
        ASSERT_EQ(r.ax, kLoad);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), kLoad),
                  Content(kBig, 'b').substr(100, kLoad));
        Dos(0x3E00, "", 0, open.ax);
      },
      kCache);
}

}  // namespace
