// Commit (AH=68h), the replacing rename (AH=56h AL=01h) and the faults a test can put on any
// INT 21h function of a run.
#include <gtest/gtest.h>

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
