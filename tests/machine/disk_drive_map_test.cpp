// The drive map and the PC's own descriptions of its drives: SIFTWISE_DRIVE_x variables and
// the default map, the program's directory on a free letter, DOS paths of Linux paths,
// MSCDEX's CD-ROM check, the equipment list and the diskette table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

// Sets SIFTWISE_DRIVE_x variables for one test and puts the old ones back afterwards.
class DriveVariables {
 public:
  // Clears all 26 variables before setting the given ones, so a test sees exactly its own map
  // whatever the surrounding environment holds.
  explicit DriveVariables(const std::map<char, std::string>& values) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string name = std::string("SIFTWISE_DRIVE_") + letter;
      // The value is copied into saved_ before unsetenv, which may invalidate the pointer from
      // getenv. A variable that was not set gets no entry, so it ends up unset again.
      if (const char* old = std::getenv(name.c_str())) saved_[name] = old;
      unsetenv(name.c_str());
    }
    for (const auto& [letter, value] : values)
      setenv((std::string("SIFTWISE_DRIVE_") + letter).c_str(), value.c_str(), 1);
  }
  ~DriveVariables() {
    // Every letter is cleared first, because saved_ does not name the variables that only the test
    // had set.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      unsetenv((std::string("SIFTWISE_DRIVE_") + letter).c_str());
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

// Flattens a drive list, in its order, into one string to compare: C on /a and a CD-ROM F on /b
// give "C=/a F=/b+cd ", with a space after each entry.
std::string Describe(const std::vector<machine::DriveSpec>& drives) {
  std::string text;
  for (const auto& d : drives)
    text += std::string(1, d.letter) + "=" + d.root + (d.cdrom ? "+cd " : " ");
  return text;
}

TEST(DiskDriveMap, VariablesReplaceTheDefaultMap) {
  std::string a = scripted::TempDir("map"), b = scripted::TempDir("map");
  DriveVariables vars({{'C', a + "/"}, {'F', b + ",cdrom"}});
  // The program directory lies under C:'s root here, so it needs no letter of its own.
  EXPECT_EQ(Describe(machine::DrivesFromEnvironment(a + "/bin")), "C=" + a + " F=" + b + "+cd ");
  // A program directory outside every drive goes on the highest free letter.
  EXPECT_EQ(Describe(machine::DrivesFromEnvironment("/opt/elsewhere")),
            "C=" + a + " F=" + b + "+cd Z=/opt/elsewhere ");
  // Built while vars is still alive, this one saves and clears C and F, leaving E alone. It is
  // destroyed first and puts them back, then vars removes them, so the nesting order matters.
  DriveVariables relative({{'E', "some/dir/"}});
  std::string absolute = fs::current_path().string() + "/some/dir";
  EXPECT_EQ(Describe(machine::DrivesFromEnvironment(absolute)), "E=" + absolute + " ");
}

TEST(DiskDriveMap, DefaultMapHasRootHomeAndRealMountsOnly) {
  DriveVariables vars({});
  auto drives = machine::DrivesFromEnvironment("/");
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].root, "/");
  if (const char* home = std::getenv("HOME");
      home && fs::is_directory(home) && std::string(home) != "/") {
    // ASSERT stops the test here, since drives[1] would be out of range on a shorter list.
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[1].letter, 'D');
  }
  for (const auto& d : drives) {
    EXPECT_TRUE(fs::is_directory(d.root)) << d.root;
    for (const char* kernel : {"/proc", "/sys", "/dev", "/dev/pts", "/sys/fs/cgroup", "/run"})
      EXPECT_NE(d.root, kernel);
  }
}

TEST(DiskDriveMap, DosPathsOfLinuxPaths) {
  std::string root = scripted::TempDir("dospath");
  WriteFile(fs::path(root) / "Program Files" / "tool.exe");
  OnDisk(
      root, true,
      [&] {
        EXPECT_EQ(machine::DiskDosPath(root), "C:\\");
        EXPECT_EQ(machine::DiskDosPath(root + "/"), "C:\\");
        // The alias drops the space, keeps six characters and adds ~1, so "Program Files" becomes
        // PROGRA~1.
        EXPECT_EQ(machine::DiskDosPath(root + "/Program Files"), "C:\\PROGRA~1");
        EXPECT_EQ(machine::DiskDosPath(root + "/Program Files/tool.exe"), "C:\\PROGRA~1\\TOOL.EXE");
        EXPECT_EQ(machine::DiskDosPath("/somewhere/else"), "");
        EXPECT_EQ(machine::DiskDosPath(root + "/D"), "D:\\");  // the deeper root wins
      },
      [&](scripted::Config& config) {
        config.drives.push_back({'D', root + "/D", false});
      });
}

TEST(DiskDriveMap, MscdexKnowsTheCdRomDrives) {
  std::string root = scripted::TempDir("cd");
  // Asks whether a drive, counted from 0 for A:, is a CD-ROM. BX starts at 0, so 0xADAD in it can
  // only be the handler's signature; AX then tells yes (nonzero) or no (0).
  auto check = [](uint16_t drive) {
    machine::Regs r;
    r.ax = 0x150B;
    r.cx = drive;
    r.bx = 0;
    machine::Int2F(r);
    return r;
  };
  OnDisk(
      root, true,
      [&] {
        EXPECT_EQ(check(2).bx, 0xADAD);
        EXPECT_EQ(check(2).ax, 0);       // C:
        EXPECT_NE(check(3).ax, 0);       // D:
        EXPECT_EQ(check(25).ax, 0);      // Z: does not exist
        EXPECT_EQ(check(3 + 32).ax, 0);  // past Z:, though 'A' + 35 reads as the letter d
      },
      [&](scripted::Config& config) {
        // D: shares C:'s directory, so only the cdrom flag can make their answers differ.
        config.drives.push_back({'D', root, true});
      });
  OnDisk(root, true, [&] { EXPECT_NE(check(2).bx, 0xADAD); });  // no CD-ROM: no MSCDEX
}

TEST(DiskDriveMap, EquipmentListCountsTheFloppies) {
  std::string root = scripted::TempDir("floppy");
  // Bit 0 says there are floppies at all and bits 6-7 hold their number less one: four drives give
  // 3 << 6 | 1 = 0xC1.
  const std::map<int, uint16_t> floppy_bits = {{0, 0x0000}, {1, 0x0001}, {2, 0x0041}, {4, 0x00C1}};
  for (const auto& [count, bits] : floppy_bits) {
    OnDisk(
        root, true,
        [&, bits = bits] {
          machine::Regs r;
          machine::Int11(r);
          // The mask drops the equipment word's other bits, which do not depend on the floppies.
          EXPECT_EQ(r.ax & 0x00C1, bits);
          EXPECT_EQ(*machine::Far(machine::kBiosRomSegment, machine::kDisketteTableOffset + 5),
                    0x1B);
          EXPECT_NE(*machine::Far(machine::kBiosRomSegment, machine::kDisketteTableOffset + 15),
                    0x1B);
        },
        [count = count](scripted::Config& config) { config.floppies = count; });
  }
}

TEST(DiskDriveMap, DrivesThatAreNotReadyStillExist) {
  std::string root = scripted::TempDir("ready");
  OnDisk(
      root, true,
      [&] {
        // Error 21 is "drive not ready" and 15 "invalid drive": D: is configured but its directory
        // is missing, while Q: is not configured.
        EXPECT_EQ(Error(Dos(0x713B, "D:\\")), 21);
        EXPECT_EQ(Error(Dos(0x713B, "Q:\\")), 15);
        machine::Regs r;
        r.ax = 0x0E00;
        // DL counts from 0 for A:, so 3 selects D:, and AH=19h reports the current drive in AL by
        // the same count.
        r.dx = 3;
        machine::Int21(r);
        EXPECT_EQ(Dos(0x1900).al(), 3);  // selecting it works, as with an empty CD-ROM drive
      },
      [&](scripted::Config& config) {
        config.drives.push_back({'D', root + "/gone", true});
      });
}

}  // namespace
