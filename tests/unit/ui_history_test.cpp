// The history rule: most recent last, distinct texts, exact comparison, 79 characters.
#include <gtest/gtest.h>

#include "ui/history.h"

namespace {

// Checks how the histories, global arrays of ten texts with the newest in slot 9, change when a
// text is added, a slot is removed or all are reset. Numbered supplies a full history of distinct
// texts, so any shift shows in the result. The histories outlive a single test, so each check
// first assigns or resets what it relies on.
History Numbered() {
  History h;
  for (int i = 0; i < kHistorySlots; ++i) h[i] = "t" + std::to_string(i);
  return h;
}

struct AddCase {
  const char* what;
  History before;
  std::string text;
  History after;
};

TEST(History, AddToHistory) {
  const std::string long_text(90, 'L');
  // A match closes only the gap it leaves: moving "t4" shifts t5 to t9 down one and keeps t0 to
  // t3. Without a match, as for "T4", everything shifts and t0 drops out.
  const AddCase cases[] = {
      {"new text to a full history",
       Numbered(),
       "abc",
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "abc"}},
      {"a present text moves to the end",
       Numbered(),
       "t4",
       {"t0", "t1", "t2", "t3", "t5", "t6", "t7", "t8", "t9", "t4"}},
      {"the oldest text moves too",
       Numbered(),
       "t0",
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t0"}},
      {"the newest stays", Numbered(), "t9", Numbered()},
      {"case counts",
       Numbered(),
       "T4",
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "T4"}},
      {"an empty history", {}, "x", {"", "", "", "", "", "", "", "", "", "x"}},
      {"an empty text is an entry too",
       {"", "", "", "", "", "", "", "", "", "x"},
       "",
       {"", "", "", "", "", "", "", "", "x", ""}},
      {"cut to 79", {}, long_text, {"", "", "", "", "", "", "", "", "", long_text.substr(0, 79)}},
  };
  for (const AddCase& c : cases) {
    WildcardHistory = c.before;
    AddToHistory(kWildcardKind, c.text);
    EXPECT_EQ(WildcardHistory, c.after) << c.what;
  }
  // A text over 79 characters never finds its own cut copy, so it comes in twice.
  WildcardHistory = {};
  AddToHistory(kWildcardKind, long_text);
  // The full 90 characters are compared with the stored 79, so nothing matches and the first copy
  // moves to slot 8.
  AddToHistory(kWildcardKind, long_text);
  EXPECT_EQ(WildcardHistory[8], long_text.substr(0, 79));
  EXPECT_EQ(WildcardHistory[9], long_text.substr(0, 79));
}

TEST(History, KindsAndReset) {
  for (int kind = 1; kind <= 6; ++kind) {
    // Without this, the "k" of the previous round would still be in its own history.
    ResetHistories();
    AddToHistory(kind, "k");
    for (int other = 1; other <= 6; ++other)
      EXPECT_EQ((*HistoryOfKind(other))[9], other == kind ? "k" : "") << kind << " " << other;
  }
  EXPECT_EQ(HistoryOfKind(0), nullptr);
  EXPECT_EQ(HistoryOfKind(7), nullptr);
  AddToHistory(7, "nothing");  // no such kind: nothing happens
  ResetHistories();
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(*HistoryOfKind(kind), History{});
  // RemoveHistorySlot closes up from below and leaves slot 0 as it was.
  WildcardHistory = Numbered();
  RemoveHistorySlot(kWildcardKind, 3);
  // Slots 0 to 2 move up into 1 to 3, which leaves "t0" twice. The outer parentheses keep the
  // macro from splitting the list at its commas.
  EXPECT_EQ(WildcardHistory, (History{"t0", "t0", "t1", "t2", "t4", "t5", "t6", "t7", "t8", "t9"}));
}

}  // namespace
