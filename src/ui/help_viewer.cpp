// The help file is plain text read with the 8.3 services at every opening. "##" and a
// number start a topic; a text line's first character picks the colour of the whole line.
// The key loop neither ticks the clock nor moves the mouse.
#include "ui/help_viewer.h"

#include "config/ini_file.h"
#include "platform/crt.h"
#include "platform/dos_file.h"
#include "platform/formatting.h"
#include "platform/screen.h"
#include "ui/keys.h"

std::vector<std::string> HelpLines;

namespace {

constexpr char kHelpFileName[] = "SIFTWISE.HLP";
constexpr char kFooter[] = "<UP>/<DOWN> to scroll. <ESC> to exit.";
constexpr uint8_t kFrameColour = 0x4E;
constexpr uint8_t kBlankRowColour = 0x0F;
constexpr int kTitleColumn = 2, kFooterColumn = 42;
constexpr int kFrameGreen = 10, kFrameWhite = 15;

bool IsHeader(const std::string& line) {
  return line.size() >= 2 && line[0] == '#' && line[1] == '#';
}

int FrameTop() {
  return (ScreenRows - 17) / 2;
}

}  // namespace

uint8_t HelpLineColour(const std::string& line) {
  if (line.empty()) return 0x07;
  switch (line[0]) {
    case ':':
      return 0x0F;
    case '<':
      return 0x0A;
    case '-':
      return 0x0C;
    default:
      return 0x07;
  }
}

void LoadHelpTopic(const std::string& path, int16_t topic) {
  HelpLines.clear();
  DosFile file;
  bool open = DosOpen(file, path);
  std::string line;
  if (open) {
    while (DosReadLine(file, line))
      if (IsHeader(line) && TextToNumber(line.substr(2)) == topic) break;
  }
  // The header that ends the topic is stored too; at the end of the file an empty line.
  do {
    if (!open || !DosReadLine(file, line)) line.clear();
    HelpLines.push_back(line.substr(0, kHelpLineWidth));
  } while (!IsHeader(line) && open && !DosEof(file) && int(HelpLines.size()) < kHelpLineLimit);
  if (open) DosClose(file);
}

void DrawHelpPage(int top) {
  int first = (ScreenRows - kHelpPageRows) / 2;
  int count = int(HelpLines.size());
  for (int i = 0; i < kHelpPageRows; ++i) {
    int n = top + i;
    if (n < count) {
      const std::string& line = HelpLines[n];
      WriteAtColour(1, first + i, HelpLineColour(line), PadRight(line, int(kHelpLineWidth)));
    } else {
      WriteAtColour(1, first + i, kBlankRowColour, std::string(kHelpLineWidth, ' '));
    }
  }
}

void RunHelpWindow() {
  int t = FrameTop();
  TextColour = kFrameColour;
  std::string line(kHelpLineWidth, char(0xC4));
  WriteAt(1, t, line);
  WriteAt(1, t + 16, line);
  SetForeground(kFrameGreen);
  WriteAt(kTitleColumn, t, "Help");
  SetForeground(kFrameWhite);
  WriteAt(kFooterColumn, t + 16, kFooter);
  int count = int(HelpLines.size());
  int16_t top = 0;
  DrawHelpPage(top);
  for (bool done = false; !done;) {
    if (!crt::KeyPressed()) continue;
    uint8_t code = crt::ReadKey();
    if (code == 0) {
      code = crt::ReadKey();
      if (code == keys::kUp) --top;
      if (code == keys::kDown) ++top;
    } else if (code == keys::kEsc || code == keys::kEnter) {
      done = true;
    }
    // The last stored line (the next topic's header) stays just below the window.
    if (top >= count - kHelpPageRows) top = int16_t(count - kHelpPageRows - 1);
    if (top < 0) top = 0;
    DrawHelpPage(top);
  }
}

void ShowHelp(int16_t topic) {
  bool cursor_was_shown = TextCursorShown;
  HideTextCursor();
  SaveScreen();
  LoadHelpTopic(BesideProgram(kHelpFileName), topic);
  uint8_t colour = TextColour;
  RunHelpWindow();
  TextColour = colour;
  RestoreScreen();
  HelpLines.clear();
  HelpLines.shrink_to_fit();
  if (cursor_was_shown) ShowTextCursor();
}
