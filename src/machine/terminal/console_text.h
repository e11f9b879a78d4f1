// Console text of the run time (the start-up screen, the exit messages) as ordinary
// terminal output on the normal screen.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace machine::terminal::console {

// The terminal bytes of teletype text in a colour attribute.
std::string TerminalText(std::string_view cp437, uint8_t attribute, bool utf8);

// The lines console text left on the normal screen, cell by cell, so that text written
// blinking ("Starting Program...") can be written again without blink once the program has
// moved on: left blinking, it would blink in the shell's screen long after the run.
class ScreenRecord {
 public:
  // Text as it went out at the cursor: line breaks start a new line, a return goes back to
  // the start of the line, a backspace one cell left.
  void Note(std::string_view cp437, uint8_t attribute);
  // The bytes that write each line with blinking cells again without blink, colours and
  // glyphs as they were, and put the cursor back where it stands ("" when nothing blinks).
  // Only lines still on a terminal of columns x rows are reached; none blinks afterwards.
  std::string Unblink(int columns, int rows, bool utf8);

 private:
  struct Line {
    std::vector<uint16_t> cells;  // attribute << 8 | code
    bool blinks = false;
  };
  std::deque<Line> lines_{Line{}};  // the last one holds the cursor
  size_t column_ = 0;
};

// Written at once, or held back while the full-screen view is up and written by Flush.
void Write(std::string_view cp437, uint8_t attribute, bool utf8, bool hold);
// The text held back, then nothing left blinking.
void Flush();
// Before the full-screen view takes the terminal: nothing of the console text keeps blink,
// and the lines are forgotten (without an alternate screen the view covers them).
void StopBlinking();

}  // namespace machine::terminal::console
