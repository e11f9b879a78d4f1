// The status row: the message, the amount a scan has read and its rate, in the window title
// and on the last row.
#include "platform/status_row.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/windowing.h"

bool ScanActive = false;
int32_t ScanStartTicks = 0;
double ScanBytes = 0;
std::string LastStatus;

namespace {

constexpr int kRowWidth = 80;
constexpr uint8_t kStatusColour = 0x70;
constexpr double kKilobyte = 1024, kMegabyte = 1048576;
constexpr double kLargestKilobyteFigure = 20000;
constexpr int32_t kTicksPerSecond = 18;
constexpr char kLabelEnd[] = ": ";

// Halves go to the even neighbour, as the run time's rounding does. Worked out here: the
// program needs nothing else of the maths library, whose pages a run would keep resident.
std::string Rounded(double value) {
  int64_t whole = int64_t(value);       // toward zero
  double rest = value - double(whole);  // exact
  if (rest > 0.5 || (rest == 0.5 && (whole & 1)))
    ++whole;
  else if (rest < -0.5 || (rest == -0.5 && (whole & 1)))
    --whole;
  return DecimalText(whole);
}

// A text wider than the row that has a label ("Grep: ") keeps it and the end of the rest: the
// end of a path names the place, and the figures stay in view. Any other keeps its start.
void FitRow(const std::string& text, std::string& row) {
  size_t label = text.find(kLabelEnd);
  if (text.size() <= size_t(kRowWidth) || label == std::string::npos ||
      label > size_t(kRowWidth) / 2) {
    row.assign(text, 0, std::min(text.size(), size_t(kRowWidth)));
    return;
  }
  label += sizeof(kLabelEnd) - 1;
  row.assign(text, 0, label);
  row += EndPart(std::string_view(text).substr(label), kRowWidth - int(label));
}

}  // namespace

void ShowStatus(std::string_view message) {
  // The message may be LastStatus itself (the clock's refresh). The texts keep their room: a
  // walk shows a message for every directory.
  static std::string text, row;
  text.assign(message);
  LastStatus = text;
  if (ScanActive) {
    double k = ScanBytes / kKilobyte;
    if (k <= kLargestKilobyteFigure)
      text += " " + Rounded(k) + "K";
    else
      text += " " + Rounded(ScanBytes / kMegabyte) + "M";
    int32_t seconds = int32_t(crt::BiosTicks() - uint32_t(ScanStartTicks)) / kTicksPerSecond;
    if (seconds > 0) text += " " + Rounded(k / seconds) + "K/sec";
  }
  SetWindowTitle(text);
  // The status row is one screen row: a longer text would run off the screen.
  MouseGuard guard(1, ScreenRows, kRowWidth, ScreenRows);
  TextColour = kStatusColour;
  FitRow(text, row);
  row.resize(size_t(kRowWidth), ' ');
  WriteAt(1, ScreenRows, row);
}

void ResetProgress() {
  ScanActive = false;
  ScanStartTicks = 0;
  ScanBytes = 0;
  LastStatus.clear();
}
