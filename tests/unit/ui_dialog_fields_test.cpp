// The edit steps of the dialog fields: one key applied to (text, cursor).
#include <gtest/gtest.h>

#include <string>

#include "ui/dialog_fields.h"
#include "ui/keys.h"

namespace {

using Step = void (*)(std::string&, int, uint8_t&, uint8_t, bool);

// Checks the edit steps of the name, size, time and hex fields, which change a text and its cursor
// in place for one key. Each table row holds the state before, the key and the state expected
// after; the first test copies the row's text and cursor, sends the key through Apply and compares
// both. The second test keeps one text and cursor across many keys, so that the result of each
// step is the input of the next.
struct EditCase {
  const char* what;
  Step step;
  std::string text;
  uint8_t cursor;
  int key;  // a character; negative: the scan code of a two-code key
  std::string want_text;
  uint8_t want_cursor;
  // Rows that leave this out get the normal width; three hex rows set 5 or 6 to reach the limit
  // with a short text.
  int max_length = kFieldWidth;
};

// The sign tells the two sorts of key apart, so a scan code of 0 could not be expressed: it would
// read as a plain character.
constexpr int Ext(uint8_t scan) {
  return -int(scan);
}

// Undoes Ext: a negative key is negated back to its scan code and passed with the extended flag
// set. A character such as 0x84 is positive here and so stays a plain key.
void Apply(const EditCase& c, std::string& text, uint8_t& cursor) {
  bool extended = c.key < 0;
  c.step(text, c.max_length, cursor, uint8_t(extended ? -c.key : c.key), extended);
}

// Stands before kCases because the table copies it while being initialised, and objects in one
// source file are initialised in order.
const std::string k75(75, 'A');

// A complete hex group takes three places, two digits and a blank, so the cursor goes from 1 to 3
// when '1' completes "4" into "41 ". The limit is tested before the digit goes in, not for the
// blank: with a maximum of 5, "41 4" takes '2' and ends 6 long. A cursor of 3 in the two-character
// "1 " is first pulled back to 2, so '4' gives "1 4" and cursor 3.
const EditCase kCases[] = {
    // The common step.
    {"name: letter at the end", EditNameField, "AB", 2, 'c', "ABc", 3},
    {"name: letter in the middle", EditNameField, "AB", 1, 'x', "AxB", 2},
    {"name: wildcards and path marks", EditNameField, "", 0, '*', "*", 1},
    {"name: backslash", EditNameField, "C:", 2, '\\', "C:\\", 3},
    {"name: blank ignored", EditNameField, "AB", 1, ' ', "AB", 1},
    {"name: minus ignored", EditNameField, "AB", 1, '-', "AB", 1},
    {"name: bang ignored", EditNameField, "AB", 1, '!', "AB", 1},
    {"name: hash ignored", EditNameField, "AB", 1, '#', "AB", 1},
    {"name: parenthesis ignored", EditNameField, "AB", 1, '(', "AB", 1},
    {"name: tilde ignored", EditNameField, "AB", 1, '~', "AB", 1},
    {"name: above 127 ignored", EditNameField, "AB", 1, 0x84, "AB", 1},
    {"name: Enter ignored", EditNameField, "AB", 1, keys::kEnter, "AB", 1},
    {"name: Tab ignored", EditNameField, "AB", 1, keys::kTab, "AB", 1},
    {"name: 255 is no key", EditNameField, "AB", 1, keys::kNoKey, "AB", 1},
    {"name: full field", EditNameField, k75, 75, 'B', k75, 75},
    {"name: full field, backspace works", EditNameField, k75, 75, keys::kBackspace,
     std::string(74, 'A'), 74},
    {"name: backspace at 0", EditNameField, "AB", 0, keys::kBackspace, "AB", 0},
    {"name: backspace in the middle", EditNameField, "ABC", 2, keys::kBackspace, "AC", 1},
    {"name: left", EditNameField, "AB", 1, Ext(keys::kLeft), "AB", 0},
    {"name: left at 0", EditNameField, "AB", 0, Ext(keys::kLeft), "AB", 0},
    {"name: right", EditNameField, "AB", 1, Ext(keys::kRight), "AB", 2},
    {"name: right at the end", EditNameField, "AB", 2, Ext(keys::kRight), "AB", 2},
    {"name: home", EditNameField, "AB", 2, Ext(keys::kHome), "AB", 0},
    {"name: end", EditNameField, "AB", 0, Ext(keys::kEnd), "AB", 2},
    {"name: Del does nothing", EditNameField, "AB", 0, Ext(keys::kDel), "AB", 0},
    {"size: digits and comparisons", EditSizeField, "<", 1, '9', "<9", 2},
    {"size: blank", EditSizeField, "1", 1, ' ', "1 ", 2},
    {"size: letter ignored", EditSizeField, "1", 1, 'k', "1", 1},
    {"size: slash ignored", EditSizeField, "1", 1, '/', "1", 1},
    {"time: slash", EditTimeField, "1", 1, '/', "1/", 2},
    {"time: minus", EditTimeField, "1", 1, '-', "1-", 2},
    {"time: colon", EditTimeField, "1", 1, ':', "1:", 2},
    {"time: letter ignored", EditTimeField, "1", 1, 'a', "1", 1},
    // The hex field in groups of three.
    {"hex: first digit", EditHexField, "", 0, '4', "4", 1},
    {"hex: second digit closes the group", EditHexField, "4", 1, '1', "41 ", 3},
    {"hex: lower case becomes upper", EditHexField, "", 0, 'a', "A", 1},
    {"hex: not a hex digit", EditHexField, "", 0, 'g', "", 0},
    {"hex: question mark is a whole byte", EditHexField, "41 ", 3, '?', "41 ?? ", 6},
    {"hex: backspace over the blank", EditHexField, "41 ", 3, keys::kBackspace, "4", 1},
    {"hex: backspace of a lone digit", EditHexField, "4", 1, keys::kBackspace, "", 0},
    {"hex: left hops the blank", EditHexField, "41 42 ", 3, Ext(keys::kLeft), "41 42 ", 1},
    {"hex: right hops the blank", EditHexField, "41 42 ", 1, Ext(keys::kRight), "41 42 ", 3},
    {"hex: right at the end", EditHexField, "41 ", 3, Ext(keys::kRight), "41 ", 3},
    {"hex: right stays in a shortened text", EditHexField, "1 ", 1, Ext(keys::kRight), "1 ", 2},
    {"hex: home", EditHexField, "41 42 ", 4, Ext(keys::kHome), "41 42 ", 0},
    {"hex: end", EditHexField, "41 42 ", 0, Ext(keys::kEnd), "41 42 ", 6},
    {"hex: the closing blank may pass the maximum", EditHexField, "41 4", 4, '2', "41 42 ", 6, 5},
    {"hex: full", EditHexField, "41 42 ", 6, '4', "41 42 ", 6, 6},
    {"hex: question mark when full", EditHexField, "41 42 ", 6, '?', "41 42 ", 6, 6},
    {"hex: a cursor past the end is brought back", EditHexField, "1 ", 3, '4', "1 4", 3},
};

TEST(DialogFields, EditSteps) {
  for (const EditCase& c : kCases) {
    std::string text = c.text;
    uint8_t cursor = c.cursor;
    Apply(c, text, cursor);
    EXPECT_EQ(text, c.want_text) << c.what;
    // The casts make a failure print numbers, since uint8_t is a character type.
    EXPECT_EQ(int(cursor), int(c.want_cursor)) << c.what;
  }
}

// Keys typed one after another: the groups build up and come apart again.
TEST(DialogFields, HexGroupsBuildAndUnbuild) {
  std::string text;
  uint8_t cursor = 0;
  // Five keys give nine characters: each pair of digits brings its own blank, and the question
  // mark fills a whole group alone.
  for (char c : std::string("41a2?")) EditHexField(text, kFieldWidth, cursor, uint8_t(c), false);
  EXPECT_EQ(text, "41 A2 ?? ");
  EXPECT_EQ(cursor, 9);
  std::string seen;
  // A backspace after a closed group takes the blank and the digit before it, so the lengths run
  // 9, 7, 6, 4, 3.
  for (int i = 0; i < 4; ++i) {
    EditHexField(text, kFieldWidth, cursor, keys::kBackspace, false);
    seen += text + "|";
  }
  EXPECT_EQ(seen, "41 A2 ?|41 A2 |41 A|41 |");
  EXPECT_EQ(cursor, 3);
  // Every character the name field may take, in one run.
  std::string name;
  cursor = 0;
  // The maximum is 255 because 77 characters are accepted, more than the 75 at which the table's
  // name field is full. Control codes come first, while the text is still empty, so they have
  // nothing to remove.
  for (int c = 0; c < 256; ++c) EditNameField(name, 255, cursor, uint8_t(c), false);
  std::string want = "$*.0123456789:";
  for (int c = '?'; c <= '}'; ++c) want += char(c);
  EXPECT_EQ(name, want);
}

}  // namespace
