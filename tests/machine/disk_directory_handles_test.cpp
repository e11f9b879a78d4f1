// The pool of open directory descriptors: paths through directories that change under their
// open descriptors, trees deeper than the host's path limit, the open-file limit, and the DOS
// codes of directories that cannot be read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "machine/disk/disk.h"
#include "support/deep_tree.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

std::string Fixture() {
  std::string root = scripted::TempDir("pooled");
  WriteFile(fs::path(root) / "sub" / "inner.txt", "old");
  WriteFile(fs::path(root) / "other" / "inner.txt", "elsewhere");
  return root;
}

struct StaleCase {
  const char* what;
  std::function<void(const fs::path&)> change;
  int open_error;       // opening C:\SUB\INNER.TXT afterwards
  std::string content;  // what it reads when it opens
  int delete_error;     // deleting it
};

TEST(DiskDirectoryHandles, AnOpenDirectoryChangedFromOutsideIsResolvedAfresh) {
  const std::vector<StaleCase> cases = {
      {"renamed", [](const fs::path& t) { fs::rename(t / "sub", t / "moved"); }, 3, "", 3},
      {"removed", [](const fs::path& t) { fs::remove_all(t / "sub"); }, 3, "", 3},
      {"replaced by another directory",
       [](const fs::path& t) {
         fs::rename(t / "sub", t / "moved");
         WriteFile(t / "sub" / "inner.txt", "new");
       },
       0, "new", 0},
      {"replaced by a link",
       [](const fs::path& t) {
         fs::rename(t / "sub", t / "moved");
         fs::create_directory_symlink(t / "other", t / "sub");
       },
       0, "elsewhere", 5},
  };
  for (const StaleCase& c : cases) {
    std::string root = Fixture();
    OnDisk(root, true, [&] {
      ASSERT_EQ(ReadThroughDos("C:\\SUB\\INNER.TXT"), "old") << c.what;
      c.change(root);
      PassValidityPeriod();
      int error = -1;
      EXPECT_EQ(ReadThroughDos("C:\\SUB\\INNER.TXT", &error), c.content) << c.what;
      EXPECT_EQ(error, c.open_error) << c.what;
      EXPECT_EQ(Error(Dos(0x4100, "C:\\SUB\\INNER.TXT")), c.delete_error) << c.what;
    });
  }
}

TEST(DiskDirectoryHandles, TheMachinesOwnRenamesAndRemovalsNeedNoWaiting) {
  std::string root = Fixture();
  OnDisk(root, true, [&] {
    ASSERT_EQ(ReadThroughDos("C:\\SUB\\INNER.TXT"), "old");
    ASSERT_EQ(Error(Dos(0x5600, "C:\\SUB", 0, 0, "C:\\MOVED")), 0);
    ASSERT_EQ(Error(Dos(0x3900, "C:\\SUB")), 0);
    int error = -1;
    EXPECT_EQ(ReadThroughDos("C:\\SUB\\INNER.TXT", &error), "");
    EXPECT_EQ(error, 2);
    EXPECT_EQ(ReadThroughDos("C:\\MOVED\\INNER.TXT"), "old");
    ASSERT_EQ(Error(Dos(0x3A00, "C:\\SUB")), 0);
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\SUB")), 3);
    // A directory made anew where one went from outside just before is the new one.
    WriteFile(fs::path(root) / "KEEP" / "old.txt", "old");
    ASSERT_EQ(ReadThroughDos("C:\\KEEP\\OLD.TXT"), "old");
    fs::remove_all(fs::path(root) / "KEEP");
    ASSERT_EQ(Error(Dos(0x3900, "C:\\KEEP")), 0);
    machine::Regs created = Dos(0x3C00, "C:\\KEEP\\NEW.TXT");
    EXPECT_EQ(Error(created), 0);
    if (!created.carry) Dos(0x3E00, "", 0, created.ax);
    EXPECT_TRUE(fs::exists(fs::path(root) / "KEEP" / "NEW.TXT"));
  });
}

TEST(DiskDirectoryHandles, TreesDeeperThanThePathLimitListAndOpen) {
  std::string root = scripted::TempDir("deep");
  const std::string name = "level_" + std::string(244, 'x');  // 250 characters
  constexpr int kLevels = 20;
  ASSERT_GT(kLevels * (name.size() + 1), size_t(PATH_MAX));
  ASSERT_TRUE(test_support::MakeDeepTree(root, name, kLevels, "deep.txt", "bottom"));
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      for (int i = 0; i < kLevels; ++i)
        ASSERT_EQ(Error(Dos(lfn ? 0x713B : 0x3B00, lfn ? name : "LEVEL_~1")), 0) << i;
      EXPECT_EQ(Names(FindAll(lfn ? "*" : "*.*", 0x10, 0, lfn)),
                (std::vector<std::string>{".", "..", lfn ? "deep.txt" : "DEEP.TXT"}));
      EXPECT_EQ(ReadThroughDos("DEEP.TXT"), "bottom");
      EXPECT_EQ(Error(Dos(0x3B00, "..")), 0);
      EXPECT_EQ(Names(FindAll("*.*", 0x10, 0x10, lfn), !lfn),
                (std::vector<std::string>{".", "..", lfn ? name : "LEVEL_~1"}));
    });
  }
  test_support::RemoveTreeBelow(root);
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// More directories than the process may have open: the pool stays within a share of the
// limit, and every one evicted is reached again as before. Each case runs in a child of its
// own, since a hard limit once lowered stays so: under a hard limit of 400 (one quarter of
// it pooled), and under a soft limit of 400 that the hard one lets rise (all of them pooled).
TEST(DiskDirectoryHandles, ManyDirectoriesStayWithinTheOpenFileLimit) {
  std::string root = scripted::TempDir("many");
  constexpr int kDirectories = 300;  // each with a sub-directory: 600 to open
  constexpr rlim_t kLimit = 400;
  auto name = [](int i) {
    char text[8];
    std::snprintf(text, sizeof text, "D%03d", i);
    return std::string(text);
  };
  for (int i = 0; i < kDirectories; ++i)
    WriteFile(fs::path(root) / name(i) / "SUB" / "F.TXT", name(i));
  struct rlimit start;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &start), 0);
  if (start.rlim_max < kLimit) GTEST_SKIP() << "the hard open-file limit is below " << kLimit;
  struct Case {
    rlim_t hard;
    int fewest_open, most_open;  // descriptors the walk leaves open
  };
  std::vector<Case> cases = {{kLimit, 0, int(kLimit / 4) + 8}};
  if (start.rlim_max == RLIM_INFINITY || start.rlim_max >= 4 * (2 * kDirectories + 8))
    cases.push_back({start.rlim_max, 2 * kDirectories, 2 * kDirectories + 8});
  for (const Case& c : cases) {
    auto walk = [&] {
      struct rlimit lower = {kLimit, c.hard};
      if (setrlimit(RLIMIT_NOFILE, &lower) != 0) _exit(2);
      int before = OpenDescriptors();
      int wrong = 0;
      int added = 0;
      OnDisk(root, false, [&] {
        for (int pass = 0; pass < 2; ++pass)
          for (int i = 0; i < kDirectories; ++i)
            wrong += ReadThroughDos("C:\\" + name(i) + "\\SUB\\F.TXT") != name(i);
        added = OpenDescriptors() - before;
      });
      // A program the machine starts gets the limit the process started with.
      pid_t program = fork();
      if (program == 0) {
        machine::RestoreStartingFileLimit();
        struct rlimit now;
        _exit(getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur == kLimit ? 0 : 1);
      }
      int status = -1;
      bool restored = program > 0 && waitpid(program, &status, 0) == program && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0;
      // Not exit: the tree, the parent's, outlives the child.
      _exit(wrong == 0 && restored && added >= c.fewest_open && added <= c.most_open ? 0 : 1);
    };
    EXPECT_EXIT(walk(), testing::ExitedWithCode(0), "") << "hard limit " << c.hard;
  }
}

// What a run opened (directories, a file the program left open, a search it did not finish,
// the walk's read-ahead) is closed when it ends, not when the next run starts.
TEST(DiskDirectoryHandles, ARunClosesEverythingItOpenedWhenItEnds) {
  std::string root = scripted::TempDir("released");
  constexpr int kDirectories = 40;
  for (int i = 0; i < kDirectories; ++i)
    WriteFile(fs::path(root) / ("D" + std::to_string(i)) / "SUB" / "F.TXT", "x");
  OnDisk(root, true, [] {});  // what a process makes once for all its runs is there
  for (bool lfn : {true, false}) {
    int before = OpenDescriptors();
    OnDisk(root, lfn, [&] {
      for (int i = 0; i < kDirectories; ++i) {  // a walk, as a search makes one
        std::string dir = "C:\\D" + std::to_string(i);
        FindAll(dir + "\\*.*", 0x10, 0, false);
        FindAll(dir + "\\SUB\\*.*", 0x10, 0, false);
      }
      EXPECT_EQ(ReadThroughDos("C:\\D1\\SUB\\F.TXT"), "x");
      EXPECT_EQ(Error(Dos(0x3D00, "C:\\D2\\SUB\\F.TXT")), 0);  // never closed
      EXPECT_EQ(Error(Dos(0x4E00, "C:\\D3\\*.*", 0x10)), 0);   // never finished
      EXPECT_GT(OpenDescriptors(), before);
    });
    EXPECT_EQ(OpenDescriptors(), before) << (lfn ? "long names" : "plain DOS");
  }
}

TEST(DiskDirectoryHandles, DirectoriesThatCannotBeReadGiveADosCode) {
  for (bool lfn : {true, false}) {
    std::string root = Fixture();
    OnDisk(root, lfn, [&] {
      machine::FailDiskOperation(machine::DiskOperation::List, root + "/sub", 5);
      int error = 0;
      EXPECT_TRUE(FindAll("C:\\SUB\\*.*", 0x10, 0, lfn, &error).empty());
      EXPECT_EQ(error, 5) << "unreadable";
      // It can still be entered, and a search from inside fails the same way.
      ASSERT_EQ(Error(Dos(0x3B00, "C:\\SUB")), 0);
      FindAll("*.*", 0x10, 0, lfn, &error);
      EXPECT_EQ(error, 5) << "unreadable, current";
      // A current directory that has gone gives path not found.
      fs::remove_all(fs::path(root) / "sub");
      PassValidityPeriod();
      FindAll("*.*", 0x10, 0, lfn, &error);
      EXPECT_EQ(error, 3) << "gone";
      machine::FailDiskOperation(machine::DiskOperation::Enter, root + "/other", 5);
      EXPECT_EQ(Error(Dos(0x3B00, "C:\\OTHER")), 5);
      machine::FailDiskOperation(machine::DiskOperation::Open, root + "/other/inner.txt", 5);
      EXPECT_EQ(Error(Dos(0x3D00, "C:\\OTHER\\INNER.TXT")), 5);
    });
  }
  if (geteuid() == 0) return;  // permission bits do not stop the superuser
  std::string root = Fixture();
  fs::permissions(fs::path(root) / "sub", fs::perms::owner_exec);
  OnDisk(root, true, [&] {
    int error = 0;
    FindAll("C:\\SUB\\*", 0x10, 0, true, &error);
    EXPECT_EQ(error, 5);
  });
  fs::permissions(fs::path(root) / "sub", fs::perms::owner_all);
}

}  // namespace
