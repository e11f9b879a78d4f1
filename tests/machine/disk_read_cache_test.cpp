// The read cache of the file handles: reads through it give exactly what plain reads of the
// file give, whatever the loads' sizes and positions, and files that shrink, grow or are
// written between two loads are read afresh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

// One load of count bytes into the data area at the offset; what it read.
std::string Load(uint16_t handle, uint16_t count, uint16_t at = 0) {
  machine::Regs r = OnHandle(0x3F00, handle, count, uint16_t(kData + at));
  EXPECT_FALSE(r.carry);
  return std::string(reinterpret_cast<const char*>(machine::Far(kSeg, uint16_t(kData + at))),
                     r.carry ? 0 : r.ax);
}

void Seek(uint16_t handle, uint8_t whence, int32_t offset) {
  machine::Regs r;
  r.ax = uint16_t(0x4200 | whence);
  r.bx = handle;
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  machine::Int21(r);
  ASSERT_FALSE(r.carry);
}

std::string Pattern(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = char(random());
  return text;
}

TEST(DiskReadCache, LoadsOfAnySizeAndPlaceReadTheFileExactly) {
  std::string root = scripted::TempDir("cache");
  const std::string content = Pattern(300 * 1024 + 77, 1);  // several blocks and a short one
  WriteFile(fs::path(root) / "big.bin", content);
  struct LoadCase {
    uint16_t count, at;  // the grep scanner's pattern: 8 KB loads past a carry of 11 bytes
  };
  // Counts below and between whole runs of wide moves, at offsets of every alignment.
  for (LoadCase c : {LoadCase{8192, 11}, LoadCase{8192, 0}, LoadCase{700, 3}, LoadCase{40000, 1},
                     LoadCase{127, 63}, LoadCase{4097, 31}, LoadCase{31, 5}, LoadCase{45, 20}}) {
    OnDisk(root, true, [&] {
      uint16_t h = Dos(0x3D00, "C:\\BIG.BIN").ax;
      std::string read;
      for (std::string part; !(part = Load(h, c.count, c.at)).empty();) read += part;
      EXPECT_TRUE(read == content) << c.count << " at " << c.at;
      EXPECT_EQ(Load(h, c.count).size(), 0u);  // and nothing past the end
      Seek(h, 0, 131072 - 5);                  // across a block boundary after a seek
      EXPECT_TRUE(Load(h, 10) == content.substr(131072 - 5, 10));
      Seek(h, 2, -3);
      EXPECT_TRUE(Load(h, 100) == content.substr(content.size() - 3));
      Dos(0x3E00, "", 0, h);
    });
  }
}

struct ChangeCase {
  const char* what;
  std::function<void(const fs::path&)> change;
  std::string second;  // what the load after the first gives
};

TEST(DiskReadCache, FilesChangedBetweenLoadsAreReadAfresh) {
  const std::string before = "0123456789abcdefghij";
  const std::vector<ChangeCase> cases = {
      {"shrinks", [](const fs::path& p) { fs::resize_file(p, 12); }, "89ab"},
      {"shrinks to nothing", [](const fs::path& p) { fs::resize_file(p, 0); }, ""},
      {"grows", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "KLMN"; }, "89abcdef"},
      {"rewritten in place",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8);
         f << "XYZ";
       },
       "XYZbcdef"},
  };
  for (const ChangeCase& c : cases) {
    std::string root = scripted::TempDir("cache");
    fs::path file = fs::path(root) / "f.txt";
    WriteFile(file, before);
    OnDisk(root, true, [&] {
      uint16_t h = Dos(0x3D00, "C:\\F.TXT").ax;
      EXPECT_EQ(Load(h, 8), "01234567") << c.what;
      c.change(file);
      EXPECT_EQ(Load(h, 8), c.second) << c.what;
      Dos(0x3E00, "", 0, h);
    });
  }
  // A file that grows after its end was read: the end is read again.
  std::string root = scripted::TempDir("cache");
  fs::path file = fs::path(root) / "f.txt";
  WriteFile(file, "abc");
  OnDisk(root, true, [&] {
    uint16_t h = Dos(0x3D00, "C:\\F.TXT").ax;
    EXPECT_EQ(Load(h, 8), "abc");
    EXPECT_EQ(Load(h, 8), "");
    std::ofstream(file, std::ios::app) << "def";
    EXPECT_EQ(Load(h, 8), "def");
    Dos(0x3E00, "", 0, h);
  });
}

// Long enough that no look is taken again within a test.
constexpr int64_t kStandingLookMicros = 600 * 1000000LL;

void WithStandingLooks(scripted::Config& config) {
  config.file_stat_interval_micros = kStandingLookMicros;
}

TEST(DiskReadCache, ALookStandsForTheHostsIntervalOnTheHandleThatTookIt) {
  std::string root = scripted::TempDir("cache");
  fs::path file = fs::path(root) / "f.txt";
  WriteFile(file, "0123456789abcdefghij");
  OnDisk(
      root, true,
      [&] {
        uint16_t h = Dos(0x3D00, "C:\\F.TXT").ax;
        EXPECT_EQ(Load(h, 8), "01234567");
        std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "XYZ";
        std::ofstream(file, std::ios::app) << "KLMN";
        EXPECT_EQ(Load(h, 16), "89abcdefghij");  // as if the change came a moment later
        EXPECT_EQ(Load(h, 8), "");
        uint16_t fresh = Dos(0x3D00, "C:\\F.TXT").ax;  // an open looks again
        EXPECT_EQ(Load(fresh, 3), "XYZ");
        Dos(0x3E00, "", 0, fresh);
        Dos(0x3E00, "", 0, h);
      },
      WithStandingLooks);
}

TEST(DiskReadCache, WritesThroughAnyHandleAreSeenByTheOthers) {
  for (bool standing : {false, true}) {
    std::string root = scripted::TempDir("cache");
    WriteFile(fs::path(root) / "f.txt", "aaaaaaaaaa");
    OnDisk(
        root, true,
        [&] {
          uint16_t reader = Dos(0x3D00, "C:\\F.TXT").ax;
          uint16_t writer = Dos(0x3D02, "C:\\F.TXT").ax;
          EXPECT_EQ(Load(reader, 4), "aaaa");
          EXPECT_EQ(Load(writer, 6), "aaaaaa");  // the writer's own position moves too
          std::memcpy(machine::Far(kSeg, kData), "BB", 2);
          EXPECT_EQ(OnHandle(0x4000, writer, 2).ax, 2);
          EXPECT_EQ(Load(reader, 6), "aaBBaa");  // within the time stamps' tick, still seen
          Seek(writer, 0, 5);
          EXPECT_EQ(OnHandle(0x4000, writer, 0).ax, 0);  // a write of nothing ends the file there
          Seek(reader, 0, 0);
          EXPECT_EQ(Load(reader, 10), "aaaaa");
          Dos(0x3E00, "", 0, reader);
          Dos(0x3E00, "", 0, writer);
        },
        standing ? WithStandingLooks : std::function<void(scripted::Config&)>{});
    EXPECT_EQ(ReadFile(fs::path(root) / "f.txt"), "aaaaa") << standing;
  }
}

// Opens right after a listing of the directory take the listing's stat of each file for their
// own; the bytes read are still the file's as it is at the open, whatever another program did
// to it since the listing, and a change of the machine's own, or the validity period passing,
// leaves the listing's stat unused.
TEST(DiskReadCache, OpensRightAfterAListingReadTheFileAsItIsThen) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string read;  // what a read of 64 bytes gives ("error": the read fails)
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const fs::path&) {}, "abcd"},
      {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "efgh"; }, "abcdefgh"},
      {"shrunk", [](const fs::path& p) { fs::resize_file(p, 2); }, "ab"},
      {"rewritten",
       [](const fs::path& p) { std::fstream(p, std::ios::in | std::ios::out) << "XY"; }, "XYcd"},
      {"replaced by a directory",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "error"},
      {"replaced by a pipe",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
       },
       "error"},
  };
  // Whether an open of C:\D\F.TXT now would take the listing's stat.
  auto listed = [] {
    machine::disk::ResolvedPath p =
        machine::disk::ResolveFileToOpen("C:\\D\\F.TXT", machine::disk::NameSpace::Short);
    struct stat st;
    machine::disk::CacheStamp made;
    return p.entry &&
           machine::disk::ListedFileStat(p.open_dir.dev, p.open_dir.ino, *p.entry, &st, &made);
  };
  for (const Case& c : cases)
    for (bool period_passed : {false, true}) {
      std::string root = scripted::TempDir("cache");
      fs::path file = fs::path(root) / "d" / "f.txt";
      WriteFile(file, "abcd");
      std::string what = std::string(c.what) + (period_passed ? ", period passed" : "");
      OnDisk(
          root, true,
          [&] {
            ASSERT_EQ(FindAll("C:\\D\\*", 0x37, 0, true).size(), 3u);  // ".", ".." and f.txt
            EXPECT_TRUE(listed()) << what;
            c.change(file);
            if (period_passed) PassValidityPeriod();
            EXPECT_EQ(listed(), !period_passed) << what;
            machine::Regs o = Dos(0x3D00, "C:\\D\\F.TXT");
            if (o.carry) {  // refused at the open: only what is no file any more
              EXPECT_EQ(c.read, "error") << what;
              return;
            }
            machine::Regs r = OnHandle(0x3F00, o.ax, 64);
            std::string got =
                r.carry
                    ? "error"
                    : std::string(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), r.ax);
            EXPECT_EQ(got, c.read) << what;
            if (!r.carry) {
              // The end as the read found it; once the period has passed, what grew since.
              EXPECT_EQ(Load(o.ax, 64), "") << what;
              std::ofstream(file, std::ios::app) << "+";
              PassValidityPeriod();
              EXPECT_EQ(Load(o.ax, 64), "+") << what;
            }
            Dos(0x3E00, "", 0, o.ax);
          },
          [](scripted::Config& config) { config.file_stat_interval_micros = 1000; });
    }
  // The machine's own write makes the listing's stats stale at once.
  std::string root = scripted::TempDir("cache");
  fs::path file = fs::path(root) / "d" / "f.txt";
  WriteFile(file, "abcd");
  OnDisk(
      root, true,
      [&] {
        FindAll("C:\\D\\*", 0x37, 0, true);
        uint16_t w = Dos(0x3D01, "C:\\D\\F.TXT").ax;
        std::memcpy(machine::Far(kSeg, kData), "WXYZ!", 5);
        EXPECT_EQ(OnHandle(0x4000, w, 5).ax, 5);
        Dos(0x3E00, "", 0, w);
        EXPECT_FALSE(listed());
        uint16_t h = Dos(0x3D00, "C:\\D\\F.TXT").ax;
        EXPECT_EQ(Load(h, 64), "WXYZ!");
        EXPECT_EQ(Load(h, 64), "");
        Dos(0x3E00, "", 0, h);
      },
      [](scripted::Config& config) { config.file_stat_interval_micros = 1000; });
}

}  // namespace
