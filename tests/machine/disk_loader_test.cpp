// The program loader (INT 21h AX=4B00h): DOS or Linux program paths, the command tail handed
// over as the Linux path of the same file, the child's directory, and programs that cannot be
// started.
#include <gtest/gtest.h>

#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

TEST(DiskLoader, RunsTheProgramWithTheLinuxPathOfTheFile) {
  std::string root = scripted::TempDir("exec");
  fs::path t(root);
  // The script names its output after its first argument, so a path split at the blank or expanded
  // by a shell would leave no file where the test looks.
  WriteFile(t / "bin" / "show args.sh",
            "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$(pwd)\" > \"$1.out\"\n");
  fs::permissions(t / "bin" / "show args.sh", fs::perms::owner_all);
  WriteFile(t / "docs" / "a;b $(x).txt", "data");
  OnDisk(root, true, [&] {
    // The child must inherit this directory, which is neither the program's nor the root.
    ASSERT_EQ(Error(Dos(0x3B00, "C:\\DOCS")), 0);
    auto found = FindAll("C:\\DOCS\\*.TXT", 0x20, 0, false);
    ASSERT_EQ(found.size(), 1u);
    std::string file = "C:\\DOCS\\" + found[0].short_name;
    machine::Regs r = Exec("C:\\BIN\\SHOWAR~1.SH", file);
    EXPECT_FALSE(r.carry);
    std::string linux_file = root + "/docs/a;b $(x).txt";
    ASSERT_FALSE(scripted::ChildRuns().empty());
    // Each recorded run reads program|argument|directory.
    EXPECT_EQ(scripted::ChildRuns().back(),
              root + "/bin/show args.sh|" + linux_file + "|" + root + "/docs");
    EXPECT_EQ(ReadFile(linux_file + ".out"), linux_file + "|" + root + "/docs");
    EXPECT_FALSE(Exec("/bin/true", "C:\\DOCS").carry);  // an absolute Linux program path
    EXPECT_EQ(scripted::ChildRuns().back(), "/bin/true|" + root + "/docs|" + root + "/docs");
  });
}

TEST(DiskLoader, ProgramsThatCannotStartGiveFileNotFound) {
  std::string root = scripted::TempDir("exec");
  WriteFile(fs::path(root) / "plain.txt", "not a program");
  OnDisk(root, false, [&] {
    EXPECT_EQ(Error(Exec("C:\\NOPE.EXE", "C:\\PLAIN.TXT")), 2);
    EXPECT_EQ(Error(Exec("/no/such/program", "C:\\PLAIN.TXT")), 2);
    // This file exists, yet gives the same error 2 as a missing one.
    EXPECT_EQ(Error(Exec("C:\\PLAIN.TXT", "C:\\PLAIN.TXT")), 2);
  });
}

// A tail through the alias of a file another program removed names no file: nothing runs,
// neither for it nor for the file beside it whose name differs only in case.
TEST(DiskLoader, ATailNamingAGoneFileRunsNothing) {
  std::string root = scripted::TempDir("exec");
  WriteFile(fs::path(root) / "FILE.TXT", "upper");
  WriteFile(fs::path(root) / "file.txt", "lower");
  OnDisk(root, true, [&] {
    ASSERT_EQ(FindAll("C:\\*", 0x20, 0, true).size(), 2u);
    fs::remove(fs::path(root) / "FILE.TXT");
    size_t runs = scripted::ChildRuns().size();
    EXPECT_EQ(Error(Exec("/bin/true", "C:\\FILE.TXT")), 2);
    EXPECT_EQ(scripted::ChildRuns().size(), runs);
    EXPECT_FALSE(Exec("/bin/true", "C:\\FILE~1.TXT").carry);
    EXPECT_EQ(scripted::ChildRuns().back(), "/bin/true|" + root + "/file.txt|" + root);
  });
}

}  // namespace
