// Names that differ only in case, side by side as Linux allows: every alias and every long
// name stands for exactly one of them, and once that one has gone, for nothing at all. The
// services that change the disk then fail as for a missing file and leave the others alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;
namespace disk = machine::disk;

// The Linux name a DOS name of C:\ stands for ("" for none).
std::string Named(const std::string& name, disk::NameSpace space) {
  disk::ResolvedPath p = disk::ResolvePath("C:\\" + name, space);
  return p.error || !p.entry ? "" : p.entry->real.str();
}

// Every spelling of the name's letters in upper and lower case (the first 8 letters; the
// rest as they are).
std::vector<std::string> Spellings(const std::string& name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size() && letters.size() < 8; ++i)
    if (std::isalpha(static_cast<unsigned char>(name[i]))) letters.push_back(i);
  std::vector<std::string> out;
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string s = name;
    for (size_t k = 0; k < letters.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(s[letters[k]]);
      s[letters[k]] = char(mask & (1u << k) ? std::toupper(c) : std::tolower(c));
    }
    out.push_back(s);
  }
  return out;
}

struct Group {
  const char* what;
  std::vector<std::string> names;
  bool directories;
};

const std::vector<Group> kGroups = {
    {"two files, valid 8.3", {"NOTES.TXT", "notes.txt"}, false},
    {"three files, valid 8.3", {"FILE.TXT", "File.txt", "file.txt"}, false},
    {"four files, valid 8.3, no upper-case one", {"ReadMe", "Readme", "readme", "rEADME"}, false},
    {"two files, no 8.3 form", {"My Notes.text", "my notes.text"}, false},
    {"three files, more dots than 8.3 has", {"a.b.c", "A.B.C", "A.b.C"}, false},
    {"two directories, valid 8.3", {"BUILD", "build"}, true},
    {"three directories, no 8.3 form", {"Source Code", "source code", "SOURCE CODE"}, true},
    {"four directories, valid 8.3", {"DOC", "Doc", "doc", "dOC"}, true},
};

void Make(const fs::path& root, const Group& g, const std::string& name) {
  if (g.directories)
    WriteFile(root / name / "inside", name);
  else
    WriteFile(root / name, name);
}

// What the machine lists: long name -> alias.
std::map<std::string, std::string> Listed() {
  std::map<std::string, std::string> listed;
  for (const Found& f : FindAll("C:\\*", 0x37, 0, true)) listed[f.long_name] = f.short_name;
  return listed;
}

// Each listed name, by its alias in either name space and by its long name in the long one,
// is its own entry; a spelling that is no entry's exact name names nothing (the letters could
// mean any of them).
void ExpectEachNamesItself(const std::map<std::string, std::string>& listed,
                           const std::set<std::string>& present, const std::string& where) {
  for (const auto& [name, alias] : listed) {
    std::string want = present.count(name) ? name : "";
    EXPECT_EQ(Named(alias, disk::NameSpace::Short), want) << where << ": alias " << alias;
    EXPECT_EQ(Named(alias, disk::NameSpace::Long), want) << where << ": alias " << alias;
    EXPECT_EQ(Named(name, disk::NameSpace::Long), want) << where << ": " << name;
    EXPECT_EQ(Named(name, disk::NameSpace::Short), want) << where << ": " << name;
    for (const std::string& s : Spellings(name)) {
      if (listed.count(s)) continue;
      bool alias_spelling = disk::UpperDos(s) == alias;
      for (auto space : {disk::NameSpace::Short, disk::NameSpace::Long}) {
        std::string got = Named(s, space);
        // Only the one entry of those letters, or the alias's own entry, may answer.
        if (!got.empty()) {
          EXPECT_TRUE(present.size() == 1 || (alias_spelling && got == name))
              << where << ": " << s << " named " << got;
        }
      }
    }
  }
}

TEST(DiskCaseVariants, EveryListedNameNamesItsOwnEntryAndNothingElse) {
  for (const Group& g : kGroups) {
    SCOPED_TRACE(g.what);
    fs::path root = scripted::TempDir("variants");
    for (const std::string& n : g.names) Make(root, g, n);
    OnDisk(root.string(), true, [&] {
      std::map<std::string, std::string> listed = Listed();
      ASSERT_EQ(listed.size(), g.names.size());
      std::set<std::string> aliases;
      for (const auto& [name, alias] : listed) aliases.insert(alias);
      EXPECT_EQ(aliases.size(), listed.size()) << "aliases shared";
      // The upper-case 8.3 name is its own alias; each other one is numbered.
      for (const auto& [name, alias] : listed)
        if (alias == name) {
          EXPECT_EQ(disk::UpperDos(name), name);
        }
      std::set<std::string> present(g.names.begin(), g.names.end());
      ExpectEachNamesItself(listed, present, "all there");
      // Another program removes them one by one: what named a removed one names nothing.
      for (const std::string& gone : g.names) {
        fs::remove_all(root / gone);
        present.erase(gone);
        ExpectEachNamesItself(listed, present, "without " + gone);
      }
      // And what comes back is named again by what it had.
      Make(root, g, g.names.back());
      present.insert(g.names.back());
      ExpectEachNamesItself(listed, present, "back");
    });
  }
}

// A lower-case name listed alone takes the upper-case alias; an upper-case one made later
// beside it is numbered, and the alias keeps naming the first.
TEST(DiskCaseVariants, ANameMadeLaterNeverTakesAnAliasGivenOut) {
  fs::path root = scripted::TempDir("variants");
  WriteFile(root / "build" / "inside", "lower");
  OnDisk(root.string(), true, [&] {
    EXPECT_EQ(Listed(), (std::map<std::string, std::string>{{"build", "BUILD"}}));
    WriteFile(root / "BUILD" / "inside", "upper");
    std::map<std::string, std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed["build"], "BUILD");
    EXPECT_NE(listed["BUILD"], "BUILD");
    EXPECT_EQ(Named("BUILD", disk::NameSpace::Short), "build");
    EXPECT_EQ(Named(listed["BUILD"], disk::NameSpace::Short), "BUILD");
    EXPECT_EQ(ReadThroughDos("C:\\BUILD\\INSIDE"), "lower");
    fs::remove_all(root / "build");
    EXPECT_EQ(Named("BUILD", disk::NameSpace::Short), "");
    int error = 0;
    EXPECT_EQ(ReadThroughDos("C:\\BUILD\\INSIDE", &error), "");
    EXPECT_NE(error, 0);
  });
}

// The services that change the disk, each through the alias of a file another program has
// removed: none touches the variants beside it, byte for byte.
TEST(DiskCaseVariants, ServicesOnAGoneNameFailAsForAMissingFile) {
  struct Case {
    const char* what;
    std::function<machine::Regs()> call;
    int error;                       // 0: the call succeeds
    std::vector<std::string> after;  // what C:\ then holds, with the contents
  };
  auto opened = [](uint16_t ax) {
    machine::Regs r = Dos(ax, "C:\\FILE.TXT");
    if (!r.carry) Dos(0x3E00, "", 0, r.ax);
    return r;
  };
  const std::vector<Case> cases = {
      {"delete", [] { return Dos(0x4100, "C:\\FILE.TXT"); }, 2, {"File.txt", "file.txt"}},
      {"attributes", [] { return Dos(0x4301, "C:\\FILE.TXT", 0); }, 2, {"File.txt", "file.txt"}},
      {"rename",
       [] { return Dos(0x5600, "C:\\FILE.TXT", 0, 0, "C:\\NEW.TXT"); },
       2,
       {"File.txt", "file.txt"}},
      {"open to write", [&] { return opened(0x3D01); }, 2, {"File.txt", "file.txt"}},
      {"open to read", [&] { return opened(0x3D00); }, 2, {"File.txt", "file.txt"}},
      {"remove directory", [] { return Dos(0x3A00, "C:\\FILE.TXT"); }, 3, {"File.txt", "file.txt"}},
      // Made anew, the name stands for the file it was given to: that one comes back.
      {"create", [&] { return opened(0x3C00); }, 0, {"FILE.TXT", "File.txt", "file.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path root = scripted::TempDir("variants");
    for (const char* n : {"FILE.TXT", "File.txt", "file.txt"}) WriteFile(root / n, n);
    OnDisk(root.string(), true, [&] {
      ASSERT_EQ(Listed().at("FILE.TXT"), "FILE.TXT");
      fs::remove(root / "FILE.TXT");
      machine::Regs r = c.call();
      EXPECT_EQ(Error(r), c.error);
      std::vector<std::string> held;
      for (const auto& e : fs::directory_iterator(root)) {
        std::string name = e.path().filename().string();
        held.push_back(name);
        if (name != "FILE.TXT") {
          EXPECT_EQ(ReadFile(e.path()), name);
        }
      }
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, c.after);
      if (c.error == 0) {
        EXPECT_EQ(Named("FILE.TXT", disk::NameSpace::Short), "FILE.TXT");
      }
    });
  }
}

}  // namespace
