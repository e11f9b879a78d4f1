// The history picker over a dialog field, and the option indicators of the dialog band.
#include <gtest/gtest.h>

#include "support/screen_machine.h"
#include "ui/dialog_fields.h"
#include "ui/history.h"
#include "ui/keys.h"

namespace {

using test_support::ScreenMachine;

struct PickCase {
  const char* what;
  std::vector<int> keys;  // negative: a two-code key
  std::string want;
};

TEST(HistoryPicker, ChoosesOrGivesTheFieldBack) {
  // There are ten slots, 0 to 9, with the newest text in slot 9: here "newest" is in 9, "older" in
  // 8 and the rest are empty. The slot 0 case presses Up 11 times, two more than the way to slot
  // 0, then Down to slot 1, which is empty. A picker that wrapped round would come out at slot 9
  // and return "newest".
  const PickCase cases[] = {
      {"Enter takes the newest", {keys::kEnter}, "newest"},
      {"Up then Enter", {-keys::kUp, keys::kEnter}, "older"},
      {"an empty slot gives an empty text", {-keys::kUp, -keys::kUp, keys::kEnter}, ""},
      {"Down stays at the newest", {-keys::kDown, keys::kEnter}, "newest"},
      {"Up stops at slot 0",
       {-keys::kUp, -keys::kUp, -keys::kUp, -keys::kUp, -keys::kUp, -keys::kUp, -keys::kUp,
        -keys::kUp, -keys::kUp, -keys::kUp, -keys::kUp, -keys::kDown, keys::kEnter},
       ""},
      {"Esc gives the field back", {-keys::kUp, keys::kEsc}, "typed"},
      {"other keys are ignored", {'x', -keys::kF1, keys::kEnter}, "newest"},
  };
  for (const PickCase& c : cases) {
    ScreenMachine m;
    scripted::Script script;
    // The sign marks the kind of key and is taken off before the cast, so -keys::kUp becomes an
    // extended press of kUp.
    for (int k : c.keys) k < 0 ? script.Extended(uint8_t(-k)) : script.Key(uint8_t(k));
    m.Run(script, [&] {
      ResetHistories();
      AddToHistory(kExportFileKind, "older");
      AddToHistory(kExportFileKind, "newest");
      EXPECT_EQ(PickFromHistory(kExportFileKind, "typed", 6, 12), c.want) << c.what;
    });
  }
}

TEST(HistoryPicker, DrawsTheTenSlotsAndRestores) {
  ScreenMachine m;
  scripted::Script script;
  auto row = [](int y) { return scripted::ScreenRow(y); };
  script.Then([&] {
    EXPECT_EQ(scripted::CharAt(6, 2), 0xC9);  // frame from (6, y - 10) to (80, y + 1)
    EXPECT_EQ(scripted::CharAt(80, 13), 0xBC);
    EXPECT_EQ(row(12).substr(6, 6), "newest");
    EXPECT_EQ(scripted::AttrAt(7, 12), 0x0F);  // the selected slot on black
    EXPECT_EQ(row(11).substr(6, 5), "older");
    EXPECT_EQ(scripted::AttrAt(7, 11), 0x4F);
    EXPECT_EQ(row(3).substr(6, 73), std::string(73, ' '));  // slot 0, empty
    EXPECT_EQ(scripted::CharAt(80, 7), 0xBA);               // a long text stays inside the frame
    // The frame's sides at columns 6 and 80 leave columns 7 to 79, 73 cells, so the 79 letters
    // added below are cut to 73 on row 10, the row of slot 7.
    EXPECT_EQ(row(10).substr(6, 73), std::string(73, 'L'));
  });
  script.Extended(keys::kUp).Then([&] {
    EXPECT_EQ(scripted::AttrAt(7, 11), 0x0F);
    EXPECT_EQ(scripted::AttrAt(7, 12), 0x4F);
  });
  script.Key(keys::kEsc);
  m.Run(script, [&] {
    ResetHistories();
    AddToHistory(kWildcardKind, std::string(79, 'L'));
    AddToHistory(kWildcardKind, "older");
    AddToHistory(kWildcardKind, "newest");
    // "Wild:" fills columns 1 to 5, just left of the frame; it must still be there afterwards,
    // while row 11, where "older" was drawn, is blank again.
    WriteAtColour(1, 12, 0x07, "Wild:");
    PickFromHistory(kWildcardKind, "", 6, 12);
    EXPECT_EQ(row(12).substr(0, 5), "Wild:");
    EXPECT_EQ(row(11), std::string(80, ' '));
  });
}

TEST(DialogFields, OptionIndicators) {
  ScreenMachine m;
  scripted::Script none;
  m.Run(none, [] {
    int r = OptionRow();
    EXPECT_EQ(r, 13);
    auto text = [r](int from, int n) { return scripted::ScreenRow(r).substr(from - 1, n); };
    const std::string line5(5, char(kLineChar));
    DrawCaseOption(true);
    EXPECT_EQ(text(2, 14), "Case Sensitive");
    EXPECT_EQ(scripted::AttrAt(2, r), 0x4F);
    DrawCaseOption(false);
    EXPECT_EQ(text(2, 14), std::string(14, char(kLineChar)));
    EXPECT_EQ(scripted::AttrAt(2, r), 0x4E);
    DrawHexOption(false);
    EXPECT_EQ(text(17, 5), "ASCII");
    DrawHexOption(true);
    // Hex has three letters in a field as wide as ASCII, so two line characters fill the front and
    // cover what would be left of the longer word.
    EXPECT_EQ(text(17, 5), std::string(2, char(kLineChar)) + "Hex");
    EXPECT_EQ(scripted::AttrAt(17, r), 0x4E);
    EXPECT_EQ(scripted::AttrAt(19, r), 0x4F);
    DrawScanOption(true);
    EXPECT_EQ(text(59, 14), "Scan Selected ");
    DrawScanOption(false);
    // The field is 14 wide: five line characters and nine for "Scan All " with its blank, so the
    // text starts at column 59 + 5 = 64.
    EXPECT_EQ(text(59, 14), line5 + "Scan All ");
    EXPECT_EQ(scripted::AttrAt(59, r), 0x4E);
    EXPECT_EQ(scripted::AttrAt(64, r), 0x4F);
    DrawSubDirsOption(true);
    EXPECT_EQ(text(73, 7), "SubDirs");
    DrawSubDirsOption(false);
    EXPECT_EQ(text(73, 7), "Current");
  });
}

}  // namespace
