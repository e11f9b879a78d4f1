// The Grep dialog: the hex conversions, the band and its options on the scripted machine,
// and G in the browser through the search to the result and back by its ".." entry.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "config/histories.h"
#include "machine/disk/disk_faults.h"
#include "machine/waiting_calls.h"
#include "search/grep_dialog.h"
#include "support/browser_support.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;
using browser_test::Cells;
using V = std::vector<std::string>;
namespace key = scripted::key;

// Checks the Grep dialog at three levels: the hex conversions as plain calls, the dialog opened
// directly on a scripted machine, and the whole program driven from the browser. A script is built
// first and played later, while OnDrive or Run executes. Its Then steps copy screen rows into
// local variables at chosen moments, and most of these are compared after the run. Each dialog
// script ends the dialog with Esc or Enter.
constexpr uint8_t kEnter = 0x0D, kEsc = 0x1B, kTab = 0x09;

TEST(GrepDialog, HexConversionRows) {
  struct Row {
    std::string hex, bytes;
  };
  // Hex text is read in groups of three: two digits and a blank. "45 1 " has five characters and
  // is padded to six, giving "45 " and "1  "; the blank low half counts as 0, so the second byte
  // is 10h.
  const Row rows[] = {
      {"41 42 ", "AB"},
      {"", ""},
      {"4", "\x40"},  // a lone digit is the high half
      {"41 4", "A\x40"},
      {"45 1 ", "\x45\x10"},  // padded to whole groups
      {"?? ", "\x3F"},        // the placeholder is the any-byte mark
      {"41 ?? 43 ", "A?C"},
      {"4a ", "\x40"},  // lower case counts as 0
      {"FF 00 20 ", std::string("\xFF\x00\x20", 3)},
  };
  for (const Row& r : rows) {
    // HexToText rewrites its argument, so the row's text is copied and stays whole for the failure
    // message.
    std::string t = r.hex;
    HexToText(t);
    EXPECT_EQ(t, r.bytes) << "'" << r.hex << "'";
  }
  std::string text = "AB";
  TextToHex(text);
  EXPECT_EQ(text, "41 42 ");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  // E4h checks that a byte above 7Fh still gives two digits.
  text = std::string("\x00\xE4?", 3);
  TextToHex(text);
  EXPECT_EQ(text, "00 E4 3F ");
  HexToText(text);
  EXPECT_EQ(text, std::string("\x00\xE4?", 3));
  EXPECT_EQ(HexPairValue('F', 'F'), 0xFF);
  // A character that is no upper-case hex digit counts as 0 in its half: 0 * 16 + 1 = 1.
  EXPECT_EQ(HexPairValue('?', '1'), 0x01);
  EXPECT_EQ(HexPairValue(' ', 'G'), 0x00);
}

struct Seen {
  std::string wild, text, options, status;
};

// Has to run from a script step while the dialog is open, since it reads whatever the screen shows
// at that moment.
Seen Look() {
  return {Cells(kBand - 1, 1, 80), Cells(kBand, 1, 80), Cells(kBand + 1, 1, 80),
          browser_test::Trimmed(scripted::ScreenRow(25))};
}

TEST(GrepDialog, OpensWithTheListsOptionsAndTogglesThem) {
  scripted::Script script;
  std::vector<Seen> seen;
  // Only queues the capture; the screen is read when the script gets to this step.
  auto look = [&] { script.Then([&] { seen.push_back(Look()); }); };
  look();
  script.Extended(key::kAltS).Extended(key::kAltF).Extended(key::kAltC).Extended(key::kAltH);
  look();
  script.Key(kEsc);
  OnDrive(
      scripted::TempDir("dlg"),
      [] {
        EXPECT_EQ(OpenOnListing(GrepDialog, 3, 4), Place(3, 4));  // Esc: nothing changes
      },
      true, script);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].wild, PadRight("Wild:*", 80));
  EXPECT_EQ(seen[0].text, PadRight("Text:", 80));
  // Offset 58 is column 59. Both labels are 22 cells wide with their line characters, so either
  // one fully covers the other when toggled.
  EXPECT_EQ(seen[0].options.substr(58), "\xC4\xC4\xC4\xC4\xC4Scan All SubDirs\xC4");
  EXPECT_EQ(seen[0].options.substr(0, 28),
            std::string(16, '\xC4') + "ASCII\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  EXPECT_EQ(seen[0].status, kGrepPrompt);
  EXPECT_EQ(seen[1].options.substr(58), "Scan Selected Current\xC4");
  // The mode label ends in the same column in both states: ASCII starts at offset 16 and Hex at
  // 18, and the line shows again in the two cells set free. The literal is split after C4 because
  // the C of "Case" would be read as a further hex digit.
  EXPECT_EQ(seen[1].options.substr(0, 24),
            "\xC4"
            "Case Sensitive\xC4\xC4\xC4Hex\xC4\xC4\xC4");
  // Read after the run, from the screen as the dialog left it: yellow on red for the line, white
  // for the label, grey for the field.
  EXPECT_EQ(scripted::AttrAt(1, kBand - 2), 0x4E);
  EXPECT_EQ(scripted::AttrAt(1, kBand), 0x0F);
  EXPECT_EQ(scripted::AttrAt(6, kBand), 0x07);
}

TEST(GrepDialog, SearchResultsAndTagsChooseTheStartingOptions) {
  scripted::Script script;
  std::string options;
  script.Then([&] { options = Cells(kBand + 1, 59, 80); }).Key(kEsc);
  OnDrive(
      scripted::TempDir("dlg"), [] { OpenOnTaggedResult(GrepDialog); }, true, script);
  EXPECT_EQ(options, "Scan Selected Current\xC4");
}

TEST(GrepDialog, HexFieldTabAndHistories) {
  scripted::Script script;
  std::vector<Seen> seen;
  auto look = [&] { script.Then([&] { seen.push_back(Look()); }); };
  script.Text("AB").Extended(key::kAltH);
  look();  // 0: "41 42 "
  script.Text("4").Key('?');
  look();                     // 1: "41 42 4?? " ... typed into the hex field
  script.Extended(key::kUp);  // the hex history, newest on the field's row
  look();                     // 2: the picker
  script.Key(kEsc);           // the field stays
  // The wildcard field already holds "*" and typing goes on at its end, which gives "**.c".
  script.Key(kTab).Text("*.c");
  look();  // 3
  script.Key(kEnter);
  OnDrive(
      scripted::TempDir("dlg"),
      [] {
        // Slot 9 is the newest entry. After Enter the searched text takes it and this one moves
        // down to slot 8, while the ASCII history stays as it was because the dialog is in hex
        // mode.
        GrepHexHistory[9] = "5A 71 ";
        GrepAsciiHistory[9] = "older";
        ListCurrentDirectory();
        // Not zero, so that the reset to the top of the new list can be seen.
        int32_t top = 2, cursor = 2;
        GrepDialog(top, cursor);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(cursor, 0);
        EXPECT_EQ(WildcardHistory[9], "**.c");
        EXPECT_EQ(GrepHexHistory[9], "41 42 4?? ");  // the text as typed
        EXPECT_EQ(GrepHexHistory[8], "5A 71 ");
        EXPECT_EQ(GrepAsciiHistory[9], "older");
        EXPECT_TRUE(ListIsSearchResult);
      },
      true, script);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text.substr(0, 11), "Text:41 42 ");
  EXPECT_EQ(seen[1].text.substr(0, 15), "Text:41 42 4?? ");
  EXPECT_EQ(seen[2].text.substr(6, 6), "5A 71 ");  // the picker covers the field's row
  EXPECT_EQ(seen[3].wild.substr(0, 9), "Wild:**.c");
}

TEST(GrepDialog, HexTextLongerThanTheFieldShowsWhatFits) {
  scripted::Script script;
  std::string text_row, option_row;
  int cursor_column = 0;
  // 26 letters become 78 characters, but the field has 75 cells, columns 6 to 80. That is room for
  // 25 groups, so the row ends with 59 for Y and the 5A for Z is not shown.
  script.Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ").Extended(key::kAltH).Then([&] {
    text_row = Cells(kBand, 1, 80);
    option_row = Cells(kBand + 1, 1, 80);
    // The BIOS keeps the cursor column counted from 0; adding 1 matches the screen columns used
    // here.
    cursor_column = *machine::Far(machine::kBiosDataSegment, machine::kBdaCursorPos) + 1;
  });
  script.Key('1').Key(kEsc);  // 78 characters: no further digit is taken
  OnDrive(
      scripted::TempDir("dlg"),
      [] {
        int32_t top = 0, cursor = 0;
        GrepDialog(top, cursor);
      },
      true, script);
  EXPECT_EQ(text_row,
            "Text:41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 ");
  EXPECT_EQ(option_row.substr(0, 2), "\xC4\xC4");  // nothing ran over onto the next row
  EXPECT_EQ(cursor_column, 80);
}

TEST(GrepDialog, EscLeavesHistoriesAndListAlone) {
  scripted::Script script;
  // Both fields are changed before Esc, so either history would show it if the text were stored.
  script.Text("word").Key(kTab).Text("x").Key(kEsc);
  OnDrive(
      scripted::TempDir("dlg"),
      [] {
        ListCurrentDirectory();
        int32_t count = EntryCount, top = 0, cursor = 0;
        GrepDialog(top, cursor);
        EXPECT_EQ(EntryCount, count);
        EXPECT_FALSE(ListIsSearchResult);
        EXPECT_EQ(WildcardHistory[9], "");
        EXPECT_EQ(GrepAsciiHistory[9], "");
      },
      true, script);
}

// G in the browser, a word, Enter: the result headed by ".."; Enter on ".." goes back.
TEST(GrepDialog, GInTheBrowserFindsAndDotDotLeadsBack) {
  std::string root = scripted::TempDir("browse");
  WriteFile(root + "/work/top.txt", "a word");
  WriteFile(root + "/work/none.txt", "nothing");
  // Upper case and one level down: it is found only if the search ignores case and enters
  // subdirectories by default.
  WriteFile(root + "/work/sub/deep.txt", "WORD");
  scripted::Script script;
  std::vector<V> seen;
  auto rows = [&] {
    script.Then([&] {
      V names;
      // Rows 3 to 6 are the first four of the list. The blank fourth name in the result shows that
      // nothing follows top.txt.
      for (int r = 3; r <= 6; ++r) names.push_back(browser_test::NameOnRow(r));
      seen.push_back(names);
    });
  };
  script.Key(kEnter).Key('W').Key(kEnter);  // C:, then work
  rows();
  script.Key('g').Text("word").Key(kEnter);
  // With too few of these steps the Enter meant for ".." could arrive while the scan is still
  // running.
  for (int i = 0; i < 200; ++i) script.Wait(0);  // the scan's looks at the keyboard
  rows();
  script.Key(kEnter);  // on ".."
  rows();
  script.Key(kEsc);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (V{"..", "sub", "none.txt", "top.txt"}));
  EXPECT_EQ(seen[1], (V{"..", "deep.txt", "top.txt", ""}));
  // Going back must restore the same entries in the same order as before the search.
  EXPECT_EQ(seen[2], seen[0]);
}

// The script's Grep for "word" in C:\WORK, whose hung.txt waits in every read; `start` runs
// once the wait is set, in the run (the count of waiting reads is the run's own).
void GrepIntoAReadThatWaits(scripted::Script& script, const std::string& root,
                            const std::function<void()>& start) {
  script.Key(kEnter).Key('W').Key(kEnter);  // C:, then work
  script.Then([root, start] {
    machine::BlockDiskReads(root + "/work/hung.txt");
    start();
  });
  script.Key('g').Text("word").Key(kEnter);
}

// A file whose read waits for good (a hung network file, a kernel file that blocks): a
// signal that ends the program, as the terminal's handlers take it (no restart of the
// interrupted call, Ctrl+Break fed), ends the Grep at that read with the Ctrl+Break code,
// and the read is not begun again. The signal comes again and again until the run ends, as
// the first may come just before the read begins.
void BreakOnSignal(int) {
  machine::FeedBreak();
}

TEST(GrepDialog, ASignalEndsAGrepWhoseReadWaits) {
  std::string root = scripted::TempDir("waits");
  WriteFile(root + "/work/a.txt", "a word");
  WriteFile(root + "/work/hung.txt", "a word too");
  WriteFile(root + "/work/z.txt", "word");
  struct sigaction action = {}, before;
  action.sa_handler = BreakOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &before);
  std::atomic<bool> ended{false};
  pthread_t program = pthread_self();
  std::thread signaller;
  auto signal_it = [&] {
    while (!ended && machine::BlockedDiskReads() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A read begun again waits out the stand-in's limit: the run then ends late and the
    // count shows it, instead of hanging.
    for (int i = 0; i < 100 && !ended; ++i) {
      pthread_kill(program, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  scripted::Script script;
  GrepIntoAReadThatWaits(script, root, [&] { signaller = std::thread(signal_it); });
  for (int i = 0; i < 200; ++i) script.Wait(0);
  script.Key(kEsc);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  int code = scripted::Run(config, script, ProgramEntry);
  ended = true;
  if (signaller.joinable()) signaller.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(code, machine::kBreakExitCode);
  EXPECT_EQ(machine::BlockedDiskReads(), 1);
  EXPECT_NE(scripted::ConsoleText().find("^C"), std::string::npos);
}

// The same read, stopped from the keyboard: input arrives while it waits (a byte on the
// pipe that stands in for the terminal) and the watcher cuts the read short; the keys are
// taken in, Ctrl+Break among them (fed by the look the read makes), and the run ends well
// before the stand-in's ten seconds.
TEST(GrepDialog, CtrlBreakEndsAGrepWhoseReadWaits) {
  std::string root = scripted::TempDir("waits");
  WriteFile(root + "/work/hung.txt", "a word");
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  machine::WatchInputWhileCallsWait(input[0]);
  std::atomic<bool> ended{false};
  std::thread typist;
  auto type = [&] {
    while (!ended && machine::BlockedDiskReads() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ssize_t ignored = write(input[1], "x", 1);
    (void)ignored;
  };
  scripted::Script script;
  GrepIntoAReadThatWaits(script, root, [&] { typist = std::thread(type); });
  for (int i = 0; i < 200; ++i) {
    script.Then([] {
      if (machine::BlockedDiskReads() > 0) machine::FeedBreak();
    });
    script.Wait(0);
  }
  script.Key(kEsc);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  auto start = std::chrono::steady_clock::now();
  int code = scripted::Run(config, script, ProgramEntry);
  auto took = std::chrono::steady_clock::now() - start;
  ended = true;
  if (typist.joinable()) typist.join();
  machine::WatchInputWhileCallsWait(-1);
  close(input[0]);
  close(input[1]);
  EXPECT_EQ(code, machine::kBreakExitCode);
  EXPECT_EQ(machine::BlockedDiskReads(), 1);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The same read, and a plain key: the key stops the Grep as it stops any scan. The read
// gives way to it once (the file counts as not matching, the stand-in's wait is not begun
// again), the files read before stay in the result, and the run goes on to its Esc.
TEST(GrepDialog, AKeyStopsAGrepWhoseReadWaits) {
  std::string root = scripted::TempDir("waits");
  WriteFile(root + "/work/a.txt", "a word");
  WriteFile(root + "/work/hung.txt", "a word too");
  WriteFile(root + "/work/z.txt", "word");
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  machine::WatchInputWhileCallsWait(input[0]);
  std::atomic<bool> ended{false}, typed{false};
  std::thread typist;
  auto type = [&] {
    while (!ended && machine::BlockedDiskReads() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ssize_t ignored = write(input[1], "x", 1);
    // Once the key is in, the terminal has nothing more to read: a read begun again waits.
    while (!ended && !typed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char byte;
    ignored = read(input[0], &byte, 1);
    (void)ignored;
  };
  scripted::Script script;
  GrepIntoAReadThatWaits(script, root, [&] { typist = std::thread(type); });
  for (int i = 0; i < 200; ++i) {
    script.Then([&] {
      if (!typed && machine::BlockedDiskReads() > 0) {
        machine::FeedKey({'x', 0x2D, 0, 0x2D});
        typed = true;
      }
    });
    script.Wait(0);
  }
  V found;
  script.Then([&] { found = SortedNames(); }).Key(kEsc);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  int code = scripted::Run(config, script, ProgramEntry);
  ended = true;
  if (typist.joinable()) typist.join();
  machine::WatchInputWhileCallsWait(-1);
  close(input[0]);
  close(input[1]);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(typed);
  EXPECT_EQ(machine::BlockedDiskReads(), 1);
  EXPECT_EQ(found, (V{"..", "a.txt"}));
}

}  // namespace
