// Opening entries from the browser on the whole program: drives, directories and the
// parent entry, a drive that is not ready, and programs run by association in table order.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/program.h"
#include "filelist/listing.h"
#include "fileops/open_execute.h"
#include "platform/long_name_layer.h"
#include "support/browser_support.h"
#include "support/deep_tree.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;
namespace key = scripted::key;

constexpr uint8_t kEnter = 0x0D, kCtrlEnter = 0x0A, kBackspace = 0x08, kEsc = 0x1B;

fs::path Fixture() {
  fs::path root = scripted::TempDir("open");
  filelist_test::WriteFile(root / "notes.txt", "n");
  filelist_test::WriteFile(root / "page.html", "<p>");
  filelist_test::WriteFile(root / "README", "r");
  filelist_test::WriteFile(root / "Sub" / "inner.txt", "i");
  filelist_test::WriteFile(root / "Sub" / "Deeper" / "x.txt", "x");
  return root;
}

// A program that appends its name and its argument to log, one line per run.
std::string Recorder(const fs::path& dir, const std::string& name, const fs::path& log) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\necho \"" << name << " $1\" >> '" << log.string() << "'\n";
  chmod(p.c_str(), 0755);
  return p.string();
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

scripted::Config Drives(const fs::path& c) {
  scripted::Config config;
  config.drives = {{'C', c.string(), false}};
  return config;
}

void SetAssociations(const std::vector<ExtensionRow>& rows) {
  ExtensionCount = int(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ExtensionTable[i] = rows[i];
}

TEST(BrowserOpen, WalkingIntoDirectoriesAndBackToTheDriveList) {
  fs::path root = Fixture();
  scripted::Script script;
  std::vector<std::string> seen;
  auto note = [&](std::string what) {
    script.Then([&, what] { seen.push_back(what + ": " + NameOnRow(3) + " | " + Header()); });
  };
  note("start");
  script.Key(kEnter);  // C:
  note("root");
  script.Key('S').Key(kEnter);  // Sub
  note("sub");
  script.Key('D').Key(kCtrlEnter);  // Ctrl+Enter on a directory is Enter
  note("deeper");
  script.Key(kBackspace);
  note("back");
  script.Key(kBackspace);
  note("root again");
  script.Key(kBackspace);  // the root's parent entry leads to the drive list
  note("drives");
  script.Key(kBackspace);  // on the drive list: the drive list again
  note("drives again");
  script.Key(kEnter).Key('S').Key(kEnter).Extended(key::kCtrlHome);
  note("ctrl+home");
  script.Key(kEsc);
  EXPECT_EQ(scripted::Run(Drives(root), script, ProgramEntry), 0);
  std::string drive = NameOnRow(3);
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].substr(0, 12), "start: (C:) ");
  EXPECT_EQ(seen[0].substr(seen[0].size() - 5), "| C:\\");
  EXPECT_EQ(seen[1], "root: .. | ");  // ">" shows the (empty) computer name
  EXPECT_EQ(seen[2], "sub: .. | C:\\SUB\\..");
  EXPECT_EQ(seen[3], "deeper: .. | C:\\SUB\\DEEPER\\..");
  EXPECT_EQ(seen[4], "back: .. | C:\\SUB\\..");
  EXPECT_EQ(seen[5], "root again: .. | ");
  EXPECT_EQ(seen[6], seen[0].replace(0, 5, "drives"));
  EXPECT_EQ(seen[7].substr(0, 18), "drives again: (C:)");
  EXPECT_EQ(seen[8].substr(0, 15), "ctrl+home: (C:)");
}

TEST(BrowserOpen, ClicksOpenAndListTheFilesDirectory) {
  fs::path root = Fixture();
  scripted::Script script;
  std::string after_click, after_both;
  script.Key(kEnter);                    // C:, listed directories first: "..", then Sub on row 4
  Click(script, 10, 4, 1, 3).Then([&] {  // left: Enter on Sub
    after_click = NameOnRow(3) + " | " + Header();
  });
  script.Key('I');                       // inner.txt
  Click(script, 10, 5, 3, 3).Then([&] {  // both: Ctrl+Enter, its directory listed again
    after_both = Header() + " " + std::to_string(HighlightedRows().front());
  });
  script.Key(kEsc);
  scripted::Run(Drives(root), script, ProgramEntry);
  EXPECT_EQ(after_click, ".. | C:\\SUB\\..");
  EXPECT_EQ(after_both, "C:\\SUB\\.. 3");
}

TEST(BrowserOpen, DriveNotReadyShowsTheDriveListAgainWithTheCursorKept) {
  fs::path root = Fixture();
  scripted::Config config = Drives(root);
  config.drives.push_back({'D', (root / "no such disc").string(), false});
  scripted::Script script;
  std::string header, second;
  script.Extended(key::kDown).Key(kEnter).Then([&] {
    header = Header();
    second = NameOnRow(4);
  });
  script.Key(kEsc);
  scripted::Run(config, script, ProgramEntry);
  EXPECT_EQ(header, "D:\\");
  EXPECT_EQ(second.substr(0, 19), "(D:) Removable Disk");
  EXPECT_TRUE(ListIsDrives);
}

TEST(BrowserOpen, MatchingAssociationsRunInTableOrder) {
  fs::path root = Fixture();
  fs::path tools = scripted::TempDir("tools"), log = tools / "runs.log";
  filelist_test::WriteFile(root / "Tools" / "placeholder", "");
  std::string first = Recorder(tools, "first", log), second = Recorder(tools, "second", log);
  Recorder(root / "Tools", "onc.sh", log);
  std::string htm = Recorder(tools, "htm", log), html = Recorder(tools, "html", log);
  scripted::Script script;
  script.Key(kEnter).Then([&] {
    SetAssociations({{"txt", first},
                     {"doc", html},
                     {"TXT", "/no/such/program"},  // cannot start: passed over
                     {"Txt", second},
                     {"txt", "C:\\TOOLS\\ONC.SH"},  // a DOS path, through the drive map
                     {"HTML", html},
                     {"htm", htm}});
  });
  script.Key('N').Key(kEnter);  // notes.txt: four rows match
  script.Key('P').Key(kEnter);  // page.html: its extension is .htm
  script.Key('R').Key(kEnter);  // README: no extension, nothing runs
  script.Then([&] { EXPECT_EQ(NameOnRow(3), ".."); }).Key(kEsc);
  EXPECT_EQ(scripted::Run(Drives(root), script, ProgramEntry), 0);
  std::string notes = (root / "notes.txt").string(), page = (root / "page.html").string();
  EXPECT_EQ(ReadText(log),
            "first " + notes + "\nsecond " + notes + "\nonc.sh " + notes + "\nhtm " + page + "\n");
  std::vector<std::string> runs = scripted::ChildRuns();
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0], first + "|" + notes + "|" + root.string());
  EXPECT_EQ(runs[1], "/no/such/program|" + notes + "|" + root.string());
  EXPECT_EQ(runs[4], htm + "|" + page + "|" + root.string());
}

// Procedures on a list built by hand, with C: at the fixture.
TEST(BrowserOpen, CutPathsAreNeverRunOrOpened) {
  fs::path root = Fixture();
  fs::path tools = scripted::TempDir("tools"), log = tools / "runs.log";
  std::string prog = Recorder(tools, "prog", log);
  OnMachine(
      [&] {
        SetAssociations({{"txt", prog}});
        ChangeDir("C:\\");
        FindRecord r = Record("notes.txt", "C:\\NOTES.TXT");
        AddEntry(r, 0, false);
        EntryAt(0).Attr |= kAttrPathCut;
        r = Record("Sub", "C:\\SUB", kAttrDirectory);
        AddEntry(r, 0, false);
        int32_t cursor = 0, top = 0;
        OpenEntry(cursor, top);
        OpenEntryDirectory(cursor, top);
        EXPECT_EQ(EntryCount, 2);  // nothing listed in its place
        EXPECT_EQ(cursor, 0);
        EntryAt(0).Attr &= uint8_t(~kAttrPathCut);
        cursor = 0;
        OpenEntry(cursor, top);
      },
      {}, Drives(root));
  EXPECT_EQ(ReadText(log), "prog " + (root / "notes.txt").string() + "\n");
}

TEST(BrowserOpen, DirectoriesOfASearchResultOpenByTheirPath) {
  fs::path root = Fixture();
  std::string header;
  OnMachine(
      [&] {
        ChangeDir("C:\\");
        FindRecord r = Record("..", "C:\\", kAttrDirectory);
        AddEntry(r, 1, false);
        r = Record("Deeper", "C:\\SUB\\DEEPER", kAttrDirectory);
        AddEntry(r, 1, false);
        ListIsSearchResult = true;
        int32_t cursor = 1, top = 0;
        OpenEntry(cursor, top);
        EXPECT_EQ(cursor, 0);
        EXPECT_FALSE(ListIsDrives);
        EXPECT_FALSE(ListIsSearchResult);
        header = GetCurrentDir(0);
      },
      {}, Drives(root));
  EXPECT_EQ(header, "C:\\Sub\\Deeper\\");
}

// A tree deep enough that the 8.3 paths below its bottom do not fit an entry: TOP, then
// LEVEL_02 to LEVEL_29, each holding the next (C:\TOP\...\LEVEL_29 has 258 characters), and
// deepest.txt at the bottom.
constexpr int kLevels = 29;
std::string LevelName(int level) {
  if (level == 1) return "TOP";
  return std::string("LEVEL_") + (level < 10 ? "0" : "") + std::to_string(level);
}
fs::path DeepTree(fs::path root) {
  fs::path dir = root;
  for (int level = 1; level <= kLevels; ++level) dir /= LevelName(level);
  filelist_test::WriteFile(dir / "deepest.txt", "d");
  return dir;
}

TEST(BrowserOpen, CutParentEntriesStillClimb) {
  fs::path root = scripted::TempDir("deep");
  DeepTree(root);
  scripted::Script script;
  script.Key(kEnter);  // C:
  for (int level = 1; level <= kLevels; ++level) script.Extended(key::kDown).Key(kEnter);
  std::vector<std::string> seen, cut;
  script.Then([&] {
    seen.push_back(NameOnRow(4));
    cut.push_back(Header());
  });
  for (int level = kLevels; level >= 1; --level) {
    script.Key(kBackspace).Then([&] { seen.push_back(NameOnRow(4)); });
  }
  script.Key(kEsc);
  for (bool lfn : {true, false}) {
    seen.clear();
    cut.clear();
    scripted::Config config = Drives(root);
    config.lfn = lfn;
    EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
    std::vector<std::string> expected = {UpperCase("deepest.txt")};  // names in any case
    for (int level = kLevels; level >= 1; --level) expected.push_back(LevelName(level));
    for (std::string& name : seen) name = UpperCase(name);
    EXPECT_EQ(seen, expected) << "lfn " << lfn;
    ASSERT_EQ(cut.size(), 1u);
    // The bottom's ".." path was cut; the header shows the end of what it holds.
    EXPECT_EQ(cut[0].substr(0, 3), "...") << "lfn " << lfn;
    EXPECT_EQ(cut[0].size(), 80u) << "lfn " << lfn;
  }
}

// Thirty levels of long names: the 8.3 path of the 29th is longer than a path may be. Enter on
// it leaves the user where they are, told why, instead of on the drive list; Backspace still
// climbs.
TEST(BrowserOpen, ADirectoryTooDeepToEnterKeepsTheListing) {
  fs::path root = scripted::TempDir("toodeep");
  fs::path dir = root;
  for (int level = 1; level <= 30; ++level) dir /= "long directory name " + std::to_string(level);
  fs::create_directories(dir);
  scripted::Script script;
  script.Key(kEnter);  // C:
  for (int level = 1; level <= 28; ++level) script.Extended(key::kDown).Key(kEnter);
  std::string before, after, status, climbed;
  bool drives = true;
  script.Extended(key::kDown).Then([&] { before = Header(); }).Key(kEnter).Then([&] {
    after = Header();
    drives = ListIsDrives;
    status = Trimmed(scripted::ScreenRow(kRows));
  });
  script.Key(kBackspace).Then([&] { climbed = NameOnRow(4); });
  script.Key(kEsc);
  EXPECT_EQ(scripted::Run(Drives(root), script, ProgramEntry), 0);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(drives);
  EXPECT_EQ(status, "1 entry too deep to reach.");
  EXPECT_EQ(climbed, "long directory name 28");
}

// With hidden names shown, Enter on a directory whose name begins with a dot enters it.
TEST(BrowserOpen, AHiddenDirectoryOpensLikeAnyOther) {
  fs::path root = scripted::TempDir("hidden");
  filelist_test::WriteFile(root / ".config" / "inside.txt", "x");
  std::string entered, first;
  scripted::Script script;
  script.Extended(key::kDown).Key(kEnter).Then([&] {
    entered = GetCurrentDir(0);
    first = FieldText(EntryAt(1).LongName);
  });
  script.Key(kEsc);
  OnBrowser(
      [] {
        Settings.ShowSysHid = true;
        DeriveSearchMasks();
        ChangeDir("C:\\");
        ListCurrentDirectory();
      },
      script, Drives(root));
  Settings.ShowSysHid = false;
  DeriveSearchMasks();
  EXPECT_EQ(entered, "C:\\.config\\");
  EXPECT_EQ(first, "inside.txt");
}

// A list built by hand as a search would leave it, started at the bottom of the deep tree:
// its return entry's path is cut, a gathered directory's too.
TEST(BrowserOpen, ACutReturnEntryLeadsBackToWhereTheSearchStarted) {
  fs::path root = scripted::TempDir("deep");
  fs::path bottom = DeepTree(root);
  std::string start, back;
  bool gathered_opened = true;
  OnMachine(
      [&] {
        std::string long_path = "C:";
        for (int level = 1; level <= kLevels; ++level) long_path += "\\" + LevelName(level);
        ChangeDir(long_path);
        start = GetCurrentDir(0);
        FindRecord r = Record("..", long_path + "\\..", kAttrDirectory);
        AddEntry(r, 1, false);
        r = Record("LEVEL_30", long_path + "\\LEVEL_30", kAttrDirectory);
        AddEntry(r, 1, false);
        ASSERT_TRUE(EntryPathCut(EntryAt(0)) && EntryPathCut(EntryAt(1)));
        ListIsSearchResult = true;
        int32_t cursor = 1, top = 0;
        OpenEntry(cursor, top);  // a gathered entry with a cut path opens nothing
        gathered_opened = !ListIsSearchResult;
        cursor = 0;
        OpenEntry(cursor, top);
        EXPECT_FALSE(ListIsSearchResult);
        EXPECT_EQ(FieldText(EntryAt(1).LongName), "deepest.txt");
        back = GetCurrentDir(0);
      },
      {}, Drives(root));
  EXPECT_FALSE(gathered_opened);
  EXPECT_EQ(back, start);
}

TEST(BrowserOpen, ADeletedCurrentDirectoryClimbsToTheNearestParentLeft) {
  fs::path root = Fixture();
  filelist_test::WriteFile(root / "Sub" / "Deeper" / "Deepest" / "y.txt", "y");
  scripted::Script script;
  std::string listed;
  script.Key(kEnter).Key('S').Key(kEnter).Key('D').Key(kEnter).Key('D').Key(kEnter);
  script.Then([&] { fs::remove_all(root / "Sub" / "Deeper"); });
  script.Key(kBackspace).Then([&] {
    listed = NameOnRow(3) + " " + NameOnRow(4) + " | " + Header();
  });
  script.Key(kEsc);
  EXPECT_EQ(scripted::Run(Drives(root), script, ProgramEntry), 0);
  EXPECT_EQ(listed, ".. inner.txt | C:\\SUB\\..");
}

// Run as a user without the right to read "Locked" (root gives up its rights in a child
// process for this): the directory lists its ".." entry, which climbs out again.
TEST(BrowserOpen, AnUnreadableDirectoryListsItsParentEntry) {
  fs::path root = Fixture();
  fs::create_directories(root / "Locked" / "inside");
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "Locked",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  auto run = [&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      std::fputs("cannot give up the rights of root\n", stderr);
      _exit(2);
    }
    scripted::Script script;
    std::string inside, outside;
    script.Key(kEnter).Key('L').Key(kEnter).Then(
        [&] { inside = NameOnRow(3) + "|" + NameOnRow(4) + "|" + Header(); });
    script.Key(kBackspace).Then([&] { outside = NameOnRow(3) + "|" + NameOnRow(4); });
    script.Key(kEsc);
    scripted::Run(Drives(root), script, ProgramEntry);
    bool ok = inside == "..||C:\\LOCKED\\.." && outside == "..|Locked";
    std::fprintf(stderr, "inside [%s] outside [%s]\n", inside.c_str(), outside.c_str());
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  fs::permissions(root / "Locked", fs::perms::owner_all);
}

}  // namespace

namespace {

// A program started where the Linux path is longer than the system takes in one piece: it
// runs in that directory and gets the file's whole Linux path.
TEST(BrowserOpen, AProgramStartsInADirectoryDeeperThanALinuxPath) {
  std::string root = scripted::TempDir("deeprun");
  const std::string name = "level_" + std::string(244, 'x');  // 250 characters
  constexpr int kDeep = 20;
  ASSERT_TRUE(test_support::MakeDeepTree(root, name, kDeep, "deep.txt", "bottom"));
  fs::path tools = scripted::TempDir("tools"), log = tools / "runs.log";
  std::string prog = (tools / "prog").string();
  std::ofstream(prog) << "#!/bin/sh\nls > '" << log.string() << "'\necho \"$1\" >> '"
                      << log.string() << "'\n";
  chmod(prog.c_str(), 0755);
  bool started = false;
  OnMachine(
      [&] {
        std::string dos = "C:";
        for (int i = 0; i < kDeep; ++i) dos += "\\LEVEL_~1";
        ChangeDir(dos);
        ASSERT_EQ(DosErrorCode, 0);
        started = ExecuteProgram(prog, dos + "\\DEEP.TXT");
      },
      {}, Drives(root));
  std::string linux_path = root;
  for (int i = 0; i < kDeep; ++i) linux_path += "/" + name;
  EXPECT_TRUE(started);
  EXPECT_EQ(ReadText(log), "deep.txt\n" + linux_path + "/deep.txt\n");
  test_support::RemoveTreeBelow(root);
}

// A double click on a directory opens it once: the second press lands on the new list and
// is dropped. A second click after the double-click time, or on another cell, acts.
TEST(BrowserOpen, ADoubleClickOpensOnce) {
  struct Case {
    const char* what;
    int wait_ms, second_row;
    const char* header;
  };
  const Case cases[] = {
      {"double click", 0, 4, "C:\\SUB\\DEEPER"},  // the cursor on Deeper, not opened
      {"two slow clicks", 500, 4, "C:\\SUB\\DEEPER\\.."},
      {"second click a row lower", 0, 5, "C:\\SUB\\INNER.TXT"},
  };
  for (const Case& c : cases) {
    fs::path root = Fixture();
    scripted::Script script;
    std::string header;
    script.Key(kEnter);  // C:, with Sub on row 4
    Point(script, 10, 4);
    Click(script, 10, 4, 1, 4);
    if (c.wait_ms) script.Wait(c.wait_ms);
    Click(script, 10, c.second_row, 1, c.second_row).Then([&] { header = Header(); });
    script.Key(kEsc);
    scripted::Run(Drives(root), script, ProgramEntry);
    EXPECT_EQ(header, c.header) << c.what;
  }
}

}  // namespace
