// Console text as the DOS run time writes it: teletype output at the cursor, scrolling,
// in the colour of the current text attribute. On a terminal it is ordinary output on the
// normal screen, coloured with SGR, so the start-up screen and the exit messages stay in the
// user's scrollback like any command's output. Text written while the full-screen view is up
// (the exit messages) is held back and appears once the normal screen is back.
#include "machine/terminal/console_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "machine/code_page.h"
#include "machine/terminal/colours.h"
#include "machine/terminal/terminal_modes.h"

namespace machine::terminal::console {
namespace {

constexpr std::string_view kSgrReset = "\x1b[0m";
constexpr std::string_view kSaveCursor =
                               "\x1b"
                               "7",
                           kRestoreCursor =
                               "\x1b"
                               "8";
constexpr size_t kMostLines = 256;  // more than any terminal shows
constexpr int kUsualColumns = 80, kUsualRows = 24;

ScreenRecord record;
std::vector<std::pair<std::string, uint8_t>> held;
bool utf8_text = true;

void WriteNow(std::string_view cp437, uint8_t attribute, bool utf8) {
  record.Note(cp437, attribute);
  modes::WriteTerminal(TerminalText(cp437, attribute, utf8));
}

// Rows a line of `cells` takes on the terminal: a full last row waits for the next
// character before it wraps.
size_t RowsOf(size_t cells, size_t columns) {
  return cells == 0 ? 1 : (cells + columns - 1) / columns;
}

std::string Unblinked(const std::vector<uint16_t>& cells, bool utf8) {
  std::string out;
  for (size_t start = 0; start < cells.size();) {
    uint8_t attribute = uint8_t(cells[start] >> 8) & uint8_t(~kBlinkBit);
    std::string text;
    size_t end = start;
    for (; end < cells.size() && (uint8_t(cells[end] >> 8) & ~kBlinkBit) == attribute; ++end)
      text += char(cells[end] & 0xFF);
    out += TerminalText(text, attribute, utf8);
    start = end;
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view cp437, uint8_t attribute, bool utf8) {
  std::string out;
  bool coloured = false;
  for (char c : cp437) {
    uint8_t code = uint8_t(c);
    // Line ends, returns, backspaces and the bell act as on a teletype; the colours end
    // before a line break so that no background runs on into the next line.
    if (code == '\n' || code == '\r' || code == 0x08 || code == 0x07) {
      if (coloured) out += kSgrReset;
      coloured = false;
      out += code == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
      continue;
    }
    if (!coloured) out += ConsoleSgr(attribute);
    coloured = true;
    if (utf8) {
      out += Cp437ToUtf8(std::string_view(&c, 1));
    } else {
      out += Cp437ToAscii(code);
    }
  }
  if (coloured) out += kSgrReset;
  return out;
}

void ScreenRecord::Note(std::string_view cp437, uint8_t attribute) {
  for (char c : cp437) {
    uint8_t code = uint8_t(c);
    if (code == '\n') {
      lines_.emplace_back();
      if (lines_.size() > kMostLines) lines_.pop_front();
      column_ = 0;
    } else if (code == '\r') {
      column_ = 0;
    } else if (code == 0x08) {
      if (column_ > 0) --column_;
    } else if (code != 0x07) {
      Line& line = lines_.back();
      if (line.cells.size() <= column_) line.cells.resize(column_ + 1, ' ');
      line.cells[column_++] = uint16_t(attribute << 8 | code);
      if (attribute & kBlinkBit) line.blinks = true;
    }
  }
}

std::string ScreenRecord::Unblink(int columns, int rows, bool utf8) {
  size_t width = size_t(columns > 0 ? columns : kUsualColumns);
  size_t height = size_t(rows > 0 ? rows : kUsualRows);
  // How far above the cursor each line begins, from the cursor's own line up: within its
  // line the cursor stands on the row of the cell before it (a full row waits to wrap).
  size_t up = column_ == 0 ? 0 : (column_ - 1) / width;
  std::string out;
  for (size_t i = lines_.size(); i-- > 0;) {
    Line& line = lines_[i];
    if (i + 1 < lines_.size()) up += RowsOf(line.cells.size(), width);
    if (!line.blinks) continue;
    line.blinks = false;
    if (up >= height) continue;  // scrolled out of reach
    out += kRestoreCursor;
    if (up > 0) out += "\x1b[" + std::to_string(up) + "A";
    out += "\r" + Unblinked(line.cells, utf8);
  }
  if (out.empty()) return out;
  return std::string(kSaveCursor) + out + std::string(kRestoreCursor);
}

void Write(std::string_view cp437, uint8_t attribute, bool utf8, bool hold) {
  utf8_text = utf8;
  if (hold) {
    held.emplace_back(cp437, attribute);
  } else {
    WriteNow(cp437, attribute, utf8);
  }
}

namespace {

void UnblinkAll() {
  struct winsize size {};
  int columns = 0, rows = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  std::string bytes = record.Unblink(columns, rows, utf8_text);
  if (!bytes.empty()) modes::WriteTerminal(bytes);
}

}  // namespace

void Flush() {
  std::vector<std::pair<std::string, uint8_t>> text;
  text.swap(held);
  for (const auto& [cp437, attribute] : text) WriteNow(cp437, attribute, utf8_text);
  UnblinkAll();
}

void StopBlinking() {
  UnblinkAll();
  record = ScreenRecord{};
}

}  // namespace machine::terminal::console
