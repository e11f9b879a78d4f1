// The directory listing and the drive list against real directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "filelist/listing.h"
#include "machine/code_page.h"
#include "platform/crt.h"
#include "platform/status_row.h"
#include "support/filelist_fixture.h"

namespace {

using namespace filelist_test;

// Builds real directories and scripted drives, has the program list them, and checks the rows,
// totals and last status text. For the main directory test two maps are built, one from
// std::filesystem and one from the program's rows, and must be equal; IsUpperDosName picks the
// names that the first map must convert with MixedCase, as the list shows them. Order is checked
// separately, since a map loses it. The listings read the current directory, so a test calls
// ChangeDir before ListCurrentDirectory unless it wants the root.
bool IsUpperDosName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot),
              ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // Lower-case letters fail here, so a name with its own casing is left as it stands. An empty
  // part fails too, which rules out names that begin or end with a dot.
  auto ok = [](const std::string& s, size_t max) {
    return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
  };
  // The split is at the first dot, so a second dot lands in the extension and is refused.
  // README.TXT passes with 6 and 3 characters; "notes.txt" fails on its case.
  return ok(base, 8) && (dot == std::string::npos || ok(ext, 3));
}

// The facts both sides can supply for one name; the defaulted comparison lets whole maps be
// compared at once.
struct Seen {
  bool dir;
  uint64_t size;
  uint32_t time;
  bool operator==(const Seen&) const = default;
};

// The fixture's entries as std::filesystem sees them, with the names the list must show.
std::map<std::string, Seen> ListedByFilesystem(const fs::path& dir) {
  std::map<std::string, Seen> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    // The program's names are in code page 437, so the UTF-8 name is converted before it becomes a
    // key; otherwise the accented file would never match.
    std::string name = machine::Utf8ToCp437(e.path().filename().string());
    if (name[0] == '.') continue;  // hidden, and ShowSysHid is off
    if (IsUpperDosName(name)) name = MixedCase(name);
    // A directory is expected with size 0, and file_size is not asked for one because its result
    // there is not portable.
    out[name] = {e.is_directory(), e.is_directory() ? 0 : uint64_t(e.file_size()),
                 PackedLocalTime(e.path())};
  }
  return out;
}

std::map<std::string, Seen> ListedByProgram() {
  std::map<std::string, Seen> out;
  for (const Row& r : AllRows()) {
    // directory_iterator does not report the parent entry, so it is left out here too.
    if (r.name == "..") continue;
    out[r.name] = {(r.attr & kAttrDirectory) != 0, r.size, r.time};
  }
  return out;
}

// Under Projects lie two directories, five visible files and one hidden file. With the parent
// entry that makes the eight rows the main test expects.
fs::path Fixture() {
  fs::path root = scripted::TempDir("listing");
  fs::path sub = root / "Projects";
  WriteFile(sub / "notes.txt", "some notes");
  WriteFile(sub / "README.TXT", "read me");
  WriteFile(sub / "Mixed Case Name.markdown", std::string(1000, 'm'));
  WriteFile(sub / "caf\xC3\xA9.txt", "accent");
  WriteFile(sub / "Sub Folder" / "inside.txt", "");
  WriteFile(sub / "SRC" / "main.c", "");
  WriteFile(sub / ".profile", "hidden");
  // 5 GiB does not fit in 32 bits, so the size and the total are right only if the high half is
  // carried along.
  SizedFile(sub / "disk image.img", 5ull << 30);  // past 4 GiB
  SetLocalTime(sub / "notes.txt", 2001, 2, 3, 4, 5, 6);
  // DOS stamps count seconds in steps of two, hence the even values. The year is stored as an
  // offset from 1980: 119 for 2099 sets the top bit of the packed stamp, which a signed comparison
  // would take for a negative number.
  SetLocalTime(sub / "README.TXT", 2099, 12, 31, 23, 59, 58);
  return root;
}

TEST(ListCurrentDirectory, ListsWhatTheFileSystemHolds) {
  fs::path root = Fixture();
  OnMachine(root, true, [&] {
    ChangeDir("C:\\Projects");
    ListCurrentDirectory();
    EXPECT_EQ(ListedByProgram(), ListedByFilesystem(root / "Projects"));
    EXPECT_FALSE(ListIsDrives);
    EXPECT_FALSE(ListIsSearchResult);
    // ".." first, then the directories, then the files.
    std::vector<Row> rows = AllRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].name, "..");
    // The path is built from the short, upper-case directory name, though ChangeDir was given
    // "Projects".
    EXPECT_EQ(rows[0].path, "C:\\PROJECTS\\..");
    // The parent entry counts as a directory: "..", Sub Folder and SRC.
    EXPECT_EQ(DirCount, 3);
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(rows[i].attr & kAttrDirectory) << rows[i].name;
    for (int i = 3; i < 8; ++i) EXPECT_FALSE(rows[i].attr & kAttrDirectory) << rows[i].name;
    uint64_t total = 0;
    for (int i = 3; i < 8; ++i) total += rows[i].size;
    EXPECT_EQ(TotalBytes, total);
    EXPECT_GT(TotalBytes, 5ull << 30);
    // The sorting text is the last one shown because there is more than one entry to sort; the
    // root test below covers the other outcome.
    EXPECT_EQ(LastStatus, kSortingStatus);
  });
}

// Plain DOS lists the same entries under their 8.3 names.
TEST(ListCurrentDirectory, PlainDosListsTheShortNames) {
  fs::path root = scripted::TempDir("listing");
  WriteFile(root / "D" / "alpha.txt", "12");
  WriteFile(root / "D" / "BETA.DOC", "345");
  WriteFile(root / "D" / "sub" / "x", "");
  OnMachine(root, false, [&] {
    ChangeDir("C:\\D");
    ListCurrentDirectory();
    std::vector<Row> rows = AllRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "..");
    // Only the displayed name is put into mixed case; the path keeps the upper-case DOS form.
    EXPECT_EQ(rows[1].name, "Sub");
    EXPECT_EQ(rows[1].path, "C:\\D\\SUB");
    EXPECT_EQ(rows[2].name, "Alpha.txt");
    EXPECT_EQ(rows[2].path, "C:\\D\\ALPHA.TXT");
    EXPECT_EQ(rows[2].size, 2u);
    EXPECT_EQ(rows[3].name, "Beta.doc");
    EXPECT_EQ(TotalBytes, 5u);
  });
}

TEST(ListCurrentDirectory, RootBeginsWithTheParentEntry) {
  fs::path root = scripted::TempDir("listing");
  OnMachine(root, true, [&] {
    ListCurrentDirectory();
    ASSERT_EQ(EntryCount, 1);
    EXPECT_EQ(DirCount, 1);
    EXPECT_EQ(TotalBytes, 0u);
    // In the root the parent entry has ">" in place of a path, where a subdirectory's has a path
    // ending in "\..".
    EXPECT_EQ(RowAt(0), (Row{"..", ">", kAttrDirectory, 0, 0, 0, 0}));
    EXPECT_EQ(LastStatus, kAdjustingStatus) << "one entry is not sorted";
  });
}

// "." stays out; "..", ..abc and the hidden names .abc and .dir are listed (hidden names
// shown).
TEST(ListCurrentDirectory, DotRules) {
  fs::path root = scripted::TempDir("listing");
  WriteFile(root / "S" / ".abc", "");
  WriteFile(root / "S" / "..abc", "");
  WriteFile(root / "S" / ".dir" / "x", "");
  WriteFile(root / "S" / "..dir" / "x", "");
  WriteFile(root / "S" / "plain", "");
  OnMachine(root, true, [&] {
    Settings.ShowSysHid = true;
    // The search works from masks derived from the settings, so changing ShowSysHid alone is not
    // enough: the masks must be derived again before listing.
    DeriveSearchMasks();
    ChangeDir("C:\\S");
    ListCurrentDirectory();
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"..", "..abc", "..dir", ".abc", ".dir", "plain"}));
    // "..", "..dir" and ".dir"; of the names that begin with a dot, only "." itself is dropped.
    EXPECT_EQ(DirCount, 3);
  });
}

TEST(ListCurrentDirectory, CdRomPathsAreLong) {
  fs::path root = scripted::TempDir("listing");
  WriteFile(root / "Disc Folder" / "Track One.txt", "x");
  OnMachine(
      root, true,
      [&] {
        ChangeDir("C:\\Disc Folder");
        ListCurrentDirectory();
        // The parent entry and the one file, so the file's row is at index 1.
        ASSERT_EQ(EntryCount, 2);
        EXPECT_EQ(RowAt(1).path, "C:\\Disc Folder\\Track One.txt");
      },
      [](scripted::Config& c) { c.drives[0].cdrom = true; });
}

// The listing stops at 2,800 entries, the parent entry included.
TEST(ListCurrentDirectory, StopsAtTheLimit) {
  fs::path root = scripted::TempDir("listing");
  // With d1 and the parent entry there are 2,902 candidates, 102 more than the list takes.
  for (int i = 0; i < 2900; ++i) WriteFile(root / ("f" + std::to_string(i)), "");
  WriteFile(root / "d1" / "x", "");
  OnMachine(root, true, [&] {
    ListCurrentDirectory();
    EXPECT_EQ(EntryCount, kListLimit);
    // The parent entry and d1 are both present, so all of the entries left out are files.
    EXPECT_EQ(DirCount, 2);
    ListCurrentDirectory();  // the stopped search gave its handle back: listing again works
    EXPECT_EQ(EntryCount, kListLimit);
  });
}

TEST(ListCurrentDirectory, CutPathsAreMarkedButListed) {
  fs::path root = scripted::TempDir("listing");
  std::string dos;
  fs::path deep = BranchOfLength(root, 250, dos);
  WriteFile(deep / "short.txt", "");  // 250 + \SHORT.TXT = 260
  WriteFile(deep / "a.b", "");        // 254 characters
  std::string notice;
  OnMachine(root, true, [&] {
    // dos is the DOS spelling of the deep directory, filled in by BranchOfLength along with the
    // real path.
    ChangeDir(dos);
    ListCurrentDirectory();
    std::map<std::string, Row> by_name;
    for (const Row& r : AllRows()) by_name[r.name] = r;
    // Checked before the lookup because operator[] on a missing key would add an empty row and
    // hide the real cause.
    ASSERT_EQ(by_name.count("short.txt"), 1u);
    EXPECT_TRUE(by_name["short.txt"].attr & kAttrPathCut);
    EXPECT_EQ(by_name["short.txt"].path.size(), 259u);
    ASSERT_EQ(by_name.count("a.b"), 1u);
    EXPECT_FALSE(by_name["a.b"].attr & kAttrPathCut);
    // Taken while the machine is still running and kept in an outer variable for the check after
    // it.
    notice = ShortfallText();
  });
  // Only short.txt counts: its 260 characters exceed the 259 that fit, while a.b ends at 250 + 4 =
  // 254.
  EXPECT_EQ(notice, "1 entry too deep to reach.");
}

TEST(ProperCaseLabel, Table) {
  // A letter after "-", "_" or a space stays a capital and other letters are lowered. The dot
  // between the 8 and 3 characters of a DOS label is dropped without starting a new word:
  // DATA_VOL.UME gives Data_Volume, not Data_VolUme.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"MY-DISK", "My-Disk"},
      {"DATA_VOL.UME", "Data_Volume"},
      {"No Label", "No Label"},
      {"ABCDEFGHI", "Abcdefghi"},
      {"ABCDEFGH.IJ", "Abcdefghij"},
      {"TWO WORDS", "Two Words"},
      {"", ""},
      {"A", "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProperCaseLabel(c.in), c.out) << c.in;
}

// Two floppies; C: with a label; D: a CD-ROM drive without a disc; E: a label of more than
// eight characters; F: readable without a label; G: a removable drive that is not ready;
// H: left out, no such drive.
TEST(ListDrives, FloppiesLabelsUnreadableDrivesAndEcho) {
  fs::path base = scripted::TempDir("drives");
  // A drive's label comes from the name of its folder: data_volume becomes DATA_VOL.UME and is
  // shown as Data_Volume.
  fs::create_directories(base / "my-disk");
  fs::create_directories(base / "data_volume");
  OnMachine(
      base / "my-disk", true,
      [&] {
        EXPECT_EQ(FloppyCount(), 2);
        // The first argument turns on the status text and the second the echo of drive letters to
        // the console; the next test swaps them.
        ListDrives(false, true);
        EXPECT_TRUE(ListIsDrives);
        EXPECT_FALSE(ListIsSearchResult);
        std::vector<Row> rows = AllRows();
        ASSERT_EQ(rows.size(), 7u);
        // Drive rows count towards DirCount although the lettered drives below carry the volume
        // attribute.
        EXPECT_EQ(DirCount, 7);
        for (int i = 0; i < 2; ++i) {
          char letter = char('A' + i);
          // Reads one byte from ROM memory, at offset 5 of a 10-byte record per floppy: for B:
          // that is EFC7h + 10 + 5 = EFD6h. 1Bh selects the 3-inch text and other values the
          // 5-inch one.
          uint8_t type = *machine::Far(0xF000, uint16_t(0xEFC7 + 10 * i + 5));
          // In code page 437 the bytes ABh and ACh are the signs for one half and one quarter.
          std::string text = type == 0x1B ? "3\xAB Floppy" : "5\xAC Floppy";
          EXPECT_EQ(rows[i].name, std::string("(") + letter + ":) " + PadRight(text, 14));
          EXPECT_EQ(rows[i].size, 0u);
        }
        struct Expected {
          const char* label;
          bool sized;
        } expected[] = {{"My-Disk", true},
                        {"CDROM Disk", false},
                        {"Data_Volume", true},
                        {"No Label", true},
                        {"Removable Disk", false}};
        uint64_t sum = 0;
        for (int i = 0; i < 5; ++i) {
          // The two floppies take rows 0 and 1, so C: is row 2.
          const Row& r = rows[2 + i];
          char letter = char('C' + i);
          std::string line = std::string("(") + letter + ":) " + PadRight(expected[i].label, 14);
          uint64_t total = 0, free = 0;
          if (expected[i].sized) {
            ASSERT_TRUE(DriveSpace(letter, total, free)) << letter;
            // The bracketed figure is the drive's total space and is added only for a readable
            // drive; D: and G: end after the padded label.
            line += " [" + SizeText(int64_t(total)) + "]";
            EXPECT_GT(r.size, 0u) << letter;
          } else {
            EXPECT_EQ(r.size, 0u) << letter;
          }
          EXPECT_EQ(r.name, line);
          EXPECT_EQ(r.path, std::string(1, letter) + ":\\");
          EXPECT_EQ(r.attr, kAttrVolume);
          sum += r.size;
        }
        // The floppies add nothing to the sum, since their sizes were checked to be 0 above.
        EXPECT_EQ(TotalBytes, sum);
        EXPECT_EQ(scripted::ConsoleText(), "A: B: C: D: E: F: G: ");
      },
      [&](scripted::Config& c) {
        c.floppies = 2;
        // This folder is never created, which is what makes the drive unreadable. The flag then
        // decides the text: "CDROM Disk" here, "Removable Disk" for G:, whose folder is missing
        // too.
        c.drives.push_back({'D', (base / "no-disc-inserted").string(), true});
        c.drives.push_back({'E', (base / "data_volume").string(), false});
        // The root folder has no name to make a label from, so the drive is readable but shown as
        // "No Label".
        c.drives.push_back({'F', "/", false});
        c.drives.push_back({'G', (base / "no-medium").string(), false});
      });
}

TEST(ListDrives, ProgressShowsTheStatus) {
  fs::path base = scripted::TempDir("drives");
  OnMachine(base, true, [&] {
    ListDrives(true, false);
    EXPECT_EQ(LastStatus, kGettingDirectory);
    EXPECT_EQ(scripted::ConsoleText(), "");
    // Only C: is configured here, so the drive list has a single row.
    EXPECT_EQ(EntryCount, 1);
  });
}

}  // namespace
