// The file, directory and drive services of the emulated disk: handles, current directories,
// attributes, delete, rename, free space, the error codes DOS gives, and the safety rules
// (nothing but a regular file is ever opened, emptied or deleted as a file).
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "machine/disk/disk_faults.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

std::string Fixture() {
  std::string root = scripted::TempDir("files");
  fs::path t(root);
  WriteFile(t / "readme.txt", "hello");
  WriteFile(t / "sub" / "inner.txt", "inner");
  WriteFile(t / "locked.txt", "locked");
  fs::permissions(t / "locked.txt", fs::perms::owner_read);
  fs::create_directories(t / "empty");
  return root;
}

struct ErrorCase {
  const char* what;
  uint16_t ax;
  const char* path;
  uint16_t cx;
  const char* second;
  int error;
};

TEST(DiskFiles, FailuresGiveTheDosCodes) {
  const std::vector<ErrorCase> cases = {
      {"open a missing file", 0x3D00, "C:\\NOPE.TXT", 0, "", 2},
      {"open in a missing directory", 0x3D00, "C:\\NODIR\\X.TXT", 0, "", 3},
      {"open on a missing drive", 0x3D00, "Q:\\X.TXT", 0, "", 15},
      {"open on a drive that is not ready", 0x3D00, "D:\\X.TXT", 0, "", 21},
      {"open a directory", 0x3D00, "C:\\SUB", 0, "", 5},
      {"open with a bad access code", 0x3D03, "C:\\README.TXT", 0, "", 12},
      {"open a read-only file for writing", 0x3D01, "C:\\LOCKED.TXT", 0, "", 5},
      {"change to a missing directory", 0x3B00, "C:\\NODIR", 0, "", 3},
      {"change to a file", 0x3B00, "C:\\README.TXT", 0, "", 3},
      {"change above a root", 0x3B00, "C:\\..", 0, "", 3},
      {"change on a missing drive", 0x3B00, "Q:\\", 0, "", 15},
      {"change on a drive that is not ready", 0x3B00, "D:\\", 0, "", 21},
      {"delete a missing file", 0x4100, "C:\\NOPE.TXT", 0, "", 2},
      {"delete a directory as a file", 0x4100, "C:\\SUB", 0, "", 5},
      {"delete a read-only file", 0x4100, "C:\\LOCKED.TXT", 0, "", 5},
      {"remove a directory that is not empty", 0x3A00, "C:\\SUB", 0, "", 5},
      {"remove a missing directory", 0x3A00, "C:\\NODIR", 0, "", 3},
      {"remove a drive's root", 0x3A00, "C:\\", 0, "", 5},
      {"create over a directory", 0x3C00, "C:\\SUB", 0, "", 5},
      {"create in a missing directory", 0x3C00, "C:\\NODIR\\NEW.TXT", 0, "", 3},
      {"attributes of a missing file", 0x4300, "C:\\NOPE.TXT", 0, "", 2},
      {"set the directory bit on a file", 0x4301, "C:\\README.TXT", 0x10, "", 5},
      {"rename a missing file", 0x5600, "C:\\NOPE.TXT", 0, "C:\\NEW.TXT", 2},
      {"rename onto an existing file", 0x5600, "C:\\README.TXT", 0, "C:\\LOCKED.TXT", 5},
      {"rename to another drive", 0x5600, "C:\\README.TXT", 0, "E:\\README.TXT", 17},
      {"rename into a missing directory", 0x5600, "C:\\README.TXT", 0, "C:\\NODIR\\R.TXT", 3},
      {"current directory of a missing drive", 0x4700, "", 0, "", 15},
  };
  std::string root = Fixture();
  std::string other = scripted::TempDir("other");
  for (bool lfn : {true, false}) {
    OnDisk(
        root, lfn,
        [&] {
          for (const ErrorCase& c : cases) {
            machine::Regs r;
            r.ax = c.ax;
            r.cx = c.cx;
            r.ds = r.es = kSeg;
            r.dx = r.si = kIn;
            r.di = kIn2;
            Put(kIn, c.path);
            Put(kIn2, c.second);
            if (c.ax == 0x4700) r.dx = 17;  // Q:
            machine::Int21(r);
            EXPECT_EQ(Error(r), c.error) << c.what;
          }
          EXPECT_EQ(ReadFile(fs::path(root) / "readme.txt"), "hello");  // nothing was harmed
          EXPECT_TRUE(fs::is_directory(fs::path(root) / "sub"));
        },
        [&](scripted::Config& config) {
          config.drives.push_back({'D', root + "/no-such-root", false});
          config.drives.push_back({'E', other, false});
        });
  }
}

TEST(DiskFiles, HandlesCreateWriteReadAndClose) {
  std::string root = Fixture();
  OnDisk(root, false, [&] {
    machine::Regs c = Dos(0x3C00, "C:\\SUB\\NEW.TXT");
    ASSERT_FALSE(c.carry);
    uint16_t h = c.ax;
    std::memcpy(machine::Far(kSeg, kData), "abcdef", 6);
    EXPECT_EQ(OnHandle(0x4000, h, 6).ax, 6);
    EXPECT_EQ(Error(Dos(0x3E00, "", 0, h)), 0);
    EXPECT_EQ(Error(OnHandle(0x3E00, h)), 6);  // closed
    EXPECT_EQ(ReadFile(fs::path(root) / "sub" / "NEW.TXT"), "abcdef");
    EXPECT_EQ(ReadThroughDos("C:\\SUB\\new.txt"), "abcdef");
    // A read-only handle refuses writes; a write of nothing cuts the file where it stands.
    machine::Regs o = Dos(0x3D00, "C:\\SUB\\NEW.TXT");
    EXPECT_EQ(Error(OnHandle(0x4000, o.ax, 1)), 5);
    Dos(0x3E00, "", 0, o.ax);
    o = Dos(0x3D02, "C:\\SUB\\NEW.TXT");
    EXPECT_EQ(OnHandle(0x3F00, o.ax, 2).ax, 2);
    EXPECT_EQ(Error(OnHandle(0x4000, o.ax, 0)), 0);
    Dos(0x3E00, "", 0, o.ax);
    EXPECT_EQ(ReadFile(fs::path(root) / "sub" / "NEW.TXT"), "ab");
    // Creating an existing file empties it.
    machine::Regs again = Dos(0x3C00, "C:\\SUB\\NEW.TXT");
    Dos(0x3E00, "", 0, again.ax);
    EXPECT_EQ(ReadFile(fs::path(root) / "sub" / "NEW.TXT"), "");
    // DOS gives each program a handful of handles.
    std::vector<uint16_t> open;
    machine::Regs r;
    while (!(r = Dos(0x3D00, "C:\\README.TXT")).carry) open.push_back(r.ax);
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(open.size(), 15u);
    for (uint16_t handle : open) Dos(0x3E00, "", 0, handle);
  });
}

// Opening, creating and deleting never act on anything but what they are meant for.
TEST(DiskFiles, PipesDevicesAndDirectoriesAreNeverTreatedAsFiles) {
  std::string root = Fixture();
  fs::path t(root);
  ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0666), 0);
  fs::create_symlink("pipe", t / "pipelink");
  fs::create_symlink("sub", t / "dirlink");
  OnDisk(
      root, true,
      [&] {
        // A pipe without a writer would block an open for ever: it must be refused at once.
        auto opened = std::async(std::launch::async, [] {
          return std::vector<int>{
              Error(Dos(0x3D00, "C:\\PIPE")),     Error(Dos(0x3D01, "C:\\PIPE")),
              Error(Dos(0x3D00, "C:\\PIPELINK")), Error(Dos(0x3C00, "C:\\PIPE")),
              Error(Dos(0x3D00, "D:\\NULL")),     Error(Dos(0x3C00, "D:\\NULL"))};
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(opened.get(), (std::vector<int>{5, 5, 5, 5, 5, 5}));
        EXPECT_TRUE(fs::is_fifo(t / "pipe"));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        // Deleting a file never removes a directory, nor anything through a linked one.
        EXPECT_EQ(Error(Dos(0x4100, "C:\\DIRLINK")), 5);
        EXPECT_EQ(Error(Dos(0x4100, "C:\\DIRLINK\\INNER.TXT")), 5);
        EXPECT_EQ(Error(Dos(0x4301, "C:\\DIRLINK\\INNER.TXT", 0x01)), 5);
        EXPECT_EQ(ReadFile(t / "sub" / "inner.txt"), "inner");
        EXPECT_EQ(ReadThroughDos("C:\\DIRLINK\\INNER.TXT"), "inner");  // reading is fine
        // Removing the linked directory removes the link alone.
        EXPECT_EQ(Error(Dos(0x3A00, "C:\\DIRLINK")), 0);
        EXPECT_FALSE(fs::is_symlink(t / "dirlink"));
        EXPECT_EQ(ReadFile(t / "sub" / "inner.txt"), "inner");
        EXPECT_EQ(Error(Dos(0x4100, "C:\\PIPELINK")), 0);  // a link goes, not what it names
        EXPECT_TRUE(fs::is_fifo(t / "pipe"));
      },
      [](scripted::Config& config) {
        config.drives.push_back({'D', "/dev", false});
      });
}

// What a listing saw as a file may be something else by the open: the open judges what is
// there then, and a pipe put in its place can neither hang nor feed the reader.
TEST(DiskFiles, AFileReplacedAfterItsListingIsOpenedAsWhatItIsNow) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> replace;
    int error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0666), 0); }, 5, ""},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }, 5, ""},
      {"a link to a pipe",
       [](const fs::path& f) {
         ASSERT_EQ(mkfifo((f.string() + ".p").c_str(), 0666), 0);
         fs::create_symlink(f.filename().string() + ".p", f);
       },
       5, ""},
      {"a link to a file", [](const fs::path& f) { fs::create_symlink("../readme.txt", f); }, 0,
       "hello"},
      {"another file", [](const fs::path& f) { WriteFile(f, "new"); }, 0, "new"},
      {"nothing", [](const fs::path&) {}, 2, ""},
  };
  std::string root = Fixture();
  fs::path t(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = t / "swap" / "swapped.txt";
    fs::remove_all(t / "swap");
    WriteFile(file, "old");
    OnDisk(root, false, [&] {
      EXPECT_EQ(Names(FindAll("C:\\SWAP\\*.*", 0, 0, false)),
                (std::vector<std::string>{"SWAPPED.TXT"}));
      fs::remove(file);
      c.replace(file);
      auto read = std::async(std::launch::async, [] {
        int error = 0;
        std::string text = ReadThroughDos("C:\\SWAP\\SWAPPED.TXT", &error);
        return std::make_pair(error, text);
      });
      ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_EQ(read.get(), std::make_pair(c.error, std::string(c.text)));
    });
  }
}

TEST(DiskFiles, AttributesDeleteAndRename) {
  std::string root = Fixture();
  fs::path t(root);
  OnDisk(root, false, [&] {
    // Clearing read-only, then deleting: what the program's erase does.
    EXPECT_EQ(Error(Dos(0x4301, "C:\\LOCKED.TXT", 0)), 0);
    EXPECT_EQ(Dos(0x4300, "C:\\LOCKED.TXT").cx, 0x20);
    EXPECT_EQ(Error(Dos(0x4100, "C:\\LOCKED.TXT")), 0);
    EXPECT_FALSE(fs::exists(t / "locked.txt"));
    EXPECT_EQ(Error(Dos(0x4301, "C:\\README.TXT", 0x01)), 0);
    EXPECT_EQ(Dos(0x4300, "C:\\README.TXT").cx, 0x21);
    EXPECT_EQ(Error(Dos(0x4301, "C:\\README.TXT", 0x20)), 0);
    // Rename keeps the content and gives the new name exactly as written.
    EXPECT_EQ(Error(Dos(0x5600, "C:\\README.TXT", 0, 0, "C:\\SUB\\MOVED.TXT")), 0);
    EXPECT_EQ(ReadFile(t / "sub" / "MOVED.TXT"), "hello");
    EXPECT_FALSE(fs::exists(t / "readme.txt"));
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\EMPTY")), 0);
    EXPECT_FALSE(fs::exists(t / "empty"));
    EXPECT_EQ(Error(Dos(0x3900, "C:\\MADE")), 0);
    EXPECT_TRUE(fs::is_directory(t / "MADE"));
  });
}

machine::Regs Select(uint8_t drive) {
  machine::Regs r;
  r.ax = 0x0E00;
  r.dx = drive;
  machine::Int21(r);
  return r;
}

TEST(DiskFiles, EachDriveKeepsItsCurrentDirectory) {
  std::string root = Fixture();
  std::string other = scripted::TempDir("other");
  fs::create_directories(fs::path(other) / "Deep Folder" / "below");
  for (bool lfn : {true, false}) {
    OnDisk(
        root, lfn,
        [&] {
          EXPECT_EQ(Dos(0x1900).al(), 2);  // C:
          EXPECT_EQ(Select(3).al(), 26);   // D: selected; LASTDRIVE=Z
          EXPECT_EQ(Dos(0x1900).al(), 3);
          EXPECT_EQ(Error(Dos(0x3B00, "\\DEEPFO~1\\BELOW")), 0);
          Select(16);  // Q: does not exist: nothing changes
          EXPECT_EQ(Dos(0x1900).al(), 3);
          EXPECT_EQ(Error(Dos(0x3B00, "C:SUB")), 0);  // C:'s directory, D: stays current
          EXPECT_EQ(Dos(0x1900).al(), 3);
          machine::Regs q;
          q.ax = 0x4700;
          q.ds = kSeg;
          q.si = kOut;
          q.dx = 0;  // current drive
          machine::Int21(q);
          EXPECT_EQ(Get(kOut), "DEEPFO~1\\BELOW");
          q.ax = 0x4700;
          q.dx = 3;  // C:
          machine::Int21(q);
          EXPECT_EQ(Get(kOut), "SUB");
          if (lfn) {
            q.ax = 0x7147;
            q.dx = 4;  // D:
            machine::Int21(q);
            EXPECT_FALSE(q.carry);
            EXPECT_EQ(Get(kOut), "Deep Folder\\below");
            EXPECT_EQ(Error(Dos(0x713B, "D:\\Deep Folder\\")), 0);
            EXPECT_EQ(Error(Dos(0x713B, "..")), 0);
            machine::Int21(q);
            EXPECT_EQ(Get(kOut), "");
            EXPECT_EQ(Error(Dos(0x7160, "below\\..\\deep folder", 0x8001)), 3);
            EXPECT_EQ(Error(Dos(0x7160, "deep folder\\below", 0x8001)), 0);
            EXPECT_EQ(Get(kOut), "D:\\DEEPFO~1\\BELOW");
            EXPECT_EQ(Error(Dos(0x7160, "DEEPFO~1\\BELOW", 0x8002)), 0);
            EXPECT_EQ(Get(kOut), "D:\\Deep Folder\\below");
          }
          // A directory that is current somewhere cannot be removed.
          EXPECT_EQ(Error(Dos(0x3A00, "C:\\SUB")), 16);
        },
        [&](scripted::Config& config) {
          config.drives.push_back({'D', other, false});
        });
  }
}

// A current directory is one that a whole path (259 characters) names: its queries hand it
// back uncut (the long form, too long for its buffer, in the short form), and a change to a
// directory deeper than that fails and leaves the current one as it was.
TEST(DiskFiles, TheCurrentDirectoryFitsAWholePath) {
  std::string root = scripted::TempDir("depth");
  fs::path dir = root;
  std::string short_text;
  for (int level = 1; level <= 29; ++level) {
    dir /= "long directory name " + std::to_string(level);
    if (level <= 28) short_text += std::string(short_text.empty() ? "" : "\\") + "LONGDI~1";
  }
  fs::create_directories(dir);
  ASSERT_EQ(3 + short_text.size(), 254u);  // C:\ and 28 levels
  for (bool lfn : {true, false}) {
    OnDisk(root, lfn, [&] {
      ASSERT_EQ(Error(Dos(0x3B00, "C:\\" + short_text)), 0);
      EXPECT_EQ(Error(Dos(0x3B00, "LONGDI~1")), 3);  // 263 characters
      machine::Regs q;
      q.ds = kSeg;
      q.si = kOut;
      q.ax = 0x4700;
      q.dx = 0;
      machine::Int21(q);
      EXPECT_EQ(Get(kOut), short_text);
      if (lfn) {
        q.ax = 0x7147;
        machine::Int21(q);
        EXPECT_FALSE(q.carry);
        EXPECT_EQ(Get(kOut), short_text);
        EXPECT_EQ(Error(Dos(0x713B, "long directory name 29")), 3);
      }
    });
  }
}

TEST(DiskFiles, FreeSpaceInSixteenBitsAndInFull) {
  std::string root = Fixture();
  struct statvfs vfs;
  ASSERT_EQ(statvfs(root.c_str(), &vfs), 0);
  uint64_t total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  OnDisk(root, true, [&] {
    machine::Regs r;
    r.dx = 3;
    r.ax = 0x3600;
    machine::Int21(r);
    ASSERT_NE(r.ax, 0xFFFF);
    uint64_t dos_total = uint64_t(r.ax) * r.cx * r.dx;
    EXPECT_LE(dos_total, std::min<uint64_t>(total, 0x7FFFFFFF));
    EXPECT_LE(uint64_t(r.bx), uint64_t(r.dx));
    machine::Regs q;
    q.dx = 17;
    q.ax = 0x3600;
    machine::Int21(q);
    EXPECT_EQ(q.ax, 0xFFFF);  // no drive Q:
    machine::Regs beyond;
    beyond.dx = 3 + 32;  // past Z:, though 'A' + 34 reads as the letter c
    beyond.ax = 0x3600;
    machine::Int21(beyond);
    EXPECT_EQ(beyond.ax, 0xFFFF);
    machine::Regs x = Dos(0x7303, "C:\\", 44);
    ASSERT_FALSE(x.carry);
    const uint8_t* rec = machine::Far(kSeg, kOut);
    uint32_t per_cluster, bytes, free_clusters, clusters;
    std::memcpy(&per_cluster, rec + 4, 4);
    std::memcpy(&bytes, rec + 8, 4);
    std::memcpy(&free_clusters, rec + 12, 4);
    std::memcpy(&clusters, rec + 16, 4);
    uint64_t cluster = uint64_t(per_cluster) * bytes;
    EXPECT_LE(uint64_t(clusters) * cluster, total);
    EXPECT_GT(uint64_t(clusters) * cluster + cluster, total);
    EXPECT_LE(free_clusters, clusters);
  });
}

}  // namespace

namespace {

// What a branch walk is told about each entry, and what removing a directory does to links
// and to the roots of other file systems.
TEST(DiskFiles, LinksAndMountPointsAreReparsePointsThatRemoveDirectoryNeverEmpties) {
  std::string root = Fixture();
  fs::path t(root);
  fs::path outside(scripted::TempDir("outside"));
  WriteFile(outside / "kept.txt", "kept");
  fs::create_directory_symlink(outside, t / "dirlink");
  fs::create_symlink(t / "readme.txt", t / "filelink");
  fs::create_directories(t / "mnt" / "usb");
  WriteFile(t / "mnt" / "usb" / "data.txt", "data");
  fs::create_directories(t / "mnt" / "bare");
  OnDisk(root, false, [&] {
    machine::StandInMountPoint((t / "mnt" / "usb").string());
    machine::StandInMountPoint((t / "mnt" / "bare").string());
    struct Case {
      const char* path;
      uint16_t cx;  // of AX=4300h
    } cases[] = {
        {"C:\\README.TXT", 0x0020}, {"C:\\SUB", 0x0010},      {"C:\\DIRLINK", 0x0410},
        {"C:\\FILELINK", 0x0420},   {"C:\\MNT\\USB", 0x0410}, {"C:\\MNT\\BARE", 0x0410},
        {"C:\\MNT", 0x0010},
    };
    for (const Case& c : cases) {
      machine::Regs r = Dos(0x4300, c.path);
      EXPECT_EQ(Error(r), 0) << c.path;
      EXPECT_EQ(r.cx, c.cx) << c.path;
    }
    // The root of another file system stays, empty or not; so does what it holds.
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\MNT\\BARE")), 5);
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\MNT\\USB")), 5);
    EXPECT_TRUE(fs::is_directory(t / "mnt" / "bare"));
    // A linked directory that is current (or holds the current one) stays.
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\DIRLINK")), 0);
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\DIRLINK")), 16);
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\")), 0);
    // A link to a file is no directory to remove; it goes with a file's delete.
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\FILELINK")), 3);
    EXPECT_EQ(Error(Dos(0x3A00, "C:\\DIRLINK")), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "dirlink")));
    EXPECT_EQ(ReadFile(outside / "kept.txt"), "kept");
    EXPECT_EQ(ReadFile(t / "mnt" / "usb" / "data.txt"), "data");
  });
}

}  // namespace
