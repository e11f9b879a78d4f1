// The export dialog on the scripted machine: keys in, the band's cells, the file, the
// clipboard and the history out, and the listing that follows an export.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "app/browser_loop.h"
#include "config/histories.h"
#include "config/ini_file.h"
#include "filelist/listing.h"
#include "fileops/export_dialog.h"
#include "machine/machine.h"
#include "platform/long_name_layer.h"
#include "support/browser_support.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;
using filelist_test::ReadFile;
namespace key = scripted::key;

constexpr uint8_t kEnter = 0x0D, kEsc = 0x1B, kBackspace = 0x08, kCtrlC = 0x03;
// The option row sits directly under the field row, and the first test also reads the row above.
// With 25 rows the field would be on row 12 and the options on row 13.
constexpr int kFieldRow = kRows / 2, kOptionRow = kFieldRow + 1;

// Directory iteration has no defined order, so the names are sorted before a test compares them
// with a literal list.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two files with lower-case host names. The parent entry takes slot 0 of the listing, so these are
// entries 1 and 2.
fs::path Fixture() {
  fs::path root = scripted::TempDir("export");
  filelist_test::WriteFile(root / "apple.txt", "a");
  filelist_test::WriteFile(root / "berry.txt", "bb");
  return root;
}

// The DOS paths come out in upper case although the host names are lower case, each line ends in
// CR LF, and the parent entry has no line.
const std::string kListed = "C:\\APPLE.TXT\r\nC:\\BERRY.TXT\r\n";

// What start-up forms: the INI file's path beside the program file.
std::string IniBesideProgram() {
  // The cut assumes a program file name of exactly 12 characters, as 8 + dot + 3. A 15-character
  // path keeps its first 3, the drive and backslash. With a path shorter than 12 the unsigned
  // subtraction would wrap and nothing would be cut.
  std::string program = machine::ProgramPath();
  return program.substr(0, program.size() - 12) + "SIFTWISE.INI";
}

struct Band {
  std::string field, options, status;
  uint8_t field_colour = 0, label_colour = 0;
};

// Reads the live screen, so it has to run from a script step while the dialog is still open.
Band ReadBand() {
  Band b;
  // Columns 1 to 5 hold the label, which leaves 75 cells for the name. They are kept untrimmed so
  // that a blank field can be told from a drawn one.
  b.field = Cells(kFieldRow, 6, 80);
  // These 24 cells are 15 for the choice of entries, with its line characters, and 9 for the
  // target. That is why tests take substr(15) to get "Clipboard" or "File&Clip".
  b.options = Cells(kOptionRow, 56, 79);
  b.status = Trimmed(scripted::ScreenRow(kRows));
  b.field_colour = scripted::AttrAt(6, kFieldRow);
  b.label_colour = scripted::AttrAt(1, kFieldRow);
  return b;
}

// The export dialog over the listing of C:\ (the program's directory is the machine's own).
struct Outcome {
  // A copy taken while the machine still runs. Slot 9 is the newest name.
  std::vector<std::string> history;
  // Counts the parent entry too, so the untouched fixture gives 3.
  int32_t entries_after = 0;
  // The defaults are the opposite of what the tests expect, so a run that fails to fill them in
  // cannot pass.
  bool drives_after = false, search_after = true;
};

struct Start {
  bool clipboard = true;
  bool drives = false;  // start from the drive list instead of C:\ .
  int tagged = 0;       // entries tagged before the dialog opens
  // Runs after the listing and the tagging, right before the dialog, so it can replace the list or
  // fill a history slot. May be left empty.
  std::function<void()> before;
};

// The band as it stands at this step of the script.
scripted::Script& Look(scripted::Script& s, std::vector<Band>& bands) {
  // The step holds a reference to the vector, which must outlive the run. It sees the screen as
  // the keys queued before it have left it.
  return s.Then([&bands] { bands.push_back(ReadBand()); });
}

// Drive C: is the fixture; the program's directory is drive P:, so it has a DOS path.
// The browser on the root of C:, with the settings file beside the program.
void BrowseRoot() {
  IniPath = IniBesideProgram();
  SetDrive('C');
  ChangeDir("C:\\");
  ListCurrentDirectory();
  BrowserLoop();
}

// Drive C: is the fixture; the program's directory is drive P:, so it has a DOS path.
scripted::Config Machine(const fs::path& root, bool clipboard) {
  scripted::Config config;
  // The program directory is already set in a default-built Config, so it can be mapped to P:
  // here.
  config.drives = {{'C', root.string(), false}, {'P', config.program_dir, false}};
  config.clipboard = clipboard;
  return config;
}

Outcome Export(const fs::path& root, scripted::Script& script, const Start& setup = {},
               scripted::Config* config_out = nullptr) {
  Outcome run;
  scripted::Config config = Machine(root, setup.clipboard);
  // Copied before the run so that the caller can find the program directory afterwards.
  if (config_out) *config_out = config;
  OnMachine(
      [&] {
        IniPath = IniBesideProgram();
        ResetHistories();
        if (setup.drives) {
          ListDrives(false, false);
        } else {
          SetDrive('C');
          ChangeDir("C:\\");
          ListCurrentDirectory();
        }
        // Starts at 1 because entry 0 is the parent entry. The flag and the count are raised
        // together, and the fixture allows at most 2.
        for (int i = 1; i <= setup.tagged; ++i) {
          EntryAt(i).Tagged = 1;
          ++TaggedCount;
        }
        if (setup.before) setup.before();
        ExportDialog();
        run.history.assign(ExportFileHistory.begin(), ExportFileHistory.end());
        run.entries_after = EntryCount;
        run.drives_after = ListIsDrives;
        run.search_after = ListIsSearchResult;
      },
      script, config);
  return run;
}

TEST(ExportDialog, OpensWithAnEmptyFieldAndClipboardOnly) {
  fs::path root = Fixture();
  std::vector<Band> bands;
  scripted::Script s;
  Look(s, bands);
  s.Key(kEsc);
  Outcome r = Export(root, s);
  ASSERT_EQ(bands.size(), 1u);
  const Band& b = bands[0];
  EXPECT_EQ(b.field, std::string(75, ' '));  // ".txt" is not drawn before the first key
  EXPECT_EQ(b.field_colour, 0x07);
  EXPECT_EQ(Cells(kFieldRow, 1, 5), "File:");
  EXPECT_EQ(b.label_colour, 0x0F);
  // The literal is split because a hex escape takes in every hex digit that follows: the A of
  // "All" or the C of "Clipboard" would otherwise become part of \xC4.
  EXPECT_EQ(b.options,
            "\xC4\xC4\xC4\xC4\xC4"
            "All Files\xC4"
            "Clipboard");
  EXPECT_EQ(b.status, "Export List: Enter Filename.");
  EXPECT_EQ(scripted::AttrAt(56, kOptionRow), 0x4E);
  EXPECT_EQ(scripted::AttrAt(61, kOptionRow), 0x4F);
  EXPECT_EQ(Cells(kFieldRow - 1, 1, 80), std::string(80, '\xC4'));
  // Esc: nothing written, nothing remembered.
  EXPECT_TRUE(scripted::ClipboardTexts().empty());
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"}));
  EXPECT_EQ(r.history[9], "");
}

TEST(ExportDialog, EnterAtOnceGoesToTheClipboardOnly) {
  fs::path root = Fixture();
  scripted::Script s;
  s.Key(kEnter);
  Outcome r = Export(root, s);
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{kListed});
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"}));
}

TEST(ExportDialog, ABaseNameGetsTheExtensionAndWritesBoth) {
  fs::path root = Fixture();
  std::vector<Band> bands;
  scripted::Script s;
  s.Text("list");
  Look(s, bands);
  s.Key(kEnter);
  Outcome r = Export(root, s);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(Trimmed(bands[0].field), "list.txt");
  EXPECT_EQ(bands[0].options.substr(15), "File&Clip");
  EXPECT_EQ(ReadFile(root / "LIST.TXT"), kListed);
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{kListed});
  EXPECT_EQ(r.history[9], "list.txt");
  // The directory was listed again: the new file is in the list.
  EXPECT_EQ(r.entries_after, 4);
}

// The first Alt-C clears the name and selects the clipboard alone. The second brings back
// "File&Clip" but not the name, so Enter still writes no file.
TEST(ExportDialog, AltCTwiceKeepsTheNameEmpty) {
  fs::path root = Fixture();
  std::vector<Band> bands;
  scripted::Script s;
  s.Text("x");
  Look(s, bands);
  s.Extended(key::kAltC, key::kAlt);
  Look(s, bands);
  s.Extended(key::kAltC, key::kAlt);
  Look(s, bands);
  s.Key(kEnter);
  Export(root, s);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(Trimmed(bands[0].field), "x.txt");
  EXPECT_EQ(bands[0].options.substr(15), "File&Clip");
  EXPECT_EQ(bands[1].field, std::string(75, ' '));
  EXPECT_EQ(bands[1].options.substr(15), "Clipboard");
  EXPECT_EQ(bands[2].field, std::string(75, ' '));
  EXPECT_EQ(bands[2].options.substr(15), "File&Clip");
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"}));
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{kListed});
}

TEST(ExportDialog, ConInAnyCaseWritesNoFile) {
  for (const char* typed : {"con", "CoN", "CON", "con.", "Con."}) {
    fs::path root = Fixture();
    scripted::Script s;
    // End moves behind the preset ".txt" and four backspaces remove it; otherwise the name typed
    // would become con.txt and not the bare device name.
    s.Extended(key::kEnd);
    for (int i = 0; i < 4; ++i) s.Key(kBackspace);
    s.Text(typed);
    s.Key(kEnter);
    Outcome r = Export(root, s);
    EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"})) << typed;
    EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{kListed}) << typed;
    // The name is remembered as typed, even though no file came of it.
    EXPECT_EQ(r.history[9], typed);
  }
}

// The console is a device in every directory: from the drive list "con" goes beside the
// program as "@con", and a path ending in it names the device too; no file is written.
TEST(ExportDialog, ConAsTheLastPartOfAPathWritesNoFile) {
  for (bool drives : {true, false}) {
    for (const char* typed : {"con", "CON.", "C:\\con", "P:\\Con"}) {
      fs::path root = Fixture();
      scripted::Script s;
      s.Extended(key::kEnd);
      for (int i = 0; i < 4; ++i) s.Key(kBackspace);
      s.Text(typed).Key(kEnter);
      Start setup;
      setup.drives = drives;
      scripted::Config config;
      Export(root, s, setup, &config);
      std::string what = std::string(typed) + (drives ? " from the drive list" : "");
      EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"})) << what;
      EXPECT_EQ(FilesIn(config.program_dir), std::vector<std::string>{}) << what;
      EXPECT_EQ(scripted::ClipboardTexts().size(), 1u) << what;
    }
  }
}

// A disk that fills up while the list is written: the status row says so once the list is
// back, and the counters return with the next key.
TEST(ExportDialog, AFileNotWrittenWholeIsToldUntilTheNextKey) {
  fs::path root = Fixture();
  std::string after_export, after_key;
  scripted::Script s;
  s.Key(kCtrlC, 0).Text("out").Key(kEnter);
  s.Then([&] { after_export = Trimmed(scripted::ScreenRow(kRows)); });
  s.Extended(key::kDown);
  s.Then([&] { after_key = Trimmed(scripted::ScreenRow(kRows)); });
  s.Key(kEsc);
  scripted::Config config = Machine(root, true);
  config.file_faults = {{0x40, 2, 0}};  // the second line finds the disk full
  OnMachine(BrowseRoot, s, config);
  EXPECT_EQ(ReadFile(root / "OUT.TXT"), "C:\\APPLE.TXT\r\n");
  EXPECT_EQ(after_export, "File not written completely: OUT.TXT");
  EXPECT_NE(after_key.find("Dirs:"), std::string::npos) << after_key;
}

TEST(ExportDialog, SelectedFilesFollowTheTagsAndAltS) {
  struct Case {
    int tagged;
    bool alt_s;
    std::string options, file;
    std::vector<std::string> clip;
  };
  // One tagged entry makes the dialog open on Selected Files, none on All Files, and Alt-S
  // switches to the other. The third case expects one empty clipboard text, which differs from no
  // text at all.
  const Case cases[] = {
      {1,
       false,
       "Selected Files\xC4"
       "Clipboard",
       "C:\\APPLE.TXT\r\n",
       {"C:\\APPLE.TXT\r\n"}},
      {1,
       true,
       "\xC4\xC4\xC4\xC4\xC4"
       "All Files\xC4"
       "Clipboard",
       kListed,
       {kListed}},
      // Nothing tagged but Selected Files chosen: an empty file and a clipboard of the zero.
      {0,
       true,
       "Selected Files\xC4"
       "Clipboard",
       "",
       {""}},
  };
  for (const Case& c : cases) {
    fs::path root = Fixture();
    std::vector<Band> bands;
    scripted::Script s;
    if (c.alt_s) s.Extended(key::kAltS, key::kAlt);
    // Taken before the name is typed, so the target part still reads "Clipboard" in all three
    // cases.
    Look(s, bands);
    s.Text("out").Key(kEnter);
    Start setup;
    setup.tagged = c.tagged;
    Export(root, s, setup);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].options, c.options) << c.tagged << c.alt_s;
    EXPECT_EQ(ReadFile(root / "OUT.TXT"), c.file) << c.tagged << c.alt_s;
    EXPECT_EQ(scripted::ClipboardTexts(), c.clip) << c.tagged << c.alt_s;
  }
}

// Typed plain or with its "@" (as the history gives it back), the name lands beside the
// program under the name typed.
TEST(ExportDialog, FromTheDriveListTheFileGoesBesideTheProgram) {
  for (const char* typed : {"drives", "@drives"}) {
    fs::path root = Fixture();
    scripted::Script s;
    s.Text(typed).Key(kEnter);
    Start setup;
    setup.drives = true;
    scripted::Config config;
    Outcome r = Export(root, s, setup, &config);
    EXPECT_EQ(r.history[9], "@drives.txt") << typed;
    // The drive list holds C: and the program's drive P:; entry 0 is never written.
    EXPECT_EQ(ReadFile(fs::path(config.program_dir) / "DRIVES.TXT"), "P:\\\r\n") << typed;
    EXPECT_FALSE(fs::exists(fs::path(config.program_dir) / "@DRIVES.TXT")) << typed;
    EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{"P:\\\r\n"});
    EXPECT_TRUE(r.drives_after);
    EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"apple.txt", "berry.txt"}));
  }
}

TEST(ExportDialog, TheHistoryGivesTheName) {
  fs::path root = Fixture();
  std::vector<Band> bands;
  scripted::Script s;
  // Up opens the history picker, the first Enter takes the name into the field and the second one
  // exports. The name has its own extension, so no ".txt" is added.
  s.Extended(key::kUp);
  s.Key(kEnter);  // the picker takes the newest slot
  Look(s, bands);
  s.Key(kEnter);
  Start setup;
  // Set from the hook because Export resets the histories before it; a value stored earlier would
  // not last.
  setup.before = [] { ExportFileHistory[9] = "again.lst"; };
  Outcome r = Export(root, s, setup);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(Trimmed(bands[0].field), "again.lst");
  EXPECT_EQ(ReadFile(root / "AGAIN.LST"), kListed);
  EXPECT_EQ(r.history[9], "again.lst");
}

TEST(ExportDialog, AnExportAfterASearchListsTheDirectoryAgain) {
  fs::path root = Fixture();
  scripted::Script s;
  s.Key(kEnter);
  Start setup;
  setup.before = [] {
    ResetList();
    Add("..", "C:\\", kAttrDirectory);
    // No such file exists in the fixture, so the exported line can only come from the path stored
    // in the entry.
    Add("found.txt", "C:\\DEEP\\FOUND.TXT");
    ListIsSearchResult = true;
  };
  Outcome r = Export(root, s, setup);
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{"C:\\DEEP\\FOUND.TXT\r\n"});
  EXPECT_FALSE(r.search_after);
  EXPECT_EQ(r.entries_after, 3);  // "..", apple.txt, berry.txt
}

TEST(ExportDialog, HelpShowsTopicEleven) {
  fs::path root = Fixture();
  std::string help_row;
  scripted::Script s;
  s.Extended(key::kF1);
  s.Then([&] {
    // The row is searched for, not assumed, and help_row stays empty if the text is nowhere on the
    // screen.
    for (int row = 1; row <= kRows; ++row)
      if (scripted::ScreenRow(row).find("Export help") != std::string::npos)
        help_row = Trimmed(scripted::ScreenRow(row));
  });
  // The first Esc closes the help, the second the dialog.
  s.Key(kEsc).Key(kEsc);
  scripted::Config config = Machine(root, true);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the machine starts. Topics 10 and 12 surround the wanted one, so showing a
  // neighbour would fail.
  std::ofstream(fs::path(config.program_dir) / "SIFTWISE.HLP")
      << "##10\r\nSort help\r\n##11\r\nExport help\r\n##12\r\n";
  OnMachine(
      [&] {
        IniPath = IniBesideProgram();
        ExportDialog();
      },
      s, config);
  EXPECT_EQ(help_row, "Export help");
}

TEST(ExportDialog, CtrlCInTheBrowserOpensIt) {
  fs::path root = Fixture();
  std::string status;
  scripted::Script s;
  s.Key(kCtrlC, 0);
  s.Then([&] { status = Trimmed(scripted::ScreenRow(kRows)); });
  s.Key(kEnter).Key(kEsc);
  OnMachine(BrowseRoot, s, Machine(root, true));
  EXPECT_EQ(status, "Export List: Enter Filename.");
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{kListed});
}

}  // namespace

namespace {

// Back in the list, the status row says what the export did until the next key.
TEST(ExportDialog, TheStatusRowSaysWhatWasDone) {
  struct Case {
    bool clipboard;
    const char* name;  // typed before Enter
    bool tag_one;
    const char* note;
  };
  const Case cases[] = {
      {true, "", false, "2 paths copied to the clipboard."},
      {true, "", true, "1 path copied to the clipboard."},
      {true, "list", false, "2 paths copied to the clipboard, list written to LIST.TXT."},
      {false, "list", false, "No clipboard could be reached; list written to LIST.TXT."},
      {false, "", false, "No clipboard could be reached."},
      {true, "nodir\\x", false, "2 paths copied to the clipboard."},  // no file: not said
  };
  for (const Case& c : cases) {
    fs::path root = Fixture();
    std::string note, after, later;
    scripted::Script s;
    if (c.tag_one) s.Extended(key::kDown).Key(' ', 0);  // entry 0 is never exported
    s.Key(kCtrlC, 0).Text(c.name).Key(kEnter);
    s.Then([&] { note = Trimmed(scripted::ScreenRow(kRows)); });
    s.Wait(2000);  // the clock ticking on leaves the note
    s.Then([&] { later = Trimmed(scripted::ScreenRow(kRows)); });
    s.Extended(key::kDown);
    s.Then([&] { after = Trimmed(scripted::ScreenRow(kRows)); });
    s.Key(kEsc);
    OnMachine(
        [&] {
          IniPath = IniBesideProgram();
          SetDrive('C');
          ChangeDir("C:\\");
          ListCurrentDirectory();
          BrowserLoop();
        },
        s, Machine(root, c.clipboard));
    EXPECT_EQ(note, c.note) << c.name;
    EXPECT_EQ(later, c.note) << c.name;
    EXPECT_NE(after.find("Dirs:"), std::string::npos) << c.name << ": " << after;
  }
}

}  // namespace
