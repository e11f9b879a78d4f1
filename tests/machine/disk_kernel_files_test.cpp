// Files of the kernel's own file systems (proc, sysfs, ...) are listed as they are but never
// opened: some of them wait for good for the next line a reader asks for.
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;
namespace disk = machine::disk;

TEST(DiskKernelFiles, TheKernelsFileSystemsByTheirMagicNumbers) {
  struct Row {
    const char* what;
    int64_t magic;
    bool kernel;
  };
  const Row rows[] = {
      {"proc", 0x9FA0, true},           {"sysfs", 0x62656572, true},
      {"debugfs", 0x64626720, true},    {"tracefs", 0x74726163, true},
      {"securityfs", 0x73636673, true}, {"cgroup", 0x27E0EB, true},
      {"cgroup2", 0x63677270, true},    {"configfs", 0x62656570, true},
      {"devpts", 0x1CD1, true},         {"pstore", 0x6165676C, true},
      {"bpf", 0xCAFE4A11, true},        {"efivarfs", 0xDE5E81E4, true},
      {"fusectl", 0x65735543, true},    {"mqueue", 0x19800202, true},
      {"hugetlbfs", 0x958458F6, true},  {"binfmt_misc", 0x42494E4D, true},
      {"autofs", 0x0187, true},         {"ext4", 0xEF53, false},
      {"xfs", 0x58465342, false},       {"btrfs", 0x9123683E, false},
      {"tmpfs", 0x01021994, false},     {"ramfs", 0x858458F6, false},
      {"overlay", 0x794C7630, false},   {"nfs", 0x6969, false},
      {"fuse", 0x65735546, false},      {"vfat", 0x4D44, false},
      {"iso9660", 0x9660, false},
  };
  for (const Row& r : rows) EXPECT_EQ(disk::IsKernelFileSystemType(r.magic), r.kernel) << r.what;
  // statfs gives the magic as a signed word on some machines: the low 32 bits decide.
  EXPECT_TRUE(disk::IsKernelFileSystemType(int64_t(int32_t(0xCAFE4A11u))));
}

bool IsProc(const char* path) {
  struct statfs fs;
  return statfs(path, &fs) == 0 && uint32_t(fs.f_type) == 0x9FA0;
}

// A drive that is /proc lists its files, but opens none, for reading or writing; a link to one
// of them from an ordinary tree opens nothing either.
TEST(DiskKernelFiles, ADriveThatIsProcListsButOpensNothing) {
  if (!IsProc("/proc")) GTEST_SKIP() << "no proc file system";
  OnDisk("/proc", true, [] {
    std::vector<std::string> names = Names(FindAll("C:\\*", 0x37, 0, true));
    EXPECT_NE(std::find(names.begin(), names.end(), "version"), names.end());
    for (const char* path : {"C:\\VERSION", "C:\\KMSG", "C:\\SELF\\STATUS"}) {
      int error = 0;
      EXPECT_EQ(ReadThroughDos(path, &error), "") << path;
      EXPECT_EQ(error, 5) << path;
    }
    EXPECT_EQ(Error(Dos(0x3D01, "C:\\VERSION")), 5);
    EXPECT_EQ(Error(Dos(0x3C00, "C:\\VERSION")), 5);
  });
  std::string root = scripted::TempDir("kernel");
  WriteFile(fs::path(root) / "plain.txt", "plain");
  fs::create_symlink("/proc/version", fs::path(root) / "version.txt");
  OnDisk(root, true, [] {
    EXPECT_EQ(ReadThroughDos("C:\\PLAIN.TXT"), "plain");
    int error = 0;
    EXPECT_EQ(ReadThroughDos("C:\\VERSION.TXT", &error), "");
    EXPECT_EQ(error, 5);
  });
}

}  // namespace
