// The long-name layer against a real directory, with the long-file-name services answering
// and without them (plain DOS, 8.3 names).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "filelist/listing.h"
#include "support/filelist_fixture.h"

namespace {

using namespace filelist_test;

// Drive C: is a folder named data_volume, so its label is "DATA_VOL.UME".
fs::path Fixture() {
  fs::path root = fs::path(scripted::TempDir("lfn")) / "data_volume";
  WriteFile(root / "alpha.txt", "12345");
  WriteFile(root / "Long Name File.text", "abc");
  WriteFile(root / "noext", "");
  WriteFile(root / ".hid", "");
  WriteFile(root / "WINDOWS" / "system.ini", "[x]");
  WriteFile(root / "dir.one" / "inner.txt", "");
  WriteFile(root / "dir.one" / "noext2", "");
  return root;
}

bool AllZero(const FindRecord& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::all_of(p, p + sizeof(r), [](uint8_t b) { return b == 0; });
}

// Every name of one search; checks that the search ends as it must.
std::vector<std::string> FindAll(const std::string& pattern, uint8_t allowed, uint8_t required) {
  std::vector<std::string> names;
  FindRecord r;
  FindFirstEntry(pattern, allowed, required, r);
  while (DosErrorCode == 0) {
    names.push_back(FieldText(r.LongName));
    EXPECT_NE(r.ShortName[0], 0) << names.back();
    FindNextEntry(r);
  }
  EXPECT_TRUE(DosErrorCode == kErrNoMoreFiles || (names.empty() && DosErrorCode != 0))
      << pattern << " ended with " << DosErrorCode;
  EXPECT_TRUE(AllZero(r)) << pattern;
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct FindCase {
  const char* pattern;
  uint8_t allowed, required;
  std::vector<std::string> lfn, dos;  // in any order; dos empty: only checked with long names
};

const FindCase kFindCases[] = {
    // "*" finds everything in both modes (plain DOS searches "*.*").
    {"*",
     0x10,
     0x00,
     {"Long Name File.text", "WINDOWS", "alpha.txt", "dir.one", "noext"},
     {"ALPHA.TXT", "DIR.ONE", "LONGNA~1.TEX", "NOEXT", "WINDOWS"}},
    {"*",
     0x12,
     0x00,
     {".hid", "Long Name File.text", "WINDOWS", "alpha.txt", "dir.one", "noext"},
     {}},
    // Required 10h with allowed 15h: directories only.
    {"*", 0x15, 0x10, {"WINDOWS", "dir.one"}, {"DIR.ONE", "WINDOWS"}},
    {"*.txt", 0x00, 0x00, {"alpha.txt"}, {"ALPHA.TXT"}},
    {"C:\\WINDOWS\\*.*", 0x10, 0x00, {".", "..", "system.ini"}, {".", "..", "SYSTEM.INI"}},
    // The volume label.
    {"*", 0x08, 0x08, {"DATA_VOL.UME"}, {"DATA_VOL.UME"}},
    {"nothing*", 0x10, 0x00, {}, {}},
};

class LongNameLayer : public ::testing::TestWithParam<bool> {};

TEST_P(LongNameLayer, SearchesFindWhatTheDirectoryHolds) {
  bool lfn = GetParam();
  fs::path root = Fixture();
  OnMachine(root, lfn, [&] {
    EXPECT_EQ(LfnAvailable, lfn);
    EXPECT_EQ(RequiredAttr, kNoRequiredAttr);
    for (const FindCase& c : kFindCases) {
      if (!lfn && c.dos.empty() && !c.lfn.empty()) continue;
      EXPECT_EQ(Sorted(FindAll(c.pattern, c.allowed, c.required)), lfn ? c.lfn : c.dos)
          << c.pattern << " allowed " << int(c.allowed) << " required " << int(c.required);
    }
  });
}

TEST_P(LongNameLayer, SubdirectorySearchReportsDotEntriesFirst) {
  bool lfn = GetParam();
  fs::path root = Fixture();
  OnMachine(root, lfn, [&] {
    std::vector<std::string> names = FindAll("C:\\WINDOWS\\*", 0x10, 0);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    EXPECT_EQ(names, FindAll("C:\\WINDOWS\\*", 0x10, 0)) << "a second search, the same order";
  });
}

// Plain DOS: a dot in the directory part keeps "*" unextended, so only names without an
// extension match there.
TEST(LongNameLayerDos, DotInDirectoryLeavesPatternUnchanged) {
  fs::path root = Fixture();
  OnMachine(root, false, [&] {
    std::vector<std::string> names = FindAll("C:\\DIR.ONE\\*", 0, 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "NOEXT2"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "INNER.TXT"), names.end());
  });
}

// Plain DOS has one stamp per entry: the copy puts it into both halves of all three times.
TEST(LongNameLayerDos, StampFillsBothHalvesOfEveryTime) {
  fs::path root = Fixture();
  OnMachine(root, false, [&] {
    FindRecord r;
    FindFirstEntry("C:\\*", 0, 0, r);
    ASSERT_EQ(DosErrorCode, 0);
    uint32_t stamp = uint32_t(r.WriteTime);
    EXPECT_NE(stamp, 0u);
    for (uint64_t t : {r.CreationTime, r.AccessTime, r.WriteTime}) {
      EXPECT_EQ(uint32_t(t), stamp);
      EXPECT_EQ(uint32_t(t >> 32), stamp);
    }
  });
}

TEST_P(LongNameLayer, FailedFindFirstLeavesZeroRecordAndHandle) {
  fs::path root = Fixture();
  OnMachine(root, GetParam(), [&] {
    FindRecord r;
    std::memset(&r, 0xAA, sizeof(r));
    FindHandle = 77;
    FindFirstEntry("C:\\NOWHERE\\*", 0x10, 0, r);
    EXPECT_NE(DosErrorCode, 0);
    EXPECT_TRUE(AllZero(r));
    if (LfnAvailable) {
      EXPECT_EQ(FindHandle, 0);
    }
  });
}

TEST_P(LongNameLayer, StoppedSearchGivesItsHandleBack) {
  fs::path root = Fixture();
  OnMachine(root, GetParam(), [&] {
    FindRecord r;
    FindFirstEntry("*", 0x10, 0, r);
    ASSERT_EQ(DosErrorCode, 0);
    FindCloseEntry(FindHandle);
    EXPECT_EQ(DosErrorCode, 0);
  });
}

struct DirCase {
  const char* change_to;
  int16_t code;         // expected DosErrorCode (-1: 3 or 15)
  const char* current;  // GetCurrentDir(0) afterwards
};

const DirCase kDirCases[] = {
    {"C:\\", 0, "C:\\"},
    {"C:\\WINDOWS", 0, "C:\\WINDOWS\\"},
    {"C:\\", 0, "C:\\"},
    {"C:\\WINDOWS\\", 0, "C:\\WINDOWS\\"},  // the closing backslash is dropped for DOS
    {"C:\\NOPE", kErrPathNotFound, "C:\\WINDOWS\\"},
    {"..", 0, "C:\\"},
    {"dir.one", 0, "C:\\DIR.ONE\\"},
    {"Q:\\", -1, nullptr},
};

TEST_P(LongNameLayer, ChangeAndQueryDirectories) {
  bool lfn = GetParam();
  fs::path root = Fixture();
  OnMachine(root, lfn, [&] {
    for (const DirCase& c : kDirCases) {
      ChangeDir(c.change_to);
      if (c.code == -1) {
        if (lfn)
          EXPECT_TRUE(DosErrorCode == 3 || DosErrorCode == 15) << DosErrorCode;
        else
          EXPECT_EQ(DosErrorCode, kErrInvalidDrive);
        continue;
      }
      EXPECT_EQ(DosErrorCode, c.code) << c.change_to;
      std::string current = GetCurrentDir(0);
      // With long names the directory keeps its own case; DOS gives the alias.
      EXPECT_EQ(UpperCase(current), c.current) << c.change_to;
      if (!lfn) {
        EXPECT_EQ(current, c.current);
      }
      EXPECT_EQ(GetCurrentDir(3), current) << "drive 3 is C:";
      EXPECT_EQ(GetShortCurrentDir(0), c.current);
    }
  });
}

TEST_P(LongNameLayer, LongPathNameOnlyWithTheServices) {
  bool lfn = GetParam();
  fs::path root = Fixture();
  OnMachine(root, lfn, [&] {
    std::string long_path = GetLongPathName("C:\\LONGNA~1.TEX");
    if (lfn) {
      EXPECT_EQ(DosErrorCode, 0);
      EXPECT_EQ(long_path, "C:\\Long Name File.text");
    } else {
      EXPECT_NE(DosErrorCode, 0);
      EXPECT_EQ(long_path, "");
    }
  });
}

// A symbolic link is found as what it points to, with the link mark beside its attributes
// (and never in the DOS attribute byte), so that walks can pass it by.
TEST_P(LongNameLayer, LinksCarryTheLinkMark) {
  bool lfn = GetParam();
  fs::path root = Fixture();
  fs::create_directory_symlink("WINDOWS", root / "windir");
  fs::create_symlink("alpha.txt", root / "alink.txt");
  OnMachine(root, lfn, [&] {
    std::map<std::string, uint32_t> attributes;
    FindRecord r;
    FindFirstEntry("*", 0x17, 0, r);
    for (; DosErrorCode == 0; FindNextEntry(r)) attributes[FieldText(r.ShortName)] = r.Attributes;
    EXPECT_EQ(attributes["WINDIR"], kFindAttrLink | 0x10);
    EXPECT_EQ(attributes["ALINK.TXT"], kFindAttrLink | 0x20);
    EXPECT_EQ(attributes["WINDOWS"], 0x10u);
    EXPECT_EQ(attributes["ALPHA.TXT"], 0x20u);
    ListCurrentDirectory();
    for (int32_t i = 0; i < EntryCount; ++i) {
      const FileEntry& e = EntryAt(i);
      bool link =
          FieldText(e.DisplayPath) == "C:\\WINDIR" || FieldText(e.DisplayPath) == "C:\\ALINK.TXT";
      EXPECT_EQ(EntryIsLink(e), link) << FieldText(e.DisplayPath);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Modes, LongNameLayer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Lfn" : "PlainDos"; });

TEST(FillMissingNames, CompletesEitherNameFromTheOther) {
  struct Case {
    const char *long_in, *short_in, *long_out, *short_out;
  } cases[] = {
      {"", "A.TXT", "A.TXT", "A.TXT"},
      {"b.txt", "", "b.txt", "b.txt"},
      {"Long name", "LONGNA~1", "Long name", "LONGNA~1"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    FindRecord r = {};
    SetField(r.LongName, c.long_in);
    SetField(r.ShortName, c.short_in);
    FillMissingNames(r);
    EXPECT_EQ(FieldText(r.LongName), c.long_out);
    EXPECT_EQ(FieldText(r.ShortName), c.short_out);
  }
}

}  // namespace
