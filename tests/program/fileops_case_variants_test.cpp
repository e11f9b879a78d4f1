// Names that differ only in case, on the whole program: a listed entry acts on the file it was
// listed for and on nothing else, also after another program removed that file between two
// keys (delete, open, run by association, Grep, export).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/program.h"
#include "filelist/listing.h"
#include "fileops/delete.h"
#include "fileops/export_list.h"
#include "fileops/open_execute.h"
#include "platform/long_name_layer.h"
#include "support/browser_support.h"
#include "support/search_fixture.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;
namespace key = scripted::key;
using filelist_test::WriteFile;

constexpr uint8_t kEnter = 0x0D, kEsc = 0x1B;

scripted::Config Drives(const fs::path& c) {
  scripted::Config config;
  config.drives = {{'C', c.string(), false}};
  return config;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a directory holds: name -> contents (files) or "dir" plus what is inside.
std::map<std::string, std::string> Held(const fs::path& root) {
  std::map<std::string, std::string> held;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
    held[it->path().lexically_relative(root).string()] =
        it->is_directory() ? "dir" : ReadText(it->path());
  return held;
}

std::vector<std::string> Paths() {
  std::vector<std::string> paths;
  for (int32_t i = 0; i < EntryCount; ++i) paths.push_back(FieldText(EntryAt(i).DisplayPath));
  return paths;
}

// The root listed in the order of the directory (directories first): the parent entry ">",
// then the names in their byte order, FILE.TXT before File.txt before file.txt.
void ListRootUnsorted() {
  Settings.SortType = kSortUnsorted;
  Settings.SureSize = 0;
  ChangeDir("C:\\");
  ListCurrentDirectory();
}

fs::path ThreeFiles() {
  fs::path root = scripted::TempDir("variants");
  WriteFile(root / "FILE.TXT", "upper");
  WriteFile(root / "File.txt", "mixed");
  WriteFile(root / "file.txt", "lower");
  return root;
}

TEST(CaseVariants, DelAndYDeleteTheOneFileListedAndItsEntryGoes) {
  fs::path root = ThreeFiles();
  std::vector<std::string> paths;
  std::string header;
  scripted::Script script;
  script.Extended(key::kDown).Then([&] { header = Header(); });
  script.Extended(key::kDel).Key('y');
  script.Then([&] { paths = Paths(); }).Key(kEsc);
  OnBrowser(ListRootUnsorted, script, Drives(root));
  EXPECT_EQ(header, "C:\\FILE.TXT");
  EXPECT_EQ(paths, (std::vector<std::string>{">", "C:\\FILE~1.TXT", "C:\\FILE~2.TXT"}));
  EXPECT_EQ(Held(root),
            (std::map<std::string, std::string>{{"File.txt", "mixed"}, {"file.txt", "lower"}}));
}

TEST(CaseVariants, AStaleDirectoryEntryDeletesNoOtherBranch) {
  fs::path root = scripted::TempDir("variants");
  WriteFile(root / "BUILD" / "old.o", "old");
  WriteFile(root / "build" / "keep.o", "keep");
  WriteFile(root / "build" / "sub" / "deep.o", "deep");
  std::string header, question;
  std::vector<std::string> paths;
  scripted::Script script;
  script.Extended(key::kDown).Then([&] {
    header = Header();
    fs::remove_all(root / "BUILD");  // another program, between two keys
  });
  script.Extended(key::kDel).Then([&] { question = Trimmed(scripted::ScreenRow(kRows / 2)); });
  script.Key('y').Then([&] { paths = Paths(); }).Key(kEsc);
  OnBrowser(ListRootUnsorted, script, Drives(root));
  EXPECT_EQ(header, "C:\\BUILD");
  EXPECT_EQ(question.find(kDeleteBranchQuestion), std::string::npos) << question;
  EXPECT_EQ(paths, (std::vector<std::string>{">", "C:\\BUILD~1"}));
  EXPECT_EQ(Held(root), (std::map<std::string, std::string>{{"build", "dir"},
                                                            {"build/keep.o", "keep"},
                                                            {"build/sub", "dir"},
                                                            {"build/sub/deep.o", "deep"}}));
}

// A listing shows each of the names that differ only in case as it is on the disk, so that no
// two lines read alike; a name alone in its group of letters gets the readable mixed case.
TEST(CaseVariants, EachVariantIsShownAsItIsNamed) {
  struct Case {
    std::vector<std::string> names;  // made in the root
    std::vector<std::string> shown;  // the list's names, sorted
  };
  const Case cases[] = {
      {{"FILE.TXT", "File.txt"}, {"FILE.TXT", "File.txt"}},
      {{"FILE.TXT", "File.txt", "file.txt"}, {"FILE.TXT", "File.txt", "file.txt"}},
      {{"README", "ReadMe", "readme", "README.TXT"}, {"README", "ReadMe", "Readme.txt", "readme"}},
      {{"BUILD/", "build/"}, {"BUILD", "build"}},
      {{"NOTES.TXT", "OTHER.TXT"}, {"Notes.txt", "Other.txt"}},
  };
  for (const Case& c : cases) {
    fs::path root = scripted::TempDir("shown");
    for (const std::string& name : c.names) {
      if (name.back() == '/')
        fs::create_directories(root / name.substr(0, name.size() - 1));
      else
        WriteFile(root / name, name);
    }
    std::vector<std::string> shown;
    search_test::OnDrive(root.string(), [&] {
      search_test::ListDir("C:\\");
      for (const std::string& n : search_test::Names())
        if (n != kParentName) shown.push_back(n);
    });
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown) << c.names[0];
  }
}

// A search lists only what it found: the upper-case 8.3 name found beside a variant the search
// passed over keeps its case too, and only one alone in its letters is shown in mixed case.
TEST(CaseVariants, AFoundNameIsShownAsNamedBesideAVariantNotFound) {
  struct Case {
    std::vector<std::string> others;  // beside SUB\FILE.TXT, the one found
    std::string shown;
  };
  const Case cases[] = {
      {{"File.txt"}, "FILE.TXT"},
      {{"file.txt"}, "FILE.TXT"},
      {{"File.txt", "file.txt"}, "FILE.TXT"},
      {{}, "File.txt"},
      {{"OTHER.TXT", "FILE.TXT.BAK"}, "File.txt"},
  };
  for (const Case& c : cases) {
    fs::path root = scripted::TempDir("found");
    WriteFile(root / "SUB" / "FILE.TXT", "needle");
    for (const std::string& name : c.others) WriteFile(root / "SUB" / name, "other");
    std::vector<std::string> found;
    search_test::OnDrive(root.string(), [&] {
      search_test::ListDir("C:\\");
      GrepScan("*", "needle", true, false, false);
      found = search_test::Names();
    });
    EXPECT_EQ(found, (std::vector<std::string>{"..", c.shown})) << c.others.size();
  }
}

// Enter on the directory BUILD beside one really named Build enters the one listed; once
// another program removed it, none.
TEST(CaseVariants, EnterOpensTheDirectoryListedOrNone) {
  fs::path root = scripted::TempDir("variants");
  for (const char* name : {"BUILD", "Build", "build"}) WriteFile(root / name / name, name);
  std::string shown, entered, inside;
  bool drives = false;
  scripted::Script script;
  script.Extended(key::kDown).Then([&] { shown = NameOnRow(4); }).Key(kEnter).Then([&] {
    entered = GetShortCurrentDir(0);
    inside = FieldText(EntryAt(1).LongName);
  });
  script.Key(kEnter);  // ".." back up
  script.Extended(key::kDown).Then([&] { fs::remove_all(root / "BUILD"); });
  script.Wait(100);  // a moment passes between two keys: what was held is looked at again
  script.Key(kEnter);
  script.Then([&] { drives = ListIsDrives; }).Key(kEsc);
  OnBrowser(ListRootUnsorted, script, Drives(root));
  EXPECT_EQ(shown.substr(0, 5), "BUILD");
  EXPECT_EQ(entered, "C:\\BUILD\\");
  EXPECT_EQ(inside, "Build");  // the file BUILD inside, in mixed case
  EXPECT_TRUE(drives);
}

// A directory Build listed alone takes the alias BUILD; one named BUILD made beside it later
// is numbered, and Enter on Build still enters Build.
TEST(CaseVariants, EnterOnADirectoryWhoseAliasAnotherSpellsEntersTheOneListed) {
  fs::path root = scripted::TempDir("variants");
  WriteFile(root / "Build" / "mixed.txt", "mixed");
  std::string entered;
  scripted::Script script;
  script.Extended(key::kDown).Key(kEnter).Then([&] { entered = GetShortCurrentDir(0); });
  script.Key(kEsc);
  OnBrowser(
      [&] {
        ListRootUnsorted();
        WriteFile(root / "BUILD" / "upper.txt", "upper");
        ListRootUnsorted();
      },
      script, Drives(root));
  EXPECT_EQ(entered, "C:\\BUILD\\");  // Build's alias; BUILD is BUILD~1
}

void SetAssociations(const std::vector<ExtensionRow>& rows) {
  ExtensionCount = int(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ExtensionTable[i] = rows[i];
}

// Enter on a file whose listed name another program removed runs nothing for it, and the
// entry leaves the list; the variant beside it runs with its own path.
TEST(CaseVariants, AGoneFileRunsNothingAndLeavesTheList) {
  fs::path root = ThreeFiles();
  fs::path tools = scripted::TempDir("tools");
  fs::path viewer = tools / "viewer";
  std::ofstream(viewer) << "#!/bin/sh\nexit 0\n";
  fs::permissions(viewer, fs::perms::owner_all);
  std::vector<std::string> paths;
  scripted::Script script;
  script.Extended(key::kDown).Then([&] { fs::remove(root / "FILE.TXT"); }).Key(kEnter);
  script.Then([&] { paths = Paths(); }).Key(kEnter).Key(kEsc);  // now on File.txt
  OnBrowser(
      [&] {
        ListRootUnsorted();
        SetAssociations({{"TXT", viewer.string()}});
      },
      script, Drives(root));
  EXPECT_EQ(paths, (std::vector<std::string>{">", "C:\\FILE~1.TXT", "C:\\FILE~2.TXT"}));
  EXPECT_EQ(scripted::ChildRuns(),
            (std::vector<std::string>{viewer.string() + "|" + (root / "File.txt").string() + "|" +
                                      root.string()}));
}

// Grep reads each listed file itself: the entry of a file another program removed is never
// read in the place of a variant of the same letters.
TEST(CaseVariants, GrepNeverReadsAVariantForAGoneFile) {
  fs::path root = ThreeFiles();
  WriteFile(root / "File.txt", "needle");
  WriteFile(root / "file.txt", "needle");
  std::vector<std::string> paths;
  search_test::OnDrive(root.string(), [&] {
    search_test::ListDir("C:\\");
    fs::remove(root / "FILE.TXT");
    GrepScan("*", "needle", false, false, false);
    paths = Paths();
  });
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\", "C:\\FILE~1.TXT", "C:\\FILE~2.TXT"}));
}

// A walk goes into each directory by the 8.3 path it was listed with: a directory another
// program made since, whose long name spells that alias, is not walked in its place (its files
// would be listed under the other's path, where a delete would find the other's files).
TEST(CaseVariants, AWalkEntersTheDirectoryItsAliasWasGivenTo) {
  fs::path root = scripted::TempDir("variants");
  WriteFile(root / "Build" / "mixed.txt", "needle");
  std::vector<std::string> paths;
  search_test::OnDrive(root.string(), [&] {
    search_test::ListDir("C:\\");
    WriteFile(root / "BUILD" / "upper.txt", "needle");
    GrepScan("*", "needle", true, false, false);
    paths = Paths();
  });
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\", "C:\\BUILD\\MIXED.TXT"}));
}

// An export to the name of a file that has gone makes that file anew and never empties the
// variant beside it; the stale entry's path is written as the text it is.
TEST(CaseVariants, AnExportToAGoneNameMakesThatFileAndNoOther) {
  fs::path root = ThreeFiles();
  OnMachine(
      [&] {
        ListRootUnsorted();
        fs::remove(root / "FILE.TXT");
        WriteList("c:\\file.txt", false, false);
      },
      {}, Drives(root));
  EXPECT_EQ(ReadText(root / "File.txt"), "mixed");
  EXPECT_EQ(ReadText(root / "file.txt"), "lower");
  EXPECT_EQ(ReadText(root / "FILE.TXT"), "C:\\FILE.TXT\r\nC:\\FILE~1.TXT\r\nC:\\FILE~2.TXT\r\n");
}

}  // namespace
