// Grep over the kernel's own files: a drive that is /proc, and a link into it from an ordinary
// tree. Nothing of them is read (some reads there wait for good), so none matches.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include "support/search_fixture.h"

namespace {

using namespace search_test;
using V = std::vector<std::string>;

bool IsProc(const char* path) {
  struct statfs fs;
  return statfs(path, &fs) == 0 && uint32_t(fs.f_type) == 0x9FA0;
}

TEST(GrepKernelFiles, ADriveThatIsProcMatchesNothing) {
  if (!IsProc("/proc")) GTEST_SKIP() << "no proc file system";
  OnDrive("/proc", [] {
    ListDir("C:\\");
    ASSERT_GT(EntryCount, 10);
    GrepScan("*", "Linux", false, false, false);  // /proc/version holds it
    EXPECT_EQ(Names(), V{"No Files Match"});
  });
}

TEST(GrepKernelFiles, ALinkIntoProcIsNotReadInAWalk) {
  if (!IsProc("/proc")) GTEST_SKIP() << "no proc file system";
  std::string root = scripted::TempDir("kernel");
  WriteFile(root + "/plain.txt", "Linux");
  WriteFile(root + "/sub/other.txt", "Linux too");
  fs::create_symlink("/proc/version", root + "/sub/version");
  fs::create_symlink("/proc/kmsg", root + "/kmsg");  // a read of it waits for the next line
  OnDrive(root, [] {
    ListDir("C:\\");
    GrepScan("*", "Linux", true, false, false);
    EXPECT_EQ(SortedNames(), (V{"..", "other.txt", "plain.txt"}));
  });
}

}  // namespace
