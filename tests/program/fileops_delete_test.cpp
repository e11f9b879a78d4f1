// Deleting on the whole program with real temporary directories: the questions asked, what
// leaves the disk and the list, and everything outside what the user chose still there,
// byte for byte, after each of the cases that would otherwise lose data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <map>

#include "app/program.h"
#include "filelist/listing.h"
#include "fileops/delete.h"
#include "machine/disk/disk_faults.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "support/browser_support.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;
using filelist_test::WriteFile;

constexpr uint8_t kEsc = 0x1B, kCtrlA = 0x01, kSpace = 0x20, kEnter = 0x0D;
constexpr int kSettle = 64;  // key checks a branch walk may make (one per file it erases)

// What a directory tree holds: every entry's relative path with its kind and content.
using Tree = std::map<std::string, std::string>;
constexpr uintmax_t kReadLimit = 1 << 20;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    std::string rel = it->path().lexically_relative(root).string();
    fs::file_status link = it->symlink_status();
    if (fs::is_symlink(link)) {
      tree[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(link)) {
      tree[rel] = "dir";
    } else if (!fs::is_regular_file(link)) {
      tree[rel] = "special";  // never opened: a pipe would block
    } else if (fs::file_size(it->path()) > kReadLimit) {
      tree[rel] = "size:" + std::to_string(fs::file_size(it->path()));  // sparse giants
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree[rel] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// The tree as it was, without the entries at and below the given relative paths.
Tree Without(Tree tree, const std::vector<std::string>& gone) {
  for (auto it = tree.begin(); it != tree.end();) {
    bool below = false;
    for (const std::string& g : gone)
      below = below || it->first == g || it->first.rfind(g + "/", 0) == 0;
    it = below ? tree.erase(it) : std::next(it);
  }
  return tree;
}

// The answers of a run, each given to the band that asks; the questions come back in asked.
struct Answers {
  scripted::Script script;
  std::vector<std::string> asked;
  Answers& Give(char key) {
    script.Then([this] { asked.push_back(Trimmed(BandQuestion())); });
    script.Key(uint8_t(key));
    return *this;
  }
  Answers& Settle() {
    for (int i = 0; i < kSettle; ++i) script.Wait(0);
    return *this;
  }
  static std::string BandQuestion() {
    std::string row = scripted::ScreenRow(kRows / 2);
    size_t first = row.find_first_not_of(' ');
    return first == std::string::npos ? "" : row.substr(first);
  }
};

scripted::Config Drives(const fs::path& c, bool lfn = true) {
  scripted::Config config;
  config.lfn = lfn;
  config.drives = {{'C', c.string(), false}};
  return config;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entry of that name, whatever case the listing gave it; -1 when none.
int32_t IndexOf(const std::string& name) {
  for (int32_t i = 0; i < EntryCount; ++i)
    if (Upper(FieldText(EntryAt(i).LongName)) == Upper(name)) return i;
  return -1;
}

std::vector<std::string> UpperNames() {
  std::vector<std::string> names;
  for (const std::string& n : filelist_test::Names()) names.push_back(Upper(n));
  return names;
}

void Tag(const std::string& name) {
  int32_t i = IndexOf(name);
  ASSERT_GE(i, 0) << name;
  EntryAt(i).Tagged = 1;
  ++TaggedCount;
}

void ListDir(const std::string& dos_dir) {
  ChangeDir(dos_dir);
  ListCurrentDirectory();
}

// ---------------------------------------------------------------------------------------

struct SingleCase {
  const char* what;
  const char* name;  // the entry under the cursor
  int32_t sure_size;
  std::string answers;  // keys given, one per question
  std::vector<std::string> asked;
  bool gone_from_disk;
  bool gone_from_list;
};

// A root listing: ">" entry, a directory, a read-only file, a pipe (hidden and system), a large
// sparse file whose low 32 bits are small, and plain files.
fs::path SingleFixture() {
  fs::path root = scripted::TempDir("del1");
  WriteFile(root / "small.txt", "small");
  WriteFile(root / "ro.txt", "read only");
  fs::permissions(root / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  mkfifo((root / "pipe").c_str(), 0644);  // hidden and system, as every special file
  filelist_test::SizedFile(root / "huge.bin", (uint64_t(1) << 32) + 10);
  WriteFile(root / "dir" / "a.txt", "a");
  WriteFile(root / "dir" / "deep" / "b.txt", "b");
  WriteFile(root / "keep.txt", "keep");
  return root;
}

TEST(DeleteEntry, QuestionsAndResultsForTheEntryUnderTheCursor) {
  const std::string kLarge = kDeleteLargeQuestion, kMarked = kDeleteMarkedQuestion;
  const std::string kBranch = kDeleteBranchQuestion;
  const SingleCase cases[] = {
      {"a small plain file goes at once", "small.txt", 100000, "", {}, true, true},
      {"with SureSize 0 every file asks; N keeps it", "small.txt", 0, "N", {kLarge}, false, false},
      {"Esc means no", "small.txt", 0, "\x1b", {kLarge}, false, false},
      {"y means yes", "small.txt", 0, "y", {kLarge}, true, true},
      {"read-only asks once more", "ro.txt", 100000, "Y", {kMarked}, true, true},
      {"read-only and large: two questions", "ro.txt", 0, "YN", {kLarge, kMarked}, false, false},
      {"hidden and system ask once more", "pipe", 100000, "Y", {kMarked}, true, true},
      {"the size is compared in full", "huge.bin", 100000, "N", {kLarge}, false, false},
      {"a directory asks for its branch", "DIR", 0, "Y", {kBranch}, true, true},
      {"a branch kept on N", "DIR", 0, "N", {kBranch}, false, false},
      {"the root's parent entry leaves the list, asking nothing", "..", 0, "", {}, false, true},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path root = SingleFixture();
    Tree before = Snapshot(root);
    Answers answers;
    for (char k : c.answers) answers.Give(k).Settle();
    int32_t count = 0;
    bool listed_after = true;
    std::string path;
    OnMachine(
        [&] {
          Settings.ShowSysHid = true;
          DeriveSearchMasks();
          Settings.SureSize = c.sure_size;
          ListDir("C:\\");
          int32_t i = IndexOf(c.name);
          ASSERT_GE(i, 0);
          path = FieldText(EntryAt(i).DisplayPath);
          count = EntryCount;
          DeleteEntry(i);
          listed_after = IndexOf(c.name) >= 0;
          count -= EntryCount;
        },
        answers.script, Drives(root));
    EXPECT_EQ(answers.asked, c.asked);
    EXPECT_EQ(!listed_after, c.gone_from_list);
    EXPECT_EQ(count, c.gone_from_list ? 1 : 0);
    std::string rel = std::string(c.name) == "DIR" ? "dir" : c.name;
    Tree expected = c.gone_from_disk ? Without(before, {rel}) : before;
    EXPECT_EQ(Snapshot(root), expected) << path;
  }
}

// Three tagged files, the second read-only, with an untagged file between the second and
// the third; the first two adjacent, so a walk that skipped after a removal would miss one.
TEST(DeleteTagged, OneOverallQuestionThenEachFileAndTheCountersAfter) {
  fs::path root = scripted::TempDir("del3");
  WriteFile(root / "a.txt", "a");
  WriteFile(root / "b.txt", "b");
  fs::permissions(root / "b.txt", fs::perms::owner_read);
  WriteFile(root / "c.txt", "c");
  WriteFile(root / "d.txt", "d");
  WriteFile(root / "sub" / "x.txt", "x");
  Tree before = Snapshot(root);
  Answers answers;
  answers.Give('Y').Give('Y').Give('Y').Give('Y').Give('Y');
  std::vector<std::string> names;
  int32_t dirs = -1, tagged = -1;
  uint64_t total = 0, total_after = 1;
  OnMachine(
      [&] {
        Settings.SureSize = 0;
        ListDir("C:\\");
        Tag("A.TXT");
        Tag("B.TXT");
        Tag("D.TXT");
        dirs = DirCount;
        total = TotalBytes;
        DeleteTagged(IndexOf("C.TXT"));
        names = UpperNames();
        tagged = TaggedCount;
        dirs -= DirCount;
        total_after = TotalBytes;
      },
      answers.script, Drives(root, false));
  EXPECT_EQ(answers.asked, (std::vector<std::string>{kDeleteTaggedQuestion, kDeleteLargeQuestion,
                                                     kDeleteLargeQuestion, kDeleteMarkedQuestion,
                                                     kDeleteLargeQuestion}));
  EXPECT_EQ(names, (std::vector<std::string>{"..", "SUB", "C.TXT"}));
  EXPECT_EQ(tagged, 0);
  EXPECT_EQ(dirs, 0);  // Dirs and Total keep their values until the next listing
  EXPECT_EQ(total_after, total);
  EXPECT_EQ(Snapshot(root), Without(before, {"a.txt", "b.txt", "d.txt"}));
}

TEST(DeleteTagged, NoOverallYesDeletesNothing) {
  fs::path root = scripted::TempDir("delno");
  WriteFile(root / "a.txt", "a");
  Tree before = Snapshot(root);
  Answers answers;
  answers.Give('n');
  OnMachine(
      [&] {
        Settings.SureSize = 100000;
        ListDir("C:\\");
        Tag("A.TXT");
        DeleteTagged(0);
        EXPECT_EQ(TaggedCount, 1);
      },
      answers.script, Drives(root));
  EXPECT_EQ(answers.asked, std::vector<std::string>{kDeleteTaggedQuestion});
  EXPECT_EQ(Snapshot(root), before);
}

// A tagged directory: one question, then hidden, read-only and nested contents go without
// any; a link inside pointing outside goes as a link, and the outside stays whole.
TEST(DeleteBranch, WholeBranchWithoutQuestionsLinksRemovedAsLinks) {
  for (bool lfn : {true, false}) {
    SCOPED_TRACE(lfn ? "long names" : "plain DOS");
    fs::path root = scripted::TempDir("delbr");
    fs::path outside = scripted::TempDir("outside");
    WriteFile(outside / "precious.txt", "precious");
    WriteFile(outside / "more" / "deeper.txt", "deeper");
    WriteFile(root / "tree" / ".hidden", "h");
    WriteFile(root / "tree" / "locked.txt", "l");
    fs::permissions(root / "tree" / "locked.txt", fs::perms::owner_read);
    WriteFile(root / "tree" / "Long Name Folder" / "inner file.txt", "i");
    WriteFile(root / "tree" / "a" / "b" / "c" / "d.txt", "d");
    fs::create_directory_symlink(outside, root / "tree" / "outlink");
    fs::create_symlink(outside / "precious.txt", root / "tree" / "filelink");
    fs::create_directory_symlink(outside, root / "toplink");
    WriteFile(root / "beside.txt", "beside");
    Tree before = Snapshot(root), outside_before = Snapshot(outside);
    Answers answers;
    answers.Give('Y').Give('Y').Settle().Give('Y').Settle();
    OnMachine(
        [&] {
          Settings.SureSize = 0;
          ListDir("C:\\");
          Tag("tree");
          Tag("toplink");
          DeleteTagged(0);
          EXPECT_EQ(IndexOf("tree"), -1);
          EXPECT_EQ(IndexOf("toplink"), -1);
          EXPECT_EQ(TaggedCount, 0);
          EXPECT_EQ(GetShortCurrentDir(0), "C:\\");
        },
        answers.script, Drives(root, lfn));
    EXPECT_EQ(answers.asked, (std::vector<std::string>{kDeleteTaggedQuestion, kDeleteBranchQuestion,
                                                       kDeleteBranchQuestion}));
    EXPECT_EQ(Snapshot(root), Without(before, {"tree", "toplink"}));
    EXPECT_EQ(Snapshot(outside), outside_before);
  }
}

// The root of another file system inside a branch is never entered: it stays with all it
// holds, and so does the branch directory above it; the rest of the branch goes.
TEST(DeleteBranch, NeverEntersAnotherFileSystem) {
  fs::path root = scripted::TempDir("delmnt");
  WriteFile(root / "tree" / "plain.txt", "p");
  WriteFile(root / "tree" / "mnt" / "usb" / "photo.jpg", "photo");
  WriteFile(root / "tree" / "mnt" / "usb" / "album" / "more.jpg", "more");
  WriteFile(root / "tree" / "other" / "o.txt", "o");
  Tree before = Snapshot(root);
  Answers answers;
  answers.Give('Y').Settle();
  OnMachine(
      [&] {
        machine::StandInMountPoint((root / "tree" / "mnt" / "usb").string());
        ListDir("C:\\");
        DeleteEntry(IndexOf("tree"));
        EXPECT_GE(IndexOf("tree"), 0);  // still there, so still listed
      },
      answers.script, Drives(root));
  EXPECT_EQ(Snapshot(root), Without(before, {"tree/plain.txt", "tree/other"}));
}

// A directory of the branch that cannot be entered keeps everything in it; and when the
// branch itself cannot be entered, nothing of the current directory is touched.
TEST(DeleteBranch, ADirectoryThatCannotBeEnteredIsLeftWhole) {
  fs::path root = scripted::TempDir("delclosed");
  WriteFile(root / "work" / "mine.txt", "mine");
  WriteFile(root / "work" / "notes.txt", "notes");
  WriteFile(root / "work" / "closed" / "secret.txt", "secret");
  WriteFile(root / "work" / "tree" / "t.txt", "t");
  WriteFile(root / "work" / "tree" / "shut" / "s.txt", "s");
  WriteFile(root / "work" / "tree" / "shut" / "notes.txt", "inner notes");
  Tree before = Snapshot(root);
  Answers answers;
  answers.Give('Y').Settle().Give('Y').Settle();
  OnMachine(
      [&] {
        for (const char* closed : {"work/closed", "work/tree/shut"})
          machine::FailDiskOperation(machine::DiskOperation::Enter, (root / closed).string(), 5);
        ListDir("C:\\WORK");
        DeleteEntry(IndexOf("closed"));
        DeleteEntry(IndexOf("tree"));
        EXPECT_EQ(GetShortCurrentDir(0), "C:\\WORK\\");
      },
      answers.script, Drives(root));
  EXPECT_EQ(Snapshot(root), Without(before, {"work/tree/t.txt"}));
}

// Entries that name a place rather than a choice: the parent entry of a listing, the return
// entry and the no-match entry of a search (both naming the directory it started from), and
// an entry whose path was cut. Everything tagged, Y to every question: nothing outside the
// chosen files goes, and those entries stay listed and tagged.
TEST(DeleteTagged, EntriesThatNameNoChoiceArePassedOver) {
  fs::path root = scripted::TempDir("delpass");
  WriteFile(root / "work" / "chosen.txt", "chosen");
  WriteFile(root / "work" / "sub" / "s.txt", "s");
  WriteFile(root / "other.txt", "other");
  // A path of exactly 259 characters, and an entry whose longer path was cut to it.
  std::string dos;
  fs::path deep = filelist_test::BranchOfLength(root, 250, dos);
  dos += "\\FILE.TXT";
  ASSERT_EQ(dos.size(), 259u);
  WriteFile(deep / "file.txt", "not the one");
  Tree before = Snapshot(root);
  std::vector<std::string> names_after;
  Answers answers;
  for (int i = 0; i < 3; ++i) answers.Give('Y').Settle();
  OnMachine(
      [&] {
        Settings.SureSize = 0;
        ListDir("C:\\WORK");
        // What a search that started in C:\WORK leaves: its return entry, and the no-match
        // entry of an empty result.
        AddEntry(filelist_test::Record(kParentName, "C:\\WORK", kAttrDirectory), 0, false);
        AddEntry(filelist_test::Record(kNoFilesMatch, "C:\\WORK", kAttrVolume), 0, false);
        AddEntry(filelist_test::Record("FILE.TXT", dos + "X\\FILE.TXT"), 0, false);
        ASSERT_TRUE(EntryPathCut(EntryAt(EntryCount - 1)));
        for (int32_t i = 0; i < EntryCount; ++i) EntryAt(i).Tagged = 1;
        TaggedCount = EntryCount;
        DeleteTagged(0);
        names_after = UpperNames();
        EXPECT_EQ(TaggedCount, 4);
        EXPECT_EQ(GetShortCurrentDir(0), "C:\\WORK\\");
      },
      answers.script, Drives(root));
  EXPECT_EQ(answers.asked, (std::vector<std::string>{kDeleteTaggedQuestion, kDeleteBranchQuestion,
                                                     kDeleteLargeQuestion}));
  EXPECT_EQ(names_after, (std::vector<std::string>{"..", "..", "NO FILES MATCH", "FILE.TXT"}));
  EXPECT_EQ(Snapshot(root), Without(before, {"work/chosen.txt", "work/sub"}));
}

// Keys pressed while a branch goes are thrown away, so they cannot act afterwards.
TEST(DeleteBranch, KeysPressedMeanwhileAreThrownAway) {
  fs::path root = scripted::TempDir("delkeys");
  for (int i = 0; i < 3; ++i) WriteFile(root / "tree" / ("f" + std::to_string(i)), "x");
  Answers answers;
  answers.Give('Y');
  answers.script.Key('N').Key(kEsc).Key('Y');
  bool waiting = true;
  OnMachine(
      [&] {
        ListDir("C:\\");
        DeleteEntry(IndexOf("tree"));
        waiting = crt::KeyPressed();
      },
      answers.script, Drives(root));
  EXPECT_FALSE(waiting);
  EXPECT_FALSE(fs::exists(root / "tree"));
}

// The yes/no band: lines above and below, the question centred, the screen put back after.
TEST(AskYesNo, DrawsTheBandAndRestoresTheScreen) {
  scripted::Script script;
  std::vector<std::string> rows;
  std::vector<uint8_t> attrs;
  script.Then([&] {
    for (int r = 11; r <= 13; ++r) rows.push_back(scripted::ScreenRow(r));
    attrs = {scripted::AttrAt(1, 11), scripted::AttrAt(80, 13), scripted::AttrAt(1, 12),
             scripted::AttrAt(30, 12)};
  });
  script.Extended(0x15);  // a two-code key (Alt+Y): no, and its second code goes with it
  script.Key('Y');
  bool first = true, second = false;
  std::string after;
  OnMachine(
      [&] {
        WriteAtColour(1, 12, 0x07, "underneath");
        first = AskYesNo("Delete Tagged Files?");
        second = AskYesNo("Delete Tagged Files?");
        after = scripted::ScreenRow(12);
      },
      script);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::string(80, '\xC4'));
  EXPECT_EQ(rows[2], std::string(80, '\xC4'));
  EXPECT_EQ(rows[1], std::string(29, ' ') + "Delete Tagged Files?" + std::string(31, ' '));
  EXPECT_EQ(attrs, (std::vector<uint8_t>{0x4E, 0x4E, 0x0F, 0x0F}));
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(Trimmed(after), "underneath");
}

// Del in the browser: Ctrl+A in a directory, Y to everything. The directory's contents go,
// the directory itself (named by "..") and everything beside it stay; the status row shows
// the tags that are left.
TEST(BrowserDelete, CtrlAThenDelKeepsTheDirectoryAndItsParent) {
  fs::path root = scripted::TempDir("delbrowse");
  WriteFile(root / "work" / "one.txt", "1");
  WriteFile(root / "work" / "two.txt", "2");
  WriteFile(root / "work" / "sub" / "s.txt", "s");
  WriteFile(root / "beside.txt", "beside");
  WriteFile(root / "other" / "o.txt", "o");
  Tree before = Snapshot(root);
  Answers answers;
  answers.script.Key(kCtrlA).Extended(scripted::key::kDel);
  for (int i = 0; i < 4; ++i) answers.Give('Y').Settle();
  std::vector<std::string> shown;
  int selected = -1;
  answers.script.Then([&] {
    for (int r = 3; r <= 5; ++r) shown.push_back(NameOnRow(r));
    selected = StatusFigure("Selected:");
  });
  answers.script.Key(kEsc);
  OnBrowser(
      [&] {
        Settings.SureSize = 0;
        ListDir("C:\\WORK");
      },
      answers.script, Drives(root));
  EXPECT_EQ(answers.asked, (std::vector<std::string>{kDeleteTaggedQuestion, kDeleteBranchQuestion,
                                                     kDeleteLargeQuestion, kDeleteLargeQuestion}));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].substr(0, 2), "..");
  EXPECT_EQ(Trimmed(shown[1]), "");
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(Snapshot(root), Without(before, {"work/one.txt", "work/two.txt", "work/sub"}));
}

// A drive is never deleted: Ctrl+A and Del on the drive list leave every drive listed, and
// Ctrl+Home still lists them. Deleted directories never make the header's files negative.
TEST(BrowserDelete, DrivesStayAndTheCountersNeverGoNegative) {
  struct Case {
    const char* what;
    bool drives;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"the drive list", true, {kDeleteTaggedQuestion}},
      {"three directories",
       false,
       {kDeleteTaggedQuestion, kDeleteBranchQuestion, kDeleteBranchQuestion,
        kDeleteBranchQuestion}},
  };
  for (const Case& c : cases) {
    fs::path root = scripted::TempDir("deldrives");
    for (const char* d : {"a", "b", "c"}) WriteFile(root / "work" / d / "f.txt", "f");
    Answers answers;
    answers.script.Key(kCtrlA).Extended(scripted::key::kDel);
    for (size_t i = 0; i < c.asked.size(); ++i) answers.Give('Y').Settle();
    int entries = -1, files = -1;
    answers.script.Then([&] {
      entries = EntryCount;
      files = StatusFigure("Files:");
    });
    answers.script.Extended(scripted::key::kCtrlHome);
    bool drives_again = false;
    answers.script.Then([&] { drives_again = ListIsDrives && EntryCount >= 1; });
    answers.script.Key(kEsc);
    int listed = 0;
    OnBrowser(
        [&] {
          Settings.SureSize = 0;
          if (c.drives)
            ListDrives(false, false);
          else
            ListDir("C:\\WORK");
          listed = EntryCount;
        },
        answers.script, Drives(root));
    EXPECT_EQ(answers.asked, c.asked) << c.what;
    EXPECT_EQ(entries, c.drives ? listed : 1) << c.what;  // a directory keeps its ".."
    EXPECT_EQ(files, 0) << c.what;
    EXPECT_TRUE(drives_again) << c.what;
    EXPECT_TRUE(fs::exists(root / "work")) << c.what;
  }
}

// The settings a new user starts with (the shipped sample) ask before any file goes: the
// whole program, from the drive list to Del on a file of a few bytes.
TEST(BrowserDelete, TheSampleSettingsAskBeforeASmallFileGoes) {
  scripted::Config config;
  config.drives = {{'C', config.program_dir, false}};
  fs::path dir(config.program_dir);
  fs::copy_file(fs::path(SIFTWISE_DATA_DIR) / "SIFTWISE.INI", dir / "SIFTWISE.INI");
  WriteFile(dir / "small.txt", "a few bytes");
  Answers answers;
  answers.script.Key(kEnter).Extended(scripted::key::kEnd);  // C:, then its last entry
  std::string header;
  answers.script.Then([&] { header = Trimmed(scripted::ScreenRow(2)); });
  answers.script.Extended(scripted::key::kDel);
  answers.Give('N').Settle();
  answers.script.Key(kEsc);
  EXPECT_EQ(scripted::Run(config, answers.script, ProgramEntry), 0);
  EXPECT_EQ(header, "C:\\SMALL.TXT");
  EXPECT_EQ(answers.asked, std::vector<std::string>{kDeleteLargeQuestion});
  EXPECT_TRUE(fs::exists(dir / "small.txt"));
}

// A branch that holds another mounted file system cannot go whole: the status row says so
// until the next key, and a delete that did all it was asked says nothing.
TEST(BrowserDelete, WhatCouldNotBeDeletedIsSaid) {
  fs::path root = scripted::TempDir("delsaid");
  WriteFile(root / "tree" / "plain.txt", "p");
  WriteFile(root / "tree" / "mnt" / "usb" / "photo.jpg", "photo");
  WriteFile(root / "loose.txt", "l");
  Answers answers;
  std::vector<std::string> status;
  auto look = [&] {
    answers.script.Then([&] { status.push_back(Trimmed(scripted::ScreenRow(kRows))); });
  };
  // Entries: ">", TREE, LOOSE.TXT; the cursor starts on ">".
  answers.script.Extended(scripted::key::kDown).Extended(scripted::key::kDel);
  answers.Give('Y').Settle();
  look();
  answers.script.Extended(scripted::key::kDown);
  look();
  answers.script.Extended(scripted::key::kDel);
  answers.Give('Y').Settle();
  look();
  answers.script.Key(kEsc);
  OnBrowser(
      [&] {
        machine::StandInMountPoint((root / "tree" / "mnt" / "usb").string());
        Settings.SureSize = 0;
        ListDir("C:\\");
      },
      answers.script, Drives(root));
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0], "1 entry could not be deleted.");
  EXPECT_EQ(status[1].substr(0, 6), " Dirs:");
  EXPECT_EQ(status[2].substr(0, 6), " Dirs:");
  EXPECT_FALSE(fs::exists(root / "loose.txt"));
  EXPECT_TRUE(fs::exists(root / "tree" / "mnt" / "usb" / "photo.jpg"));
}

// Space on two files, Del, Y to each question: the tagged files go, the rest stays.
TEST(BrowserDelete, TwoFilesTaggedWithSpace) {
  fs::path root = scripted::TempDir("delspace");
  WriteFile(root / "a.txt", "a");
  WriteFile(root / "b.txt", "b");
  WriteFile(root / "c.txt", "c");
  Tree before = Snapshot(root);
  Answers answers;
  // Entries: ">", A.TXT, B.TXT, C.TXT; the cursor starts on ">".
  answers.script.Extended(scripted::key::kDown).Key(kSpace).Key(kSpace);
  answers.script.Extended(scripted::key::kDel);
  for (int i = 0; i < 3; ++i) answers.Give('Y');
  std::vector<std::string> listed;
  answers.script.Then([&] { listed = UpperNames(); });
  answers.script.Key(kEsc);
  OnBrowser(
      [&] {
        Settings.SureSize = 0;
        ListDir("C:\\");
      },
      answers.script, Drives(root));
  EXPECT_EQ(answers.asked, (std::vector<std::string>{kDeleteTaggedQuestion, kDeleteLargeQuestion,
                                                     kDeleteLargeQuestion}));
  EXPECT_EQ(listed, (std::vector<std::string>{"..", "C.TXT"}));
  EXPECT_EQ(Snapshot(root), Without(before, {"a.txt", "b.txt"}));
}

}  // namespace

namespace {

// Where a branch walk comes back to: the current directory as it was, or the branch's
// parent when the branch held it; on another drive the walk searches that drive's branch,
// never the current directory of the current drive, and both drives' directories come back.
TEST(DeleteBranch, CurrentDirectoriesAfterwardsAndNothingElseTouched) {
  struct Case {
    const char* what;
    const char* current;    // made current on C: before, then the current drive
    const char* d_current;  // made current on D: before
    const char* branch;
    const char* gone;  // relative to the root holding the branch
    const char* c_after;
    const char* d_after;
  } cases[] = {
      {"beside the branch", "C:\\WORK", "D:\\", "C:\\WORK\\TREE", "c/work/tree", "C:\\WORK\\",
       "D:\\"},
      {"the branch is current", "C:\\WORK\\TREE", "D:\\", "C:\\WORK\\TREE", "c/work/tree",
       "C:\\WORK\\", "D:\\"},
      {"the branch holds the current directory", "C:\\WORK\\TREE\\IN", "D:\\", "C:\\WORK", "c/work",
       "C:\\", "D:\\"},
      {"a branch on another drive", "C:\\WORK", "D:\\", "D:\\TREE", "d/tree", "C:\\WORK\\", "D:\\"},
      {"another drive's current directory inside its branch", "C:\\WORK", "D:\\TREE\\IN",
       "D:\\TREE", "d/tree", "C:\\WORK\\", "D:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path base = scripted::TempDir("delcur");
    for (const char* drive : {"c", "d"}) {
      WriteFile(base / drive / "work" / "mine.txt", "mine");
      WriteFile(base / drive / "work" / "tree" / "mine.txt", "tree's");
      WriteFile(base / drive / "work" / "tree" / "in" / "x.txt", "x");
      WriteFile(base / drive / "tree" / "mine.txt", "d tree's");
      WriteFile(base / drive / "tree" / "in" / "y.txt", "y");
    }
    Tree before = Snapshot(base);
    std::string c_after, d_after;
    char drive_after = 0;
    scripted::Script script;
    for (int i = 0; i < kSettle; ++i) script.Wait(0);
    scripted::Config config = Drives(base / "c");
    config.drives.push_back({'D', (base / "d").string(), false});
    OnMachine(
        [&] {
          ChangeDir(c.d_current);
          ChangeDir(c.current);
          DeleteBranch(c.branch);
          drive_after = CurrentDriveLetter();
          c_after = GetShortCurrentDir(3);
          d_after = GetShortCurrentDir(4);
        },
        script, config);
    EXPECT_EQ(Snapshot(base), Without(before, {c.gone}));
    EXPECT_EQ(drive_after, 'C');
    EXPECT_EQ(c_after, c.c_after);
    EXPECT_EQ(d_after, c.d_after);
  }
}

}  // namespace
