// WriteList on the scripted machine: which lines go to the file and to the clipboard, the
// names that write no file, the clipboard's size limit, and names that are not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "fileops/export_list.h"
#include "support/browser_support.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;
using filelist_test::ReadFile;

// A listing's shape: the parent entry first, then B (tagged) and A, in list order.
void FillListing() {
  Add("..", ">", kAttrDirectory);
  Add("b.txt", "C:\\b.txt");
  Add("A", "C:\\A", kAttrDirectory);
  EntryAt(1).Tagged = 1;
  TaggedCount = 1;
}

scripted::Config Machine(const fs::path& root, bool clipboard) {
  scripted::Config config;
  config.drives = {{'C', root.string(), false}};
  config.clipboard = clipboard;
  return config;
}

TEST(ExportList, LinesToFileAndClipboard) {
  const std::string all = "C:\\b.txt\r\nC:\\A\r\n", tagged = "C:\\b.txt\r\n";
  struct Case {
    const char* name;
    bool clipboard_only, selected_only, clipboard;
    const char* file;  // the Linux name expected in the root, nullptr: no file at all
    std::string content;
    std::vector<std::string> clip;
  };
  const Case cases[] = {
      {"list.txt", false, false, true, "LIST.TXT", all, {all}},
      {"list.txt", false, true, true, "LIST.TXT", tagged, {tagged}},
      {"list.txt", true, false, true, nullptr, "", {all}},
      {"", false, false, true, nullptr, "", {all}},
      {"list.txt", false, false, false, "LIST.TXT", all, {}},
      {"", false, false, false, nullptr, "", {}},
      {"con", false, false, true, nullptr, "", {all}},
      {"Con.", false, false, false, nullptr, "", {}},
      {"CON", false, false, true, nullptr, "", {all}},
      {"C:\\SUB\\OUT", false, false, true, "SUB/OUT", all, {all}},
      {"C:\\NOWHERE\\OUT", false, false, true, nullptr, "", {all}},  // cannot be created
  };
  for (const Case& c : cases) {
    fs::path root = scripted::TempDir("export");
    fs::create_directory(root / "SUB");
    std::string status;
    OnMachine(
        [&] {
          FillListing();
          WriteList(c.name, c.clipboard_only, c.selected_only);
          status = scripted::ScreenRow(kRows);
        },
        {}, Machine(root, c.clipboard));
    std::string label = std::string(c.name) + " " + std::to_string(c.clipboard_only) +
                        std::to_string(c.selected_only) + std::to_string(c.clipboard);
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
    EXPECT_EQ(files, c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{})
        << label;
    if (c.file) {
      EXPECT_EQ(ReadFile(root / c.file), c.content) << label;
    }
    EXPECT_EQ(scripted::ClipboardTexts(), c.clip) << label;
    if (c.file || c.clipboard) {
      EXPECT_NE(status.find("Writing list to file..."), std::string::npos) << label;
    }
  }
}

TEST(ExportList, NothingTaggedGivesAnEmptyFileAndOnlyTheZero) {
  fs::path root = scripted::TempDir("export");
  filelist_test::WriteFile(root / "OLD.TXT", "an older and longer content\r\n");
  OnMachine(
      [&] {
        FillListing();
        EntryAt(1).Tagged = 0;
        TaggedCount = 0;
        WriteList("old.txt", false, true);
      },
      {}, Machine(root, true));
  EXPECT_EQ(ReadFile(root / "OLD.TXT"), "");
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{""});
}

TEST(ExportList, ClipboardTakesLinesUpToItsLimit) {
  // 1,000 paths of 70 characters: 72 bytes a line with CR LF; 910 lines are 65,520 bytes and
  // the 911th would reach 65,535. A short line after them still fits.
  fs::path root = scripted::TempDir("export");
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    std::string p = "C:\\" + std::to_string(100000 + i);
    paths.push_back(p + std::string(70 - p.size(), 'X'));
  }
  OnMachine(
      [&] {
        Add("..", ">", kAttrDirectory);
        for (const std::string& p : paths) Add(p.substr(3), p);
        Add("z", "C:\\Z");
        WriteList("BIG.TXT", false, false);
      },
      {}, Machine(root, true));
  std::string expected;
  for (const std::string& p : paths) expected += p + "\r\n";
  std::optional<std::string> file = ReadFile(root / "BIG.TXT");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 72000u + 6u);
  EXPECT_EQ(*file, expected + "C:\\Z\r\n");
  ASSERT_EQ(scripted::ClipboardTexts().size(), 1u);
  std::string clip = scripted::ClipboardTexts()[0];
  EXPECT_EQ(clip, expected.substr(0, 910 * 72) + "C:\\Z\r\n");
}

TEST(ExportList, ClipboardAtExactlyItsLimit) {
  // 910 lines of 72 bytes are 65,520; a last line of 12 characters brings the text to 65,534
  // bytes, and with its zero to the 65,535 one call hands over. One character more and the
  // line would reach the limit: it stays out, and so does a longer one.
  struct Case {
    size_t last_length;
    bool taken;
  };
  for (Case c : {Case{12, true}, Case{13, false}, Case{14, false}}) {
    fs::path root = scripted::TempDir("export");
    std::string expected;
    OnMachine(
        [&] {
          Add("..", ">", kAttrDirectory);
          for (int i = 0; i < 910; ++i) {
            std::string p = "C:\\" + std::to_string(100000 + i);
            p += std::string(70 - p.size(), 'X');
            Add(p.substr(3), p);
            expected += p + "\r\n";
          }
          std::string last = "C:\\" + std::string(c.last_length - 3, 'Z');
          Add(last.substr(3), last);
          if (c.taken) expected += last + "\r\n";
          WriteList("", true, false);
        },
        {}, Machine(root, true));
    ASSERT_EQ(scripted::ClipboardTexts().size(), 1u) << c.last_length;
    EXPECT_EQ(scripted::ClipboardTexts()[0].size(), c.taken ? 65534u : 65520u) << c.last_length;
    EXPECT_EQ(scripted::ClipboardTexts()[0], expected) << c.last_length;
  }
}

TEST(ExportList, FailedOpenIsStillFollowedBySetAndClose) {
  fs::path root = scripted::TempDir("export");
  uint16_t reopened = 0;
  OnMachine(
      [&] {
        FillListing();
        machine::Regs r;
        r.ax = 0x1701;  // someone holds the clipboard open: the export's own open fails
        machine::Int2F(r);
        WriteList("", true, false);
        r.ax = 0x1701;
        machine::Int2F(r);
        reopened = r.ax;
      },
      {}, Machine(root, true));
  EXPECT_EQ(scripted::ClipboardTexts(), std::vector<std::string>{"C:\\b.txt\r\nC:\\A\r\n"});
  EXPECT_NE(reopened, 0) << "the export closed the clipboard";
}

TEST(ExportList, NamesThatAreNoRegularFileWriteNothing) {
  fs::path root = scripted::TempDir("export");
  fs::create_directory(root / "DIR");
  ASSERT_EQ(mkfifo((root / "PIPE").c_str(), 0644), 0);
  fs::create_symlink(root / "PIPE", root / "LINK");
  fs::create_symlink("/dev/null", root / "NULL");
  filelist_test::WriteFile(root / "TARGET", "kept\n");
  fs::create_symlink(root / "TARGET", root / "TOFILE");
  for (const char* name : {"DIR", "PIPE", "LINK", "NULL"}) {
    OnMachine(
        [&] {
          FillListing();
          WriteList(name, false, false);
        },
        {}, Machine(root, true));
    EXPECT_EQ(scripted::ClipboardTexts().size(), 1u) << name;
  }
  EXPECT_TRUE(fs::is_directory(root / "DIR"));
  EXPECT_TRUE(fs::is_fifo(root / "PIPE"));
  EXPECT_TRUE(fs::is_symlink(root / "NULL"));
  // A link to a regular file writes that file, as DOS would write the file it names.
  OnMachine(
      [&] {
        FillListing();
        WriteList("TOFILE", false, false);
      },
      {}, Machine(root, false));
  EXPECT_EQ(ReadFile(root / "TARGET"), "C:\\b.txt\r\nC:\\A\r\n");
}

}  // namespace

namespace {

TEST(ExportList, WithoutMemoryForItsBufferTheClipboardIsLeftAlone) {
  fs::path root = scripted::TempDir("export");
  scripted::Config config = Machine(root, true);
  config.conventional_kb = 48;  // less than the 64 KB block the clipboard text needs
  OnMachine(
      [&] {
        FillListing();
        WriteList("list.txt", false, false);
      },
      {}, config);
  EXPECT_EQ(ReadFile(root / "LIST.TXT"), "C:\\b.txt\r\nC:\\A\r\n");
  EXPECT_TRUE(scripted::ClipboardTexts().empty());
}

}  // namespace
