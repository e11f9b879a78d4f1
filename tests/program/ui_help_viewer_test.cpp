// The help viewer on the scripted machine: topics found by number, the page limits, the
// colours of the first characters, the empty page and the screen given back.
#include <gtest/gtest.h>

#include <fstream>

#include "fileops/export_dialog.h"
#include "support/screen_machine.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"

namespace {

using test_support::ScreenMachine;

std::string Topic(int number, int lines, const std::string& tag) {
  std::string s = "##" + std::to_string(number) + "\r\n";
  for (int i = 0; i < lines; ++i) s += tag + std::to_string(i) + "\r\n";
  return s;
}

std::string Row(int row) {
  std::string s = scripted::ScreenRow(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Each case: the file, the topic, the Down presses, then the first and last text rows.
struct PageCase {
  const char* what;
  std::string file;
  int16_t topic;
  int downs;
  std::string first_row, last_row;
};

TEST(HelpViewer, PagesAndLimits) {
  std::string big = "intro\r\n" + Topic(10, 5, "s") + Topic(11, 40, "x") + Topic(12, 3, "y");
  const PageCase cases[] = {
      {"first page", big, 11, 0, "x0", "x14"},
      {"one line down", big, 11, 1, "x1", "x15"},
      {"the 25th press reaches the end", big, 11, 25, "x25", "x39"},
      {"further presses stop there", big, 11, 40, "x25", "x39"},
      {"a short topic shows the next header", big, 12, 3, "y0", ""},
      {"the last topic scrolls to its last line just below", Topic(1, 5, "a") + Topic(4, 20, "z"),
       4, 30, "z4", "z18"},
      {"a header with a trailing blank is topic 0", "##1 \r\nnot this\r\n", 1, 0, "", ""},
      {"no such topic", big, 7, 0, "", ""},
      {"no file", "", 1, 0, "", ""},
      {"LF line ends", "##3\nl1\nl2\n", 3, 0, "l1", ""},
  };
  for (const PageCase& c : cases) {
    ScreenMachine m;
    if (!c.file.empty()) m.File("SIFTWISE.HLP", c.file);
    scripted::Script script;
    for (int i = 0; i < c.downs; ++i) script.Extended(keys::kDown);
    script.Then([&] {
      EXPECT_EQ(Row(5), c.first_row) << c.what;
      EXPECT_EQ(Row(19), c.last_row) << c.what;
    });
    script.Key(keys::kEsc);
    m.Run(script, [&] { ShowHelp(c.topic); });
  }
}

TEST(HelpViewer, ShortTopicFrameAndColours) {
  ScreenMachine m;
  m.File("SIFTWISE.HLP", "##5\r\n:bright\r\n<green\r\n-red\r\n##6\r\nnext\r\n");
  scripted::Script script;
  script.Then([] {
    EXPECT_EQ(scripted::CharAt(1, 4), 0xC4);
    EXPECT_EQ(scripted::AttrAt(1, 4), 0x4E);
    EXPECT_EQ(scripted::ScreenRow(4).substr(1, 4), "Help");
    EXPECT_EQ(scripted::AttrAt(2, 4), 0x4A);
    EXPECT_EQ(scripted::ScreenRow(20).substr(41, 37), "<UP>/<DOWN> to scroll. <ESC> to exit.");
    EXPECT_EQ(scripted::AttrAt(42, 20), 0x4F);
    const std::pair<std::string, uint8_t> rows[] = {
        {":bright", 0x0F}, {"<green", 0x0A}, {"-red", 0x0C}, {"##6", 0x07}, {"", 0x0F}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Row(5 + i), rows[i].first) << i;
      EXPECT_EQ(scripted::AttrAt(80, 5 + i), rows[i].second) << i;
    }
    EXPECT_EQ(Row(19), "");
    EXPECT_FALSE(scripted::TextCursorVisible());
  });
  script.Extended(keys::kUp).Key('x').Key(keys::kEnter);
  m.Run(script, [] {
    ShowTextCursor();
    WriteAtColour(1, 10, 0x1E, "under the window");
    ShowHelp(5);
    EXPECT_EQ(Row(10), "under the window");
    EXPECT_EQ(scripted::AttrAt(1, 10), 0x1E);
    EXPECT_EQ(Row(4), "");
    EXPECT_TRUE(TextCursorShown);
    EXPECT_TRUE(HelpLines.empty());
  });
}

TEST(HelpViewer, FiftyRowsAndLongTopics) {
  ScreenMachine m(50);
  std::string many = "##2\r\n" + std::string(120, 'w') + "\r\n";
  for (int i = 0; i < 300; ++i) many += "m" + std::to_string(i) + "\r\n";
  m.File("SIFTWISE.HLP", many);
  scripted::Script script;
  script.Then([] {
    EXPECT_EQ(scripted::CharAt(1, 16), 0xC4);
    EXPECT_EQ(scripted::CharAt(1, 32), 0xC4);
    EXPECT_EQ(Row(17), std::string(80, 'w'));  // 80 characters of a line are kept
    EXPECT_EQ(Row(18), "m0");
  });
  for (int i = 0; i < 400; ++i) script.Extended(keys::kDown);
  // 200 lines are stored; the page stops with the last one just below the window.
  script.Then([] { EXPECT_EQ(Row(31), "m197"); });
  script.Key(keys::kEsc);
  m.Run(script, [] { ShowHelp(2); });
}

// The shipped help text: every topic the program opens today is there, within the limits,
// and ends at a header, so its last line scrolls into view.
TEST(HelpViewer, TheShippedTopics) {
  for (int16_t topic : {kBrowserHelpTopic, kSortHelpTopic, kExportHelpTopic}) {
    ScreenMachine m;
    m.DataFile("SIFTWISE.HLP");
    scripted::Script none;
    m.Run(none, [&] {
      LoadHelpTopic(BesideProgram("SIFTWISE.HLP"), topic);
      EXPECT_GT(HelpLines.size(), 10u) << topic;
      EXPECT_LT(HelpLines.size(), size_t(kHelpLineLimit)) << topic;
      EXPECT_EQ(HelpLines.back().substr(0, 2), "##") << topic;
    });
  }
  std::ifstream in(std::string(SIFTWISE_DATA_DIR) + "/SIFTWISE.HLP");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) EXPECT_LE(line.size(), 80u) << "line " << n;
}

}  // namespace
