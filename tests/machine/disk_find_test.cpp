// Directory searches of the emulated disk in both modes: long-file-name finds (714Eh/714Fh)
// and plain DOS finds (4Eh/4Fh) against real temporary directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

std::string Fixture() {
  std::string root = scripted::TempDir("find");
  fs::path t(root);
  WriteFile(t / "A.B" / "x.txt", "x");
  WriteFile(t / "sub" / "inner.txt", "inner");
  WriteFile(t / "readme.txt", "hello");
  WriteFile(t / ".hidden", "h");
  WriteFile(t / "Long File Name.text", "long");
  WriteFile(t / "NOEXT", "n");
  return root;
}

TEST(DiskFind, ProbeAnswersOnlyWithLongNames) {
  std::string root = Fixture();
  OnDisk(root, true, [] {
    machine::Regs r = Dos(0x7160, "", 0x8001);
    EXPECT_TRUE(r.carry);
    EXPECT_NE(r.ax, 0x7100);
  });
  OnDisk(root, false, [] {
    for (uint16_t ax : {0x7160, 0x714E, 0x714F, 0x71A1, 0x713B, 0x7147}) {
      machine::Regs r = Dos(ax, "C:\\*", 0x8001);
      EXPECT_TRUE(r.carry) << std::hex << ax;
      EXPECT_EQ(r.ax, 0x7100) << std::hex << ax;
    }
  });
}

struct PatternCase {
  const char* pattern;
  bool lfn;
  uint8_t allowed, required;
  std::vector<std::string> names;  // in the order found
};

TEST(DiskFind, PatternsAndAttributesSelectEntries) {
  const std::vector<PatternCase> cases = {
      // Plain DOS matches 8.3 patterns part by part: "*" alone wants no extension.
      {"C:\\*", false, 0x10, 0, {"NOEXT", "SUB"}},
      {"C:\\*.*", false, 0x00, 0, {"LONGFI~1.TEX", "NOEXT", "README.TXT"}},
      {"C:\\*.*", false, 0x10, 0, {"A.B", "LONGFI~1.TEX", "NOEXT", "README.TXT", "SUB"}},
      {"C:\\*.*", false, 0x15, 0x10, {"A.B", "SUB"}},
      {"C:\\R?ADME.*", false, 0x00, 0, {"README.TXT"}},
      {"C:\\*.*", false, 0x27, 0, {"HIDDEN~1", "LONGFI~1.TEX", "NOEXT", "README.TXT"}},
      // A dot in a directory name leaves the pattern as it is.
      {"C:\\A.B\\*.*", false, 0x10, 0, {".", "..", "X.TXT"}},
      {"C:\\A.B\\*", false, 0x10, 0, {".", ".."}},
      // Long-file-name finds: "*" and "*.*" match every name, long or short, in any case.
      {"C:\\*", true, 0x25, 0, {"Long File Name.text", "NOEXT", "readme.txt"}},
      {"C:\\*.*", true, 0x25, 0, {"Long File Name.text", "NOEXT", "readme.txt"}},
      {"C:\\*.TEX", true, 0x25, 0, {"Long File Name.text"}},
      {"C:\\long*", true, 0x25, 0, {"Long File Name.text"}},
      {"C:\\LONGFI~1.TEX", true, 0x25, 0, {"Long File Name.text"}},
      {"C:\\*", true, 0x15, 0x10, {"A.B", "sub"}},
      {"C:\\*", true, 0x17, 0x02, {".hidden"}},
      {"C:\\SUB\\*", true, 0x15, 0x10, {".", ".."}},
      {"C:\\sub\\*", true, 0x25, 0, {"inner.txt"}},
      {"C:\\README.TXT", true, 0x25, 0, {"readme.txt"}},
  };
  std::string root = Fixture();
  for (const PatternCase& c : cases) {
    OnDisk(root, c.lfn, [&] {
      std::vector<std::string> names = Names(FindAll(c.pattern, c.allowed, c.required, c.lfn));
      auto dots = std::stable_partition(names.begin(), names.end(),
                                        [](const std::string& n) { return n == "." || n == ".."; });
      std::sort(dots, names.end());
      EXPECT_EQ(names, c.names) << c.pattern << (c.lfn ? " (long names)" : " (DOS)");
    });
  }
}

TEST(DiskFind, DotsComeFirstInSubdirectoriesAndNeverAtARoot) {
  std::string root = Fixture();
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      auto sub = Names(FindAll("C:\\SUB\\*.*", 0x37, 0, lfn));
      ASSERT_GE(sub.size(), 3u);
      EXPECT_EQ(sub[0], ".");
      EXPECT_EQ(sub[1], "..");
      auto top = Names(FindAll("C:\\*.*", 0x37, 0, lfn));
      EXPECT_EQ(
          std::count_if(top.begin(), top.end(), [](auto& n) { return n == "." || n == ".."; }), 0);
      EXPECT_EQ(FindAll("C:\\*.*", 0x37, 0, lfn), FindAll("C:\\*.*", 0x37, 0, lfn));  // stable
    });
  }
}

TEST(DiskFind, VolumeLabelIsTheRootFolderNameInDosForm) {
  std::string base = scripted::TempDir("label");
  fs::create_directories(fs::path(base) / "data_volume" / "sub");
  for (bool lfn : {true, false}) {
    OnDisk(base + "/data_volume", lfn, [&] {
      auto label = FindAll(lfn ? "C:\\*" : "C:\\*.*", 0x08, 0x08, lfn);
      ASSERT_EQ(label.size(), 1u);
      EXPECT_EQ(label[0].long_name, "DATA_VOL.UME");
      EXPECT_EQ(label[0].attr, 0x08);
      int error = 0;
      EXPECT_TRUE(FindAll("C:\\SUB\\*", 0x08, 0x08, lfn, &error).empty());  // only at a root
      EXPECT_NE(error, 0);
      auto all = Names(FindAll("C:\\*.*", 0x37, 0, lfn));
      EXPECT_EQ(std::count(all.begin(), all.end(), "DATA_VOL.UME"), 0);  // label bit not allowed
    });
  }
}

TEST(DiskFind, TheEndOfASearchIsNoMoreFiles) {
  std::string root = Fixture();
  OnDisk(root, true, [] {
    machine::Regs r = LongFindFirst("C:\\README.TXT", 0x0025);
    ASSERT_FALSE(r.carry);
    machine::Regs n;
    n.ax = 0x714F;
    n.bx = r.ax;
    n.si = 1;
    n.es = kSeg;
    n.di = kRecord;
    machine::Int21(n);
    EXPECT_TRUE(n.carry);
    EXPECT_EQ(n.ax, 18);
    machine::Regs c;
    c.ax = 0x71A1;
    c.bx = r.ax;
    machine::Int21(c);
    EXPECT_FALSE(c.carry);
    machine::Int21(c);  // closed twice: the handle is gone
    EXPECT_TRUE(c.carry);
    EXPECT_EQ(c.ax, 6);
  });
  OnDisk(root, false, [] {
    FindAll("C:\\README.TXT", 0x06, 0, false);
    machine::Regs n;
    n.ax = 0x4F00;
    machine::Int21(n);
    EXPECT_TRUE(n.carry);
    EXPECT_EQ(n.ax, 18);
  });
}

// Open long-name searches take the lowest free handle from 1, up to 64 at once.
TEST(DiskFind, FindHandlesAreTheLowestFreeOnesAndRunOut) {
  OnDisk(Fixture(), true, [] {
    auto start = [] { return LongFindFirst("C:\\*.*", 0x0037); };
    auto call = [](uint16_t ax, uint16_t handle) {
      machine::Regs r;
      r.ax = ax;
      r.bx = handle;
      r.si = 1;
      r.es = kSeg;
      r.di = kRecord;
      machine::Int21(r);
      return r;
    };
    for (uint16_t handle = 1; handle <= 64; ++handle) {
      machine::Regs r = start();
      ASSERT_FALSE(r.carry);
      EXPECT_EQ(r.ax, handle);
    }
    machine::Regs full = start();
    EXPECT_TRUE(full.carry);
    EXPECT_EQ(full.ax, 4);
    EXPECT_FALSE(call(0x71A1, 3).carry);
    for (uint16_t gone : {0, 3, 65}) EXPECT_EQ(call(0x714F, gone).ax, 6) << "handle " << gone;
    machine::Regs again = start();
    ASSERT_FALSE(again.carry);
    EXPECT_EQ(again.ax, 3);
    EXPECT_FALSE(call(0x714F, 3).carry);  // the new search behind the old number
  });
}

struct FindError {
  const char* pattern;
  int error;
};

TEST(DiskFind, FailedStartsGiveTheDosCodes) {
  const std::vector<FindError> cases = {
      {"C:\\NODIR\\*.*", 3}, {"C:\\*.ZZZ", 18}, {"C:\\NOPE.TXT", 2},
      {"Q:\\*.*", 15},       {"D:\\*.*", 21},   {"C:\\README.TXT\\*.*", 3},
  };
  std::string root = Fixture();
  for (bool lfn : {true, false}) {
    OnDisk(
        root, lfn,
        [&] {
          for (const FindError& c : cases) {
            int error = 0;
            EXPECT_TRUE(FindAll(c.pattern, 0x37, 0, lfn, &error).empty()) << c.pattern;
            EXPECT_EQ(error, c.error) << c.pattern << (lfn ? " (long names)" : " (DOS)");
          }
        },
        [&](scripted::Config& config) {
          config.drives.push_back({'D', root + "/no-such-root", false});
        });
  }
}

// Pipes, sockets and devices are hidden system entries; links show their targets.
TEST(DiskFind, AttributesFollowWhatTheEntryIs) {
  std::string root = scripted::TempDir("attr");
  fs::path t(root);
  WriteFile(t / "plain.txt", "p");
  WriteFile(t / "locked.txt", "l");
  fs::permissions(t / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  WriteFile(t / ".dotfile", "d");
  fs::create_directories(t / "dir");
  mkfifo((t / "fifo").c_str(), 0644);
  fs::create_symlink("dir", t / "dirlink");
  fs::create_symlink("plain.txt", t / "filelink");
  fs::create_symlink("nowhere", t / "dangling");
  const std::map<std::string, uint8_t> expected = {
      {"plain.txt", 0x20}, {"locked.txt", 0x21}, {".dotfile", 0x22}, {"dir", 0x10},
      {"fifo", 0x06},      {"dirlink", 0x10},    {"filelink", 0x20}, {"dangling", 0x22}};
  OnDisk(root, true, [&] {
    std::map<std::string, uint8_t> found;
    for (const Found& f : FindAll("C:\\*", 0x37, 0, true)) found[f.long_name] = f.attr;
    EXPECT_EQ(found, expected);
    // The attribute word adds the reparse-point bit (0400h) to a link, dangling or not.
    const std::set<std::string> links = {"dirlink", "filelink", "dangling"};
    for (const auto& [name, attr] : expected) {
      machine::Regs r = Dos(0x4300, "C:\\" + name);
      EXPECT_FALSE(r.carry) << name;
      EXPECT_EQ(r.cx, attr | (links.count(name) ? 0x0400 : 0)) << name;
    }
    // Without the hidden and system bits allowed, those entries stay out.
    auto plain = Names(FindAll("C:\\*", 0x31, 0, true));
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(plain,
              (std::vector<std::string>{"dir", "dirlink", "filelink", "locked.txt", "plain.txt"}));
  });
}

struct StampCase {
  int year, month, day, hour, minute, second;
  uint32_t expected;
};

TEST(DiskFind, StampsAreLocalTimeClampedToTheDosYears) {
  const std::vector<StampCase> cases = {
      {1970, 6, 1, 12, 0, 0, Stamp(1980, 1, 1, 0, 0, 0)},
      {1979, 12, 31, 23, 59, 59, Stamp(1980, 1, 1, 0, 0, 0)},
      {1980, 1, 1, 0, 0, 0, Stamp(1980, 1, 1, 0, 0, 0)},
      {2000, 2, 29, 13, 45, 31, Stamp(2000, 2, 29, 13, 45, 30)},
      {2050, 7, 4, 8, 30, 0, Stamp(2050, 7, 4, 8, 30, 0)},  // the date's top bit set
      {2107, 12, 31, 23, 59, 59, Stamp(2107, 12, 31, 23, 59, 58)},
      {2150, 1, 1, 0, 0, 0, Stamp(2107, 12, 31, 23, 59, 58)},
  };
  std::string root = scripted::TempDir("stamp");
  for (size_t i = 0; i < cases.size(); ++i) {
    const StampCase& c = cases[i];
    fs::path p = fs::path(root) / ("F" + std::to_string(i) + ".TXT");
    WriteFile(p);
    SetMtime(p, LocalSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      for (size_t i = 0; i < cases.size(); ++i) {
        std::string name = "C:\\F" + std::to_string(i) + ".TXT";
        auto found = FindAll(name, 0x37, 0, lfn);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0].stamp, cases[i].expected) << cases[i].year;
      }
    });
  }
}

// A listing equals what the file system holds, read here on its own with std::filesystem.
TEST(DiskFind, ListingMatchesAnIndependentListing) {
  std::string root = scripted::TempDir("listing");
  fs::path t(root);
  const uint64_t kSizes[] = {0, 1, 511, 4096, 65537, 5000000000ull};
  for (int i = 0; i < 6; ++i) {
    fs::path p = t / ("file number " + std::to_string(i) + (i % 2 ? ".dat" : ".txt"));
    WriteFile(p);
    fs::resize_file(p, kSizes[i]);
    SetMtime(p, LocalSeconds(1990 + i * 7, 1 + i, 2 + i * 3, i * 3, i * 9, i * 10));
  }
  fs::create_directories(t / "Folder One");
  fs::create_directories(t / "two");
  struct Entry {
    uint64_t size;
    uint32_t stamp;
    bool dir;
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> independent;
  for (const auto& e : fs::directory_iterator(t)) {
    struct stat st;
    stat(e.path().c_str(), &st);
    std::tm tm;
    localtime_r(&st.st_mtime, &tm);
    uint32_t stamp =
        Stamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    independent[e.path().filename().string()] = {e.is_directory() ? 0 : uint64_t(st.st_size), stamp,
                                                 e.is_directory()};
  }
  OnDisk(root, true, [&] {
    std::map<std::string, Entry> listed;
    for (const Found& f : FindAll("C:\\*.*", 0x37, 0, true))
      listed[f.long_name] = {f.size, f.stamp, (f.attr & 0x10) != 0};
    EXPECT_EQ(listed, independent);
  });
  OnDisk(root, false, [&] {
    // The DOS record carries 32 bits: a larger size shows as the largest, never wrapped.
    std::vector<uint64_t> want, got;
    for (const auto& [name, e] : independent)
      want.push_back(std::min<uint64_t>(e.size, 0xFFFFFFFF));
    for (const Found& f : FindAll("C:\\*.*", 0x37, 0, false)) got.push_back(f.size);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  });
}

TEST(DiskFind, KernelFileSystemsAreNoPartOfADrive) {
  if (!fs::exists("/proc/self")) GTEST_SKIP() << "no /proc";
  OnDisk("/", true, [] {
    auto names = Names(FindAll("C:\\*", 0x37, 0, true));
    EXPECT_EQ(std::count(names.begin(), names.end(), "proc"), 0);
    EXPECT_EQ(Error(Dos(0x713B, "C:\\proc")), 3);
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\PROC")), 3);
  });
}

}  // namespace

// A second pass over a directory right after the first takes what that one read, unless the
// machine itself changed the disk in between: a listing's files after its directories, and a
// walk's sub-directories after its pattern.
TEST(DiskFind, TheSecondPassSeesWhatTheMachineChangedAfterTheFirst) {
  struct Pass {
    const char* pattern;
    uint8_t allowed, required;
  };
  struct Order {
    const char* what;
    Pass first, second;
    const char* made;  // what the machine makes between the passes: the second must show it
    const char* gone;  // what it removes: the second must not show it
    bool make_directory;
  };
  const Order kOrders[] = {
      {"directories, then files",
       {"C:\\*.*", 0x15, 0x10},
       {"C:\\*.*", 0x25, 0},
       "NEW.TXT",
       "NOEXT",
       false},
      {"a pattern, then the sub-directories",
       {"C:\\*.t*", 0x37, 0},
       {"C:\\*", 0x16, 0x10},
       "MADE",
       "SUB",
       true},
  };
  for (const Order& o : kOrders)
    for (bool lfn : {true, false}) {
      std::string root = Fixture();
      OnDisk(root, lfn, [&] {
        ASSERT_FALSE(FindAll(o.first.pattern, o.first.allowed, o.first.required, lfn).empty());
        std::string made = std::string("C:\\") + o.made;
        if (o.make_directory) {
          ASSERT_EQ(Error(Dos(0x3900, made)), 0);
        } else {
          machine::Regs created = Dos(0x3C00, made);
          ASSERT_FALSE(created.carry);
          Dos(0x3E00, "", 0, created.ax);
        }
        std::string gone = std::string("C:\\") + o.gone;
        if (o.make_directory) {
          fs::remove_all(fs::path(root) / "sub" / "inner.txt");
          ASSERT_EQ(Error(Dos(0x3A00, gone)), 0);
        } else {
          ASSERT_EQ(Error(Dos(0x4100, gone)), 0);
        }
        std::vector<std::string> seen =
            Names(FindAll(o.second.pattern, o.second.allowed, o.second.required, lfn), true);
        EXPECT_NE(std::find(seen.begin(), seen.end(), o.made), seen.end()) << o.what;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), o.gone), seen.end()) << o.what;
      });
    }
}

// A directory whose entries fill the kernel's answer many times over is read to its end, on
// file systems that fill every answer and on the others alike.
TEST(DiskFind, ALargeDirectoryIsReadToItsEnd) {
  std::string root = scripted::TempDir("large");
  fs::create_directories(fs::path(root) / "many");
  constexpr int kFiles = 1500;  // names of 60 characters: about 120 KB of entries
  for (int i = 0; i < kFiles; ++i)
    WriteFile(fs::path(root) / "many" / (std::string(50, 'n') + "_" + std::to_string(100000 + i)));
  OnDisk(root, true, [&] {
    std::vector<Found> found = FindAll("C:\\many\\*", 0x27, 0, true);
    ASSERT_EQ(found.size(), size_t(kFiles));
    std::set<std::string> names;
    for (const Found& f : found) names.insert(f.long_name);
    EXPECT_EQ(names.size(), found.size());
  });
}

// Paths the machine resolved a moment ago follow its own changes at once: a directory it
// renamed is gone from the old path and there by the new one, and the current directory's
// text says the new name.
TEST(DiskFind, KnownPathsFollowTheMachinesOwnRenames) {
  std::string root = scripted::TempDir("known");
  WriteFile(fs::path(root) / "Outer Folder" / "Inner Folder" / "a.txt", "a");
  WriteFile(fs::path(root) / "Outer Folder" / "Second" / "b.txt", "b");
  OnDisk(root, true, [&] {
    auto current = [] {
      machine::Regs q;
      q.ax = 0x7147;
      q.ds = kSeg;
      q.si = kOut;
      q.dx = 0;
      machine::Int21(q);
      return Get(kOut);
    };
    ASSERT_EQ(Error(Dos(0x713B, "C:\\OUTERF~1\\INNERF~1")), 0);
    ASSERT_EQ(current(), "Outer Folder\\Inner Folder");
    ASSERT_EQ(Error(Dos(0x713B, "C:\\OUTERF~1\\SECOND")), 0);
    ASSERT_EQ(current(), "Outer Folder\\Second");
    ASSERT_EQ(Error(Dos(0x713B, "C:\\")), 0);
    ASSERT_EQ(Error(Dos(0x5600, "C:\\OUTERF~1", 0, 0, "C:\\RENAMED")), 0);
    EXPECT_EQ(Error(Dos(0x713B, "C:\\OUTERF~1\\SECOND")), 3);
    EXPECT_EQ(Error(Dos(0x713B, "C:\\RENAMED\\Second")), 0);
    EXPECT_EQ(current(), "RENAMED\\Second");
    EXPECT_EQ(Names(FindAll("C:\\RENAMED\\Second\\*.txt", 0x27, 0, true)),
              std::vector<std::string>{"b.txt"});
  });
}

// Patterns of one literal run with stars at one or both ends match as the general rule does:
// without regard to case, against the long name or the alias.
TEST(DiskFind, OneRunPatternsMatchLongNamesAndAliases) {
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  };
  const Case kCases[] = {
      {"*E*", {"readme.txt", "Long File Name.text", "NOEXT", ".hidden"}},
      {"*.TXT", {"readme.txt"}},
      {"*.tex", {"Long File Name.text"}},  // by its alias, LONGFI~1.TEX
      {"*FI~1*", {"Long File Name.text"}},
      {"read*", {"readme.txt"}},
      {"a.*", {"A.B"}},                 // a trailing ".*" stays with the general rule
      {"*x", {"Long File Name.text"}},  // its alias ends in X
      {"*zz*", {}},
  };
  std::string root = Fixture();
  OnDisk(root, true, [&] {
    for (const Case& c : kCases) {
      std::vector<std::string> found =
          Names(FindAll(std::string("C:\\") + c.pattern, 0x37, 0, true));
      EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.names) << c.pattern;
    }
  });
}

// A run with stars at both ends is found wherever it begins in a name, in either case, after
// characters outside plain ASCII too, and not where the name ends before the run does.
TEST(DiskFind, AStarredRunIsFoundAtEveryPlace) {
  std::string root = scripted::TempDir("runs");
  std::set<std::string> expected;
  for (size_t at = 0; at < 20; ++at) {
    std::string lead(at, 'q');
    for (const char* run : {"needle", "NeEdLe"}) {
      WriteFile(fs::path(root) / (lead + run + "z" + std::to_string(at)), "x");
      expected.insert(lead + run + "z" + std::to_string(at));
    }
    WriteFile(fs::path(root) / (lead + "needl"), "x");  // cut short by the end of the name
    WriteFile(fs::path(root) / (lead + "n-eedle"), "x");
  }
  WriteFile(fs::path(root) / "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9needle",
            "x");  // after code page 437 letters
  WriteFile(fs::path(root) / "q-x", "x");
  WriteFile(fs::path(root) / "qqqqqqqqqqq-X.dat", "x");
  OnDisk(root, true, [&] {
    std::vector<std::string> found = Names(FindAll("C:\\*needle*", 0x37, 0, true));
    std::set<std::string> plain;
    size_t other = 0;
    for (const std::string& name : found)
      uint8_t(name[0]) < 0x80 ? void(plain.insert(name)) : void(++other);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(other, 1u);
    found = Names(FindAll("C:\\*-x*", 0x37, 0, true));
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{"q-x", "qqqqqqqqqqq-X.dat"}));
  });
}
