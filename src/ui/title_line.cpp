// The title row with the date and a clock that ticks once a second, the status row, and
// the progress figures that a scan adds to the status.
#include "ui/title_line.h"

#include <cmath>

#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/windowing.h"
#include "ui/mouse.h"
#include "ui/screen.h"

bool ScanActive = false;
int32_t ScanStartTicks = 0;
double ScanBytes = 0;
std::string LastStatus;
uint16_t LastSecond = 0;

namespace {

constexpr char kProductName[] = "Siftwise";
constexpr int kTitleRow = 1;
constexpr int kRowWidth = 80;
constexpr uint8_t kTitleColour = 0x4F;
constexpr uint8_t kFigureColour = 0x4B;     // date figures, clock separators
constexpr uint8_t kSeparatorColour = 0x43;  // date separators, clock figures
constexpr uint8_t kIdleMarkColour = 0x4E;
constexpr uint8_t kStatusColour = 0x70;
constexpr int kIdleMarkColumn = 30;
// The date: template "-   -" at 63, then day at 61, month at 64, year at 68.
constexpr int kDateColumn = 61, kDateEnd = 71;
constexpr int kDateTemplateColumn = 63, kMonthColumn = 64, kYearColumn = 68;
// The time: template ":  :" at 75, then hour at 73, minute at 76, second at 79.
constexpr int kTimeColumn = 73, kTimeEnd = 80;
constexpr int kTimeTemplateColumn = 75, kMinuteColumn = 76, kSecondColumn = 79;
constexpr double kKilobyte = 1024, kMegabyte = 1048576;
constexpr double kLargestKilobyteFigure = 20000;
constexpr int32_t kTicksPerSecond = 18;

// Halves go to the even neighbour, as the run time's rounding does.
std::string Rounded(double value) {
  return DecimalText(int64_t(std::nearbyint(value)));
}

}  // namespace

void DrawDate() {
  int year, month, day, weekday;
  crt::GetDate(year, month, day, weekday);
  MouseGuard guard(kDateColumn, kTitleRow, kDateEnd, kTitleRow);
  WriteAtColour(kDateTemplateColumn, kTitleRow, kSeparatorColour, "-   -");
  WriteAtColour(kDateColumn, kTitleRow, kFigureColour, ZeroPad(day, 2));
  WriteAtColour(kMonthColumn, kTitleRow, kFigureColour, MonthAbbreviation(month));
  WriteAtColour(kYearColumn, kTitleRow, kFigureColour, ZeroPad(year, 4));
}

void DrawTime(int hour, int minute, int second) {
  MouseGuard guard(kTimeColumn, kTitleRow, kTimeEnd, kTitleRow);
  WriteAtColour(kTimeTemplateColumn, kTitleRow, kFigureColour, ":  :");
  WriteAtColour(kTimeColumn, kTitleRow, kSeparatorColour, ZeroPad(hour, 2));
  WriteAtColour(kMinuteColumn, kTitleRow, kSeparatorColour, ZeroPad(minute, 2));
  WriteAtColour(kSecondColumn, kTitleRow, kSeparatorColour, ZeroPad(second, 2));
}

void DrawTitleLine() {
  {
    MouseGuard guard(1, kTitleRow, kRowWidth, kTitleRow);
    WriteAtColour(1, kTitleRow, kTitleColour, PadRight(kProductName, kRowWidth));
  }
  DrawDate();
  int hour, minute, second, hundredths;
  crt::GetTime(hour, minute, second, hundredths);
  DrawTime(hour, minute, second);
}

void ClockTick(bool allow_idle_probe) {
  int hour, minute, second, hundredths;
  crt::GetTime(hour, minute, second, hundredths);
  if (second == LastSecond) return;
  if (hour == 0 && minute == 0 && second == 0) DrawDate();
  DrawTime(hour, minute, second);
  LastSecond = uint16_t(second);
  IdleProbeTicks = 1;
  if (allow_idle_probe && LfnAvailable) {
    uint32_t before = crt::BiosTicks();
    IdleCall();
    IdleProbeTicks = int16_t(crt::BiosTicks() - before);
  }
  {
    MouseGuard guard(kIdleMarkColumn, kTitleRow, kIdleMarkColumn, kTitleRow);
    WriteAtColour(kIdleMarkColumn, kTitleRow, kIdleMarkColour, IdleProbeTicks == 0 ? "*" : " ");
  }
  if (ScanActive) ShowStatus(LastStatus);
}

void ShowStatus(std::string_view message) {
  std::string text(message);  // the message may be LastStatus itself (the clock's refresh)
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
  WriteAt(1, ScreenRows, PadRight(LeftPart(text, kRowWidth), kRowWidth));
}

void ResetTitleLine() {
  ResetProgress();
  LastSecond = 0;
}

void ResetProgress() {
  ScanActive = false;
  ScanStartTicks = 0;
  ScanBytes = 0;
  LastStatus.clear();
}
