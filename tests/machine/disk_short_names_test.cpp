// The 8.3 aliases of the emulated disk: made the Windows 95 way, unique in their directory,
// stable for the run, and resolving back to their own files, also for names that differ only
// in case and names with characters outside code page 437.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "machine/code_page.h"
#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

// Long name (UTF-8 on disk) -> the alias and the long name the machine shows.
struct AliasCase {
  const char* what;
  std::vector<std::string> files;
  std::map<std::string, std::pair<std::string, std::string>> expected;
};

std::map<std::string, std::pair<std::string, std::string>> ListAliases(const std::string& root) {
  std::map<std::string, std::pair<std::string, std::string>> got;
  OnDisk(root, true, [&] {
    for (const Found& f : FindAll("C:\\*", 0x37, 0, true)) got[f.long_name] = {f.short_name, ""};
  });
  return got;
}

TEST(DiskShortNames, AliasesAreMadeTheWindows95Way) {
  const std::vector<AliasCase> cases = {
      {"upper-case 8.3 is its own alias", {"README.TXT"}, {{"README.TXT", {"README.TXT", ""}}}},
      {"lower-case 8.3 takes its upper-case form",
       {"readme.txt"},
       {{"readme.txt", {"README.TXT", ""}}}},
      {"the upper-case name keeps its own, the other is numbered",
       {"readme.txt", "README.TXT"},
       {{"README.TXT", {"README.TXT", ""}}, {"readme.txt", {"README~1.TXT", ""}}}},
      {"two mixed-case names that only differ in case are both numbered",
       {"Readme.txt", "readme.txt"},
       {{"Readme.txt", {"README~1.TXT", ""}}, {"readme.txt", {"README~2.TXT", ""}}}},
      {"long base, long extension",
       {"Long File Name.text"},
       {{"Long File Name.text", {"LONGFI~1.TEX", ""}}}},
      {"extra dots leave the base", {"a.b.c.d"}, {{"a.b.c.d", {"ABC~1.D", ""}}}},
      {"a leading dot is dropped", {".bashrc"}, {{".bashrc", {"BASHRC~1", ""}}}},
      {"blanks are removed", {"my file.txt"}, {{"my file.txt", {"MYFILE~1.TXT", ""}}}},
      {"characters outside the DOS set become _",
       {"x+y=z.txt"},
       {{"x+y=z.txt", {"X_Y_Z~1.TXT", ""}}}},
      {"a name that spells an alias claims it first",
       {"foo bar.txt", "FOOBAR~1.TXT"},
       {{"FOOBAR~1.TXT", {"FOOBAR~1.TXT", ""}}, {"foo bar.txt", {"FOOBAR~2.TXT", ""}}}},
      {"code page 437 letters stay, upper-cased",
       {"caf\xC3\xA9.txt"},
       {{"caf\x82.txt", {"CAF\x90.TXT", ""}}}},
  };
  for (const AliasCase& c : cases) {
    std::string root = scripted::TempDir("alias");
    for (const std::string& f : c.files) WriteFile(fs::path(root) / f, f);
    auto got = ListAliases(root);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (const auto& [name, want] : c.expected) {
      ASSERT_TRUE(got.count(name)) << c.what << ": " << name;
      EXPECT_EQ(got[name].first, want.first) << c.what << ": " << name;
    }
  }
}

TEST(DiskShortNames, NumberedTailsGrowIntoTheBase) {
  std::string root = scripted::TempDir("alias");
  for (int i = 1; i <= 11; ++i)
    WriteFile(fs::path(root) / ("longname " + std::to_string(i) + ".txt"));
  std::vector<std::string> aliases;
  for (auto& [name, alias] : ListAliases(root)) aliases.push_back(alias.first);
  std::sort(aliases.begin(), aliases.end());
  EXPECT_EQ(std::unique(aliases.begin(), aliases.end()), aliases.end());
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "LONGNA~9.TXT"), aliases.end());
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "LONGN~10.TXT"), aliases.end());
  EXPECT_NE(std::find(aliases.begin(), aliases.end(), "LONGN~11.TXT"), aliases.end());
}

// Names code page 437 cannot show: each keeps a unique alias that opens it, and the second
// of two that would show alike goes by its alias.
TEST(DiskShortNames, NamesOutsideTheCodePageStillResolve) {
  std::string root = scripted::TempDir("alias");
  WriteFile(fs::path(root) / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");     // 日本.txt
  WriteFile(fs::path(root) / "\xE4\xB8\xAD\xE5\x9B\xBD.txt", "zhongguo");  // 中国.txt
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      std::vector<Found> found = FindAll("C:\\*.*", 0x37, 0, lfn);
      ASSERT_EQ(found.size(), 2u);
      if (lfn) {
        EXPECT_EQ(found[0].long_name, "__.txt");
        EXPECT_EQ(found[0].short_name, "__~1.TXT");
        EXPECT_EQ(found[1].long_name, "__~2.TXT");  // never a second "__.txt"
      }
      EXPECT_EQ(ReadThroughDos("C:\\__~1.TXT"), "zhongguo");
      EXPECT_EQ(ReadThroughDos("C:\\__~2.TXT"), "nihon");
      EXPECT_EQ(ReadThroughDos("C:\\__.txt"), "zhongguo");
    });
  }
}

TEST(DiskShortNames, AliasesStayForTheRunAsFilesAreAdded) {
  std::string root = scripted::TempDir("alias");
  WriteFile(fs::path(root) / "Long File Name.text", "first");
  WriteFile(fs::path(root) / "readme.txt", "lower");
  OnDisk(root, true, [&] {
    auto before = FindAll("C:\\*", 0x37, 0, true);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].short_name, "LONGFI~1.TEX");
    // Newcomers sort before the old names and want their aliases: they get others.
    WriteFile(fs::path(root) / "Long File Name.tex0", "second");
    WriteFile(fs::path(root) / "README.TXT", "upper");
    auto after = FindAll("C:\\*", 0x37, 0, true);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);  // the stable order keeps the old names first
    std::vector<std::string> shorts = Names(after, true);
    std::sort(shorts.begin(), shorts.end());
    EXPECT_EQ(std::unique(shorts.begin(), shorts.end()), shorts.end());
    EXPECT_EQ(ReadThroughDos("C:\\LONGFI~1.TEX"), "first");
    EXPECT_EQ(ReadThroughDos("C:\\LONGFI~2.TEX"), "second");
    EXPECT_EQ(ReadThroughDos("C:\\README.TXT"), "lower");
    EXPECT_EQ(ReadThroughDos("C:\\" + after[3].short_name), "upper");
  });
}

// Paths resolve component by component against long names or aliases, in any case.
TEST(DiskShortNames, PathsResolveByEitherNameInAnyCase) {
  std::string root = scripted::TempDir("alias");
  WriteFile(fs::path(root) / "My Documents" / "Annual Report.doc", "report");
  WriteFile(fs::path(root) / "Case" / "Same", "upper-ish");
  WriteFile(fs::path(root) / "Case" / "same", "lower");
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      for (const char* path :
           {"C:\\MYDOCU~1\\ANNUAL~1.DOC", "c:\\my documents\\annual report.doc",
            "C:/My Documents/ANNUAL~1.DOC", "\\MYDOCU~1\\..\\MYDOCU~1\\.\\annual~1.doc"})
        EXPECT_EQ(ReadThroughDos(path), "report") << path;
      // Exact long names win over names that only match without case.
      machine::Regs r = Dos(0x7160, "C:\\CASE\\same", 0x8001);
      if (lfn) {
        ASSERT_FALSE(r.carry);
        EXPECT_EQ(ReadThroughDos(Get(kOut)), "lower");
      }
      auto found = FindAll("C:\\CASE\\*.*", 0x37, 0, false);
      std::vector<std::string> contents;
      for (const Found& f : found)
        if (f.short_name[0] != '.') contents.push_back(ReadThroughDos("C:\\CASE\\" + f.short_name));
      std::sort(contents.begin(), contents.end());
      EXPECT_EQ(contents, (std::vector<std::string>{"lower", "upper-ish"}));
    });
  }
}

// A long name is found in any case, whatever its length and wherever its letters fall, the
// accented ones of code page 437 included (their upper case is the code page's own).
TEST(DiskShortNames, LongNamesResolveInAnyCaseAtAnyLength) {
  std::string root = scripted::TempDir("alias");
  std::vector<std::pair<std::string, std::string>> cases;  // on disk, asked for (CP437)
  for (const std::string dir : {"1", "2"})
    for (size_t length = 1; length <= 26; ++length) {
      std::string name, asked;
      for (size_t i = 0; i < length; ++i) {
        char c = char('a' + i);
        bool upper = (i % 2 == 1) == (dir == "1");  // aBcD... in one, AbCd... in the other
        name += upper ? char(c - 32) : c;
        asked += upper ? c : char(c - 32);
      }
      cases.push_back({dir + "/" + name, dir + "\\" + asked});
    }
  cases.push_back({"a`b@c[d{e~", "A`B@C[D{E~"});  // the neighbours of the letters stay
  cases.push_back({"caf\xC3\xA9", "CAF\x90"});    // café
  cases.push_back({"Long \xC3\xA9t\xC3\xA9 name", "lONG \x90T\x90 NAME"});  // été
  for (const auto& [name, asked] : cases) WriteFile(fs::path(root) / name, name);
  OnDisk(root, true, [&] {
    for (const auto& [name, asked] : cases)
      EXPECT_EQ(ReadThroughDos("C:\\" + asked), name) << asked;
  });
}

// Names numbered alike take their numbers in the byte order of their names: the first bytes
// decide where they differ (as unsigned bytes), the later ones where the first eight agree.
TEST(DiskShortNames, NumbersFollowTheByteOrderOfTheNames) {
  const std::vector<std::array<std::string, 4>> cases = {
      // name numbered ~1, name numbered ~2, the alias's base and extension
      {"abcdefz 1.txt", "abcdef\xC3\xA9 1.txt", "ABCDEF", ".TXT"},
      {"abcdefgh0.txt", "abcdefgh1.txt", "ABCDEF", ".TXT"},
      {"abcdefghij.txt", "abcdefghijk.txt", "ABCDEF", ".TXT"},
      {"Ab cd.txt", "ab cd.txt", "ABCD", ".TXT"},
      {"x  y.txt", "x y.txt", "XY", ".TXT"},
      {"a  b", "a b", "AB", ""},
  };
  for (const auto& [first, second, base, ext] : cases) {
    std::string root = scripted::TempDir("alias");
    WriteFile(fs::path(root) / second, second);
    WriteFile(fs::path(root) / first, first);
    OnDisk(root, true, [&] {
      EXPECT_EQ(ReadThroughDos("C:\\" + base + "~1" + ext), first) << first;
      EXPECT_EQ(ReadThroughDos("C:\\" + base + "~2" + ext), second) << second;
    });
  }
}

// A backslash or control character anywhere in a name is shown as "_"; the rest as it is.
TEST(DiskShortNames, NamesShowABlankForWhatBreaksAPathAtAnyPlace) {
  std::string root = scripted::TempDir("alias");
  std::vector<std::string> expected;
  for (size_t at = 0; at < 10; ++at)
    for (char bad : {'\\', '\x01', '\x1F'}) {
      std::string name = "name-" + std::to_string(at) + std::to_string(int(bad)) + "-abcd";
      name[at] = bad;
      WriteFile(fs::path(root) / name);
      name[at] = '_';
      expected.push_back(name);
    }
  OnDisk(root, true, [&] {
    std::vector<std::string> shown = Names(FindAll("C:\\*", 0x37, 0, true));
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
  });
}

}  // namespace

// The table of a directory nobody uses may be let go; its names keep their aliases and their
// order when it is read again, and the alias of a name that went meanwhile stays its own.
TEST(DiskShortNames, AliasesOutliveTheTablesThatAreLetGo) {
  std::string root = scripted::TempDir("alias");
  fs::path a = fs::path(root) / "a";
  for (const char* name : {"Long File Name.text", "Long File Name.tex0", "readme.txt"})
    WriteFile(a / name, name);
  OnDisk(root, true, [&] {
    auto before = FindAll("C:\\A\\*", 0x27, 0, true);
    ASSERT_EQ(before.size(), 3u);
    machine::disk::LetGoOfIdleNames();
    fs::remove(a / before[0].long_name);
    WriteFile(a / "README.TXT", "upper");
    WriteFile(a / "Long File Name.tex1", "new");
    machine::disk::LetGoOfIdleNames();
    auto after = FindAll("C:\\A\\*", 0x27, 0, true);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[2]);
    std::vector<std::string> shorts = Names(after, true);
    EXPECT_EQ(std::count(shorts.begin(), shorts.end(), before[0].short_name), 0);
    EXPECT_EQ(std::count(shorts.begin(), shorts.end(), "README.TXT"), 1);
    EXPECT_EQ(ReadThroughDos("C:\\A\\README.TXT"), "readme.txt");
    WriteFile(a / before[0].long_name, "back");
    machine::disk::LetGoOfIdleNames();
    EXPECT_EQ(ReadThroughDos("C:\\A\\" + before[0].short_name), "back");
    auto again = FindAll("C:\\A\\*", 0x27, 0, true);
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(std::vector<Found>(again.begin(), again.begin() + 4), after);
  });
}

// A directory's names, once read, stand while its stamps do; whatever changes its entries is
// seen at the next look, by listings and by paths alike (long names come before aliases).
TEST(DiskShortNames, NamesOfUnchangedDirectoriesStandUntilAnEntryChanges) {
  struct ChangeCase {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const std::vector<ChangeCase> cases = {
      {"added", [](const fs::path& d) { WriteFile(d / "new.txt", "new"); }},
      {"removed", [](const fs::path& d) { fs::remove(d / "b.txt"); }},
      {"renamed", [](const fs::path& d) { fs::rename(d / "b.txt", d / "c.txt"); }},
      {"file now a directory",
       [](const fs::path& d) {
         fs::remove(d / "b.txt");
         fs::create_directory(d / "b.txt");
       }},
      {"a long name that spells an alias",
       [](const fs::path& d) { WriteFile(d / "LONGDI~1" / "x.txt", "exact"); }},
  };
  for (const ChangeCase& c : cases) {
    std::string root = scripted::TempDir("stamps");
    fs::path d = fs::path(root) / "d";
    WriteFile(d / "a.txt", "a");
    WriteFile(d / "b.txt", "b");
    WriteFile(d / "Long Directory" / "x.txt", "aliased");
    OnDisk(root, true, [&] {
      machine::disk::SetStampGrain(50'000'000);
      usleep(100'000);  // the stamps are older than their grain: the names read are trusted
      auto listing = [] {
        std::vector<std::pair<std::string, bool>> seen;
        for (const Found& f : FindAll("C:\\D\\*", 0x37, 0, true))
          if (f.long_name[0] != '.') seen.push_back({f.long_name, (f.attr & 0x10) != 0});
        std::sort(seen.begin(), seen.end());
        return seen;
      };
      auto independent = [&] {
        std::vector<std::pair<std::string, bool>> seen;
        for (const auto& e : fs::directory_iterator(d))
          seen.push_back({e.path().filename().string(), e.is_directory()});
        std::sort(seen.begin(), seen.end());
        return seen;
      };
      EXPECT_EQ(listing(), independent());
      auto enter_and_read = [] {  // the walk's way in: long-name services given aliases
        EXPECT_EQ(Error(Dos(0x713B, "C:\\D\\LONGDI~1")), 0);
        return ReadThroughDos("X.TXT");
      };
      EXPECT_EQ(enter_and_read(), "aliased");
      EXPECT_EQ(listing(), independent()) << "unchanged";
      c.change(d);
      usleep(100'000);       // and the change's own stamps too: only their difference tells
      PassValidityPeriod();  // what was found out about the names is revalidated
      EXPECT_EQ(listing(), independent()) << c.what;
      bool exact = fs::exists(d / "LONGDI~1");
      EXPECT_EQ(enter_and_read(), exact ? "exact" : "aliased") << c.what;
    });
  }
}

// A long-name lookup that meets an alias in a known table takes its directory only while no
// entry of exactly that name is there: one made since the table was read wins, as exact long
// names do.
TEST(DiskShortNames, AnEntryNamedLikeAKnownAliasWinsOverIt) {
  std::string root = scripted::TempDir("alias");
  WriteFile(fs::path(root) / "Long Directory" / "long.txt");
  OnDisk(root, true, [&] {
    auto found = FindAll("C:\\*", 0x37, 0x10, true);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].short_name, "LONGDI~1");
    ASSERT_FALSE(Dos(0x713B, "C:\\LONGDI~1").carry);
    EXPECT_EQ(Names(FindAll("*", 0x27, 0, true)), std::vector<std::string>{"long.txt"});
    ASSERT_FALSE(Dos(0x713B, "C:\\").carry);
    WriteFile(fs::path(root) / "LONGDI~1" / "exact.txt");
    ASSERT_FALSE(Dos(0x713B, "C:\\LONGDI~1").carry);
    EXPECT_EQ(Names(FindAll("*", 0x27, 0, true)), std::vector<std::string>{"exact.txt"});
  });
}

// The same under stamps old enough to be trusted: an alias found in a table whose names still
// stand is taken without asking the directory, yet an entry made since wins once the check's
// time has passed.
TEST(DiskShortNames, AnEntryNamedLikeATrustedAliasWinsOnceTheCheckIsDue) {
  std::string root = scripted::TempDir("alias");
  WriteFile(fs::path(root) / "Long Directory" / "long.txt");
  OnDisk(root, true, [&] {
    machine::disk::SetStampGrain(50'000'000);
    usleep(100'000);
    ASSERT_EQ(FindAll("C:\\*", 0x37, 0x10, true).size(), 1u);
    for (int i = 0; i < 2; ++i) {  // the second time the standing names answer alone
      ASSERT_FALSE(Dos(0x713B, "C:\\LONGDI~1").carry);
      EXPECT_EQ(Names(FindAll("*", 0x27, 0, true)), std::vector<std::string>{"long.txt"});
    }
    WriteFile(fs::path(root) / "LONGDI~1" / "exact.txt");
    PassValidityPeriod();
    ASSERT_FALSE(Dos(0x713B, "C:\\LONGDI~1").carry);
    EXPECT_EQ(Names(FindAll("*", 0x27, 0, true)), std::vector<std::string>{"exact.txt"});
  });
}

// Upper case as aliases and long-name matching use it: A to Z and the accented letters that
// code page 437 has in both cases; every other byte stays as it is.
TEST(DiskShortNames, UpperCaseKnowsTheCodePagesLetterPairs) {
  std::map<uint8_t, uint8_t> pairs = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (int c = 'a'; c <= 'z'; ++c) pairs[uint8_t(c)] = uint8_t(c - 'a' + 'A');
  std::string all(256, '\0'), expected(256, '\0');
  for (int c = 0; c < 256; ++c) {
    all[size_t(c)] = char(c);
    auto it = pairs.find(uint8_t(c));
    expected[size_t(c)] = char(it == pairs.end() ? c : it->second);
  }
  EXPECT_EQ(machine::disk::UpperDos(all), expected);
}

// A walk through more directories than the tables' budget holds gives up the tables of the
// directories it has left, and a second walk finds every name in its place with its alias, as
// the first did. A directory keeps the aliases of the names a path passes through, even where
// another program adds a name that a fresh table would give one of those aliases; one whose
// names changed meanwhile keeps all of them.
TEST(DiskShortNames, TablesOfDirectoriesLeftStayWithinTheBudget) {
  constexpr int kDirectories = 40, kFiles = 60;
  constexpr size_t kBudget = 48 << 10;
  std::string root = scripted::TempDir("budget");
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < kFiles; ++f) {
      fs::path name = fs::path(root) / ("dir" + std::to_string(d)) /
                      ("Long File Name " + std::to_string(f) + ".text");
      if (f == kFiles / 2)
        fs::create_directories(name);  // a directory among the files
      else
        WriteFile(name, "x");
    }
  fs::path top = fs::path(root) / "top";
  WriteFile(top / "Long Directory Name" / "inside.txt", "inside");
  fs::path changed = fs::path(root) / "changed";
  WriteFile(changed / "Long File Name.text", "first");
  // The aliases of a directory's entries, sub-directories too, in the order of the listing.
  auto aliases_in = [](const std::string& dir) {
    std::vector<std::string> aliases;
    for (const std::string& alias : Names(FindAll(dir + "\\*", 0x37, 0, true), true))
      if (alias != "." && alias != "..") aliases.push_back(alias);
    return aliases;
  };
  OnDisk(root, true, [&] {
    machine::disk::SetNamesBudget(kBudget);
    machine::disk::SetStampGrain(0);  // the stamps of the trees made just now are trusted
    EXPECT_EQ(aliases_in("C:\\TOP"), std::vector<std::string>{"LONGDI~1"});
    EXPECT_EQ(aliases_in("C:\\CHANGED"), std::vector<std::string>{"LONGFI~1.TEX"});
    WriteFile(changed / "Long File Name.tex0", "second");  // a fresh table would give it ~1
    PassValidityPeriod();
    EXPECT_EQ(aliases_in("C:\\CHANGED"),
              (std::vector<std::string>{"LONGFI~1.TEX", "LONGFI~2.TEX"}));
    auto walk = [&] {
      std::vector<std::vector<std::string>> aliases;
      size_t most = 0;
      for (int d = 0; d < kDirectories; ++d) {
        aliases.push_back(aliases_in("C:\\DIR" + std::to_string(d)));
        // The names and aliases of the tables given up stay, outside the budget.
        most = std::max(most, machine::disk::NamesBudgetedBytes());
      }
      return std::pair(aliases, most);
    };
    auto [first, first_most] = walk();
    auto [second, second_most] = walk();
    // Over the budget by no more than the tables a service still uses.
    EXPECT_LE(first_most, 2 * kBudget);
    EXPECT_LE(second_most, 2 * kBudget);
    ASSERT_EQ(first.size(), size_t(kDirectories));
    EXPECT_EQ(first[0].size(), size_t(kFiles));
    EXPECT_EQ(second, first);
    EXPECT_EQ(ReadThroughDos("C:\\DIR0\\" + first[0][7]), "x");
    EXPECT_EQ(ReadThroughDos("C:\\CHANGED\\LONGFI~1.TEX"), "first");
    EXPECT_EQ(ReadThroughDos("C:\\CHANGED\\LONGFI~2.TEX"), "second");
    fs::create_directories(top / "Long Directory Mame");  // a fresh table would give it ~1
    PassValidityPeriod();
    EXPECT_EQ(aliases_in("C:\\TOP"), (std::vector<std::string>{"LONGDI~2", "LONGDI~1"}));
    EXPECT_EQ(ReadThroughDos("C:\\TOP\\LONGDI~1\\INSIDE.TXT"), "inside");
  });
}

// A table given up over the budget still answers for every alias it gave out: once another
// program has added a look-alike that a fresh numbering would put first, or removed the file
// numbered before, a path through an alias of the last walk names the same file or nothing.
TEST(DiskShortNames, AliasesOfTablesGivenUpNameTheirOwnFilesAfterOutsideChanges) {
  constexpr int kDirectories = 40, kFiles = 60;
  std::string root = scripted::TempDir("budget-aliases");
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < kFiles; ++f)
      WriteFile(fs::path(root) / ("dir" + std::to_string(d)) /
                    ("Long File Name " + std::to_string(f) + ".text"),
                std::to_string(d) + "/" + std::to_string(f));
  OnDisk(root, true, [&] {
    machine::disk::SetNamesBudget(48 << 10);
    machine::disk::SetStampGrain(0);
    std::vector<std::vector<Found>> walked;
    for (int d = 0; d < kDirectories; ++d)
      walked.push_back(FindAll("C:\\DIR" + std::to_string(d) + "\\*", 0x37, 0, true));
    // DIR0 was read first: its table is among the first given up.
    WriteFile(fs::path(root) / "dir0" / "Long File Name !.text", "intruder");
    fs::remove(fs::path(root) / "dir1" / "Long File Name 0.text");
    PassValidityPeriod();
    for (int d = 0; d < 2; ++d)
      for (const Found& f : walked[d]) {
        if (f.short_name[0] == '.') continue;
        int error = 0;
        std::string text =
            ReadThroughDos("C:\\DIR" + std::to_string(d) + "\\" + f.short_name, &error);
        if (error == 0)
          EXPECT_EQ(text + ".text", std::to_string(d) + "/" + f.long_name.substr(15))
              << f.short_name << " of " << f.long_name;
        else
          EXPECT_EQ(f.long_name, "Long File Name 0.text") << f.short_name;
      }
  });
}

// A table given up keeps each alias it handed out as a number beside the name's hash, and
// makes the alias again from the name: for names of every kind, whether the table is let go
// (read again as a directory whose names changed) or given up over the budget (read afresh),
// every alias listed before names its own file after a look-alike that sorts first appears.
TEST(DiskShortNames, AliasesMadeAgainFromTheirNumbersAreThoseHandedOut) {
  std::vector<std::string> names = {"README.TXT",
                                    "readme.txt",
                                    "Readme.txt",
                                    "a~b~c long.txt",
                                    ".bashrc",
                                    "no extension here",
                                    "caf\xC3\xA9 au lait.txt",
                                    "x+y=z.txt",
                                    "a.b.c.d",
                                    "FOOBAR~1.TXT",
                                    "foo bar.txt",
                                    "\xE2\x82\xAC one.txt",
                                    "\xE2\x82\xAC two.txt"};  // the last two shown alike
  for (int i = 1; i <= 12; ++i) names.push_back("Long File Name " + std::to_string(i) + ".text");
  for (const char* how : {"let go", "over the budget"}) {
    std::string root = scripted::TempDir("remembered");
    fs::path d = fs::path(root) / "d";
    for (size_t i = 0; i < names.size(); ++i) WriteFile(d / names[i], std::to_string(i));
    for (int other = 0; other < 30; ++other)
      for (int f = 0; f < 40; ++f)
        WriteFile(fs::path(root) / ("o" + std::to_string(other)) /
                  ("Other Long Name " + std::to_string(f) + ".text"));
    OnDisk(root, true, [&] {
      machine::disk::SetStampGrain(0);
      std::map<std::string, std::string> before;  // long name -> alias
      for (const Found& f : FindAll("C:\\D\\*", 0x27, 0, true)) before[f.long_name] = f.short_name;
      ASSERT_EQ(before.size(), names.size()) << how;
      if (std::string(how) == "let go") {
        machine::disk::LetGoOfIdleNames();
      } else {
        machine::disk::SetNamesBudget(16 << 10);
        for (int other = 0; other < 30; ++other)
          FindAll("C:\\O" + std::to_string(other) + "\\*.none", 0x27, 0, true);
      }
      WriteFile(d / "Long File Name !.text", "new");  // a fresh numbering would give it ~1
      WriteFile(d / "!readme.txt", "new");
      PassValidityPeriod();
      std::map<std::string, std::string> after;
      for (const Found& f : FindAll("C:\\D\\*", 0x27, 0, true)) after[f.long_name] = f.short_name;
      ASSERT_EQ(after.size(), names.size() + 2) << how;
      std::set<std::string> distinct;
      for (const auto& [name, alias] : after) {
        EXPECT_TRUE(distinct.insert(alias).second) << how << ": " << alias << " twice";
        if (before.count(name)) {
          EXPECT_EQ(alias, before[name]) << how << ": " << name;
        }
      }
      for (size_t i = 0; i < names.size(); ++i) {
        std::string shown = machine::Utf8ToCp437(names[i]);
        if (before.count(shown)) {
          EXPECT_EQ(ReadThroughDos("C:\\D\\" + before[shown]), std::to_string(i)) << how;
        }
      }
    });
  }
}

// What a table given up keeps is what it handed out: a search that lists nothing of a
// directory leaves nothing of it once given up, so a walk of a tree larger than the budget
// takes little more than the budget; an alias a search found, or one a path named without
// any listing, stays its file's after another program adds a look-alike numbered first.
TEST(DiskShortNames, TablesGivenUpKeepWhatTheyHandedOut) {
  constexpr int kDirectories = 40, kFiles = 60;
  constexpr size_t kBudget = 48 << 10;
  std::string root = scripted::TempDir("handed-out");
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < kFiles; ++f)
      WriteFile(fs::path(root) / ("dir" + std::to_string(d)) /
                    ("Long File Name " + std::to_string(f) + (f == 7 ? " needle" : "") + ".text"),
                std::to_string(d) + "/" + std::to_string(f));
  OnDisk(root, true, [&] {
    machine::disk::SetNamesBudget(kBudget);
    machine::disk::SetStampGrain(0);
    std::string found_alias;
    size_t most = 0;
    for (int d = 0; d < kDirectories; ++d) {
      std::string dir = "C:\\DIR" + std::to_string(d);
      std::vector<Found> found = FindAll(dir + "\\*needle*", 0x27, 0, true);
      ASSERT_EQ(found.size(), 1u);
      if (d == 0) found_alias = found[0].short_name;
      // A path by an alias nobody listed: the program may keep it too.
      if (d == 1) {
        EXPECT_EQ(ReadThroughDos(dir + "\\LONGFI~3.TEX"), "1/10");
      }
      most = std::max(most, machine::disk::NamesTableBytes());
    }
    // All tables, the names kept included: the budget, the table a service still uses, and a
    // few names a directory (all 60 would take more than 1 KB a directory).
    EXPECT_LE(most, kBudget + kBudget / 2 + kDirectories * 512);
    for (int d : {0, 1})
      WriteFile(fs::path(root) / ("dir" + std::to_string(d)) / "Long File Name !.text", "new");
    PassValidityPeriod();
    EXPECT_EQ(ReadThroughDos("C:\\DIR0\\" + found_alias), "0/7");
    EXPECT_EQ(ReadThroughDos("C:\\DIR1\\LONGFI~3.TEX"), "1/10");
    std::vector<std::string> aliases = Names(FindAll("C:\\DIR0\\*", 0x27, 0, true), true);
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(std::adjacent_find(aliases.begin(), aliases.end()), aliases.end());
    EXPECT_EQ(aliases.size(), size_t(kFiles + 1));
  });
}

// A table given up while a search still reads it keeps every name: the aliases the search
// hands out afterwards, from the table it holds, name their own files too.
TEST(DiskShortNames, ASearchGoingOnOverAGivenUpTableHandsOutAliasesThatStay) {
  constexpr int kFiles = 30;
  std::string root = scripted::TempDir("held");
  for (int f = 0; f < kFiles; ++f)
    WriteFile(fs::path(root) / "d" / ("Long File Name " + std::to_string(f) + ".text"),
              std::to_string(f));
  for (int other = 0; other < 30; ++other)
    for (int f = 0; f < 40; ++f)
      WriteFile(fs::path(root) / ("o" + std::to_string(other)) /
                ("Other Long Name " + std::to_string(f) + ".text"));
  OnDisk(root, true, [&] {
    machine::disk::SetNamesBudget(16 << 10);
    machine::disk::SetStampGrain(0);
    auto record = [] {
      const uint8_t* p = machine::Far(kSeg, kRecord);
      return std::pair<std::string, std::string>(reinterpret_cast<const char*>(p + 44),
                                                 reinterpret_cast<const char*>(p + 304));
    };
    machine::Regs first = LongFindFirst("C:\\D\\*.TEXT", 0x27);
    ASSERT_FALSE(first.carry);
    std::vector<std::pair<std::string, std::string>> found = {record()};
    for (int other = 0; other < 30; ++other)  // the table of D is given up meanwhile
      FindAll("C:\\O" + std::to_string(other) + "\\*", 0x27, 0, true);
    for (;;) {
      machine::Regs n;
      n.ax = 0x714F;
      n.bx = first.ax;
      n.si = 1;
      n.es = kSeg;
      n.di = kRecord;
      machine::Int21(n);
      if (n.carry) break;
      found.push_back(record());
    }
    ASSERT_EQ(found.size(), size_t(kFiles));
    WriteFile(fs::path(root) / "d" / "Long File Name !.text", "new");  // numbered first afresh
    PassValidityPeriod();
    for (const auto& [long_name, alias] : found)
      EXPECT_EQ(ReadThroughDos("C:\\D\\" + alias) + ".text", long_name.substr(15)) << alias;
  });
}
