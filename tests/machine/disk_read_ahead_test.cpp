// A walk that lists directory after directory with their sub-directories has them read ahead:
// what it is shown is what its own readings would have shown, what the machine changes is
// seen at once, and what anybody else changes is seen once the validity period has passed.
// The program's calls tell a walk from a person browsing, whatever the clock does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "app/program.h"
#include "fileops/delete.h"
#include "machine/disk/disk.h"
#include "platform/long_name_layer.h"
#include "support/browser_support.h"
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
// as it can: the listing of each, by its DOS path. With a pattern other than "*", each
// directory is searched twice, as a search by name does: the entries the pattern matches, then
// the sub-directories to go into; the listing is both passes' finds.
std::vector<std::pair<std::string, std::vector<Found>>> Walk(const std::string& pattern = "*") {
  std::vector<std::pair<std::string, std::vector<Found>>> seen;
  std::deque<std::string> to_walk = {"C:"};
  while (!to_walk.empty()) {
    std::string dir = to_walk.front();
    to_walk.pop_front();
    std::vector<Found> found = FindAll(dir + "\\" + pattern, kEverything, 0, true);
    if (pattern != "*") {
      std::vector<Found> dirs = FindAll(dir + "\\*", kEverything, 0x10, true);
      found.insert(found.end(), dirs.begin(), dirs.end());
    }
    for (const Found& f : found)
      if ((f.attr & 0x10) && f.long_name.rfind("link", 0) != 0 && f.long_name != "." &&
          f.long_name != ".." &&  // a walk goes through no link
          std::find(to_walk.begin(), to_walk.end(), dir + "\\" + f.long_name) == to_walk.end())
        to_walk.push_back(dir + "\\" + f.long_name);
    seen.emplace_back(dir, std::move(found));
  }
  return seen;
}

// Every entry, and by name (the read-ahead then stats no regular file: the walk stats the ones
// it finds itself).
TEST(DiskReadAhead, AWalkIsShownWhatItsOwnReadingsWouldShow) {
  std::string root = Tree();
  for (const std::string pattern : {"*", "*NUMBER 2*", "*.txt", "dangl*"}) {
    // The reading threads may be late to start on a busy machine: a few walks give them time.
    bool read_ahead = false;
    for (int attempt = 0; attempt < 5 && !read_ahead; ++attempt) {
      std::vector<std::pair<std::string, std::vector<Found>>> walked;
      OnDisk(root, true, [&] {
        walked = Walk(pattern);
        read_ahead = machine::disk::ReadAheadUsed() > 0;
      });
      ASSERT_EQ(walked.size(), 1u + 6 + 18 + 18) << pattern;
      // Each directory alone, on a machine of its own, is read by the machine itself.
      for (const auto& [dir, found] : walked)
        OnDisk(root, true, [&, dir = dir, found = found] {
          std::vector<Found> alone = FindAll(dir + "\\" + pattern, kEverything, 0, true);
          if (pattern != "*") {
            std::vector<Found> dirs = FindAll(dir + "\\*", kEverything, 0x10, true);
            alone.insert(alone.end(), dirs.begin(), dirs.end());
          }
          EXPECT_EQ(alone, found) << pattern << " in " << dir;
          EXPECT_EQ(machine::disk::ReadAheadUsed(), 0u);
        });
    }
    EXPECT_TRUE(read_ahead) << pattern;
  }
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

// The judgement alone: listings (a drive, a path, and the sub-directories it names) and the
// program's input between them.
TEST(DiskReadAhead, OnlyListingsOfNamedSubDirectoriesWithNoInputBetweenAreAWalk) {
  struct Listing {
    char letter;  // 0: a key read or press instead of a listing
    std::vector<std::string> dir;
    std::vector<std::string_view> below;
  };
  const Listing kInput = {0, {}, {}};
  const Listing kRoot = {'C', {"r"}, {"a", "b", "c"}};
  const Listing kA = {'C', {"r", "a"}, {}}, kB = {'C', {"r", "b"}, {}}, kC = {'C', {"r", "c"}, {}};
  struct Case {
    const char* what;
    std::vector<Listing> calls;
    bool walk;  // after the last one
  };
  const std::vector<Case> cases = {
      {"level by level", {kRoot, kA, kB, kC}, true},
      {"branch by branch",
       {kRoot,
        {'C', {"r", "a"}, {"x"}},
        {'C', {"r", "a", "x"}, {"y"}},
        {'C', {"r", "a", "x", "y"}, {}}},
       true},
      {"one listing short", {kRoot, kA, kB}, false},
      {"input between", {kRoot, kA, kInput, kB, kC}, false},
      // A search of the list on screen walks what its listing named, without listing it again.
      {"the listing before the input named them", {kRoot, kInput, kA, kB, kC}, true},
      {"two inputs after the listing", {kRoot, kInput, kA, kInput, kB, kC}, false},
      {"input ends a walk", {kRoot, kA, kB, kC, kInput}, false},
      {"a walk again after input", {kRoot, kA, kB, kC, kInput, kRoot, kC, kB, kA}, true},
      {"the same directory again", {kRoot, kRoot, kRoot, kRoot}, false},
      {"directories nobody named",
       {kRoot, {'C', {"s", "a"}, {}}, {'C', {"r", "a", "b"}, {}}, {'C', {"a"}, {}}},
       false},
      {"named on another drive",
       {kRoot, {'D', {"r", "a"}, {}}, {'D', {"r", "b"}, {}}, {'D', {"r", "c"}, {}}},
       false},
  };
  for (const Case& c : cases)
    OnDisk(scripted::TempDir("judge"), true, [&] {
      bool walk = false;
      for (const Listing& l : c.calls) {
        if (l.letter == 0) {
          machine::disk::NoteProgramInput();
          walk = false;
        } else {
          walk = machine::disk::ListingInWalk(l.letter, l.dir, l.below);
        }
        EXPECT_EQ(machine::disk::WalkUnderWay(), walk) << c.what;
      }
      EXPECT_EQ(walk, c.walk) << c.what;
    });
}

// What a run of the program showed of the walk judgement.
struct Seen {
  bool walk = false;  // a look at the keyboard found a walk under way
  uint64_t used = 0;  // readings used from the pool, at the end
  bool result = false;
  std::string directory;  // the current directory at the end
};

// `looks` looks at the keyboard, each letting the virtual clock run step_millis and noting the
// judgement; while a search walks, each gives the pool's threads a millisecond of real time.
void Looks(scripted::Script& script, Seen& seen, int looks, int step_millis) {
  for (int i = 0; i < looks; ++i)
    script
        .Then([&seen] {
          if (!machine::disk::WalkUnderWay()) return;
          seen.walk = true;
          if (!ListIsSearchResult) std::this_thread::sleep_for(milliseconds(1));
        })
        .Wait(step_millis);
}

// The program on the tree as drive C:: Enter opens C:\, then the user's input, then Esc.
Seen RunProgram(const std::string& root,
                const std::function<void(scripted::Script&, Seen&)>& input) {
  Seen seen;
  scripted::Script script;
  script.Key(0x0D);
  input(script, seen);
  script.Then([&seen] {
    seen.used = machine::disk::ReadAheadUsed();
    seen.result = ListIsSearchResult;
    seen.directory = GetShortCurrentDir(0);
  });
  script.Key(0x1B);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  scripted::Run(config, script, ProgramEntry);
  return seen;
}

// A chain of directories, each with the next one and a file.
std::string Chain(int levels) {
  fs::path dir = scripted::TempDir("chain");
  std::string root = dir.string();
  for (int level = 1; level <= levels; ++level) {
    dir /= "level " + std::to_string(level);
    WriteFile(dir / "file.txt", "f");
  }
  return root;
}

// A FileFind or Grep from C:\\ is judged a walk however fast the clock runs between its
// listings. The walks that report every entry's facts (FileFind by size or date) have the
// sub-directories read ahead, and use the readings that are still valid when they get there.
TEST(DiskReadAhead, FileFindAndGrepAreWalksWhateverTheClock) {
  std::string root = Chain(12);
  struct Case {
    const char* what;
    std::string keys;
    bool reads_ahead;
  };
  const Case cases[] = {
      {"FileFind by size", "f\x13>0\r", true},
      {"FileFind by date", "f\x14>=01/01/80\r", true},
      {"FileFind by name", "ffile\r", true},
      {"Grep", "gf\r", false},
  };
  for (const Case& c : cases)
    for (int step_millis : {0, 15, 5000}) {
      bool used_while_valid = c.reads_ahead && step_millis < machine::disk::kValidMicros / 1000 / 2;
      Seen seen;
      // The threads may be late to start on a busy machine: a few runs give them time.
      for (int attempt = 0; attempt < (used_while_valid ? 5 : 1) && seen.used == 0; ++attempt)
        seen = RunProgram(root, [&](scripted::Script& script, Seen& s) {
          script.Text(c.keys);
          Looks(script, s, 300, step_millis);
        });
      EXPECT_TRUE(seen.result) << c.what << " " << step_millis;
      EXPECT_TRUE(seen.walk) << c.what << " " << step_millis;
      if (used_while_valid) {
        EXPECT_GT(seen.used, 0u) << c.what << " " << step_millis;
      }
    }
}

// Going into directory after directory by keys, one at a time or held down, and by clicks
// (single and double) is never a walk, however fast the clock runs; the delete of a branch is.
TEST(DiskReadAhead, BrowsingIntoDirectoryAfterDirectoryIsNeverAWalk) {
  constexpr int kLevels = 8;
  const std::string kDeepest =
      "C:\\LEVEL1~1\\LEVEL2~1\\LEVEL3~1\\LEVEL4~1\\LEVEL5~1\\LEVEL6~1\\LEVEL7~1\\LEVEL8~1\\";
  struct Case {
    const char* what;
    std::function<void(scripted::Script&, Seen&)> input;
  };
  const uint8_t kDown = scripted::key::kDown;
  const Case cases[] = {
      {"keys",
       [&](scripted::Script& script, Seen& seen) {
         for (int i = 0; i < kLevels; ++i) {
           script.Extended(kDown).Key(0x0D);
           Looks(script, seen, 2, 0);
         }
       }},
      {"keys held down",
       [&](scripted::Script& script, Seen& seen) {
         script.Then([] {
           for (int i = 0; i < kLevels; ++i) {
             machine::KeyEvent down{}, enter{};
             down.scan = down.port60 = kDown;
             enter.ascii = 0x0D;
             enter.scan = enter.port60 = 0x1C;
             machine::FeedKey(down);
             machine::FeedKey(enter);
           }
         });
         Looks(script, seen, 5, 0);
       }},
      {"clicks",
       [&](scripted::Script& script, Seen& seen) {
         for (int i = 0; i < kLevels; ++i) {
           script.Mouse(10, 4, 1).Wait(0).Mouse(10, 4, 0);
           Looks(script, seen, 2, 0);
           script.Wait(500);  // no double click
         }
       }},
      {"double clicks",
       [&](scripted::Script& script, Seen& seen) {
         for (int i = 0; i < kLevels; ++i) {
           script.Mouse(10, 4, 1).Wait(0).Mouse(10, 4, 0).Wait(0).Mouse(10, 4, 1).Wait(0).Mouse(
               10, 4, 0);
           Looks(script, seen, 2, 0);
           script.Wait(500);
         }
       }},
  };
  for (const Case& c : cases) {
    Seen seen = RunProgram(Chain(kLevels + 2), c.input);
    EXPECT_EQ(seen.directory, kDeepest) << c.what;
    EXPECT_FALSE(seen.walk) << c.what;
    EXPECT_EQ(seen.used, 0u) << c.what;
  }
  // The delete of the chain walks it, with no input between its listings.
  std::string root = Chain(kLevels);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  scripted::Script script;
  Seen seen;
  Looks(script, seen, 100, 0);
  scripted::RunFunction(config, script, [] { DeleteBranch("C:\\LEVEL1~1"); });
  EXPECT_TRUE(seen.walk);
  EXPECT_FALSE(fs::exists(fs::path(root) / "level 1"));
}

}  // namespace
