// Commit (AH=68h), the replacing rename (AH=56h AL=01h) and the faults a test can put on any
// INT 21h function of a run.
#include <gtest/gtest.h>

#include <functional>

#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

TEST(DiskFilesCommit, CommitTakesOpenHandlesOnly) {
  std::string root = scripted::TempDir("commit");
  OnDisk(root, false, [&] {
    machine::Regs c = Dos(0x3C00, "C:\\NEW.TXT");
    ASSERT_FALSE(c.carry);
    std::memcpy(machine::Far(kSeg, kData), "abc", 3);
    OnHandle(0x4000, c.ax, 3);
    EXPECT_EQ(Error(OnHandle(0x6800, c.ax)), 0);
    EXPECT_EQ(ReadFile(fs::path(root) / "NEW.TXT"), "abc");
    OnHandle(0x3E00, c.ax);
    EXPECT_EQ(Error(OnHandle(0x6800, c.ax)), 6);
    EXPECT_EQ(Error(OnHandle(0x6800, 99)), 6);
  });
}

struct RenameCase {
  const char* what;
  uint16_t ax;
  const char* to;
  int error;
  const char* new_content;  // what DEST.TXT holds afterwards
  bool source_left;
};

const RenameCase kRenameCases[] = {
    {"plain rename refuses an existing name", 0x5600, "C:\\DEST.TXT", 5, "old", true},
    {"replacing rename takes its place", 0x5601, "C:\\DEST.TXT", 0, "new", false},
    {"by its alias", 0x5601, "C:\\dest.txt", 0, "new", false},
    {"replacing rename to a free name", 0x5601, "C:\\FREE.TXT", 0, "old", false},
    {"never over a directory", 0x5601, "C:\\DIR", 5, "old", true},
    {"never over a read-only file", 0x5601, "C:\\LOCKED.TXT", 5, "old", true},
};

TEST(DiskFilesCommit, ReplacingRename) {
  for (const RenameCase& c : kRenameCases) {
    std::string root = scripted::TempDir("replace");
    fs::path t(root);
    WriteFile(t / "SRC.TXT", "new");
    WriteFile(t / "DEST.TXT", "old");
    WriteFile(t / "LOCKED.TXT", "locked");
    fs::permissions(t / "LOCKED.TXT", fs::perms::owner_read);
    fs::create_directories(t / "DIR");
    OnDisk(root, false,
           [&] { EXPECT_EQ(Error(Dos(c.ax, "C:\\SRC.TXT", 0, 0, c.to)), c.error) << c.what; });
    EXPECT_EQ(ReadFile(t / "DEST.TXT"), c.new_content) << c.what;
    EXPECT_EQ(fs::exists(t / "SRC.TXT"), c.source_left) << c.what;
    if (std::string(c.to) == "C:\\FREE.TXT") {
      EXPECT_EQ(ReadFile(t / "FREE.TXT"), "new");
    }
  }
}

fs::perms Mode(const fs::path& p) {
  return fs::symlink_status(p).permissions();
}

// The new file takes the mode of the one it replaces: a private file stays private.
TEST(DiskFilesCommit, ReplacementKeepsTheReplacedMode) {
  std::string root = scripted::TempDir("mode");
  fs::path t(root);
  WriteFile(t / "SRC.TXT", "new");
  WriteFile(t / "DEST.TXT", "old");
  fs::permissions(t / "SRC.TXT", fs::perms(0644));
  fs::permissions(t / "DEST.TXT", fs::perms(0600));
  OnDisk(root, false,
         [&] { EXPECT_EQ(Error(Dos(0x5601, "C:\\SRC.TXT", 0, 0, "C:\\DEST.TXT")), 0); });
  EXPECT_EQ(ReadFile(t / "DEST.TXT"), "new");
  EXPECT_EQ(Mode(t / "DEST.TXT"), fs::perms(0600));
}

struct LinkCase {
  const char* what;
  std::function<void(const fs::path& drive, const fs::path& elsewhere)> make;  // DEST.TXT
  int error;
  const char* final_content;  // what elsewhere/real.txt holds afterwards ("" none)
};

// DEST.TXT as a symbolic link (as a dotfile manager keeps a settings file): the replacement
// goes through to the regular file at the end of the chain, the links stay, and nothing is
// left beside that file. A link to anything else, or into a place this user could not write,
// is refused and changes nothing.
TEST(DiskFilesCommit, ReplacementThroughALink) {
  auto real_file = [](const fs::path& d, const fs::path& e) {
    WriteFile(e / "real.txt", "old");
    fs::permissions(e / "real.txt", fs::perms(0600));
    fs::create_symlink(e / "real.txt", d / "DEST.TXT");
  };
  const LinkCase cases[] = {
      {"a link to a file elsewhere", real_file, 0, "new"},
      {"a relative link",
       [](const fs::path& d, const fs::path& e) {
         WriteFile(e / "real.txt", "old");
         fs::permissions(e / "real.txt", fs::perms(0600));
         fs::create_symlink(fs::relative(e / "real.txt", d), d / "DEST.TXT");
       },
       0, "new"},
      {"a chain of two links",
       [](const fs::path& d, const fs::path& e) {
         WriteFile(e / "real.txt", "old");
         fs::permissions(e / "real.txt", fs::perms(0600));
         fs::create_symlink(e / "real.txt", e / "hop");
         fs::create_symlink(e / "hop", d / "DEST.TXT");
       },
       0, "new"},
      {"a link to a directory",
       [](const fs::path& d, const fs::path& e) {
         fs::create_directories(e / "real.txt");
         fs::create_symlink(e / "real.txt", d / "DEST.TXT");
       },
       5, ""},
      {"a link that leads nowhere",
       [](const fs::path& d, const fs::path& e) {
         fs::create_symlink(e / "real.txt", d / "DEST.TXT");
       },
       5, ""},
      {"a link to a read-only file",
       [](const fs::path& d, const fs::path& e) {
         WriteFile(e / "real.txt", "old");
         fs::permissions(e / "real.txt", fs::perms(0400));
         fs::create_symlink(e / "real.txt", d / "DEST.TXT");
       },
       5, "old"},
      {"a link into a folder this user may not write",
       [](const fs::path& d, const fs::path& e) {
         fs::create_directories(e / "locked");
         WriteFile(e / "locked" / "real.txt", "old");
         fs::create_symlink(e / "locked" / "real.txt", d / "DEST.TXT");
         fs::create_symlink(e / "locked" / "real.txt", e / "real.txt");
         fs::permissions(e / "locked", fs::perms(0555));
       },
       5, "old"},
  };
  for (const LinkCase& c : cases) {
    fs::path drive(scripted::TempDir("link")), elsewhere(scripted::TempDir("dotfiles"));
    WriteFile(drive / "SRC.TXT", "new");
    c.make(drive, elsewhere);
    fs::path link_was = fs::read_symlink(drive / "DEST.TXT");
    std::vector<std::string> not_saved;
    OnDisk(drive.string(), false, [&] {
      EXPECT_EQ(Error(Dos(0x5601, "C:\\SRC.TXT", 0, 0, "C:\\DEST.TXT")), c.error) << c.what;
    });
    EXPECT_EQ(fs::read_symlink(drive / "DEST.TXT"), link_was) << c.what;
    EXPECT_EQ(fs::exists(drive / "SRC.TXT"), c.error != 0) << c.what;
    if (*c.final_content) {
      EXPECT_EQ(ReadFile(elsewhere / "real.txt"), c.final_content) << c.what;
    }
    if (c.error == 0) {
      EXPECT_EQ(Mode(elsewhere / "real.txt"), fs::perms(0600)) << c.what;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(elsewhere))
      if (e.path().filename().string().front() == '.') left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << c.what << ": " << (left.empty() ? "" : left[0]);
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(elsewhere / "locked")) fs::permissions(elsewhere / "locked", fs::perms(0755));
  }
}

// A replacement given up (AL=02h): the temporary file goes, the old one stays, and the back
// end hears which file was not saved and the Linux reason of what failed last.
TEST(DiskFilesCommit, GivingUpAReplacementNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    std::function<void()> before;  // on the disk, before the give-up
    const char* reason;
  };
  std::string root = scripted::TempDir("giveup");
  fs::path t(root);
  const Case cases[] = {
      {"nothing failed", [] {}, "Input/output error"},
      {"a full disk",
       [] {
         machine::Regs c = Dos(0x3C00, "C:\\NEW.TMP");
         OnHandle(0x4000, c.ax, 3);  // the configured fault: nothing written
         OnHandle(0x3E00, c.ax);
       },
       "No space left on device"},
      {"the old name is a directory",
       [] {
         machine::Regs c = Dos(0x3C00, "C:\\NEW.TMP");
         OnHandle(0x3E00, c.ax);
         Dos(0x5601, "C:\\NEW.TMP", 0, 0, "C:\\DIR");
       },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    fs::create_directories(t / "DIR");
    WriteFile(t / "OLD.TXT", "old");
    std::vector<std::string> got;
    OnDisk(
        root, false,
        [&] {
          c.before();
          EXPECT_EQ(Error(Dos(0x5602, "C:\\NEW.TMP", 0, 0, "C:\\OLD.TXT")), 0);
          got = scripted::FilesNotSaved();
        },
        [](scripted::Config& config) {
          config.file_faults = {{0x40, 1, 0}};
        });
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0], (t / "OLD.TXT").string() + ": " + c.reason) << c.what;
    EXPECT_FALSE(fs::exists(t / "NEW.TMP")) << c.what;
    EXPECT_EQ(ReadFile(t / "OLD.TXT"), "old") << c.what;
  }
}

TEST(DiskFilesCommit, FaultsHitTheChosenCallOnly) {
  std::string root = scripted::TempDir("fault");
  WriteFile(fs::path(root) / "A.TXT", "hello");
  OnDisk(
      root, false,
      [&] {
        // The second open fails with the chosen code and touches nothing; the others work.
        machine::Regs first = Dos(0x3D00, "C:\\A.TXT");
        EXPECT_EQ(Error(first), 0);
        EXPECT_EQ(Error(Dos(0x3D00, "C:\\A.TXT")), 4);
        machine::Regs third = Dos(0x3D00, "C:\\A.TXT");
        EXPECT_EQ(Error(third), 0);
        // A write fault of 0 moves nothing but reports no error: a full disk.
        machine::Regs c = Dos(0x3C00, "C:\\B.TXT");
        std::memcpy(machine::Far(kSeg, kData), "abc", 3);
        machine::Regs w = OnHandle(0x4000, c.ax, 3);
        EXPECT_FALSE(w.carry);
        EXPECT_EQ(w.ax, 0);
        EXPECT_EQ(OnHandle(0x4000, c.ax, 3).ax, 3);
        OnHandle(0x3E00, c.ax);
        EXPECT_EQ(ReadFile(fs::path(root) / "B.TXT"), "abc");
      },
      [](scripted::Config& config) {
        config.file_faults = {{0x3D, 2, 4}, {0x40, 1, 0}};
      });
  // A new run counts from the start again and has no faults of its own.
  OnDisk(root, false, [&] { EXPECT_EQ(Error(Dos(0x3D00, "C:\\A.TXT")), 0); });
}

}  // namespace
