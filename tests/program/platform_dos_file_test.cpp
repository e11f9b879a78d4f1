// The DOS file unit: lines in and out, blocks, the path rules, and failures reported through
// DosErrorCode and the file's sticky failure flag.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "machine/scripted/scripted_machine.h"
#include "platform/data_segment.h"
#include "platform/dos_file.h"
#include "platform/long_name_layer.h"

namespace {

namespace fs = std::filesystem;

// Exercises the DOS file routines on real temporary directories that a scripted machine mounts as
// drive C:. Write and Read go to the host's file system in binary mode, so a test can lay down or
// check exact bytes without using the routines under test. OnDrive runs a test body inside the
// machine, and Lines does open, read to the end and close as one step. Host-side checks can also
// follow the run, because the directory outlives the machine.
void Write(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The root becomes C:, so the host's root/T.TXT is C:\T.TXT inside the body. The script stays
// empty because these tests press no keys.
void OnDrive(const std::string& root, std::function<void()> body,
             std::vector<machine::FileFault> faults = {}) {
  scripted::Config config;
  config.drives = {{'C', root, false}};
  config.file_faults = std::move(faults);
  scripted::Script script;
  scripted::RunFunction(config, script, body);
}

// A failed open comes back as one marker line that matches no expected list, since gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::vector<std::string> Lines(const std::string& dos_path) {
  std::vector<std::string> lines;
  DosFile f;
  if (!DosOpen(f, dos_path)) return {"<open failed>"};
  std::string line;
  while (DosReadLine(f, line)) lines.push_back(line);
  DosClose(f);
  return lines;
}

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

TEST(DosFile, LineEndsOfEveryKind) {
  // 45 characters over the limit of 255. The surplus must be dropped, not handed out as a line of
  // its own, so "z" has to come next.
  const std::string long_line(300, 'x');
  // 682 short lines, then a CR as the last byte of the first buffer and its LF in the next.
  std::string across;
  for (int i = 0; i < 682; ++i) across += "x\r\n";
  // The short lines fill offsets 0 to 2045 (682 * 3 bytes), "y" is at 2046, the CR at 2047 and the
  // LF at 2048. A reader that forgot the CR at the refill would report an extra empty line.
  across += "y\r\nz";
  std::vector<std::string> across_lines(682, "x");
  across_lines.push_back("y");
  across_lines.push_back("z");
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"no end on the last line", "a\r\nb", {"a", "b"}},
      {"empty lines count", "\r\n\n\r", {"", "", ""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"a long line gives 255 characters", long_line + "\r\nz", {long_line.substr(0, 255), "z"}},
      {"CR LF across the buffer", across, across_lines},
  };
  for (const LineCase& c : cases) {
    std::string root = scripted::TempDir("lines");
    Write(fs::path(root) / "T.TXT", c.content);
    OnDrive(root, [&] { EXPECT_EQ(Lines("C:\\T.TXT"), c.lines) << c.what; });
  }
}

TEST(DosFile, EofAndRewind) {
  std::string root = scripted::TempDir("eof");
  Write(fs::path(root) / "T.TXT", "one\r\ntwo\r\n");
  OnDrive(root, [&] {
    DosFile f;
    ASSERT_TRUE(DosOpen(f, "C:\\T.TXT"));
    std::string line;
    EXPECT_FALSE(DosEof(f));
    EXPECT_TRUE(DosReadLine(f, line));
    EXPECT_FALSE(DosEof(f));
    EXPECT_TRUE(DosReadLine(f, line));
    EXPECT_EQ(line, "two");
    // True straight after the last line, so the closing CR LF does not count as the start of
    // another, empty line.
    EXPECT_TRUE(DosEof(f));
    EXPECT_FALSE(DosReadLine(f, line));
    EXPECT_TRUE(DosRewind(f));
    EXPECT_TRUE(DosReadLine(f, line));
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(DosClose(f));
    // Reading at the end was refused above, yet that is no failure and leaves the flag clear.
    EXPECT_FALSE(f.failed);
    EXPECT_EQ(f.handle, kNoHandle);
  });
}

TEST(DosFile, WritesLinesAndBlocksAndManagesFiles) {
  std::string root = scripted::TempDir("write");
  fs::path t(root);
  fs::create_directories(t / "DIR");
  OnDrive(root, [&] {
    DosFile f;
    ASSERT_TRUE(DosCreate(f, "C:\\OUT.TXT"));
    EXPECT_TRUE(DosWriteLine(f, "first"));
    EXPECT_TRUE(DosWriteLine(f, ""));
    // DosWrite takes a segment and offset, so the bytes must first be placed in the data segment.
    std::memcpy(ds::At(ds::kScratch), "raw", 3);
    EXPECT_EQ(DosWrite(f, ds::kSegment, ds::kScratch, 3), 3);
    EXPECT_TRUE(DosCommit(f));
    EXPECT_TRUE(DosClose(f));
    EXPECT_EQ(Read(t / "OUT.TXT"), "first\r\n\r\nraw");

    ASSERT_TRUE(DosOpen(f, "C:\\OUT.TXT"));
    // 7 + 2 + 3 bytes are in the file. Asking for 100 gives the shorter count, not an error.
    EXPECT_EQ(DosRead(f, ds::kSegment, ds::kScratch, 100), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ds::At(ds::kScratch)), 5), "first");
    DosClose(f);

    uint8_t attr = 0;
    EXPECT_TRUE(DosGetAttr("C:\\OUT.TXT", attr));
    EXPECT_EQ(attr & 0x01, 0);
    EXPECT_TRUE(DosSetAttr("C:\\OUT.TXT", 0x01));
    EXPECT_TRUE(DosGetAttr("C:\\OUT.TXT", attr));
    EXPECT_EQ(attr & 0x01, 0x01);
    EXPECT_FALSE(DosDelete("C:\\OUT.TXT"));  // read-only
    EXPECT_EQ(DosErrorCode, 5);
    // Setting only the archive bit clears read-only, which the replace and delete further down
    // depend on.
    EXPECT_TRUE(DosSetAttr("C:\\OUT.TXT", 0x20));

    ASSERT_TRUE(DosCreate(f, "C:\\TWO.TXT"));
    DosWriteLine(f, "two");
    DosClose(f);
    // Rename refuses a name that is taken, while DosReplace puts the new file in its place.
    EXPECT_FALSE(DosRename("C:\\TWO.TXT", "C:\\OUT.TXT"));
    EXPECT_TRUE(DosReplace("C:\\TWO.TXT", "C:\\OUT.TXT"));
    EXPECT_TRUE(DosRename("C:\\OUT.TXT", "C:\\THREE.TXT"));
    EXPECT_TRUE(DosDelete("C:\\THREE.TXT"));
    EXPECT_FALSE(DosDelete("C:\\THREE.TXT"));
    EXPECT_EQ(DosErrorCode, 2);
    EXPECT_TRUE(DosRemoveDir("C:\\DIR"));
    EXPECT_FALSE(fs::exists(t / "DIR"));
  });
  EXPECT_EQ(fs::directory_iterator(t) == fs::directory_iterator(), true);
}

TEST(DosFile, PathsDosWouldReadDifferentlyAreNeverPassed) {
  std::string root = scripted::TempDir("paths");
  Write(fs::path(root) / "A", "keep");
  OnDrive(root, [&] {
    DosFile f;
    // The explicit length 9 keeps the zero byte inside the string. Cut off at that byte, the path
    // would name C:\A, the very file that must survive.
    const std::string cases[] = {"", std::string("C:\\A\0.TXT", 9), "C:\\" + std::string(300, 'A')};
    for (const std::string& path : cases) {
      EXPECT_FALSE(DosDelete(path));
      EXPECT_EQ(DosErrorCode, kErrBadPath);
      EXPECT_FALSE(DosOpen(f, path));
    }
  });
  EXPECT_EQ(Read(fs::path(root) / "A"), "keep");
}

TEST(DosFile, FailuresAreStickyOnTheFile) {
  std::string root = scripted::TempDir("fail");
  // The faults name DOS calls by function number: 40h is write, which reports 0 bytes taken, and
  // 68h is commit, which fails with error 5.
  OnDrive(root,
          [&] {
            DosFile f;
            ASSERT_TRUE(DosCreate(f, "C:\\OUT.TXT"));
            // DOS reports a full disk as a short count without an error, so the unit has to
            // compare counts and set its own code.
            EXPECT_FALSE(DosWriteLine(f, "short"));  // the disk took nothing
            EXPECT_EQ(DosErrorCode, kErrWriteFault);
            EXPECT_TRUE(DosWriteLine(f, "fine"));
            // The second write went through, but the flag still holds the first failure, so a
            // caller may check once after many writes.
            EXPECT_TRUE(f.failed);
            EXPECT_FALSE(DosCommit(f));
            EXPECT_EQ(DosErrorCode, 5);
            DosClose(f);
            EXPECT_FALSE(DosClose(f));
            EXPECT_EQ(DosErrorCode, kErrInvalidHandle);
          },
          {{0x40, 1, 0}, {0x68, 1, 5}});
}

}  // namespace
