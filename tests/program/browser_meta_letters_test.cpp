// Alt+letter from terminals that send it as the letter with its high bit set (xterm's
// default meta, passed on by tmux and GNU screen): a character from U+00E1 to U+00FA (or
// U+00C1 to U+00DA) typed alone reaches the program as Alt with the letter, and does in each
// place what Alt with that letter does there; the same character among others of one read
// (a paste) stays a character, which no field takes.
#include <gtest/gtest.h>

#include <cstring>

#include "app/browser_loop.h"
#include "config/ini_file.h"
#include "filelist/listing.h"
#include "machine/terminal/key_decoding.h"
#include "support/browser_support.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;

constexpr int kBandRow = kRows / 2;

// The key as the terminal's reader hands it over, into the script.
void Arrive(scripted::Script& s, long codepoint, bool alone) {
  TermKeyKey key;
  std::memset(&key, 0, sizeof key);
  key.type = TERMKEY_TYPE_UNICODE;
  key.code.codepoint = codepoint;
  machine::terminal::DecodedKey d = machine::terminal::DecodeKey(key, alone);
  if (d.kind != machine::terminal::DecodedKey::kKey) return;
  if (d.key.ascii == 0)
    s.Extended(d.key.scan, d.key.shift);
  else
    s.Key(d.key.ascii, d.key.shift, d.key.scan);
}

TEST(MetaLetters, ArrivingCharactersByContext) {
  struct Case {
    const char* context;
    uint8_t open;  // the key that opens the context, 0: the browser itself
    long codepoint;
    bool alone;
    int row;             // the screen row to look at, relative to the band's middle row
    int column, length;  // the cells that show the outcome
    const char* shown;
  };
  const Case cases[] = {
      {"Grep, Alt+C", 'g', 0xE3, true, 1, 2, 14, "Case Sensitive"},
      {"Grep, a paste", 'g', 0xE3, false, 1, 2, 4, "\xC4\xC4\xC4\xC4"},
      {"Grep, Alt+H", 'g', 0xE8, true, 1, 19, 3, "Hex"},
      {"Grep, Alt+Shift+H", 'g', 0xC8, true, 1, 19, 3, "Hex"},
      {"Grep, U+00E0 stays a character", 'g', 0xE0, true, 1, 17, 5, "ASCII"},
      {"Grep text field, not taken", 'g', 0xE1, false, 0, 6, 5, "     "},
      {"FileFind, Alt+S", 'f', 0xF3, true, 1, 73, 7, "Current"},
      {"FileFind, a paste", 'f', 0xF3, false, 1, 73, 7, "SubDirs"},
      {"FileFind, Alt+F", 'f', 0xE6, true, 1, 59, 13, "Scan Selected"},
      {"export, Alt+C", 0x03, 0xE3, true, 1, 71, 9, "File&Clip"},
      {"export name field, a paste", 0x03, 0xE3, false, 0, 6, 5, ".txt "},
      {"export, Alt+S", 0x03, 0xF3, true, 1, 56, 8, "Selected"},
      {"sort dialog, nothing", 's', 0xE3, true, -4, 0, 0, ""},
      {"browser, nothing", 0, 0xE3, true, 0, 0, 0, ""},
      {"browser, a paste", 0, 0xE1, false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    fs::path root = scripted::TempDir("meta");
    for (const char* name : {"apple.txt", "berry.txt", "cherry.txt"})
      filelist_test::WriteFile(root / name, "x");
    std::vector<std::string> before, after;
    std::string shown;
    auto screen = [](std::vector<std::string>& rows) {
      for (int r = 2; r <= kRows; ++r) rows.push_back(scripted::ScreenRow(r));
    };
    scripted::Script script;
    if (c.open) script.Key(c.open, 0);
    script.Then([&] { screen(before); });
    Arrive(script, c.codepoint, c.alone);
    if (c.open == 0x03 && c.length > 0) script.Key('x', 0).Key(0x08, 0);  // the field drawn
    Pass(script).Then([&] {
      screen(after);
      if (c.length > 0)
        shown =
            scripted::ScreenRow(kBandRow + c.row).substr(size_t(c.column - 1), size_t(c.length));
    });
    script.Key(0x1B);
    if (c.open) script.Key(0x1B);
    scripted::Config config;
    config.drives = {{'C', root.string(), false}};
    OnMachine(
        [&] {
          IniPath = "C:\\SIFTWISE.INI";
          SetDrive('C');
          ChangeDir("C:\\");
          ListCurrentDirectory();
          BrowserLoop();
        },
        script, config);
    if (c.length > 0) {
      EXPECT_EQ(shown, c.shown) << c.context;
    } else {
      EXPECT_EQ(after, before) << c.context;  // nothing changed
    }
  }
}

}  // namespace
