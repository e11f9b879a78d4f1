// The Windows services of INT 2Fh: the title, the time-slice release and the clipboard's
// "not available", all silent on a plain DOS machine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/core_fixture.h"

namespace {

using core_test::OnMachine;

constexpr uint16_t kBuffer = 0x0100;

machine::Regs Title(uint16_t dx, uint16_t cx = 0) {
  machine::Regs r;
  r.ax = 0x168E;
  r.dx = dx;
  r.cx = cx;
  r.es = machine::kDataSegment;
  r.di = kBuffer;
  machine::Int2F(r);
  return r;
}

char* Buffer() {
  return reinterpret_cast<char*>(machine::Far(machine::kDataSegment, kBuffer));
}

TEST(CoreWindows, TitleOnlyUnderWindows) {
  struct Case {
    bool lfn;
    uint16_t room;
    const char* read;   // what the get service left in the buffer
    uint16_t ax;        // its AX
    const char* after;  // the title after setting "Sorting..."
  };
  const Case cases[] = {
      {true, 255, "MS-DOS Prompt", 1, "Sorting..."},
      {true, 7, "MS-DOS", 1, "Sorting..."},
      {false, 255, "untouched", 0x168E, "MS-DOS Prompt"},
  };
  for (const Case& c : cases) {
    std::string read, after;
    uint16_t ax = 0;
    OnMachine(
        [&] {
          std::strcpy(Buffer(), "untouched");
          ax = Title(2, c.room).ax;
          read = Buffer();
          std::strcpy(Buffer(), "Sorting...");
          Title(0);
          after = scripted::WindowTitle();
        },
        [&](scripted::Config& config) {
          config.lfn = c.lfn;
          config.window_title = "MS-DOS Prompt";
        });
    EXPECT_EQ(read, c.read) << c.lfn << " " << c.room;
    EXPECT_EQ(ax, c.ax) << c.lfn;
    EXPECT_EQ(after, c.after) << c.lfn;
  }
}

TEST(CoreWindows, IdleCallAndClipboard) {
  for (bool lfn : {true, false}) {
    OnMachine(
        [&] {
          int64_t before = scripted::VirtualMicros();
          machine::Regs idle = core_test::Call(machine::Int2F, 0x1680);
          EXPECT_EQ(idle.ax, lfn ? 0x1600 : 0x1680) << lfn;
          // A yield, not a sleep: it comes back within one timer tick, so the idle probe
          // finds the call cheap and idle calls stay allowed.
          EXPECT_LT(scripted::VirtualMicros() - before, 54925) << lfn;
          EXPECT_EQ(core_test::Call(machine::Int2F, 0x1700).ax, 0x1700) << lfn;
        },
        [&](scripted::Config& config) { config.lfn = lfn; });
  }
}

}  // namespace

namespace {

machine::Regs SetData(uint16_t format, std::string_view bytes, uint32_t size) {
  std::memcpy(Buffer(), bytes.data(), bytes.size());
  machine::Regs r;
  r.ax = 0x1703;
  r.dx = format;
  r.es = machine::kDataSegment;
  r.bx = kBuffer;
  r.si = uint16_t(size >> 16);
  r.cx = uint16_t(size);
  machine::Int2F(r);
  return r;
}

TEST(CoreWindows, ClipboardTakesTextBetweenOpenAndClose) {
  std::vector<uint16_t> ax;
  OnMachine(
      [&] {
        auto call = [&](uint16_t function) {
          ax.push_back(core_test::Call(machine::Int2F, function).ax);
        };
        call(0x1700);
        ax.push_back(SetData(1, std::string("early\0", 6), 6).ax);  // not open yet
        call(0x1701);
        call(0x1701);  // already open: refused, but the clipboard stays ours
        ax.push_back(SetData(1, std::string("C:\\A\r\nC:\\B\r\n\0rest", 17), 17).ax);
        ax.push_back(SetData(7, "NO ZERO", 7).ax);                      // the size ends the text
        ax.push_back(SetData(1, std::string("\0", 1), 1).ax);           // the empty text
        ax.push_back(SetData(2, "bitmap", 6).ax);                       // not a text format
        ax.push_back(SetData(1, std::string("big\0", 4), 0x10000).ax);  // SI is the high word
        call(0x1702);                                                   // emptying is not offered
        call(0x1708);
        call(0x1708);
        ax.push_back(SetData(1, std::string("late\0", 5), 5).ax);
      },
      [](scripted::Config& config) { config.clipboard = true; });
  EXPECT_NE(ax[0], 0x1700);
  EXPECT_EQ(std::vector<uint16_t>(ax.begin() + 1, ax.end()),
            (std::vector<uint16_t>{0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(scripted::ClipboardTexts(),
            (std::vector<std::string>{"C:\\A\r\nC:\\B\r\n", "NO ZERO", "", "big"}));
}

TEST(CoreWindows, ClipboardSilentWithoutWindowsOrDesktop) {
  struct Case {
    bool lfn, clipboard;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    std::vector<uint16_t> ax;
    OnMachine(
        [&] {
          for (uint16_t function : {0x1700, 0x1701, 0x1708})
            ax.push_back(core_test::Call(machine::Int2F, function).ax);
          ax.push_back(SetData(1, std::string("x\0", 2), 2).ax);
        },
        [&](scripted::Config& config) {
          config.lfn = c.lfn;
          config.clipboard = c.clipboard;
        });
    EXPECT_EQ(ax, (std::vector<uint16_t>{0x1700, 0x1701, 0x1708, 0x1703})) << c.lfn;
    EXPECT_TRUE(scripted::ClipboardTexts().empty()) << c.lfn;
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The desktop's form of the clipboard text: DOS paths of entries become Linux paths with the
// real names, whatever form (aliases, long names, any case) the path was given in; other
// lines keep their text as UTF-8 glyphs.
TEST(CoreWindows, ClipboardPathsBecomeLinuxPaths) {
  fs::path root = scripted::TempDir("clip"), home = root / "home" / "ann";
  std::string deep = "a/b/c/d/e/f/g/h/i/j/k/l";
  Touch(home / "Long Folder Name" / "with space.doc");
  Touch(root / "caf\u00E9.txt");
  Touch(root / deep / "end.txt");
  fs::create_directories(root / "Docs");
  std::string r = root.string(), h = home.string();

  struct Case {
    std::string cp437;
    bool dos_paths;
    std::string desktop;  // "~" stands for the root of C:, "@" for the home directory
  };
  const std::string alias = "<alias>";  // the DOS alias path of "Long Folder Name"
  const Case cases[] = {
      {"C:\\HOME\\ANN\\Long Folder Name\\with space.doc\r\n", false,
       "~/home/ann/Long Folder Name/with space.doc"},
      {alias + "\r\n", false, "@/Long Folder Name"},
      {"D:\\long folder name\\WITH SPACE.DOC\r\nE:\\Long Folder Name\r\n", false,
       "@/Long Folder Name/with space.doc\n@/Long Folder Name"},  // one directory, two drives
      {"C:\\caf\x82.txt\r\n", false, "~/caf\u00E9.txt"},
      {"C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\END.TXT\r\n", false, "~/" + deep + "/end.txt"},
      {"C:\\\r\nC:\\DOCS\\\r\nC:\\Docs\\.\r\n", false, "~\n~/Docs\n~/Docs"},
      {"C:\\caf\x82.txt\r\nC:\\DOCS\r\n", true, "C:\\caf\u00E9.txt\nC:\\DOCS"},
      // Not the path of an entry that is there: the text itself, as glyphs.
      {"C:\\MISSING.TXT\r\nC:\\*.TXT\r\nZ:\\DOCS\r\nDOCS\r\n\\DOCS\r\nC:DOCS\r\n", false,
       "C:\\MISSING.TXT\nC:\\*.TXT\nZ:\\DOCS\nDOCS\n\\DOCS\nC:DOCS"},
      {"A\rB\nC\x1B[2J\t\r\n\x84\x9B\xE1\r\n", false,
       "A\u266AB\u25D9C\u2190[2J\u25CB\n\u00E4\u00A2\u00DF"},
      {"\r\n\r\n", false, "\n"},
      {"", false, ""},
      {"C:\\DOCS", false, "~/Docs"},  // the last line without its line end
  };
  for (const Case& c : cases) {
    std::string got;
    OnMachine(
        [&] {
          std::string text = c.cp437;
          if (text.find(alias) == 0)
            text.replace(0, alias.size(), machine::DiskDosPath(h + "/Long Folder Name"));
          got = machine::DesktopClipboardText(text, c.dos_paths);
        },
        [&](scripted::Config& config) {
          config.drives = {{'C', r, false}, {'D', h, false}, {'E', h, false}};
        });
    std::string expected;
    for (char ch : c.desktop) expected += ch == '~' ? r : ch == '@' ? h : std::string(1, ch);
    EXPECT_EQ(got, expected) << c.cp437;
  }
}

// Through the service: the host gets the program's text and the desktop's, and the machine
// setting keeps the DOS paths.
TEST(CoreWindows, ClipboardServiceHandsBothForms) {
  fs::path root = scripted::TempDir("clip");
  Touch(root / "Long Folder Name" / "x.txt");
  for (bool dos_paths : {false, true}) {
    OnMachine(
        [&] {
          core_test::Call(machine::Int2F, 0x1701);
          std::string text = machine::DiskDosPath(root.string() + "/Long Folder Name/x.txt");
          SetData(1, text + "\r\nnote\r\n" + std::string(1, '\0'), uint32_t(text.size() + 9));
          core_test::Call(machine::Int2F, 0x1708);
        },
        [&](scripted::Config& config) {
          config.clipboard = true;
          config.clipboard_dos_paths = dos_paths;
          config.drives = {{'C', root.string(), false}};
        });
    EXPECT_EQ(scripted::ClipboardTexts(),
              std::vector<std::string>{"C:\\LONGFO~1\\X.TXT\r\nnote\r\n"});
    EXPECT_EQ(
        scripted::DesktopClipboardTexts(),
        std::vector<std::string>{dos_paths ? "C:\\LONGFO~1\\X.TXT\nnote"
                                           : root.string() + "/Long Folder Name/x.txt\nnote"});
  }
}

}  // namespace
