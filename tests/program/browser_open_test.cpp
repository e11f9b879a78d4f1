// Opening entries from the browser on the whole program: drives, directories and the
// parent entry, a drive that is not ready, and programs run by association in table order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/program.h"
#include "browser_support.h"
#include "filelist/listing.h"
#include "fileops/open_execute.h"
#include "platform/long_name_layer.h"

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
        r = Record("..", "C:\\SUB\\..", kAttrDirectory);
        AddEntry(r, 0, false);
        EntryAt(1).Attr |= kAttrPathCut;
        int32_t cursor = 0, top = 0;
        OpenEntry(cursor, top);
        OpenEntryDirectory(cursor, top);
        cursor = 1;
        OpenEntry(cursor, top);
        EXPECT_EQ(EntryCount, 2);  // nothing listed in its place
        EXPECT_EQ(cursor, 1);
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

}  // namespace
