// A walk that lists directory after directory with their sub-directories has them read ahead:
// what it is shown is what its own readings would have shown, what the machine changes is
// seen at once, and what anybody else changes is seen once a moment has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;
using std::chrono::milliseconds;

constexpr uint8_t kEverything = 0x37;  // files, directories, hidden and system entries

// Six branches of three levels, with files of many sizes and times, a link to a directory, a
// dangling link and a hidden file.
std::string Tree() {
  std::string root = scripted::TempDir("ahead");
  fs::path t(root);
  for (int b = 0; b < 6; ++b)
    for (int s = 0; s < 3; ++s) {
      fs::path dir = t / ("branch" + std::to_string(b)) / ("Sub Directory " + std::to_string(s));
      for (int f = 0; f < 4; ++f) {
        fs::path file = dir / ("file number " + std::to_string(f) + ".txt");
        WriteFile(file, std::string(size_t(b * 1000 + s * 100 + f), 'x'));
        SetMtime(file, test_support::LocalSeconds(2000 + b, 1 + s, 1 + f, 12, 0, 0));
      }
      WriteFile(dir / "deeper" / "last.txt", "last");
    }
  fs::create_directory_symlink(t / "branch1", t / "branch0" / "link to branch1");
  fs::create_symlink(t / "nowhere", t / "branch2" / "dangling");
  WriteFile(t / "branch3" / ".hidden", "h");
  return root;
}

// Lists every directory below C:\ the way a walk does, each once, one after the other as fast
// as it can: the listing of each, by its DOS path.
std::vector<std::pair<std::string, std::vector<Found>>> Walk() {
  std::vector<std::pair<std::string, std::vector<Found>>> seen;
  std::deque<std::string> to_walk = {"C:"};
  while (!to_walk.empty()) {
    std::string dir = to_walk.front();
    to_walk.pop_front();
    std::vector<Found> found = FindAll(dir + "\\*", kEverything, 0, true);
    for (const Found& f : found)
      if ((f.attr & 0x10) && f.long_name.rfind("link", 0) != 0 && f.long_name != "." &&
          f.long_name != "..")  // a walk goes through no link
        to_walk.push_back(dir + "\\" + f.long_name);
    seen.emplace_back(dir, std::move(found));
  }
  return seen;
}

TEST(DiskReadAhead, AWalkIsShownWhatItsOwnReadingsWouldShow) {
  std::string root = Tree();
  // The reading threads may be late to start on a busy machine: a few walks give them time.
  bool read_ahead = false;
  for (int attempt = 0; attempt < 5 && !read_ahead; ++attempt) {
    std::vector<std::pair<std::string, std::vector<Found>>> walked;
    OnDisk(root, true, [&] {
      walked = Walk();
      read_ahead = machine::disk::ReadAheadUsed() > 0;
    });
    ASSERT_EQ(walked.size(), 1u + 6 + 18 + 18);
    // Each directory alone, on a machine of its own, is read by the machine itself.
    for (const auto& [dir, found] : walked)
      OnDisk(root, true, [&, dir = dir, found = found] {
        EXPECT_EQ(FindAll(dir + "\\*", kEverything, 0, true), found) << dir;
        EXPECT_EQ(machine::disk::ReadAheadUsed(), 0u);
      });
  }
  EXPECT_TRUE(read_ahead);
}

// The walk reaches the first branches, which has what lies below them read ahead.
void StartWalk() {
  FindAll("C:\\*", kEverything, 0, true);
  for (int b = 0; b < 6; ++b)
    FindAll("C:\\branch" + std::to_string(b) + "\\*", kEverything, 0, true);
  std::this_thread::sleep_for(milliseconds(10));  // time to read what lies below
}

// Then the files below change.
TEST(DiskReadAhead, ChangesAreSeenAsWithoutReadingAhead) {
  std::string root = Tree();
  fs::path t(root);
  const std::string kBelow = "C:\\branch4\\Sub Directory 1";
  auto size_of = [&](const std::vector<Found>& found, const std::string& name) -> int64_t {
    for (const Found& f : found)
      if (f.long_name == name) return int64_t(f.size);
    return -1;
  };
  auto start_walk = StartWalk;
  // What the machine itself writes is seen at once, through a handle opened before the walk.
  OnDisk(root, true, [&] {
    machine::Regs opened = Dos(0x3D02, kBelow + "\\file number 0.txt");
    ASSERT_FALSE(opened.carry);
    start_walk();
    machine::Regs cut = OnHandle(0x4000, opened.ax, 0);  // nothing written: cut off there
    ASSERT_FALSE(cut.carry);
    Dos(0x3E00, "", 0, opened.ax);
    std::vector<Found> found = FindAll(kBelow + "\\*", kEverything, 0, true);
    EXPECT_EQ(size_of(found, "file number 0.txt"), 0);
    EXPECT_EQ(size_of(found, "file number 1.txt"), 4101);
  });
  // Another program's change is seen once the validity period has passed.
  OnDisk(root, true, [&] {
    start_walk();
    fs::resize_file(t / "branch4" / "Sub Directory 1" / "file number 0.txt", 7);
    WriteFile(t / "branch4" / "Sub Directory 1" / "theirs.txt", "abc");
    PassValidityPeriod();
    std::vector<Found> found = FindAll(kBelow + "\\*", kEverything, 0, true);
    EXPECT_EQ(size_of(found, "file number 0.txt"), 7);
    EXPECT_EQ(size_of(found, "theirs.txt"), 3);
  });
}

// Each of the machine's services, alone, on a directory read ahead: the next listing of it
// shows what a machine that read nothing ahead shows.
TEST(DiskReadAhead, EveryServiceIsSeenThroughWhatWasReadAhead) {
  const std::string kBelow = "C:\\branch4\\Sub Directory 1";
  struct ServiceCase {
    const char* what;
    std::function<void()> service;
  };
  const std::vector<ServiceCase> cases = {
      {"delete", [&] { EXPECT_EQ(Error(Dos(0x4100, kBelow + "\\FILENU~1.TXT")), 0); }},
      {"set attributes", [&] { EXPECT_EQ(Error(Dos(0x4301, kBelow + "\\FILENU~2.TXT", 1)), 0); }},
      {"create", [&] { EXPECT_FALSE(Dos(0x3C00, kBelow + "\\NEW.TXT").carry); }},
      {"rename",
       [&] {
         EXPECT_EQ(Error(Dos(0x5600, kBelow + "\\FILENU~3.TXT", 0, 0, kBelow + "\\R.TXT")), 0);
       }},
      {"make directory", [&] { EXPECT_EQ(Error(Dos(0x3900, kBelow + "\\NEW")), 0); }},
  };
  for (const ServiceCase& c : cases) {
    std::string root = Tree();
    std::vector<Found> seen, expected;
    OnDisk(root, true, [&] {
      StartWalk();
      c.service();
      seen = FindAll(kBelow + "\\*", kEverything, 0, true);
    });
    OnDisk(root, true, [&] { expected = FindAll(kBelow + "\\*", kEverything, 0, true); });
    // A running machine lists new names after the old ones, as first seen, and keeps the
    // aliases it gave.
    for (auto* found : {&seen, &expected}) {
      for (Found& f : *found) f.short_name.clear();
      std::sort(found->begin(), found->end(),
                [](const Found& a, const Found& b) { return a.long_name < b.long_name; });
    }
    EXPECT_EQ(seen, expected) << c.what;
  }
}

}  // namespace
