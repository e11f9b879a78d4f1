// A listing of a large directory has the stats of its entries made on the machine's threads,
// a little ahead of it: it is shown what its own stats would have shown, what the machine
// changes meanwhile is seen at once, and what another program changes is seen once the
// validity period has passed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "machine/disk/disk.h"
#include "machine/disk/listing_stats.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

constexpr int kFiles = 900;

// The first entry where two listings differ ("" when they are the same), for a short message.
std::string Difference(const std::vector<Found>& a, const std::vector<Found>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || !(a[i] == b[i]))
      return "entry " + std::to_string(i) + ": " +
             (i < a.size() ? testing::PrintToString(a[i]) : "none") + " / " +
             (i < b.size() ? testing::PrintToString(b[i]) : "none");
  return "";
}  // files of many sizes and stamps: twenty-eight chunks of stats

// A directory "big" of kFiles files and the entries that tell a stat's answer apart: a
// read-only file, a hidden one, a link to a file, a dangling link, a link to a directory, a
// pipe and a sub-directory.
std::string BigDirectory() {
  std::string root = scripted::TempDir("listing-stats");
  fs::path big = fs::path(root) / "big";
  for (int i = 0; i < kFiles; ++i) {
    fs::path file = big / ("file " + std::to_string(i) + (i % 3 ? ".txt" : ".dat"));
    WriteFile(file);
    fs::resize_file(file, uint64_t(i) * 977);
    SetMtime(file, test_support::LocalSeconds(1985 + i % 40, 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                                              i % 60));
  }
  WriteFile(big / "locked.txt", "locked");
  fs::permissions(big / "locked.txt", fs::perms::owner_read);
  WriteFile(big / ".hidden", "h");
  fs::create_symlink(big / "file 1.txt", big / "link to file");
  fs::create_symlink(big / "nowhere", big / "dangling");
  fs::create_directories(big / "sub");
  fs::create_directory_symlink(big / "sub", big / "link to sub");
  mkfifo((big / "pipe").c_str(), 0644);
  return root;
}

// Each listing beside the same one by a pattern that matches every name without being "every
// name" (which the machine's threads never stat ahead of), as a long-name search; plain finds
// are shown its aliases.
TEST(DiskListingStats, ALargeListingIsShownWhatItsOwnStatsShow) {
  std::string root = BigDirectory();
  std::vector<Found> own_all, own_passes;
  OnDisk(root, true, [&] {
    own_all = FindAll("C:\\BIG\\?*", 0x37, 0, true);
    own_passes = FindAll("C:\\BIG\\?*", 0x17, 0x10, true);
    for (const Found& f : FindAll("C:\\BIG\\?*", 0x27, 0, true)) own_passes.push_back(f);
    EXPECT_EQ(machine::disk::ListingStatsUsed(), 0u);
  });
  ASSERT_GE(own_all.size(), size_t(kFiles));
  // A plain find's record marks a link in an attribute bit of its own.
  auto as_plain = [](std::vector<Found> found) {
    for (Found& f : found) {
      f.long_name = f.short_name;
      f.attr &= 0x3F;
    }
    return found;
  };
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      const std::string every = lfn ? "C:\\BIG\\*" : "C:\\BIG\\*.*";
      // All at once, and in the two passes a file list makes.
      auto shown = [&](std::vector<Found> found) { return lfn ? found : as_plain(found); };
      EXPECT_EQ(Difference(shown(FindAll(every, 0x37, 0, lfn)), shown(own_all)), "") << lfn;
      std::vector<Found> passes = FindAll(every, 0x17, 0x10, lfn);
      for (const Found& f : FindAll(every, 0x27, 0, lfn)) passes.push_back(f);
      EXPECT_EQ(Difference(shown(passes), shown(own_passes)), "") << lfn;
      EXPECT_GT(machine::disk::ListingStatsUsed(), 0u);
    });
  }
}

// A listing begun, its first entries read: then the entries further on change, by the machine
// or by another program, while the threads have (most likely) stated them already.
TEST(DiskListingStats, ChangesAheadOfTheListingAreSeenAsWithoutIt) {
  std::string root = BigDirectory();
  fs::path big = fs::path(root) / "big";
  struct ChangeCase {
    const char* what;
    bool by_machine;  // else another program's, seen once the validity period has passed
  };
  for (const ChangeCase& c : {ChangeCase{"the machine's", true}, ChangeCase{"theirs", false}}) {
    OnDisk(root, true, [&] {
      // The names in the listing's order, from a listing the threads have no part in.
      std::vector<Found> order = FindAll("C:\\BIG\\?*", 0x27, 0, true);
      machine::Regs r = LongFindFirst("C:\\BIG\\*", 0x27);
      ASSERT_FALSE(r.carry);
      uint16_t handle = r.ax;
      for (int i = 0; i < 9; ++i) ASSERT_TRUE(LongFindNext(handle));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the threads go ahead
      std::vector<std::string> changed;
      for (size_t i = 20; i < 200 && i < order.size(); i += 30) {
        const Found& f = order[i];
        if (f.long_name.rfind("file ", 0) != 0) continue;  // the plain files only
        changed.push_back(f.long_name);
        if (c.by_machine) {
          machine::Regs opened = Dos(0x3D02, "C:\\BIG\\" + f.short_name);
          ASSERT_FALSE(opened.carry) << f.long_name;
          ASSERT_FALSE(OnHandle(0x4000, opened.ax, 0).carry);  // cut off there: size 0
          Dos(0x3E00, "", 0, opened.ax);
        } else {
          fs::resize_file(big / f.long_name, 0);
        }
      }
      ASSERT_FALSE(changed.empty());
      if (!c.by_machine) PassValidityPeriod();
      std::map<std::string, uint64_t> seen;
      while (LongFindNext(handle)) {
        Found f = LongRecord();
        seen[f.long_name] = f.size;
      }
      LongFindClose(handle);
      for (const std::string& name : changed) {
        ASSERT_TRUE(seen.count(name)) << c.what << " " << name;
        EXPECT_EQ(seen[name], 0u) << c.what << " " << name;
      }
    });
    // Back to the sizes of the tree.
    for (int i = 0; i < kFiles; ++i)
      fs::resize_file(big / ("file " + std::to_string(i) + (i % 3 ? ".txt" : ".dat")),
                      uint64_t(i) * 977);
  }
}

// A listing left half-way, and one of another directory begun before the first ended: each
// shows its own directory's entries, and the first goes on as if alone.
TEST(DiskListingStats, ListingsLeftOrInterleavedShowTheirOwnDirectory) {
  std::string root = BigDirectory();
  for (int i = 0; i < 400; ++i) WriteFile(fs::path(root) / "other" / ("o" + std::to_string(i)));
  OnDisk(root, true, [&] {
    std::vector<Found> big = FindAll("C:\\BIG\\?*", 0x37, 0, true);
    std::vector<Found> other = FindAll("C:\\OTHER\\?*", 0x37, 0, true);
    machine::Regs left = LongFindFirst("C:\\BIG\\*", 0x37);  // never read to its end
    ASSERT_FALSE(left.carry);
    machine::Regs r = LongFindFirst("C:\\BIG\\*", 0x37);
    ASSERT_FALSE(r.carry);
    std::vector<Found> first = {LongRecord()};
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(LongFindNext(r.ax));
      first.push_back(LongRecord());
    }
    EXPECT_EQ(Difference(FindAll("C:\\OTHER\\*", 0x37, 0, true), other), "");
    while (LongFindNext(r.ax)) first.push_back(LongRecord());
    LongFindClose(r.ax);
    EXPECT_EQ(Difference(first, big), "");
    LongFindClose(left.ax);
  });
}

// A plain find keeps its place in the program's own memory, which the program may move: one
// moved ahead past entries whose stats the threads are making is shown each entry after it as
// its own stat shows it.
TEST(DiskListingStats, AFindMovedAheadShowsEachEntryAsItIs) {
  std::string root = BigDirectory();
  std::map<std::string, Found> own;
  OnDisk(root, true, [&] {
    for (const Found& f : FindAll("C:\\BIG\\?*", 0x37, 0, true)) own[f.short_name] = f;
  });
  OnDisk(root, false, [&] {
    machine::Regs d;
    d.ax = 0x1A00;
    d.ds = kSeg;
    d.dx = kDta;
    machine::Int21(d);
    ASSERT_FALSE(Dos(0x4E00, "C:\\BIG\\*.*", 0x37).carry);
    uint8_t* dta = machine::Far(kSeg, kDta);
    size_t shown = 0;
    for (int step = 0;; ++step) {
      if (step % 20 == 5) {  // ahead by 70 entries, into chunks the threads have begun
        uint32_t position;
        std::memcpy(&position, dta + 17, 4);
        position += 70;
        std::memcpy(dta + 17, &position, 4);
      }
      machine::Regs n;
      n.ax = 0x4F00;
      machine::Int21(n);
      if (n.carry) break;
      std::string name = reinterpret_cast<const char*>(dta + 30);
      ASSERT_TRUE(own.count(name)) << name;
      const Found& f = own[name];
      uint32_t size, stamp;
      std::memcpy(&size, dta + 26, 4);
      std::memcpy(&stamp, dta + 22, 4);
      EXPECT_EQ(dta[21] & 0x3F, f.attr) << name;
      EXPECT_EQ(size, f.size) << name;
      EXPECT_EQ(stamp, f.stamp) << name;
      ++shown;
    }
    EXPECT_GT(shown, 20u);
    EXPECT_LT(shown, own.size() / 2);
  });
}

}  // namespace
